// The window's side of the right-by-default rips: the new controls at their places, "Table at…"
// from a line's menu, an assumed line's reason, a file that is no bank file named in the notes,
// and a flood of lines that leaves the window responsive.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include "common/file.h"
#include "main/qt_ui.h"
#include "main/window_fixture.h"
#include "rom/rip.h"
#include "support/bank_compiler.h"
#include "support/sound_bank.h"

namespace bh::test {
namespace {

// Answers the window's text question from a member instead of a dialog, which would wait for a
// person. A test sets answer before it triggers the question and reads afterwards in offered what
// the window proposed.
class RipperTest : public WindowTest {
  protected:
    RipperTest() {
        // Saved before it is replaced, so that the destructor can put it back.
        savedText_ = TextHook();
        TextHook() = [this](QWidget*, const std::string&, const std::string&,
                            const std::string& initial) -> std::optional<std::string> {
            offered.push_back(initial);
            return answer;
        };
        // With this box checked Search goes through core.FindBanksExact, the function several
        // tests below replace with one of their own.
        form->ExactRip->setChecked(true);
    }
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is. A
    // destructor also runs after a failed assertion has ended the test early.
    ~RipperTest() override { TextHook() = savedText_; }

    // Holds no value until a test sets one, and the hook then returns an empty optional.
    std::optional<std::string> answer;
    // One entry for each time the question was asked, so its size also counts the questions.
    std::vector<std::string> offered;

  private:
    TextFunction savedText_;
};

// Exact places, plus a check that none of the three covers a neighbour. The folder field, for
// example, takes x 48 to 208 and its button starts at 211.
TEST_F(RipperTest, TheNewControlsSitInFreeRoomBesideTheOldOnes) {
    const struct {
        QWidget* widget;
        QRect place;
        const char* text;
    } rows[] = {
        {form->RipFolderBtn, {304, 208, 81, 25}, "Rip to Folder…"},
        {form->OutFolder, {48, 89, 161, 21}, ""},
        {form->OutFolderBtn, {211, 88, 22, 23}, "..."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.widget->objectName().toStdString());
        EXPECT_EQ(row.widget->geometry(), row.place);
        for (QWidget* other : row.widget->parentWidget()->findChildren<QWidget*>()) {
            // findChildren also returns nested widgets, whose geometry is relative to another
            // parent. Only siblings share coordinates with this widget and can be compared with
            // it.
            if (other == row.widget || other->parentWidget() != row.widget->parentWidget())
                continue;
            EXPECT_FALSE(row.widget->geometry().intersects(other->geometry()))
                << other->objectName().toStdString();
        }
    }
    EXPECT_EQ(form->RipFolderBtn->text().toStdString(), "Rip to Folder…");
    EXPECT_FALSE(form->RipFolderBtn->isEnabled());
    EXPECT_FALSE(form->OutFolder->isEnabled());
    EXPECT_EQ(form->OutFolder->text().toStdString(), CurrentDir());
    EXPECT_TRUE(form->OutFolderBtn->isEnabled());
}

// The image holds the bank's own table and, further on, a changed copy. Pointing the line at the
// copy must change what Rip writes, and the files on disk prove which table was taken.
TEST_F(RipperTest, TableAtFromALinesMenuIsWhereRipTakesTheTable) {
    TempDir dir;
    const CompiledBank bank = CompileBank(SimplePlan({.instruments = 2}));
    RomLayout layout;
    layout.AddBank(bank, TablePlace::After);
    ByteVec other = bank.tbl;
    // A non-zero XOR changes each byte, so the copy cannot be mistaken for the bank's own table.
    for (uint8_t& byte : other) byte ^= 0x33;
    layout.Skip(256);
    const int64_t copyAt = layout.Add(other);
    const std::string image = dir / "game.v64";
    WriteFile(image, layout.Build(0, 1));
    Choose(form->OpenRomBtn, rom, image);
    form->SearchBtn->click();
    ASSERT_EQ(form->SoundPos->count(), 1);
    EXPECT_TRUE(form->RipFolderBtn->isEnabled());
    form->show();

    // Typed with as few digits as it needs, while the line shows eight: an answer of 0x1240 comes
    // back as $00001240.
    answer = "0x" + Hex(static_cast<uint64_t>(copyAt), 1);
    const QPoint at = form->SoundPos->visualItemRect(form->SoundPos->item(0)).center();
    // The call returns while the menu is still open, so the test can trigger the action itself and
    // has to close the menu afterwards.
    QMenu* menu = form->ShowLineMenu(at);
    ASSERT_NE(menu, nullptr);
    auto* action = menu->findChild<QAction*>("TableAtAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), "Table at…");
    action->trigger();
    menu->close();
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(offered.size(), 1u);
    const std::string line = ListLines(form->SoundPos)[0];
    EXPECT_TRUE(line.ends_with("  Table at : $" + Hex(static_cast<uint64_t>(copyAt), 8) + " (set)"))
        << line;

    form->SoundPos->item(0)->setSelected(true);
    saveCtl->answers = {dir / "bank.ctl"};
    saveTbl->answers = {dir / "bank.tbl"};
    form->RipBtn->click();
    EXPECT_TRUE(errors.empty());
    // The control data stays the bank's own; just the table comes from the address that was set.
    EXPECT_EQ(ReadFile(dir / "bank.ctl"), bank.ctl);
    EXPECT_EQ(ReadFile(dir / "bank.tbl"), other);

    // A line that is no bank has no menu.
    WriteFile(image, BuildImage(70000, {}, 2));
    // Searches the same path again, now with other contents, so the file has to be read anew. The
    // old line and its table setting must be gone, and the same point in the list offers no menu.
    form->SearchBtn->click();
    EXPECT_EQ(form->ShowLineMenu(at), nullptr);
}

// Rip to Folder asks once for the folder, and in a box before it replaces a file.
TEST_F(RipperTest, RipToFolderAsksForTheFolderAndBeforeReplacing) {
    TempDir dir;
    const CompiledBank bank = CompileBank(SimplePlan({.instruments = 1}));
    RomLayout layout;
    layout.AddBank(bank, TablePlace::After);
    const std::string image = dir / "game.v64";
    WriteFile(image, layout.Build(0, 2));
    Choose(form->OpenRomBtn, rom, image);
    form->SearchBtn->click();
    ASSERT_EQ(form->SoundPos->count(), 1);
    form->SoundPos->item(0)->setSelected(true);

    auto* folder = Script(form->RipDirDlg, "RipDirDlg");
    TempDir out;
    // One answer for each of the two clicks on Rip to Folder.
    folder->answers = {out.path(), out.path()};
    form->RipFolderBtn->click();
    EXPECT_EQ(ReadFile(out / "game[00].ctl"), bank.ctl);
    EXPECT_EQ(ReadFile(out / "game[00].tbl"), bank.tbl);
    EXPECT_EQ(form->RipInfo->text().toStdString(), "Written: game[00].ctl, game[00].tbl");

    const QuestionFunction saved = QuestionHook();
    std::vector<std::string> asked;
    QuestionHook() = [&](QWidget*, const std::string& title, const std::string& question) {
        asked.push_back(title + ": " + question);
        // Declines to replace the file.
        return false;
    };
    // A single byte that no rip would write, so it shows whether the file was left alone. Both
    // files exist by now, yet one question is expected.
    WriteFile(out / "game[00].tbl", {9});
    form->RipFolderBtn->click();
    // Restored straight after the click, because the lambda refers to asked, a local of this test.
    QuestionHook() = saved;
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadFile(out / "game[00].tbl"), (ByteVec{9}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(RipperTest, AnAssumedLineSaysWhyInItsTooltip) {
    // Stands in for the search and reports one made-up bank, so the image file need not exist. The
    // table address follows from the other values: 0x1000 plus a length of 0x200 is 0x1200,
    // directly behind the control data.
    form->core.FindBanksExact = [](const std::string&, const FoundBankSink& found, int32_t*) {
        FoundBank bank;
        bank.Offset = 0x1000;
        bank.CtlLength = 0x200;
        bank.TblLength = 0x90;
        bank.TableAt = 0x1200;
        bank.TableAssumed = true;
        bank.TableReason = "No loop decodes anywhere; taken to follow the control data.";
        found(bank);
        return 1;
    };
    TempDir dir;
    Choose(form->OpenRomBtn, rom, dir / "game.v64");
    form->SearchBtn->click();
    form->show();
    const std::string tip = LineToolTip(form->SoundPos, 0);
    // The tooltip begins with the line itself, and the reason handed over with the bank follows on
    // the next row.
    EXPECT_TRUE(tip.starts_with(ListLines(form->SoundPos)[0] +
                                "\nNo loop decodes anywhere; taken to follow the control data."))
        << tip;
}

// A found-bank line longer than the list is never cut: the list scrolls sideways to its end,
// " (assumed)" included, and the whole line is its tooltip; grown wide enough, it needs no
// scrolling at all.
TEST_F(RipperTest, ALongLineScrollsSidewaysToItsEndAndIsItsTooltip) {
    form->core.FindBanksExact = [](const std::string&, const FoundBankSink& found, int32_t*) {
        // The first bank gives a plain line, the second one marked as assumed. The second table
        // lies at 0x7FFFF000 + 0x1200 = 0x80000200, more than a signed 32-bit number holds.
        for (int64_t offset : {0x1000, 0x7FFFF000}) {
            FoundBank bank;
            bank.Offset = offset;
            bank.CtlLength = 0x200;
            bank.TblLength = 0x90;
            bank.TableAt = offset + 0x1200;
            bank.TableAssumed = offset != 0x1000;
            found(bank);
        }
        return 2;
    };
    TempDir dir;
    Choose(form->OpenRomBtn, rom, dir / "game.v64");
    form->show();
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    form->SearchBtn->click();
    // Lets the pending layout work run, so that the scroll bar knows the new lines before it is
    // asked.
    QApplication::processEvents();
    const std::vector<std::string> lines = ListLines(form->SoundPos);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with(" (assumed)")) << lines[1];
    EXPECT_EQ(form->SoundPos->textElideMode(), Qt::ElideNone);
    const int longest =
        form->SoundPos->fontMetrics().horizontalAdvance(QString::fromStdString(lines[1]));
    // The premise of the test: if the line fitted the list, there would be nothing to scroll and
    // the checks below would prove nothing.
    ASSERT_GT(longest, form->SoundPos->viewport()->width());
    QScrollBar* bar = form->SoundPos->horizontalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // Scrolled to its end, the longer line's text ends inside the list.
    bar->setValue(bar->maximum());
    // Item rectangles are relative to the viewport and move left as the list scrolls. At the
    // maximum the right end of the line must have come inside.
    const QRect item = form->SoundPos->visualItemRect(form->SoundPos->item(1));
    EXPECT_GE(item.width(), longest);
    EXPECT_LE(item.right(), form->SoundPos->viewport()->width());
    EXPECT_TRUE(LineToolTip(form->SoundPos, 1).starts_with(lines[1] + "\n"))
        << LineToolTip(form->SoundPos, 1);
    // A line that is not assumed has nothing to add, so its tooltip is the bare line.
    EXPECT_EQ(LineToolTip(form->SoundPos, 0), lines[0]);

    // The list grows by as much as the window does, so adding the full text width is more than
    // enough room.
    form->resize(form->width() + longest, form->height());
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(RipperTest, AFileThatIsNoBankFileIsNamedInTheNotesNotInABox) {
    TempDir dir;
    const SoundBank sounds = BuildSoundBank();
    WriteFile(dir / "b.tbl", sounds.bank.tbl);
    Choose(form->OpenCtlBtn, ctl, dir / "b.tbl");
    form->ViewInstBtn->click();
    EXPECT_TRUE(errors.empty());
    // The tooltip names the file with its full path, while the short text beside the list starts
    // at the warning.
    EXPECT_EQ(form->ExportInfo->toolTip().toStdString(),
              dir / "b.tbl" + ": warning: not a bank file (it does not begin with 42 31)");
    EXPECT_TRUE(form->ExportInfo->text().startsWith("warning: not a bank file"));

    Choose(form->OpenCtlBtn2, ctl, dir / "b.tbl");
    Choose(form->OpenTblBtn, tbl, dir / "b.tbl");
    // Declared after dir and therefore destroyed before it, so the guard ends while the temporary
    // folder still exists.
    CurrentDirGuard keep;
    ChangeDir(dir.path());
    form->CreateSmpBtn->click();
    ASSERT_GE(form->Status->count(), 1);
    EXPECT_EQ(form->Status->item(0)->text().toStdString(),
              "warning: not a bank file (it does not begin with 42 31)");
}

// Tens of thousands of lines: each added as it comes, none with a tooltip of its own (the list
// asks when one is shown), and the window handles its events meanwhile, a click on Stop
// included.
TEST_F(RipperTest, AFloodOfLinesLeavesTheWindowResponsive) {
    constexpr int kBanks = 40000;
    // The pause follows the bank with index 10000, the 10001st. By then the list holds more than
    // kBanks / 4 lines, which is just what the timer below waits for before it clicks.
    form->core.FindBanksExact = [](const std::string&, const FoundBankSink& found, int32_t*) {
        for (int i = 0; i < kBanks; ++i) {
            FoundBank bank;
            bank.Offset = 0x1000 + 8 * static_cast<int64_t>(i);
            bank.CtlLength = 0x200;
            bank.TblLength = 0x90;
            bank.TableAt = bank.Offset + 0x200;
            found(bank);
            // Half-way, the search takes long enough for the window to look at its events.
            if (i == kBanks / 4) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        return kBanks;
    };
    TempDir dir;
    Choose(form->OpenRomBtn, rom, dir / "game.v64");
    form->show();

    // The click returns when the search is over, so the count can be checked at once. This first
    // run goes through to the end; the second is the one that is stopped.
    form->SearchBtn->click();
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(form->SoundPos->count(), kBanks);
    EXPECT_FALSE(form->SoundPos->item(kBanks - 1)->data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(LineToolTip(form->SoundPos, 0), ListLines(form->SoundPos)[0]);
    EXPECT_EQ(form->SearchBtn->text().toStdString(), "Search");

    // Stop, clicked while the lines come.
    QTimer stopper;
    // Runs inside the click that starts the second search, when the window handles its events
    // between lines. That is why it can see the button while it reads Stop.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (form->SoundPos->count() > kBanks / 4) {
            EXPECT_EQ(form->SearchBtn->text().toStdString(), "Stop");
            form->SearchBtn->click();
            // Without this the timer would fire again after the search has ended, and the same
            // button, by then reading Search, would start a new one.
            stopper.stop();
        }
    });
    stopper.start(1);
    form->SearchBtn->click();
    EXPECT_TRUE(errors.empty());
    // Both bounds matter: more than 10000 lines shows that those found before the stop are kept,
    // fewer than 40000 that the search really ended early. What was found can still be ripped.
    EXPECT_GT(form->SoundPos->count(), kBanks / 4);
    EXPECT_LT(form->SoundPos->count(), kBanks);
    EXPECT_TRUE(form->RipInfo->text().startsWith("Stopped: "));
    EXPECT_TRUE(form->RipBtn->isEnabled());
}

}  // namespace
}  // namespace bh::test
