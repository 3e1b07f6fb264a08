// The sequence side over arbitrary bytes. The first byte chooses: 0, the rest is one entry
// for the decoder and the MIDI writer, whose file must read back as a sound MIDI file (chunks,
// track count, data bytes, end of track last) within the size bound; 1, the rest is a sequence
// bank for the midi command, whose files together must keep to the bank's bound; 2, the rest is an
// image for the sequence search, whose banks are then ripped (a found bank that cannot be copied
// whole is a crash) and go through the midi command.
#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "common/error.h"
#include "common/file.h"
#include "export/midi.h"
#include "fuzz_support.h"
#include "rom/rip.h"
#include "rom/seq_search.h"
#include "seq/seq_bank.h"
#include "support/seq_builder.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    __builtin_trap();
}

// An entry of up to 64 KiB reaches both bounds of the decoder, the expansion and the events;
// a bank and the banks found in an image are cut to 4 KiB, in which the bank's bounds are
// reached just as well, and whose songs convert in a fraction of a second.
constexpr std::size_t kMaxEntry = 64 << 10;
constexpr std::size_t kMaxBank = 4 << 10;
// Converting and reading back cost some 10 us an event here, against 1 for decoding: past this
// many events a song is decoded only, since more events take no other path.
constexpr std::size_t kMaxConvertedEvents = 4096;

void Entry(std::span<const uint8_t> entry) {
    std::vector<uint8_t> midi;
    try {
        const bh::CompressedSeq seq = bh::DecodeCompressedSeq(entry);
        std::size_t events = 0;
        for (const bh::SeqTrack& t : seq.Tracks) events += t.Events.size();
        if (events > kMaxConvertedEvents) return;
        midi = bh::CompressedSeqToMidi(seq);
    } catch (const bh::SeqError&) {
        return;
    }
    // Each decoded byte gives at most four of the file, and the tracks expand at most 64 times.
    if (midi.size() > 4 * bh::kMaxSeqExpansion * entry.size() + 512) {
        Fail("the MIDI file outgrew its bound: " + std::to_string(midi.size()) + " bytes");
    }
    // Notes are not paired here: a compressed track may hold note-offs of its own and notes of
    // velocity 0, which a MIDI file reads as note-offs, and both are written as they are.
    try {
        bh::test::ReadMidiFile(midi);
    } catch (const std::runtime_error& e) {
        Fail(std::string("the MIDI file written does not read back: ") + e.what());
    }
}

// The files of a bank of size bytes hold no more together than its bound.
void Bank(const std::string& path, std::size_t size) {
    uint64_t written = 0;
    bh::MidiSinks sinks{{}, {}, [&](const bh::MidiEntry& e) { written += e.fileSize; }};
    try {
        bh::WriteSequenceMidis(path, bh::fuzz::ScratchDir(), sinks);
    } catch (const bh::Error&) {
    }
    if (written > bh::MaxMidiOutput(size)) {
        Fail("the bank's files outgrew its bound: " + std::to_string(written) + " bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    bh::fuzz::ClearScratch();
    switch (data[0] % 3) {
        case 0:
            Entry(rest.first(std::min(rest.size(), kMaxEntry)));
            break;
        case 1: {
            const std::size_t bank = std::min(rest.size(), kMaxBank);
            Bank(bh::fuzz::WriteScratch("songs.sbk", rest.data(), bank), bank);
            break;
        }
        default: {
            const std::string image = bh::fuzz::WriteScratch("image.v64", rest.data(), rest.size());
            std::vector<std::string> lines;
            int32_t mode = 0;
            try {
                bh::SearchSequences(
                    image, [&](const std::string& l) { lines.push_back(l); }, &mode);
            } catch (const bh::Error&) {
                return 0;
            }
            for (const std::string& line : lines) {
                const bh::FoundSeqBank found = bh::ReadFoundSeqLine(line);
                if (static_cast<std::size_t>(found.Length) > kMaxBank) continue;
                const std::string sbk = bh::fuzz::ScratchDir() + "/found.sbk";
                bh::CopyRomStretch(image, sbk, found.Offset, found.Length, mode);
                Bank(sbk, static_cast<std::size_t>(found.Length));
            }
        }
    }
    return 0;
}
