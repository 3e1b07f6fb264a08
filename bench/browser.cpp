// The Sounds tab's figures: from Open to the tree of a 64 MiB image, from Play to a song's first
// samples, and the piano roll's drawing of a song of ten minutes.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench.h"
#include "form/main_form.h"
#include "form/piano_roll.h"
#include "support/bank_compiler.h"
#include "support/builders.h"
#include "support/seq_builder.h"

namespace bh::bench {

namespace {

using bh::test::ByteVec;

class NoDialog : public bh::FileDialog {
  public:
    // Answers as if the user had cancelled, so nothing waits for a click.
    bool Execute() override { return false; }
    std::string FileName() const override { return name_; }
    void SetFileName(const std::string& name) override { name_ = name; }

  private:
    std::string name_;
};

// A face that asks nobody anything.
class QuietUi : public bh::FormUi {
  public:
    std::unique_ptr<bh::FileDialog> MakeFileDialog(bh::DialogKind, const std::string&,
                                                   bh::DialogDir) override {
        return std::make_unique<NoDialog>();
    }
    void ErrorBox(const std::string&, const std::string& text) override {
        // Errors go to stderr, which keeps them out of the figures on stdout.
        std::fprintf(stderr, "# error: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> AskText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::unique_ptr<bh::ProgressBox> ShowProgress(const std::string&, std::size_t) override {
        return nullptr;
    }
    void KeepResponsive() override {}
};

// Keeps the stream; the benchmark pulls its first block as an output would.
class FirstBlock : public bh::SoundPlayer {
  public:
    std::string Unavailable() override { return {}; }
    // Only streams matter here; a sound handed over as a finished block of samples is dropped.
    void Play(std::vector<int16_t>, uint32_t, std::optional<bh::PlayLoop>) override {}
    // The stream is kept and not read, so no sample is made until the benchmark calls Fill on it.
    void PlayStream(std::shared_ptr<bh::FrameSource> s, uint32_t) override {
        source = std::move(s);
    }
    // Lets go of the stream, so that a round cannot pull its block from the song of the round
    // before.
    void Stop() override { source.reset(); }
    std::shared_ptr<bh::FrameSource> source;
};

// minutes of four tracks of notes every eighth at 120 beats a minute, on several programs.
ByteVec LongSong(int minutes) {
    bh::test::Song song;
    // 120 beats a minute are 2 a second, at 96 ticks a beat: one minute is 60 * 2 * 96 = 11520
    // ticks. An eighth is 48 ticks, so each track has 240 notes a minute, and a ten-minute song
    // has 9600 in its four tracks.
    const uint64_t ticks = static_cast<uint64_t>(minutes) * 60 * 2 * 96;
    for (int t = 0; t < 4; ++t) {
        bh::test::SongTrack track{t, {}, ticks};
        const auto ch = static_cast<uint8_t>(t);
        // A program change before the first note: tracks 0 and 2 take program 0, tracks 1 and 3
        // program 1, which stays within the two instruments of each bank built below.
        track.events.push_back({0, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(t % 2)}});
        // The bound lets in only notes whose whole eighth fits: in one minute the last starts at
        // tick 11472 and ends at 11512.
        for (uint64_t tick = 0; tick + 48 <= ticks; tick += 48) {
            // Keys stay within 40 to 75. Steps of 5 modulo 36 pass through all 36 keys before one
            // repeats, and each track starts 7 further on: track 1 begins at 47.
            const auto key =
                static_cast<uint8_t>(40 + (tick / 48 * 5 + static_cast<uint64_t>(t) * 7) % 36);
            track.events.push_back({tick, {static_cast<uint8_t>(0x90 | ch), key, 90}});
            // The note ends 8 ticks before the next begins, so notes of a track never overlap and
            // its events stay in tick order.
            track.events.push_back({tick + 40, {static_cast<uint8_t>(0x80 | ch), key, 0}});
        }
        song.tracks.push_back(track);
    }
    return bh::test::CompressSong(song);
}

}  // namespace

void BenchBrowser(const TempDir& dir) {
    // An image of 64 MiB: eight sound banks of two instruments and a sequence bank of twelve
    // songs of a minute, the rest filler.
    bh::test::RomLayout rom;
    for (int b = 0; b < 8; ++b) {
        rom.AddBank(
            bh::test::CompileBank(bh::test::SimplePlan(
                {.instruments = 2, .waveSamples = 4000, .seed = static_cast<uint32_t>(b + 1)})),
            bh::test::TablePlace::After);
        // A gap of 4 MiB after each bank spreads the eight over more than 32 MiB of the image.
        rom.Skip(4 << 20);
    }
    rom.Add(bh::test::BuildSeqBank(std::vector<ByteVec>(12, LongSong(1))));
    const std::string image = dir / "browser.z64";
    bh::test::WriteFile(image, rom.Build(std::size_t{64} << 20, 0));

    QuietUi ui;
    bh::MainForm form(ui);
    auto owned = std::make_unique<FirstBlock>();
    // The pointer has to be taken before the move, which leaves owned empty. It is valid only as
    // long as the form keeps this player.
    FirstBlock* player = owned.get();
    form.sounds.SetPlayer(std::move(owned));
    const double open = BestSeconds({[&] { form.sounds.OpenImage(image); }})[0];
    Figure("browser_open_to_tree_ms_64mb", open * 1000, 1);
    Figure("browser_tree_rows_64mb", static_cast<double>(form.sounds.Tree().size()), 0);

    int song = -1;
    // Stops at the first song row; song remains -1 if the tree has none.
    for (std::size_t i = 0; i < form.sounds.Tree().size() && song < 0; ++i) {
        if (form.sounds.Tree()[i].kind == bh::RowKind::Song) song = static_cast<int>(i);
    }
    form.sounds.SetCurrentRow(song);
    // Room for 4410 frames of two samples each, a tenth of a second at 44100 frames a second.
    std::vector<int16_t> block(2 * 4410);
    // One round is Play, the first block and Stop, all of it timed. Stop has to be in the round so
    // that the next Play starts from a stopped player.
    const double play = BestSeconds({[&] {
        form.Click(bh::Control::PlayBtn);
        if (player->source) player->source->Fill(block);
        form.Click(bh::Control::StopBtn);
    }})[0];
    Figure("browser_play_to_first_tenth_s_ms", play * 1000, 2);

    // The roll of a ten-minute song, at a full-screen width.
    bh::test::RomLayout tenRom;
    tenRom.AddBank(bh::test::CompileBank(bh::test::SimplePlan({.instruments = 2})),
                   bh::test::TablePlace::After);
    tenRom.Add(bh::test::BuildSeqBank({LongSong(10)}));
    const std::string ten = dir / "browser10.z64";
    bh::test::WriteFile(ten, tenRom.Build(0, 0));
    form.sounds.OpenImage(ten);
    // This image holds a single song, so the loop can run through the whole tree without stopping
    // at a match.
    for (std::size_t i = 0; i < form.sounds.Tree().size(); ++i) {
        if (form.sounds.Tree()[i].kind == bh::RowKind::Song)
            form.sounds.SetCurrentRow(static_cast<int>(i));
    }
    const bh::SongView& view = form.sounds.Song();
    std::size_t prims = 0;
    // Times the building of the list of shapes, not their painting on a screen. The count of
    // shapes is carried out of the job to be printed as a figure of its own.
    const double draw = BestSeconds({[&] {
        const bh::Drawing d = bh::PianoRollDrawing(view, 1920, 1000, 16, 60);
        prims = d.rects.size() + d.lines.size() + d.texts.size();
    }})[0];
    Figure("browser_piano_roll_ms_10min", draw * 1000, 2);
    Figure("browser_piano_roll_notes_10min", static_cast<double>(view.notes.size()), 0);
    Figure("browser_piano_roll_primitives_10min", static_cast<double>(prims), 0);
}

}  // namespace bh::bench
