// The Sounds tab over a whole image: one tree of its sound banks and its songs, a song's piano
// roll and playback through the player seam, and exports that write what the CLI writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/file.h"
#include "common/path.h"
#include "form/form_fixture_local.h"
#include "form/piano_roll.h"
#include "support/bank_compiler.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/seq_builder.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// Runs the command line tool as a separate process. The files it writes are the reference that the
// form's playback and exports are compared with.
ProcessResult Cli(const std::vector<std::string>& args) {
    return RunProcess(BANKHAUL_CLI_PATH, args);
}

// A loop round two notes, for ever: the song plays it twice and fades.
ByteVec Looping() {
    // The event FF 2E opens the loop and FF 2D closes it. Between them the notes lie end to end,
    // key 62 for ticks 0 to 48 and key 67 for ticks 48 to 96, so the roll test can expect 62 first
    // and 67 second.
    SongTrack t{0,
                {{0, {0xFF, 0x2E, 0, 0xFF}},
                 {0, {0x90, 62, 90}},
                 {48, {0x80, 62, 0}},
                 {48, {0x90, 67, 90}},
                 {96, {0x80, 67, 0}},
                 {96, {0xFF, 0x2D, 0, 0xFF, 0, 0, 0, 0}}},
                96};
    return CompressSong(Song{96, {t}});
}

// Records what it is given; a stream is kept for the test to pull.
class StreamPlayer : public SoundPlayer {
  public:
    std::string Unavailable() override { return {}; }
    // A single sound is only counted and its samples are dropped; the song tests look at source,
    // which PlayStream sets.
    void Play(std::vector<int16_t>, uint32_t, std::optional<PlayLoop>) override { ++sounds; }
    void PlayStream(std::shared_ptr<FrameSource> s, uint32_t r) override {
        // Nothing is pulled here, so the playhead is still at 0 when the test looks right after
        // the click. Holding the shared pointer keeps the source alive until Stop or the next
        // PlayStream.
        source = std::move(s);
        rate = r;
    }
    // After this, source is null, which stands for no stream being held; the tests check for that
    // before they dereference it.
    void Stop() override { source.reset(); }
    std::shared_ptr<FrameSource> source;
    uint32_t rate = 0;
    int sounds = 0;
};

// Every frame of the source, pulled in blocks of odd sizes as an output would.
ByteVec Pull(FrameSource& source) {
    ByteVec bytes;
    std::vector<int16_t> block;
    const std::size_t sizes[] = {333, 1, 4096, 77};
    // The loop has no other end than Fill returning 0, so the source must be finite; a song that
    // loops for ever has to fade out first.
    for (std::size_t k = 0;; ++k) {
        // A frame is two samples, so the blocks hold 666, 2, 8192 and 154 values and then the
        // sizes start over. Assigning zeros also clears what the previous block left behind.
        block.assign(2 * sizes[k % 4], 0);
        const std::size_t n = source.Fill(block);
        if (n == 0) break;
        // Fill returns frames, not samples, and the last block may be only partly filled, so just
        // the first 2 * n values are taken.
        for (std::size_t i = 0; i < 2 * n; ++i) {
            // The cast makes the split into bytes independent of the sign: -2 becomes FFFE and is
            // stored as FE FF, the order of samples in a WAV file.
            const auto v = static_cast<uint16_t>(block[i]);
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return bytes;
}

// Uses the platform's separator because the tooltip check compares whole paths as text.
std::string In(const std::string& folder, const std::string& name) {
    return folder + PathSeparator() + name;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FsPath(folder))) {
        names.push_back(PathText(e.path().filename()));
    }
    // A directory iterator promises no order; sorting lets the result be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a form with scripted Sounds dialogs, a StreamPlayer in place of real output, and
// an image on disk holding two banks and one bank of two songs. The image is written but not
// opened: a test that wants it calls OpenImage first.
class BrowserFormTest : public FormTest {
  protected:
    BrowserFormTest() {
        // The dialogs write to one journal, so a test can check which were shown and in what order
        // as a single list.
        open = Script(form.sounds.OpenBankCtlDlg, "OpenBankCtlDlg", ui.journal);
        openTbl = Script(form.sounds.OpenBankTblDlg, "OpenBankTblDlg", ui.journal);
        openPlay = Script(form.sounds.OpenPlayBankDlg, "OpenPlayBankDlg", ui.journal);
        exportDir = Script(form.sounds.ExportDirDlg, "ExportDirDlg", ui.journal);
        auto p = std::make_unique<StreamPlayer>();
        // The plain pointer is taken before the move, which leaves p null. From then on the form
        // owns the player and the tests only look at it.
        player = p.get();
        form.sounds.SetPlayer(std::move(p));
        // The bank with both programs lies farther from the songs than the one with one.
        RomLayout rom;
        // The layout is two, a gap of 0x4000, one, then the songs. Pairing by distance alone would
        // therefore pick the bank at index 1, while the tree test expects index 0.
        rom.AddBank(two, TablePlace::After);
        rom.Skip(0x4000);
        rom.AddBank(one, TablePlace::After);
        // The offset is kept because the tree names the song bank by it, as eight hex digits after
        // "Songs at $".
        seqAt = rom.Add(BuildSeqBank({TwoProgramSong(), Looping()}));
        WriteFile(image, rom.Build(0, 1));
    }

    // Can be called again within a test, since each call queues the one answer its click uses up.
    // A failed assertion leaves only this helper; the calling test runs on.
    void OpenImage() {
        open->answers.push_back(image);
        form.Click(Control::SoundOpenBtn);
        ASSERT_TRUE(ui.errors.empty());
    }

    // Finds a row by its exact name and returns its index in the tree. Where banks repeat a name,
    // the first one wins.
    int Row(const std::string& name) const {
        const std::vector<SoundTreeRow>& tree = form.sounds.Tree();
        for (std::size_t i = 0; i < tree.size(); ++i) {
            if (tree[i].columns[kColName] == name) return static_cast<int>(i);
        }
        // ASSERT macros need a function that returns void, so the failure is recorded this way and
        // the caller goes on with -1.
        ADD_FAILURE() << "no row " << name;
        return -1;
    }

    // Runs one export through the controls. The kind, the rows and the dialog's answer must all be
    // in place before the click, which acts on them at once. kind is the position in ExportChoice:
    // the tests use 0 for decoded sounds, 1 for WAV, 2 for MIDI, 3 for SoundFont and 5 for the
    // control and table pair.
    void ExportAs(int kind, std::vector<int> rows, const std::string& folder) {
        fs::create_directories(FsPath(folder));
        form.Choose(Control::ExportChoice, kind);
        form.sounds.SetSelectedRows(std::move(rows));
        exportDir->answers.push_back(folder);
        form.Click(Control::SoundExportBtn);
        // The message is evaluated only when the check fails, so errors[0] exists whenever it is
        // read.
        ASSERT_TRUE(ui.errors.empty()) << ui.errors[0].text;
    }

    TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::string image = dir / "game.v64";
    CompiledBank two = CompileBank(SimplePlan({.instruments = 2}));
    CompiledBank one = CompileBank(SimplePlan({.instruments = 1, .seed = 3}));
    int64_t seqAt = 0;
    ScriptedDialog* open;
    ScriptedDialog* openTbl;
    ScriptedDialog* openPlay;
    ScriptedDialog* exportDir;
    StreamPlayer* player;
};

TEST_F(BrowserFormTest, AnImageOpensAsOneTreeOfItsBanksAndSongs) {
    OpenImage();
    ASSERT_EQ(form.sounds.BankCount(), 2u);
    ASSERT_EQ(form.sounds.SongBankCount(), 1u);
    std::vector<std::string> tops;
    std::vector<std::string> songs;
    for (const SoundTreeRow& row : form.sounds.Tree()) {
        // A negative parent marks a top row; other rows hold the index of the row they hang under.
        if (row.parent < 0) tops.push_back(row.columns[kColName]);
        if (row.kind == RowKind::Song) {
            songs.push_back(row.columns[kColName] + " " + row.columns[kColSeconds] + " " +
                            row.columns[kColLoop]);
        }
    }
    ASSERT_EQ(tops.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the bank's offset open.
    EXPECT_EQ(tops[0].rfind("Bank at $", 0), 0u) << tops[0];
    EXPECT_EQ(tops[1].rfind("Bank at $", 0), 0u) << tops[1];
    EXPECT_EQ(tops[2], "Songs at $" + Hex(static_cast<int32_t>(seqAt), 8));
    // Two quarter notes at 120 beats a minute, and the loop twice, then the fade of 8 s.
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].rfind("Seq_1 0:0", 0), 0u) << songs[0];
    // The loop column was appended last, so the final five characters are its text.
    EXPECT_EQ(songs[1].substr(songs[1].size() - 5), "fades") << songs[1];
    // Instruments and sounds hang under their bank's place.
    const int inst = Row("Inst_2");
    // Index 0 is the first top row, the bank with two instruments.
    EXPECT_EQ(form.sounds.Tree()[static_cast<std::size_t>(inst)].parent, 0);
    // The songs go with the bank that holds both their programs, as render pairs them.
    EXPECT_EQ(form.sounds.PairedBank(0), 0u);
    form.sounds.SetCurrentRow(Row("Seq_1"));
    EXPECT_TRUE(form.sounds.SongBank.enabled);
    EXPECT_EQ(form.sounds.SongBank.items.size(), 2u);
    EXPECT_EQ(form.sounds.SongBank.current, 0);
    EXPECT_EQ(form.sounds.SoundNote.Text().rfind("Seq_1: ", 0), 0u);
}

TEST_F(BrowserFormTest, ASongPlaysAsRenderWritesItWhateverTheBlocks) {
    OpenImage();
    const std::string out = dir / "cli";
    fs::create_directories(FsPath(out));
    // Rendered without options, so the files match only if the tool's defaults equal the loop and
    // fade choices the form starts with.
    ProcessResult r = Cli({"render", image, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int song : {1, 2}) {
        form.sounds.SetCurrentRow(Row("Seq_" + Dec(song)));
        ASSERT_TRUE(form.sounds.SongShown());
        ASSERT_TRUE(form.sounds.PlayBtn.enabled);
        form.Click(Control::PlayBtn);
        ASSERT_NE(player->source, nullptr);
        EXPECT_EQ(player->rate, 44100u);
        EXPECT_TRUE(form.sounds.StopBtn.enabled);
        EXPECT_EQ(form.sounds.PlayheadSeconds(), 0.0);
        const ByteVec wav = ReadFile(out + PathSeparator() + "game[00]_Seq_" + Dec(song) + ".wav");
        const ByteVec heard = Pull(*player->source);
        // A header takes 44 bytes. Without this check a file with no samples would match an empty
        // stream and the comparison would pass on nothing.
        ASSERT_GT(wav.size(), 44u);
        // With both ends given, std::equal returns false for unequal lengths instead of reading
        // past the shorter range.
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), wav.begin() + 44, wav.end()))
            << "song " << song;
        EXPECT_EQ(heard.size(), wav.size() - 44);
        // The playhead follows what was handed out.
        EXPECT_NEAR(form.sounds.PlayheadSeconds(), form.sounds.Song().seconds, 1e-6);
    }
    // One loop and a fade of 2 s, as render --loops 1 --fade 2.
    form.Choose(Control::LoopChoice, 0);
    form.Choose(Control::FadeChoice, 1);
    // Writes into the same folder under the same names, so the WAV must be read after this run to
    // hold the shorter version.
    r = Cli({"render", image, "-o", out, "--loops", "1", "--fade", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    form.sounds.SetCurrentRow(Row("Seq_2"));
    form.Click(Control::PlayBtn);
    ASSERT_NE(player->source, nullptr);
    const ByteVec wav = ReadFile(out + PathSeparator() + "game[00]_Seq_2.wav");
    const ByteVec heard = Pull(*player->source);
    EXPECT_EQ(heard.size(), wav.size() - 44);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), wav.begin() + 44, wav.end()));
}

TEST_F(BrowserFormTest, APianoRollDrawsEveryNoteTheLoopsAndTheTime) {
    OpenImage();
    form.sounds.SetCurrentRow(Row("Seq_2"));
    const SongView& song = form.sounds.Song();
    ASSERT_TRUE(song.message.empty()) << song.message;
    // The loop of two notes heard twice, and then again while it fades.
    ASSERT_GE(song.notes.size(), 4u);
    EXPECT_EQ(song.notes[0].key, 62);
    EXPECT_EQ(song.notes[1].key, 67);
    ASSERT_GE(song.loops.size(), 2u);
    EXPECT_TRUE(song.loops[0].start);
    EXPECT_FALSE(song.loops[1].start);
    // The same width and height, 600 by 200, bound the rectangles checked below and are passed
    // again for the playhead.
    const Drawing d = PianoRollDrawing(song, 600, 200, 12, 40);
    EXPECT_EQ(d.rects.size(), song.notes.size());
    // The higher key lies higher; each note has the colour of its channel.
    EXPECT_LT(d.rects[1].y, d.rects[0].y);
    EXPECT_EQ(d.rects[0].argb, ChannelColour(0));
    for (const DrawRect& rect : d.rects) {
        EXPECT_GE(rect.x, 0);
        EXPECT_LE(rect.x + rect.width, 600);
        EXPECT_GE(rect.y, 0);
        EXPECT_LE(rect.y + rect.height, 200);
    }
    // The drawing keeps its lines in one list, so the jumps back to a loop's start are recognised
    // by colour alone.
    const auto jumps = std::count_if(d.lines.begin(), d.lines.end(),
                                     [](const DrawLine& l) { return l.argb == kLoopJumpColour; });
    EXPECT_GE(jumps, 1);
    ASSERT_FALSE(d.texts.empty());
    EXPECT_EQ(d.texts[0].text.rfind("0", 0), 0u);
    // Half the song's time should fall at half of the 600 pixels, x = 300, give or take one.
    const DrawLine head = PlayheadLine(song, song.seconds / 2, 600, 200, 12);
    EXPECT_NEAR(head.x1, 300, 1);
    EXPECT_LT(head.y2, 200 - 12);
}

TEST_F(BrowserFormTest, ExportsWriteWhatTheCliWrites) {
    OpenImage();
    const std::string cli = dir / "cli";
    fs::create_directories(FsPath(cli));
    ASSERT_EQ(Cli({"render", image, "-o", cli}).exitCode, 0);
    // The order matters: midi reads the .sbk and sf2 and extract read the .ctl and .tbl that the
    // rips leave in this folder.
    ASSERT_EQ(Cli({"rip", image, "-o", cli}).exitCode, 0);
    ASSERT_EQ(Cli({"rip", "--sequences", image, "-o", cli}).exitCode, 0);
    const std::string mids = dir / "mids";
    fs::create_directories(FsPath(mids));
    ASSERT_EQ(Cli({"midi", In(cli, "game[00].sbk"), "-o", mids}).exitCode, 0);
    const std::string ctl0 = In(cli, "game[00].ctl");
    const std::string tbl0 = In(cli, "game[00].tbl");
    ASSERT_EQ(Cli({"sf2", ctl0, tbl0, In(cli, "game[00].sf2")}).exitCode, 0);
    const std::string decoded = dir / "decoded";
    fs::create_directories(FsPath(decoded));
    ASSERT_EQ(Cli({"extract", ctl0, tbl0, "--decode", "-o", decoded}).exitCode, 0);

    const int songs = Row("Songs at $" + Hex(static_cast<int32_t>(seqAt), 8));
    ExportAs(1, {songs}, dir / "wav");
    EXPECT_EQ(Names(dir / "wav"),
              (std::vector<std::string>{"game[00]_Seq_1.wav", "game[00]_Seq_2.wav"}));
    for (const std::string& name : Names(dir / "wav")) {
        EXPECT_EQ(ReadFile(In(dir / "wav", name)), ReadFile(In(cli, name))) << name;
    }
    // Every file in the status line, every path in its tooltip.
    EXPECT_NE(form.sounds.SoundNote.Text().find("game[00]_Seq_1.wav, game[00]_Seq_2.wav"),
              std::string::npos)
        << form.sounds.SoundNote.Text();
    EXPECT_EQ(form.sounds.SoundNote.toolTip,
              In(dir / "wav", "game[00]_Seq_1.wav") + "\n" + In(dir / "wav", "game[00]_Seq_2.wav"));

    ExportAs(2, {songs}, dir / "mid");
    for (int k : {1, 2}) {
        // The names differ while the bytes must not: the tool was given only the .sbk and writes
        // Seq_1.mid, the form puts the image and bank in front, as in game[00]_Seq_1.mid.
        EXPECT_EQ(ReadFile(In(dir / "mid", "game[00]_Seq_" + Dec(k) + ".mid")),
                  ReadFile(In(mids, "Seq_" + Dec(k) + ".mid")));
    }

    // Row 0 is the first bank itself, not one of its sounds, so the export covers the whole bank.
    ExportAs(5, {0}, dir / "rip");
    EXPECT_EQ(Names(dir / "rip"), (std::vector<std::string>{"game[00].ctl", "game[00].tbl"}));
    EXPECT_EQ(ReadFile(In(dir / "rip", "game[00].ctl")), ReadFile(ctl0));
    EXPECT_EQ(ReadFile(In(dir / "rip", "game[00].tbl")), ReadFile(tbl0));

    ExportAs(3, {0}, dir / "sf2");
    EXPECT_EQ(ReadFile(In(dir / "sf2", "game[00].sf2")), ReadFile(In(cli, "game[00].sf2")));

    ExportAs(0, {0}, dir / "sounds");
    const std::vector<std::string> want = Names(decoded);
    // An empty list would skip the loop below and compare nothing.
    ASSERT_FALSE(want.empty());
    for (const std::string& name : want) {
        EXPECT_EQ(ReadFile(In(dir / "sounds", "game[00]_" + name)), ReadFile(In(decoded, name)))
            << name;
    }
}

TEST_F(BrowserFormTest, ASequenceBankFilePlaysThroughTheBankAskedFor) {
    const std::string sbk = dir / "songs.sbk";
    WriteFile(sbk, BuildSeqBank({TwoProgramSong()}));
    WriteFile(dir / "two.ctl", two.ctl);
    WriteFile(dir / "two.tbl", two.tbl);
    // One click shows both dialogs, first for the songs and then for the bank to play them
    // through, so both answers are queued beforehand.
    open->answers.push_back(sbk);
    openPlay->answers.push_back(dir / "two.ctl");
    form.Click(Control::SoundOpenBtn);
    ASSERT_TRUE(ui.errors.empty()) << ui.errors[0].text;
    // The table beside the control file is taken without asking.
    EXPECT_EQ(ui.journal, (std::vector<std::string>{"OpenBankCtlDlg:", "OpenPlayBankDlg:"}));
    form.sounds.SetCurrentRow(Row("Seq_1"));
    form.Click(Control::PlayBtn);
    ASSERT_NE(player->source, nullptr);
    const std::string out = dir / "out";
    fs::create_directories(FsPath(out));
    ASSERT_EQ(Cli({"render", sbk, dir / "two.ctl", dir / "two.tbl", "-o", out}).exitCode, 0);
    const ByteVec wav = ReadFile(In(out, "Seq_1.wav"));
    const ByteVec heard = Pull(*player->source);
    EXPECT_EQ(heard.size(), wav.size() - 44);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), wav.begin() + 44, wav.end()));
}

TEST_F(BrowserFormTest, TheTreeKeepsItsPlacePerFileWithinTheRun) {
    OpenImage();
    // The index can be compared after reopening because the same image gives the same tree.
    const int row = Row("Seq_2");
    form.sounds.SetCurrentRow(row);
    form.sounds.SetSelectedRows({row});
    WriteFile(dir / "two.ctl", two.ctl);
    WriteFile(dir / "two.tbl", two.tbl);
    open->answers.push_back(dir / "two.ctl");
    form.Click(Control::SoundOpenBtn);
    // A control file holds no songs, so the view of Seq_2 must be gone before the image comes
    // back.
    EXPECT_FALSE(form.sounds.SongShown());
    OpenImage();
    EXPECT_EQ(form.sounds.CurrentRow(), row);
    EXPECT_EQ(form.sounds.SelectedRows(), std::vector<int>{row});
    EXPECT_TRUE(form.sounds.SongShown());
}

}  // namespace
}  // namespace bh::test
