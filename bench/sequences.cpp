// The search for sequence banks over 64 MB in byte orders 1 and 4 against a plain read, and the
// conversion of a compressed song to a MIDI file in memory.
#include <filesystem>
#include <memory>

#include "bank/session.h"
#include "bench.h"
#include "export/midi.h"
#include "rom/seq_search.h"
#include "seq/compressed.h"
#include "support/seq_builder.h"

namespace bh::bench {

namespace {

// A song of four tracks, a few thousand notes with controllers and pitch bends between them,
// packed with back-references as a compiler would.
ByteVec BenchSong(int notes) {
    bh::test::Song song;
    Rng rng(7);
    for (int t = 0; t < 4; ++t) {
        bh::test::SongTrack track{t, {}, 0};
        uint64_t tick = 0;
        const auto ch = static_cast<uint8_t>(t);
        for (int n = 0; n < notes; ++n) {
            const auto key = static_cast<uint8_t>(48 + (n * 7 + t * 3) % 24);
            if (n % 16 == 0)
                track.events.push_back({tick, {static_cast<uint8_t>(0xB0 | ch), 7, 100}});
            if (n % 8 == 4)
                track.events.push_back({tick, {static_cast<uint8_t>(0xE0 | ch), 0, 64}});
            track.events.push_back({tick, {static_cast<uint8_t>(0x90 | ch), key, 100}});
            track.events.push_back({tick + 40, {static_cast<uint8_t>(0x80 | ch), key, 0}});
            tick += 48 + (rng.Next() % 2) * 48;
        }
        track.end = tick;
        song.tracks.push_back(track);
    }
    return bh::test::CompressSong(song);
}

}  // namespace

void BenchSequences(const TempDir& dir) {
    const int64_t size = 64 * kMiB;
    const ByteVec song = BenchSong(1500);
    const ByteVec bank = bh::test::BuildSeqBank({song, song, bh::test::TinyMidiFile()});
    for (int mode : {1, 4}) {
        const std::string name = "seq_search_vs_read_mode" + std::to_string(mode);
        try {
            ImageSpec plan;
            plan.size = size;
            plan.mode = mode;
            for (int k = 0; k < 20; ++k)
                plan.banks.push_back({k * (size / 20) + 0x1000 + 13 * k, bank});
            const std::string path = dir / ("seq_" + std::to_string(mode) + ".v64");
            WriteImage(path, plan);
            auto search = [&] {
                auto session = std::make_unique<bh::Session>();
                return bh::SearchSequences(*session, path, [](const std::string&) {});
            };
            const int32_t found = search();
            if (found != 20)
                Note(name + ": the search found " + std::to_string(found) + " banks of 20");
            std::vector<double> best = BestSeconds({[&] { PlainRead(path); }, [&] { search(); }});
            Figure("seq_search_mb_s_mode" + std::to_string(mode), MBps(size, best[1]), 0);
            Figure(name, best[1] / best[0]);
            std::filesystem::remove(path);
        } catch (const std::exception& e) {
            NoFigure(name, e.what());
        }
    }
    // The conversion alone, in memory: compressed bytes taken in per second, and how much
    // larger the MIDI file is than the entry.
    try {
        std::size_t midiSize = 0;
        std::vector<double> best = BestSeconds(
            {[&] { midiSize = bh::CompressedSeqToMidi(bh::DecodeCompressedSeq(song)).size(); }});
        Figure("midi_convert_mb_s", MBps(static_cast<int64_t>(song.size()), best[0]), 1);
        Figure("midi_size_vs_entry",
               static_cast<double>(midiSize) / static_cast<double>(song.size()));
    } catch (const std::exception& e) {
        NoFigure("midi_convert_mb_s", e.what());
    }
}

}  // namespace bh::bench
