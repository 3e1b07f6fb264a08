// The player: sixteen voices rendered on one core against real time, and a bank of 24 songs
// rendered to files on every core.
#include <filesystem>
#include <thread>

#include "bank/model.h"
#include "bench.h"
#include "export/render.h"
#include "seq/compressed.h"
#include "support/seq_builder.h"
#include "synth/synth.h"

namespace bh::bench {

namespace {

// Sixteen channels, each a held note on a looped sound (so sixteen voices sound the whole
// time), re-struck every two seconds with a bend between: the player's steady load.
bh::CompressedSeq SixteenVoices(double seconds) {
    bh::CompressedSeq song;
    song.Division = 96;  // 192 ticks a second at the default tempo
    // Sixty seconds make 11520 ticks, which is 30 notes per channel at one every 384 ticks.
    const auto end = static_cast<uint64_t>(seconds * 192);
    for (int c = 0; c < 16; ++c) {
        bh::SeqTrack t;
        t.Index = c;
        for (uint64_t tick = 0; tick < end; tick += 384) {
            bh::SeqEvent e;
            e.Tick = tick;
            e.kind = bh::SeqEvent::Kind::Note;
            e.Status = static_cast<uint8_t>(0x90 | c);
            e.Data1 = static_cast<uint8_t>(48 + c);
            e.Data2 = 100;
            // No note-off event follows, so the length travels with the note: 380 of the 384 ticks
            // up to the next strike.
            e.Value = 380;
            t.Events.push_back(e);
            bh::SeqEvent bend;
            // Halfway between two strikes, which also keeps the track's events in rising tick
            // order. The bend's high byte runs from 64, the centre, on channel 0 to 79 on channel
            // 15.
            bend.Tick = tick + 192;
            bend.Status = static_cast<uint8_t>(0xE0 | c);
            bend.Data2 = static_cast<uint8_t>(64 + c);
            t.Events.push_back(bend);
        }
        t.EndTick = end;
        song.Tracks.push_back(std::move(t));
    }
    return song;
}

}  // namespace

// Measures the same compiled bank twice: first through SongRenderer in memory, then through
// RenderSequenceBank from files. Both figures are seconds of audio divided by seconds of work, so
// 60 seconds rendered in half a second would read 120.
void BenchRender(const TempDir& dir) {
    try {
        bh::test::SimpleBank simple;
        simple.waveSamples = 6000;
        const bh::test::CompiledBank compiled = bh::test::CompileBank(bh::test::SimplePlan(simple));
        const bh::BankModel model = bh::ReadBankModel(compiled.ctl);
        bh::SynthBank bank;
        // The bank only points at the model, so model has to outlive each renderer made from it.
        bank.model = &model;
        bank.waves = bh::DecodeSynthWaves(model, compiled.tbl);
        const double seconds = 60;
        bh::RenderOptions options;
        std::vector<int16_t> buffer(2 * 4096);
        std::vector<double> best = BestSeconds({[&] {
            // Rendering uses a song up, so each run builds its own renderer and song, and that
            // setup is part of the time. The loop ends when Render returns 0; the buffer is reused
            // and its samples are dropped.
            bh::SongRenderer r(bank, SixteenVoices(seconds), options);
            while (r.Render(buffer) != 0) {
            }
        }});
        Figure("render_x_realtime_16_voices_1_core", seconds / best[0], 0);

        // A bank of 24 such songs, rendered to files on every core.
        const std::string ctl = dir / "render.ctl", tbl = dir / "render.tbl";
        bh::test::WriteFile(ctl, compiled.ctl);
        bh::test::WriteFile(tbl, compiled.tbl);
        bh::test::Song song;
        for (int c = 0; c < 16; ++c) {
            bh::test::SongTrack track{c, {}, 0};
            // Ten notes per channel in 3840 ticks. The last one starts at 3456 and its note-off
            // falls at 3836, before the track's end.
            for (uint64_t tick = 0; tick < 192 * 20; tick += 384) {
                const auto ch = static_cast<uint8_t>(c);
                track.events.push_back(
                    {tick, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(48 + c), 100}});
                // Here the note ends by an event of its own, four ticks before the next strike, so
                // the key is released before it is struck again.
                track.events.push_back(
                    {tick + 380,
                     {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(48 + c), 0}});
            }
            track.end = 192 * 20;
            song.tracks.push_back(track);
        }
        const ByteVec entry = bh::test::CompressSong(song);
        const std::string sbk = dir / "render.sbk";
        // All 24 entries are the same song, so the load is even across them.
        bh::test::WriteFile(sbk, bh::test::BuildSeqBank(std::vector<ByteVec>(24, entry)));
        const std::string out = dir / "render_out";
        std::filesystem::create_directory(out);
        bh::RenderSettings settings;
        settings.outDir = out;
        double audio = 0;
        best = BestSeconds({[&] {
            // Reset in each run, since BestSeconds calls the job repeatedly; otherwise the sum
            // would grow with the number of runs and inflate the figure.
            audio = 0;
            bh::RenderSinks sinks;
            sinks.song = [&audio](const bh::RenderedSong& s) { audio += s.seconds; };
            bh::RenderSequenceBank(sbk, ctl, tbl, settings, sinks);
        }});
        // The sum comes from the last run and the time from the best one; they fit together
        // because each run renders the same songs.
        Figure("render_x_realtime_bank_all_cores", audio / best[0], 0);
        // Printed so that the figure above can be read per core; the standard library may return 0
        // where it can't tell.
        Figure("render_cores", std::thread::hardware_concurrency(), 0);
        std::filesystem::remove_all(out);
    } catch (const std::exception& e) {
        NoFigure("render_x_realtime_16_voices_1_core", e.what());
    }
}

}  // namespace bh::bench
