#include "support/fluid.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/byte_writer.h"
#include "support/process.h"

namespace bh::test {
namespace {

// 480 ticks a quarter note at 120 per minute.
constexpr double kTicksPerSecond = 960;
// FluidSynth renders in blocks of 64 samples and its output starts one block late.
constexpr std::size_t kLag = 64;

void Vlq(ByteWriter& w, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) w.U8(static_cast<uint8_t>(bytes[--n] | 0x80));
    w.U8(bytes[0]);
}

uint32_t Ticks(double seconds) {
    return static_cast<uint32_t>(std::lround(seconds * kTicksPerSecond));
}

}  // namespace

ByteVec SmfFile(const std::vector<MidiNote>& notes, double end) {
    std::multimap<uint32_t, std::vector<uint8_t>> events;
    std::map<uint8_t, const MidiNote*> channels;
    for (const MidiNote& n : notes) channels.emplace(n.channel, &n);
    std::vector<std::vector<uint8_t>> setup;
    for (const auto& [channel, n] : channels) {
        const auto ch = static_cast<uint8_t>(channel & 0x0F);
        if (n->bank < 128)
            setup.push_back({static_cast<uint8_t>(0xB0 | ch), 0, static_cast<uint8_t>(n->bank)});
        setup.push_back({static_cast<uint8_t>(0xC0 | ch), n->program});
    }
    for (const MidiNote& n : notes) {
        const auto ch = static_cast<uint8_t>(n.channel & 0x0F);
        events.insert({Ticks(n.on), {static_cast<uint8_t>(0x90 | ch), n.key, n.velocity}});
        events.insert({Ticks(n.off), {static_cast<uint8_t>(0x80 | ch), n.key, 0}});
    }
    ByteWriter w(Endian::Big);
    const std::size_t head = w.BeginChunk("MThd");
    w.U16(0);
    w.U16(1);
    w.U16(480);
    w.EndChunk(head);
    const std::size_t track = w.BeginChunk("MTrk");
    for (const std::vector<uint8_t>& e : setup) {
        Vlq(w, 0);
        w.Bytes(e);
    }
    uint32_t now = 0;
    for (const auto& [at, e] : events) {
        Vlq(w, at - now);
        now = at;
        w.Bytes(e);
    }
    Vlq(w, std::max(Ticks(end), now) - now);
    w.U8(0xFF);
    w.U8(0x2F);
    w.U8(0);
    w.EndChunk(track);
    return w.Take();
}

bool HaveFluidSynth() {
    static const bool have = RunProcess("fluidsynth", {"--version"}).exitCode == 0;
    return have;
}

Rendered RenderMidi(const std::string& dir, const std::string& soundFont, const std::string& midi,
                    uint32_t rate) {
    const std::string wav = dir + "/rendered.wav";
    ProcessResult r =
        RunProcess("fluidsynth", {"-ni", "-q", "-R", "0", "-C", "0", "-g", "1", "-F", wav, "-T",
                                  "wav", "-O", "s16", "-r", std::to_string(rate), soundFont, midi});
    Rendered out;
    out.exitCode = r.exitCode;
    out.messages = r.out + r.err;
    ByteVec bytes;
    try {
        bytes = ReadFile(wav);
    } catch (...) {
        return out;
    }
    // The data chunk of a 16-bit stereo file.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                              static_cast<uint32_t>(bytes[at + 7]) << 24;
        if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "data") {
            const std::size_t frames = std::min<std::size_t>(size, bytes.size() - at - 8) / 4;
            for (std::size_t k = kLag; k < frames; ++k) {
                const std::size_t p = at + 8 + 4 * k;
                const auto left = static_cast<int16_t>(bytes[p] | bytes[p + 1] << 8);
                const auto right = static_cast<int16_t>(bytes[p + 2] | bytes[p + 3] << 8);
                out.mono.push_back((left + right) / 32768.0);
            }
            break;
        }
        at += 8 + size + (size % 2);
    }
    std::remove(wav.c_str());
    return out;
}

Rendered RenderNotes(const std::string& dir, const std::string& soundFont,
                     const std::vector<MidiNote>& notes, double end, uint32_t rate) {
    const std::string midi = dir + "/notes.mid";
    WriteFile(midi, SmfFile(notes, end));
    Rendered out = RenderMidi(dir, soundFont, midi, rate);
    std::remove(midi.c_str());
    return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return 0;
    double ma = 0, mb = 0;
    for (std::size_t k = 0; k < n; ++k) ma += a[k], mb += b[k];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t k = 0; k < n; ++k) {
        ab += (a[k] - ma) * (b[k] - mb);
        aa += (a[k] - ma) * (a[k] - ma);
        bb += (b[k] - mb) * (b[k] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

double CrossingRate(const std::vector<double>& s, std::size_t from, std::size_t to, uint32_t rate) {
    to = std::min(to, s.size());
    int crossings = 0;
    for (std::size_t k = from + 1; k < to; ++k) {
        if (s[k - 1] < 0 && s[k] >= 0) ++crossings;
    }
    return to > from ? crossings * static_cast<double>(rate) / static_cast<double>(to - from) : 0;
}

double Peak(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double peak = 0;
    for (std::size_t k = from; k < std::min(to, s.size()); ++k)
        peak = std::max(peak, std::abs(s[k]));
    return peak;
}

}  // namespace bh::test
