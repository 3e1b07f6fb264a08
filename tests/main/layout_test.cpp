/*
 * Checks the main window's look against fixed numbers: places, texts, fonts, row heights, tab
 * order, and how the controls move when the window changes size. The tests read the widgets of the
 * fixture's form, many of them by object name, and compare them with tables written here.
 * kControls holds the starting places and serves twice, for the window at its start and again once
 * it has been grown and shrunk back. For a grown window the expected places come from PlaceAt and
 * the base client size. The saved window size outlives a window, so the test that writes it also
 * removes it.
 */
#include <gtest/gtest.h>

#include <set>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>

#include "main/window_fixture.h"

namespace bh::test {
namespace {

// Labels, buttons and line edits share no text() in a common base, so each cast is tried in turn.
// Any other widget gives an empty string, which is why the list rows in kControls carry "" as
// their text.
QString TextOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    return {};
}

struct ControlRow {
    // The object name, by which findChild looks the control up in the whole window.
    const char* name;
    const char* text;
    // Places are relative to the parent widget, so controls on different tabs may share one, as
    // Label3 and Label5 do at 8, 8. The width and height of a label row are not compared, since a
    // label is measured against its own size hint.
    int left, top, width, height;  // for labels, the size of the text in the original font
    bool enabled;
};

// Every control at start, tab by tab.
const ControlRow kControls[] = {
    {"Label9", "Velbrook", 128, 24, -1, -1, true},
    {"Label10", "presents", 160, 72, 62, 20, true},
    {"Label11", "The Bankhaul", 24, 104, -1, -1, true},
    {"Label12", "( sorry no time ... read the docs for more information ... l8er )", 64, 224, 278,
     13, true},
    {"Label3", "Rom Image :", 8, 8, 60, 13, true},
    {"Label4", "Sound Banks :", 8, 56, 70, 13, true},
    {"RomFile", "", 8, 24, 289, 21, false},
    {"SoundPos", "", 8, 72, 289, 161, true},
    {"OpenRomBtn", "Open", 312, 24, 59, 25, true},
    {"RipBtn", "Rip", 312, 152, 57, 25, false},
    {"SearchBtn", "Search", 312, 120, 57, 25, false},
    {"Label5", "Control File :", 8, 8, 58, 13, true},
    {"Label6", "Bank Information :", 8, 56, 86, 13, true},
    {"CtlFile", "", 8, 24, 289, 21, false},
    {"OpenCtlBtn", "Open", 312, 24, 59, 25, true},
    {"BankInfo", "", 8, 72, 289, 161, true},
    {"ExportInstBtn", "Export", 312, 152, 57, 25, false},
    {"ViewInstBtn", "View", 312, 120, 57, 25, false},
    {"Label7", "Control File :", 8, 8, 58, 13, true},
    {"Label1", "Table File :", 8, 48, 52, 13, true},
    {"Label2", "Status :", 8, 96, 36, 13, true},
    {"CtlFile2", "", 8, 24, 289, 21, false},
    {"OpenCtlBtn2", "Open", 312, 24, 59, 25, true},
    {"TblFile", "", 8, 64, 289, 21, false},
    {"OpenTblBtn", "Open", 312, 64, 57, 25, false},
    {"Status", "", 8, 112, 225, 121, true},
    {"MakeDir", "Make Dirs", 248, 112, 97, 17, true},
    {"CreaWav", "Create Wave Files", 248, 136, 113, 17, true},
    {"CreaAif", "Create Aiff Files", 248, 152, 113, 17, true},
    {"CreateSmpBtn", "Create", 272, 200, 75, 25, false},
    {"CreaRaw", "Create Raw Files", 248, 168, 113, 17, true},
};

// Runs before the window is shown, so the numbers hold for the form as it is constructed.
// ASSERT_NE guards the lookups, because the lines after it dereference the pointer.
TEST_F(WindowTest, EveryControlStartsAtItsPlaceInItsState) {
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        auto* w = form->findChild<QWidget*>(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), QPoint(row.left, row.top));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Labels fit their text in whatever font stands in here, never clipped.
            EXPECT_EQ(label->size(), label->sizeHint());
        } else {
            EXPECT_EQ(w->size(), QSize(row.width, row.height));
        }
        // For a list this compares "" with "" and says nothing of its lines; the counts further
        // down cover those.
        EXPECT_EQ(TextOf(w).toStdString(), row.text);
        EXPECT_EQ(w->isEnabled(), row.enabled);
    }
    EXPECT_EQ(form->windowTitle(), "Bankhaul 0.9");
    EXPECT_EQ(form->PageControl1->geometry(), QRect(0, 0, 393, 273));
    // The four tabs in their order, then the sound browser's.
    const char* tabs[] = {"Info", "Lib Ripper", "Bank Info", "Sample Extractor", "Sounds"};
    // An assertion rather than an expectation, as the loop below indexes tabs and asks for
    // widget(i) up to 4. Object names count from 1, so the page at index 0 must be TabSheet1 and
    // the one at index 4 TabSheet5.
    ASSERT_EQ(form->PageControl1->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(form->PageControl1->tabText(i), tabs[i]);
        EXPECT_EQ(form->PageControl1->widget(i)->objectName(), QString("TabSheet%1").arg(i + 1));
    }
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);

    EXPECT_TRUE(form->CreaWav->isChecked());
    EXPECT_FALSE(form->CreaAif->isChecked());
    EXPECT_FALSE(form->CreaRaw->isChecked());
    EXPECT_FALSE(form->MakeDir->isChecked());
    for (QListWidget* list : {form->SoundPos, form->BankInfo, form->Status}) {
        EXPECT_EQ(list->count(), 0);
    }
    // Several found banks can be selected together, while the other two lists hold one selected
    // line at a time.
    EXPECT_EQ(form->SoundPos->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->BankInfo->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(form->Status->selectionMode(), QAbstractItemView::SingleSelection);
}

// The notes of Rip and Export sit in the free rows beside their lists' labels: empty at start,
// clear of the label, over the list, never taking the focus.
TEST_F(WindowTest, NotesBesideTheListLabels) {
    form->show();
    struct {
        QLabel* note;
        QWidget* label;
        QWidget* list;
    } rows[] = {{form->RipInfo, form->Label4, form->SoundPos},
                {form->ExportInfo, form->Label6, form->BankInfo}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note->objectName().toStdString());
        EXPECT_EQ(row.note->text(), "");
        EXPECT_EQ(row.note->focusPolicy(), Qt::NoFocus);
        // QRect::right() is the last column inside the rectangle: a label at x 8 that is 70 wide
        // ends at 77, so a note from 78 on is clear of it. The same holds for bottom() below: over
        // a list at y 72 the note may reach row 71.
        EXPECT_GT(row.note->x(), row.label->geometry().right());
        EXPECT_EQ(row.note->y(), row.label->y());
        EXPECT_LE(row.note->geometry().right(), row.list->geometry().right());
        EXPECT_LT(row.note->geometry().bottom(), row.list->y());
    }
    EXPECT_EQ(form->ExportInfo->geometry().topLeft(), QPoint(100, 56));
}

// QFont::family() gives the family asked for, not the one the system substitutes, so the names
// hold where these fonts are not installed. pixelSize() is -1 for a font set in points, so the
// sizes have to be set in pixels.
TEST_F(WindowTest, FontsAndLineHeights) {
    struct {
        const char* name;
        const char* family;
        int pixels;
    } fonts[] = {
        {"Label9", "MS Sans Serif", 32},   {"Label10", "MS Sans Serif", 16},
        {"Label11", "MS Sans Serif", 32},  {"Label12", "MS Sans Serif", 11},
        {"SoundPos", "MS Sans Serif", 11}, {"BankInfo", "Courier New", 11},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.name);
        const QFont font = form->findChild<QWidget*>(f.name)->font();
        EXPECT_EQ(font.family(), f.family);
        EXPECT_EQ(font.pixelSize(), f.pixels);
    }
    // The hint steers Qt to a typewriter face when Courier New is missing, which keeps the columns
    // of the listing aligned.
    EXPECT_EQ(form->BankInfo->font().styleHint(), QFont::TypeWriter);

    form->show();
    struct {
        QListWidget* list;
        int height;
    } lists[] = {{form->SoundPos, 13}, {form->BankInfo, 14}, {form->Status, 13}};
    // Two lines are needed: the top of the second shows how much room the first takes, spacing
    // included, and its height shows its own. With 13 pixel rows the second line runs from 13 to
    // 25.
    for (const auto& l : lists) {
        l.list->addItem("line one");
        l.list->addItem("line two");
        EXPECT_EQ(l.list->visualItemRect(l.list->item(1)).top(), l.height);
        EXPECT_EQ(l.list->visualItemRect(l.list->item(1)).height(), l.height);
    }
}

// The focus chain is a ring through all widgets of the window, so the walk starts at the first
// control of a tab and picks out that tab's names in the order met.
TEST_F(WindowTest, TabOrderWithinEachTab) {
    const std::vector<std::vector<std::string>> tabs = {
        {"RomFile", "SoundPos", "OpenRomBtn", "RipBtn", "SearchBtn"},
        {"CtlFile", "OpenCtlBtn", "BankInfo", "ExportInstBtn", "ViewInstBtn"},
        {"CtlFile2", "OpenCtlBtn2", "TblFile", "OpenTblBtn", "Status", "MakeDir", "CreaWav",
         "CreaAif", "CreateSmpBtn", "CreaRaw"},
    };
    for (const auto& order : tabs) {
        const std::set<std::string> names(order.begin(), order.end());
        std::vector<std::string> chain;
        QWidget* first = form->findChild<QWidget*>(order.front().c_str());
        QWidget* w = first;
        // The body must run once before the test, as w starts out equal to first. The walk ends
        // when all names are collected or the ring is back at its start, so a missing control
        // shows up as a short chain and not as an endless loop.
        do {
            std::string name = w->objectName().toStdString();
            // Widgets not named in this tab's list, such as controls of other tabs and the inner
            // parts of a list, are passed over.
            if (names.count(name) != 0) chain.push_back(name);
            w = w->nextInFocusChain();
        } while (w != first && chain.size() < order.size());
        EXPECT_EQ(chain, order);
    }
}

// The window opens at its place and size; grown, every control of the fixed tabs lies where
// the form's anchors put it (the lists wider and taller, the right-hand column at the right
// edge); it cannot be made smaller than it opens.
TEST_F(WindowTest, OpensAtItsPlaceAndGrowsByTheFormsAnchors) {
    form->show();
    EXPECT_EQ(form->frameGeometry(), QRect(200, 108, 403, 300));
    const QSize base = form->DefaultClientSize();
    EXPECT_EQ(form->size(), base);
    EXPECT_EQ(form->minimumSize(), base);

    // Compares the tab control and the controls of tabs 0 to 3 with what PlaceAt computes for a
    // window of the given size. A failed ASSERT_NE leaves just this lambda; the test itself goes
    // on.
    auto placesAt = [&](QSize size) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const PlaceRect tabs = PlaceAt(PlaceOf(Control::PageControl1), size.width(), size.height(),
                                       base.width(), base.height());
        EXPECT_EQ(form->PageControl1->geometry(),
                  QRect(tabs.left, tabs.top, tabs.width, tabs.height));
        for (const ControlPlace& place : ControlPlaces()) {
            if (place.tab < 0 || place.tab > 3) continue;
            SCOPED_TRACE(place.name);
            const QWidget* w = form->findChild<QWidget*>(place.name);
            ASSERT_NE(w, nullptr);
            const PlaceRect at =
                PlaceAt(place, size.width(), size.height(), base.width(), base.height());
            EXPECT_EQ(w->pos(), QPoint(at.left, at.top));
            // A zero width or height in the table marks a dimension with no fixed value to
            // compare, so just the position counts there.
            if (place.width != 0) {
                EXPECT_EQ(w->width(), at.width);
            }
            if (place.height != 0) {
                EXPECT_EQ(w->height(), at.height);
            }
        }
    };
    form->resize(800, 600);
    placesAt(form->size());
    // Spelled out by hand for two controls, so the check does not rest on PlaceAt alone. In a
    // window 100 pixels wider the list is 389 wide instead of 289, and the Search button moves
    // from x 312 to 412 while its y stays 120.
    const int dx = 800 - base.width(), dy = 600 - base.height();
    EXPECT_EQ(form->BankInfo->geometry(), QRect(8, 72, 289 + dx, 161 + dy));
    EXPECT_EQ(form->SearchBtn->pos(), QPoint(312 + dx, 120));
    // Asks for less than the minimum, which Qt raises to the base size. The controls must then be
    // back at exactly the places in kControls, with nothing left over from having been grown.
    form->resize(150, 100);
    EXPECT_EQ(form->size(), base);
    placesAt(form->size());
    for (const ControlRow& row : kControls) {
        EXPECT_EQ(form->findChild<QWidget*>(row.name)->pos(), QPoint(row.left, row.top))
            << row.name;
    }
}

// The size the window had when it closed is the next run's, maximised too; a value that is no
// size opens the window as it always opened.
TEST_F(WindowTest, TheSizeOfTheLastRunIsTheNextRunsAndABadOneIsTheDefault) {
    // Names the same store the window writes to. QSettings objects of one process that use the
    // same store see each other's changes at once, so this one can read and plant values without a
    // sync.
    QSettings settings(QStringLiteral("Bankhaul"), QStringLiteral("bankhaul"));
    // Removes the key when the test ends, however it ends, or a later test in this process would
    // open at the size left here. It is declared after settings and so destroyed before it, while
    // the reference is still valid.
    struct Forget {
        QSettings& settings;
        ~Forget() { settings.remove(QStringLiteral("window/size")); }
    } forget{settings};
    form->show();
    form->resize(700, 500);
    form->close();
    EXPECT_EQ(settings.value(QStringLiteral("window/size")).toString(), "700x500");
    {
        TMainF next;
        next.show();
        EXPECT_EQ(next.size(), QSize(700, 500));
        // The list takes up all the growth: its starting 289 by 161 plus whatever 700 by 500
        // exceeds the base client size by.
        EXPECT_EQ(next.BankInfo->geometry(),
                  QRect(8, 72, 289 + 700 - next.DefaultClientSize().width(),
                        161 + 500 - next.DefaultClientSize().height()));
    }
    // In turn: no numbers at all, a missing height, a negative width, and a width too large to
    // accept. Each value is stored before its window is constructed.
    for (const char* bad : {"garbage", "700x", "-700x500", "99999x500"}) {
        SCOPED_TRACE(bad);
        settings.setValue(QStringLiteral("window/size"), QString::fromLatin1(bad));
        TMainF next;
        next.show();
        EXPECT_EQ(next.frameGeometry(), QRect(200, 108, 403, 300));
        EXPECT_EQ(next.BankInfo->geometry(), QRect(8, 72, 289, 161));
    }
    // The word after the size carries the maximised state. Closing that window must write it
    // again, so the state lasts over more than one run.
    settings.setValue(QStringLiteral("window/size"), QStringLiteral("640x480 maximised"));
    {
        TMainF next;
        next.show();
        EXPECT_TRUE(next.isMaximized());
        EXPECT_GT(next.BankInfo->width(), 289);
        next.close();
    }
    EXPECT_EQ(settings.value(QStringLiteral("window/size")).toString().endsWith(" maximised"),
              true);
}

// Fixed sizes were drawn for other fonts: every text must still fit, in the fonts installed here
// and at whatever scale the run uses (ctest runs this once more at QT_SCALE_FACTOR=2).
TEST_F(WindowTest, EveryTextFitsItsControl) {
    // Each page is made current before it is measured, because a page in a tab widget gets its
    // real size when it is shown.
    form->show();
    for (QWidget* tab : {form->TabSheet1, form->TabSheet2, form->TabSheet3, form->TabSheet4}) {
        form->PageControl1->setCurrentWidget(tab);
        const QRect page = tab->rect();
        for (QWidget* w : tab->findChildren<QWidget*>()) {
            SCOPED_TRACE(w->objectName().toStdString());
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // Labels grow with their text; a long one must not run off the tab.
                EXPECT_TRUE(page.contains(label->geometry())) << label->geometry().right();
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                // The room the style leaves for the text beside the indicator or inside the
                // bevel.
                QStyleOptionButton option;
                // initFrom copies the button's rectangle, state and font metrics, which the style
                // needs to work out the room; the text has to be added by hand.
                option.initFrom(button);
                option.text = button->text();
                const QStyle::SubElement contents =
                    qobject_cast<QCheckBox*>(button)      ? QStyle::SE_CheckBoxContents
                    : qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                          : QStyle::SE_PushButtonContents;
                const QRect room = button->style()->subElementRect(contents, &option, button);
                EXPECT_GE(room.width(), button->fontMetrics().horizontalAdvance(button->text()));
                EXPECT_GE(room.height(), button->fontMetrics().height());
            }
        }
    }
    // Covers all five tabs, the sound browser's included, whose page the loop above leaves out.
    for (int i = 0; i < form->PageControl1->count(); ++i) {
        const QTabBar* bar = form->PageControl1->tabBar();
        EXPECT_GE(bar->tabRect(i).width(),
                  bar->fontMetrics().horizontalAdvance(form->PageControl1->tabText(i)));
    }
}

}  // namespace
}  // namespace bh::test
