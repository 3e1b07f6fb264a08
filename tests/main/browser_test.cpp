// The "Sounds" tab: the tree of a bank, the waveform, what Play hands the player, the export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAudioFormat>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "common/file.h"
#include "export/extract.h"
#include "main/browser/player.h"
#include "main/browser/sound_browser.h"
#include "main/browser/waveform.h"
#include "main/window_fixture.h"
#include "support/bank_compiler.h"
#include "support/platform.h"
#include "support/seq_builder.h"
#include "support/sound_bank.h"

namespace bh::test {
namespace {

struct Played {
    std::vector<int16_t> samples;
    uint32_t rate;
    std::optional<PlayLoop> loop;
};

// Hears nothing; keeps what it was asked to play.
class CapturingPlayer : public SoundPlayer {
  public:
    CapturingPlayer(std::vector<Played>& played, std::string unavailable)
        : played_(played), unavailable_(std::move(unavailable)) {}
    std::string Unavailable() override { return unavailable_; }
    void Play(std::vector<int16_t> samples, uint32_t rate, std::optional<PlayLoop> loop) override {
        played_.push_back({std::move(samples), rate, loop});
    }
    void PlayStream(std::shared_ptr<FrameSource> s, uint32_t rate) override {
        stream = std::move(s);
        streamRate = rate;
    }
    void Stop() override { ++stops; }
    int stops = 0;
    std::shared_ptr<FrameSource> stream;
    uint32_t streamRate = 0;

  private:
    std::vector<Played>& played_;
    std::string unavailable_;
};

class BrowserTest : public WindowTest {
  protected:
    BrowserTest() {
        browser = form->Sounds;
        auto player = std::make_unique<CapturingPlayer>(played, "");
        capturing = player.get();
        browser->SetPlayer(std::move(player));
        browserCtl = ScriptBrowser(browser->OpenBankCtlDlg, "OpenBankCtlDlg");
        browserTbl = ScriptBrowser(browser->OpenBankTblDlg, "OpenBankTblDlg");
        exportDir = ScriptBrowser(browser->ExportDirDlg, "ExportDirDlg");
        sounds = BuildSoundBank();
        WriteFile(dir / "b.ctl", sounds.bank.ctl);
        WriteFile(dir / "b.tbl", sounds.bank.tbl);
    }

    void OpenBank() {
        browserCtl->answers.push_back(dir / "b.ctl");
        browser->SoundOpenBtn->click();
    }

    QTreeWidgetItem* Item(const std::string& name) {
        const QList<QTreeWidgetItem*> found = browser->SoundTree->findItems(
            QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    TempDir dir;
    SoundBank sounds;
    SoundBrowser* browser;
    std::vector<Played> played;
    CapturingPlayer* capturing;
    ScriptedDialog* browserCtl;
    ScriptedDialog* browserTbl;
    ScriptedDialog* exportDir;

  private:
    ScriptedDialog* ScriptBrowser(std::unique_ptr<FileDialog>& slot, const std::string& name) {
        auto dialog = std::make_unique<ScriptedDialog>(name, journal);
        ScriptedDialog* raw = dialog.get();
        slot = std::move(dialog);
        return raw;
    }
};

// Every item as "indent name | keys | root | rate | samples | length | loop".
std::vector<std::string> TreeLines(const QTreeWidget* tree) {
    std::vector<std::string> lines;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it != nullptr; ++it) {
        std::string line;
        for (const QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent())
            line += "  ";
        for (int c = 0; c < tree->columnCount(); ++c) {
            if (c > 0) line += " | ";
            line += (*it)->text(c).toStdString();
        }
        while (line.size() >= 3 && line.compare(line.size() - 3, 3, " | ") == 0)
            line.resize(line.size() - 3);
        lines.push_back(line);
    }
    return lines;
}

TEST_F(BrowserTest, ShowsTheBankAsATreeWithPercussionAndSharedSounds) {
    OpenBank();
    EXPECT_TRUE(errors.empty());
    // The table named like the control file is taken without asking.
    EXPECT_EQ(journal, (std::vector<std::string>{"OpenBankCtlDlg:"}));
    const std::string all = "0 C-1 – 127 G9";
    EXPECT_EQ(TreeLines(browser->SoundTree),
              (std::vector<std::string>{
                  "Bank 1 |  |  | 8000",
                  "  Inst_1",
                  "    Sound_1_1 | 36 C2 – 72 C5 | 60 C4 | 8000 | 64 | 0.008 s | 16 – 48",
                  "    Sound_1_2 | " + all + " | 60 C4 | 8000 | 0 | 0.000 s | none",
                  "  Inst_2",
                  "    Sound_2_1 | " + all + " | 48 C3 | 8000 | 32 | 0.004 s | none",
                  "  Perc",
                  "    Sound_P_1 | " + all + " | 60 C4 | 8000 | 16 | 0.002 s | none",
                  "    Sound_P_2 | 36 C2 – 72 C5 | 60 C4 | 8000 | 64 | 0.008 s | 16 – 48",
              }));
    // Opening shows the first sound at once.
    EXPECT_EQ(browser->SoundTree->currentItem(), Item("Sound_1_1"));
    EXPECT_EQ(browser->Waveform->Data().samples, sounds.looped);
}

TEST_F(BrowserTest, PlayHandsThePlayerTheDecodedSamplesAtTheBanksRate) {
    OpenBank();
    browser->PlayBtn->click();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].samples, sounds.looped);
    EXPECT_EQ(played[0].rate, 8000u);
    EXPECT_EQ(played[0].loop, (PlayLoop{16, 48}));
    EXPECT_TRUE(browser->StopBtn->isEnabled());

    // Space plays the selected sound: the drum, which does not loop.
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    form->show();
    QApplication::setActiveWindow(form.get());
    browser->SoundTree->setFocus();
    browser->SoundTree->setCurrentItem(Item("Sound_P_1"));
    QTest::keyClick(browser->SoundTree, Qt::Key_Space);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].samples, sounds.drum);
    EXPECT_EQ(played[1].loop, std::nullopt);
    EXPECT_TRUE(browser->StopBtn->isEnabled());
    // Space again stops it, and once more plays it anew.
    QTest::keyClick(browser->SoundTree, Qt::Key_Space);
    EXPECT_FALSE(browser->StopBtn->isEnabled());
    QTest::keyClick(browser->SoundTree, Qt::Key_Space);
    ASSERT_EQ(played.size(), 3u);
    // Played to its end, it can no longer be stopped.
    EXPECT_TRUE(browser->StopBtn->isEnabled());
    capturing->finished();
    EXPECT_FALSE(browser->StopBtn->isEnabled());

    // A sound that cannot be decoded says why and cannot be played.
    browser->SoundTree->setCurrentItem(Item("Sound_1_2"));
    EXPECT_TRUE(browser->Waveform->Data().samples.empty());
    EXPECT_EQ(browser->Waveform->Data().message,
              "Sound_1_2 cannot be decoded: unknown sample type 7");
    EXPECT_FALSE(browser->PlayBtn->isEnabled());
    EXPECT_TRUE(errors.empty());
}

TEST_F(BrowserTest, WithoutSoundOutputPlayIsOffAndSaysWhy) {
    browser->SetPlayer(std::make_unique<CapturingPlayer>(played, "No sound output here"));
    OpenBank();
    EXPECT_FALSE(browser->Waveform->Data().samples.empty());
    EXPECT_FALSE(browser->PlayBtn->isEnabled());
    EXPECT_EQ(browser->PlayBtn->toolTip().toStdString(), "No sound output here");
}

// The export writes what extract --decode writes, byte for byte, under the same names.
TEST_F(BrowserTest, ExportWritesTheChosenSoundsAsTheDecodingRunDoes) {
    OpenBank();
    TempDir runDir, allDir, someDir;
    {
        CurrentDirGuard keepCwd;
        ChangeDir(runDir.path());
        Session session;
        ExtractSamples(session, dir / "b.ctl", dir / "b.tbl", {.percussion = true, .decode = true});
    }
    const std::vector<std::string> names = {"Sound_1_1.wav", "Sound_2_1.wav", "Sound_P_1.wav",
                                            "Sound_P_2.wav"};
    // Nothing selected: every sound.
    browser->SoundTree->clearSelection();
    exportDir->answers.push_back(allDir.path());
    browser->SoundExportBtn->click();
    EXPECT_TRUE(errors.empty());
    for (const std::string& name : names) {
        EXPECT_EQ(ReadFile(allDir / name), ReadFile(runDir / name)) << name;
    }
    EXPECT_FALSE(FileExists(allDir / "Sound_1_2.wav"));
    // The status line names every file written, its tooltip every path and what was passed over.
    EXPECT_EQ(browser->SoundNote->text().toStdString(),
              "4 files written to " + allDir.path() +
                  ": Sound_1_1.wav, Sound_2_1.wav, Sound_P_1.wav, Sound_P_2.wav; 1 sound passed "
                  "over");
    std::string tip;
    for (const std::string& name : names) tip += allDir / name + "\n";
    EXPECT_EQ(browser->SoundNote->toolTip().toStdString(),
              tip + "Sound_1_2: unknown sample type 7");

    // An instrument stands for its sounds.
    browser->SoundTree->clearSelection();
    Item("Perc")->setSelected(true);
    exportDir->answers.push_back(someDir.path());
    browser->SoundExportBtn->click();
    EXPECT_EQ(ReadFile(someDir / "Sound_P_1.wav"), ReadFile(runDir / "Sound_P_1.wav"));
    EXPECT_EQ(ReadFile(someDir / "Sound_P_2.wav"), ReadFile(runDir / "Sound_P_2.wav"));
    EXPECT_FALSE(FileExists(someDir / "Sound_1_1.wav"));
    EXPECT_EQ(browser->SoundNote->text().toStdString(),
              "2 files written to " + someDir.path() + ": Sound_P_1.wav, Sound_P_2.wav");
}

// The Sounds tab grows with the window; the four tabs keep the tab control at its own size.
TEST_F(BrowserTest, TheSoundsTabAloneFillsTheWindow) {
    form->show();
    form->resize(900, 600);
    // The fixed tabs grow by their anchors.
    const QSize base = form->DefaultClientSize();
    EXPECT_EQ(form->PageControl1->geometry(),
              QRect(0, 0, 393 + 900 - base.width(), 273 + 600 - base.height()));
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    EXPECT_EQ(form->PageControl1->geometry(), form->rect());
    form->resize(700, 500);
    EXPECT_EQ(form->PageControl1->geometry(), QRect(0, 0, 700, 500));
    QApplication::processEvents();
    const QSize wave = form->Sounds->Waveform->size();
    form->resize(900, 700);
    QApplication::processEvents();
    EXPECT_GT(form->Sounds->Waveform->width(), wave.width());
    EXPECT_GT(form->Sounds->Waveform->height(), wave.height());
    form->PageControl1->setCurrentWidget(form->TabSheet4);
    EXPECT_EQ(form->PageControl1->geometry(),
              QRect(0, 0, 393 + 900 - base.width(), 273 + 700 - base.height()));
}

TEST_F(BrowserTest, AMissingTableIsAnErrorAndLeavesTheTabAsItWas) {
    OpenBank();
    const std::vector<std::string> before = TreeLines(browser->SoundTree);
    // A control file with no table beside it asks for one.
    WriteFile(dir / "c.ctl", sounds.bank.ctl);
    browserCtl->answers.push_back(dir / "c.ctl");
    browserTbl->answers.push_back(dir / "missing.tbl");
    browser->SoundOpenBtn->click();
    EXPECT_EQ(errors, (std::vector<ErrorBox>{{"test_gui", "Datei nicht gefunden."}}));
    EXPECT_EQ(TreeLines(browser->SoundTree), before);
}

// The window refuses a control file too large to be one as the CLI does, by its size, before it
// reads it.
TEST_F(BrowserTest, AnOversizedControlFileIsRefusedWithItsSize) {
    OpenBank();
    const std::vector<std::string> before = TreeLines(browser->SoundTree);
    const std::string big = dir / "big.ctl";
    WriteFile(big, sounds.bank.ctl);
    std::error_code ec;
    std::filesystem::resize_file(FsPath(big), std::uintmax_t{3} << 30, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 3 GiB here";
    browserCtl->answers.push_back(big);
    browserTbl->answers.push_back(dir / "b.tbl");
    browser->SoundOpenBtn->click();
    EXPECT_EQ(errors,
              (std::vector<ErrorBox>{
                  {"test_gui", "Datei ist zu groß (3221225472 Bytes, höchstens 8388608)."}}));
    EXPECT_EQ(TreeLines(browser->SoundTree), before);
}

// Two sound banks and a sequence bank of one song of two notes on two channels.
std::string WriteSongImage(const TempDir& dir) {
    RomLayout rom;
    rom.AddBank(CompileBank(SimplePlan({.instruments = 2})), TablePlace::After);
    rom.Skip(0x4000);
    rom.AddBank(CompileBank(SimplePlan({.instruments = 1, .seed = 3})), TablePlace::After);
    rom.Add(BuildSeqBank({TwoProgramSong()}));
    const std::string image = dir / "game.z64";
    WriteFile(image, rom.Build(0, 0));
    return image;
}

TEST_F(BrowserTest, AnImageShowsItsSongsAndASongsPianoRollAndPlaysIt) {
    browserCtl->answers.push_back(WriteSongImage(dir));
    browser->SoundOpenBtn->click();
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(browser->SoundTree->topLevelItemCount(), 3);
    EXPECT_EQ(browser->SoundTree->topLevelItem(2)->text(0).left(9).toStdString(), "Songs at ");
    ASSERT_NE(Item("Seq_1"), nullptr);
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    form->show();
    browser->SoundTree->setCurrentItem(Item("Seq_1"));
    QApplication::processEvents();
    EXPECT_TRUE(browser->PianoRoll->isVisible());
    EXPECT_FALSE(browser->Waveform->isVisible());
    EXPECT_TRUE(browser->SongBank->isVisible());
    EXPECT_EQ(browser->SongBank->count(), 2);
    EXPECT_EQ(browser->LoopChoice->currentText().toStdString(), "2 loops");
    EXPECT_EQ(browser->ExportChoice->currentText().toStdString(), "Songs: WAV");
    ASSERT_EQ(browser->PianoRoll->Song().notes.size(), 2u);

    // Each note a bar in its channel's colour.
    QImage image(browser->PianoRoll->size(), QImage::Format_ARGB32);
    browser->PianoRoll->render(&image);
    int first = 0;
    int second = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            first += image.pixel(x, y) == ChannelColour(0) ? 1 : 0;
            second += image.pixel(x, y) == ChannelColour(1) ? 1 : 0;
        }
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);

    browser->PlayBtn->click();
    ASSERT_NE(capturing->stream, nullptr);
    EXPECT_EQ(capturing->streamRate, 44100u);
    EXPECT_TRUE(browser->StopBtn->isEnabled());
    std::vector<int16_t> block(2 * 4410);
    ASSERT_GT(capturing->stream->Fill(block), 0u);
    // The playhead stands where the song is.
    QTest::qWait(120);
    EXPECT_NEAR(browser->PianoRoll->Playhead(), 0.1, 1e-9);
    browser->StopBtn->click();
    EXPECT_LT(browser->PianoRoll->Playhead(), 0);

    // Enter writes the song as chosen beside Export.
    QApplication::setActiveWindow(form.get());
    browser->SoundTree->setFocus();
    TempDir out;
    exportDir->answers.push_back(out.path());
    QTest::keyClick(browser->SoundTree, Qt::Key_Return);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(FileExists(out / "game[00]_Seq_1.wav"));
}

// Frames counted up from 0, as many as asked for in all.
class CountingFrames : public FrameSource {
  public:
    explicit CountingFrames(int frames) : left_(frames) {}
    std::size_t Fill(std::span<int16_t> out) override {
        std::size_t n = 0;
        while (left_ > 0 && 2 * n + 1 < out.size()) {
            out[2 * n] = static_cast<int16_t>(next_);
            out[2 * n + 1] = static_cast<int16_t>(-next_);
            ++next_;
            --left_;
            ++n;
        }
        return n;
    }

  private:
    int left_;
    int next_ = 0;
};

// A song's stream reaches the output as it is at its own rate, across the blocks it comes in;
// at half the rate in mono, every other frame with its channels mixed.
TEST(Playback, AStreamGoesOutAsItIsAtItsOwnRate) {
    QAudioFormat stereo;
    stereo.setSampleRate(44100);
    stereo.setChannelCount(2);
    stereo.setSampleFormat(QAudioFormat::Int16);
    StreamSource same(std::make_shared<CountingFrames>(5000), 44100, stereo);
    std::vector<int16_t> out(2 * 6000);
    const qint64 got = same.read(reinterpret_cast<char*>(out.data()), 4 * 6000);
    ASSERT_EQ(got, 4 * 5000);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(out[static_cast<std::size_t>(2 * i)], i);
        ASSERT_EQ(out[static_cast<std::size_t>(2 * i + 1)], -i);
    }
    EXPECT_EQ(same.read(reinterpret_cast<char*>(out.data()), 4), 0);

    QAudioFormat mono = stereo;
    mono.setSampleRate(22050);
    mono.setChannelCount(1);
    StreamSource half(std::make_shared<CountingFrames>(6), 44100, mono);
    std::vector<int16_t> m(10);
    ASSERT_EQ(half.read(reinterpret_cast<char*>(m.data()), 20), 6);
    EXPECT_EQ(std::vector<int16_t>(m.begin(), m.begin() + 3), (std::vector<int16_t>{0, 0, 0}));
}

std::vector<int16_t> ReadFrames(PlaybackSource& source, int frames) {
    std::vector<int16_t> out(static_cast<std::size_t>(frames));
    const qint64 got = source.read(reinterpret_cast<char*>(out.data()), 2 * frames);
    out.resize(static_cast<std::size_t>(got / 2));
    return out;
}

// What reaches the sound output: a looped sound goes round its loop for as long as it is read,
// one without a loop runs dry after its last sample.
TEST(Playback, LoopsUntilStoppedAndEndsWithoutALoop) {
    QAudioFormat mono;
    mono.setSampleRate(8000);
    mono.setChannelCount(1);
    mono.setSampleFormat(QAudioFormat::Int16);
    const std::vector<int16_t> samples = {10, 20, 30, 40, 50, 60};

    PlaybackSource looped(samples, 8000, PlayLoop{2, 5}, mono);
    EXPECT_EQ(ReadFrames(looped, 11),
              (std::vector<int16_t>{10, 20, 30, 40, 50, 30, 40, 50, 30, 40, 50}));
    EXPECT_EQ(ReadFrames(looped, 3), (std::vector<int16_t>{30, 40, 50}));

    PlaybackSource once(samples, 8000, std::nullopt, mono);
    EXPECT_EQ(ReadFrames(once, 100), samples);
    EXPECT_TRUE(ReadFrames(once, 100).empty());

    // An output at twice the rate, in stereo, gets each sample twice over, the halves between
    // neighbours interpolated.
    QAudioFormat stereo = mono;
    stereo.setSampleRate(16000);
    stereo.setChannelCount(2);
    PlaybackSource doubled({0, 100}, 8000, std::nullopt, stereo);
    EXPECT_EQ(ReadFrames(doubled, 100), (std::vector<int16_t>{0, 0, 50, 50, 100, 100, 100, 100}));
}

// Pixels of an image drawn by DrawWaveform, wave rows only (the time axis lies below them).
struct Drawn {
    QImage image;
    int rows;
    int Count(int x, QRgb colour) const {
        int n = 0;
        for (int y = 0; y < rows; ++y) n += image.pixel(x, y) == colour ? 1 : 0;
        return n;
    }
    int FirstRow(int x, QRgb colour) const {
        for (int y = 0; y < rows; ++y) {
            if (image.pixel(x, y) == colour) return y;
        }
        return -1;
    }
};

Drawn Draw(const WaveformData& data, int width, int height) {
    Drawn d{QImage(width, height, QImage::Format_RGB32), 0};
    QPainter painter(&d.image);
    DrawWaveform(painter, d.image.rect(), data);
    d.rows = height - AxisHeight(painter);
    return d;
}

TEST(Waveform, MinAndMaxPerColumnLoopMarkedSilenceFlat) {
    // 1600 samples over 160 columns: ten per column. Silence, then full swings; the loop runs
    // from sample 400 to 1200, columns 40 and 120.
    WaveformData data;
    data.rate = 8000;
    data.samples.assign(800, 0);
    for (int k = 0; k < 800; ++k) data.samples.push_back(k % 2 == 0 ? 32767 : -32768);
    data.loop = PlayLoop{400, 1200};
    const Drawn d = Draw(data, 160, 120);
    ASSERT_GT(d.rows, 60);

    const double middle = (d.rows - 1) / 2.0;
    for (int x : {0, 39, 41, 79}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(d.Count(x, kWaveColour), 1);
        EXPECT_NEAR(d.FirstRow(x, kWaveColour), middle, 0.5);
        EXPECT_EQ(d.Count(x, kLoopColour), 0);
    }
    for (int x : {80, 119, 121, 159}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(d.Count(x, kWaveColour), d.rows);
    }
    for (int x : {40, 120}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(d.Count(x, kLoopColour), d.rows);
    }
    EXPECT_EQ(ColumnOfSample(1599, 1600, 160), 159);
    EXPECT_EQ(ColumnOfSample(1600, 1600, 160), 159);  // a loop ending with the sound
}

TEST(Waveform, FewerSamplesThanColumnsAndNone) {
    WaveformData data;
    data.samples = {0, 0, 0, 0};
    const Drawn d = Draw(data, 40, 80);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(d.Count(x, kWaveColour), 1) << x;

    WaveformData none;
    none.message = "Sound_1_2 cannot be decoded";
    const Drawn e = Draw(none, 40, 80);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(e.Count(x, kWaveColour), 0) << x;
}

}  // namespace
}  // namespace bh::test
