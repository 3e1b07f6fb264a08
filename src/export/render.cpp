#include "export/render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/byte_writer.h"
#include "common/error.h"
#include "export/decode.h"
#include "export/instruments.h"
#include "export/midi.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"
#include "seq/compressed.h"
#include "seq/smf.h"

namespace bh {

namespace {

SynthWave FromDecoded(DecodedWave decoded, SkipReason reason) {
    SynthWave w;
    if (!reason.empty()) {
        w.reason = std::move(reason);
        return w;
    }
    if (decoded.samples.empty()) {
        w.reason = "no samples";
        return w;
    }
    w.samples = std::move(decoded.samples);
    w.loop = decoded.plan.loop;
    return w;
}

// Table is a table file or the table's bytes in an image: DecodeWave reads either.
template <class Table>
std::vector<SynthWave> DecodeAll(const BankModel& model, Table& table) {
    std::vector<SynthWave> out;
    for (const WaveNode& wave : model.waves) {
        DecodedWave decoded;
        SkipReason reason = DecodeWave(wave, table, decoded);
        out.push_back(FromDecoded(std::move(decoded), std::move(reason)));
    }
    return out;
}

}  // namespace

std::vector<SynthWave> DecodeSynthWaves(const BankModel& model, TableFile& table) {
    return DecodeAll(model, table);
}

std::vector<SynthWave> DecodeSynthWaves(const BankModel& model, std::span<const uint8_t> table) {
    return DecodeAll(model, table);
}

std::vector<uint8_t> StereoWavHead(uint64_t frames, uint32_t rate) {
    const auto dataSize = static_cast<uint32_t>(4 * frames);
    ByteWriter head(Endian::Little);
    const std::size_t riff = head.BeginChunk("RIFF");
    head.Tag("WAVE");
    WritePcmFormatChunk(head, 2, rate);
    const std::size_t data = head.BeginChunk("data");
    head.EndChunk(data, dataSize);
    head.EndChunk(riff, dataSize);
    return head.Take();
}

std::vector<uint8_t> ProgramsUsed(const SeqBank& seqs) {
    std::set<uint8_t> used;
    for (int32_t k = 0; k < seqs.Count(); ++k) {
        CompressedSeq song;
        try {
            const std::span<const uint8_t> bytes = seqs.Bytes(k);
            const SeqKind kind = SeqEntryKind(bytes, static_cast<uint32_t>(bytes.size()));
            if (kind == SeqKind::Midi) {
                song = DecodeMidiFile(bytes);
            } else if (kind == SeqKind::Compressed) {
                song = DecodeCompressedSeq(bytes);
            } else {
                continue;
            }
        } catch (const SeqError&) {
            continue;
        }
        // What a channel plays before its first program change: program 0.
        std::vector<std::pair<uint64_t, const SeqEvent*>> events;
        for (const SeqTrack& t : song.Tracks) {
            for (const SeqEvent& e : t.Events) {
                if (e.kind == SeqEvent::Kind::Note ||
                    (e.kind == SeqEvent::Kind::Channel && (e.Status & 0xF0) == 0xC0)) {
                    events.emplace_back(e.Tick, &e);
                }
            }
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::array<bool, 16> chosen{};
        for (const auto& [tick, e] : events) {
            const int c = e->Status & 0x0F;
            if (e->kind == SeqEvent::Kind::Note) {
                if (!chosen[static_cast<std::size_t>(c)] && e->Data2 != 0) used.insert(0);
            } else {
                chosen[static_cast<std::size_t>(c)] = true;
                used.insert(e->Data1);
            }
        }
    }
    return {used.begin(), used.end()};
}

std::optional<CompressedSeq> DecodeSong(const SeqBank& seqs, int32_t k, std::string& reason,
                                        bool& empty) {
    empty = false;
    try {
        const std::span<const uint8_t> bytes = seqs.Bytes(k);
        switch (SeqEntryKind(bytes, static_cast<uint32_t>(bytes.size()))) {
            case SeqKind::Empty:
                empty = true;
                return std::nullopt;
            case SeqKind::Midi:
                return DecodeMidiFile(bytes);
            case SeqKind::Unknown:
                reason =
                    "the entry is neither a MIDI file nor a compressed sequence: " +
                    CompressedHeaderFault(bytes, static_cast<uint32_t>(bytes.size())).value_or("");
                return std::nullopt;
            case SeqKind::Compressed:
                return DecodeCompressedSeq(bytes);
        }
    } catch (const SeqError& e) {
        reason = e.what();
    }
    return std::nullopt;
}

namespace {

constexpr std::size_t kWriteFrames = 4096;

// Runs work(i) for i in 0..n on up to threads threads; the first exception stops the others
// from starting more and is rethrown.
void Parallel(std::size_t n, int32_t threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex m;
    auto run = [&] {
        for (;;) {
            const std::size_t i = next++;
            if (i >= n || failed) return;
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(m);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::size_t count = threads > 0 ? static_cast<std::size_t>(threads)
                                    : std::max(1u, std::thread::hardware_concurrency());
    count = std::min(count, n);
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < count; ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace

int32_t RenderSongs(const SeqBank& seqs, const SynthBank& bank, const RenderSettings& settings,
                    std::span<const FileId> inputs, const RenderSinks& sinks) {
    RenderOptions synth = settings.synth;
    synth.listNotes = false;
    std::vector<int32_t> numbers = settings.songs;
    if (numbers.empty()) {
        for (int32_t k = 1; k <= seqs.Count(); ++k) numbers.push_back(k);
    }
    for (int32_t k : numbers) {
        if (k < 1 || k > seqs.Count()) {
            throw Error(NoSuchSong(k, seqs.Count()));
        }
    }
    std::string folder = settings.outDir;
    if (!folder.empty() && folder.back() != '/' && folder.back() != PathSeparator()) {
        folder += PathSeparator();
    }

    struct Job {
        RenderedSong song;
        bool empty = false;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Job> jobs(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        jobs[i].song.number = numbers[i];
        jobs[i].song.rate = settings.synth.rate;
        jobs[i].song.path = folder + settings.prefix + "Seq_" + Dec(numbers[i]) + ".wav";
    }

    // Every song played through without sound first: how long each is, before any file.
    Parallel(jobs.size(), settings.threads, [&](std::size_t i) {
        Job& job = jobs[i];
        std::optional<CompressedSeq> song =
            DecodeSong(seqs, job.song.number - 1, job.song.reason, job.empty);
        if (!song) return;
        try {
            const SongRenderer r(bank, std::move(*song), synth);
            job.song.frames = r.Frames();
            job.song.seconds = r.Seconds();
            job.song.fades = r.Fades();
            job.song.skipped = r.Skipped();
        } catch (const SongTooLong& e) {
            throw SongTooLong("Seq_" + Dec(job.song.number) + ": " + e.what());
        } catch (const SeqError& e) {
            job.song.reason = e.what();
            return;
        }
        if (job.song.frames > kMaxRenderFrames) {
            throw SongTooLong("Seq_" + Dec(job.song.number) + ": " + msg::kSongPastWav);
        }
    });
    uint64_t total = 0;
    for (const Job& job : jobs) {
        if (job.song.reason.empty() && !job.empty) {
            RefuseInput(job.song.path, inputs);
            total += job.song.frames;
        }
    }

    std::mutex m;
    std::condition_variable changed;
    uint64_t framesDone = 0;
    std::size_t reported = 0;
    int32_t passedOver = 0;
    // The songs' lines go out in song order, as each song before them is through.
    auto report = [&](std::unique_lock<std::mutex>& lock) {
        while (reported < jobs.size() && jobs[reported].done) {
            Job& job = jobs[reported++];
            if (job.error) std::rethrow_exception(job.error);
            if (job.empty) continue;
            const std::string name = "Seq_" + Dec(job.song.number);
            lock.unlock();
            if (!job.song.written) {
                ++passedOver;
                if (sinks.skipped) sinks.skipped(name + ": " + job.song.reason);
            } else {
                if (sinks.skipped) {
                    for (const std::string& cause : job.song.skipped)
                        sinks.skipped(name + ": " + cause);
                }
                if (sinks.written) sinks.written(job.song.path);
            }
            if (sinks.song) sinks.song(job.song);
            lock.lock();
        }
    };

    std::atomic<bool> stop{false};
    auto render = [&](std::size_t i) {
        Job& job = jobs[i];
        try {
            if (!stop && job.song.reason.empty() && !job.empty) {
                bool empty = false;
                std::string reason;
                std::optional<CompressedSeq> song =
                    DecodeSong(seqs, job.song.number - 1, reason, empty);
                SongRenderer r(bank, std::move(*song), synth);
                OutputFile file = OutputFile::Create(job.song.path, inputs);
                const std::vector<uint8_t> head = StereoWavHead(r.Frames(), r.Rate());
                file.Write(head.data(), static_cast<int32_t>(head.size()));
                std::vector<int16_t> block(2 * kWriteFrames);
                ByteWriter bytes(Endian::Little);
                while (std::size_t n = r.Render(block)) {
                    const std::span<const int16_t> part(block.data(), 2 * n);
                    if constexpr (std::endian::native == std::endian::little) {
                        file.Write(part.data(), static_cast<int32_t>(part.size_bytes()));
                    } else {
                        ByteWriter le(Endian::Little);
                        le.I16s(part);
                        file.Write(le.Data().data(), static_cast<int32_t>(le.Size()));
                    }
                    if (sinks.progress) {
                        std::lock_guard lock(m);
                        framesDone += n;
                        sinks.progress(framesDone, total);
                    }
                }
                file.Commit();
                job.song.written = true;
                job.song.peak = r.Peak();
            }
        } catch (...) {
            job.error = std::current_exception();
            stop = true;
        }
        std::lock_guard lock(m);
        job.done = true;
        changed.notify_all();
    };

    // The workers render; this thread hands over what is through, in order.
    std::size_t count = settings.threads > 0 ? static_cast<std::size_t>(settings.threads)
                                             : std::max(1u, std::thread::hardware_concurrency());
    count = std::max<std::size_t>(1, std::min(count, jobs.size()));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < count; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < jobs.size();) render(i);
        });
    }
    std::exception_ptr error;
    try {
        std::unique_lock lock(m);
        while (reported < jobs.size()) {
            report(lock);
            if (reported < jobs.size()) changed.wait(lock);
        }
    } catch (...) {
        error = std::current_exception();
        stop = true;
    }
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
    return passedOver;
}

int32_t RenderSequenceBank(const std::string& sbkPath, const std::string& ctlPath,
                           const std::string& tblPath, const RenderSettings& settings,
                           const RenderSinks& sinks) {
    std::array<FileId, 3> inputs{};
    const std::vector<uint8_t> seqBytes =
        ReadWholeFile(sbkPath, WholeFile::SequenceBank, &inputs[0]);
    const SeqBank seqs(seqBytes, sbkPath);
    const ModelFile ctl = ReadModelFile(ctlPath);
    inputs[1] = ctl.id;
    const BankModel& model = ctl.model;
    if (model.banks.empty()) throw Error(msg::kNoBankInFile, ctlPath);
    SynthBank bank;
    bank.model = &model;
    {
        TableFile table(tblPath);
        inputs[2] = table.Id();
        bank.waves = DecodeSynthWaves(model, table);
        table.Close();
    }
    return RenderSongs(seqs, bank, settings, inputs, sinks);
}

}  // namespace bh
