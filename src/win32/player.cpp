/*
 * Plays 16-bit sound through waveOut with four blocks that go round between the player and the
 * output. Start opens the output and queues the blocks; each one played comes back as MM_WOM_DONE
 * to a message-only window, and BlockDone fills and queues it again. Queue takes its samples from
 * stream_ when there is one, else from cursor_. When the source runs dry and the last block is
 * back, the output is closed and finished is called. The messages need the creating thread to run
 * a message loop.
 */
#include "win32/player.h"

#include <algorithm>

#include "common/error.h"
#include "common/text.h"

namespace bh::win32 {
namespace {

constexpr wchar_t kPlayerClass[] = L"BankhaulPlayer";

}  // namespace

// end_ is read from the member samples_, which is declared before it and so already holds the
// moved samples.
PlaybackCursor::PlaybackCursor(std::vector<int16_t> samples, std::optional<PlayLoop> loop)
    : samples_(std::move(samples)), end_(samples_.size()) {
    // An empty, reversed or overlong loop is dropped, and the sound plays once to its end. The
    // check also keeps Fill from going round for ever on a loop without samples.
    if (loop && loop->start < loop->end && loop->end <= samples_.size()) {
        looping_ = true;
        loopStart_ = loop->start;
        end_ = loop->end;
    }
}

std::size_t PlaybackCursor::Fill(std::span<int16_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        if (pos_ >= end_) {
            if (!looping_) break;
            // With ten samples, a loop from 4 to 8 and room for 12, the first pass copies 0 to 7
            // and the second 4 to 7; samples 8 and 9 are not played.
            pos_ = loopStart_;
        }
        const std::size_t n = std::min(out.size() - filled, end_ - pos_);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(pos_), n,
                    out.begin() + static_cast<std::ptrdiff_t>(filled));
        pos_ += n;
        filled += n;
    }
    return filled;
}

WaveOutPlayer::WaveOutPlayer() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = kPlayerClass;
    RegisterClassExW(&wc);  // fails harmlessly once the class is there
    window_ = CreateWindowExW(0, kPlayerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WaveOutPlayer::~WaveOutPlayer() {
    Close();
    if (window_ != nullptr) DestroyWindow(window_);
}

std::string WaveOutPlayer::Unavailable() {
    if (waveOutGetNumDevs() == 0) return "No sound output on this system";
    return {};
}

void WaveOutPlayer::Play(std::vector<int16_t> samples, uint32_t rate,
                         std::optional<PlayLoop> loop) {
    // Closed before cursor_ changes and Start refills the blocks, since the output reads from
    // their memory while they are queued.
    Close();
    stream_.reset();
    cursor_ = PlaybackCursor(std::move(samples), loop);
    Start(rate, 1);
}

void WaveOutPlayer::PlayStream(std::shared_ptr<FrameSource> source, uint32_t rate) {
    Close();
    stream_ = std::move(source);
    Start(rate, 2);
}

void WaveOutPlayer::Start(uint32_t rate, uint16_t channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = std::max<uint32_t>(1, rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(2 * channels);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    const MMRESULT result = waveOutOpen(&out_, WAVE_MAPPER, &format,
                                        reinterpret_cast<DWORD_PTR>(window_), 0, CALLBACK_WINDOW);
    if (result != MMSYSERR_NOERROR) {
        // Playing and Close go by out_, so it must be null after a failed open.
        out_ = nullptr;
        stream_.reset();
        throw Error(Fill(msg::kNoSoundOutput, static_cast<int64_t>(result)));
    }
    // A tenth of a second a block: short enough that Stop is heard at once, four of them long
    // enough that a busy window does not starve the output.
    const std::size_t blockSamples =
        channels * std::max<std::size_t>(256, format.nSamplesPerSec / 10);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks_[i].assign(blockSamples, 0);
        headers_[i] = WAVEHDR{};
        if (!Queue(headers_[i], blocks_[i])) break;
    }
    // Nothing to play, or no block accepted: the output is closed without a call of finished.
    if (queued_ == 0) Close();
}

bool WaveOutPlayer::Queue(WAVEHDR& header, std::vector<int16_t>& block) {
    // A stream counts frames, each of two samples; the cursor counts samples.
    const std::size_t n = stream_ ? 2 * stream_->Fill(block) : cursor_.Fill(block);
    if (n == 0) return false;
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(block.data());
    header.dwBufferLength = static_cast<DWORD>(n * sizeof(int16_t));
    if (waveOutPrepareHeader(out_, &header, sizeof header) != MMSYSERR_NOERROR) return false;
    if (waveOutWrite(out_, &header, sizeof header) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(out_, &header, sizeof header);
        return false;
    }
    ++queued_;
    return true;
}

void WaveOutPlayer::BlockDone(HWAVEOUT out, WAVEHDR* header) {
    // A block handed back by an output that has been closed since.
    if (out != out_ || out_ == nullptr) return;
    waveOutUnprepareHeader(out_, header, sizeof *header);
    --queued_;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        if (&headers_[i] == header) Queue(headers_[i], blocks_[i]);
    }
    if (queued_ == 0) {
        // Closed first, so that finished finds Playing false and may start the next sound.
        Close();
        if (finished) finished();
    }
}

void WaveOutPlayer::Stop() {
    Close();
}

void WaveOutPlayer::Close() {
    if (out_ == nullptr) return;
    HWAVEOUT out = out_;
    // Cleared before the reset, so that BlockDone ignores the blocks it hands back while nothing
    // is open.
    out_ = nullptr;
    // Reset hands every block back at once, so that all can be unprepared before the close.
    waveOutReset(out);
    for (WAVEHDR& header : headers_) {
        if ((header.dwFlags & WHDR_PREPARED) != 0) {
            waveOutUnprepareHeader(out, &header, sizeof header);
        }
    }
    waveOutClose(out);
    queued_ = 0;
    stream_.reset();
}

LRESULT CALLBACK WaveOutPlayer::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_WOM_DONE) {
        auto* player = reinterpret_cast<WaveOutPlayer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (player != nullptr) {
            player->BlockDone(reinterpret_cast<HWAVEOUT>(wParam),
                              reinterpret_cast<WAVEHDR*>(lParam));
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace bh::win32
