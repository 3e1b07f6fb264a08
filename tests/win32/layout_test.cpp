/*
 * Builds the real main window at a given dpi and compares where its controls lie with the table
 * that ControlPlaces() returns. The table counts in units of 96 dpi while the rectangles read back
 * are pixels, so the expected values go through Scale at the other resolutions. PlaceAt works out
 * where a control belongs once the window has grown. The tests switch tabs with ShowTab before
 * measuring, since the tab control's own size depends on the tab shown.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <string>

#include "form/controls.h"
#include "win32/fonts.h"
#include "win32/layout.h"
#include "win32/win32_test.h"
#include "win32/window.h"

namespace bh::test {
namespace {

using win32::MainWindow;
using win32::Scale;

// Shared edges count as inside, so a control may reach exactly to the border of its page.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// RECT has neither a comparison nor a printed form of its own. Compared as text, a failure shows
// both rectangles: RECT{0, 0, 10, 20} reads "0,0 - 10,20".
std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Counts on from TabSheet1, so the tab sheets must follow one another in Control in the order of
// the tabs.
HWND PageOf(const MainWindow& window, int tab) {
    return window.Of(static_cast<Control>(static_cast<int>(Control::TabSheet1) + tab));
}

// Indexed by tab number up to win32::kTabCount, so a new tab needs its title here, at the same
// position.
const char* const kTabTitles[] = {"Info", "Lib Ripper", "Bank Info", "Sample Extractor", "Sounds"};

// The parameter is the dpi the window is built for.
class LayoutTest : public ::testing::TestWithParam<int> {};

// At 96 dpi every control lies where the table puts it, with the table's size; a label is the
// size of its text.
TEST(Win32Layout, EveryControlAtItsPlace) {
    // At 96 dpi one unit of the table is one pixel, so this test compares without Scale.
    MainWindow window({96, false});
    RECT tabs = RectInParent(window.Of(Control::PageControl1));
    EXPECT_EQ(Describe(tabs), Describe(RECT{0, 0, kTabsWidth, kTabsHeight}));
    EXPECT_EQ(TextOf(window.Handle()), "Bankhaul 0.9");
    RECT outer;
    GetWindowRect(window.Handle(), &outer);
    EXPECT_EQ(outer.left, kWindowLeft);
    EXPECT_EQ(outer.top, kWindowTop);
    // The outer size, or more where the frame would leave too small a client area.
    EXPECT_GE(outer.right - outer.left, kWindowWidth);
    EXPECT_GE(outer.bottom - outer.top, kWindowHeight);
    RECT client;
    GetClientRect(window.Handle(), &client);
    EXPECT_GE(client.right, kClientWidth);
    EXPECT_GE(client.bottom, kClientHeight);

    for (const ControlPlace& place : ControlPlaces()) {
        // A negative tab marks a place that is not on any tab sheet. The "Sounds" tab has a test
        // of its own below.
        if (place.tab < 0 || place.tab == win32::kSoundsTab) continue;
        SCOPED_TRACE(place.name);
        HWND control = window.Of(place.id);
        ASSERT_NE(control, nullptr);
        const RECT rect = RectInParent(control);
        EXPECT_EQ(rect.left, place.left);
        EXPECT_EQ(rect.top, place.top);
        if (place.kind == ControlKind::Label) {
            // Measured in the control's own font, so the expected size follows the font the window
            // chose.
            const SIZE text = TextSize(control, place.text);
            EXPECT_EQ(rect.right - rect.left, text.cx);
            EXPECT_EQ(rect.bottom - rect.top, text.cy);
        } else if (place.kind != ControlKind::Note) {
            EXPECT_EQ(rect.right - rect.left, place.width);
            EXPECT_EQ(rect.bottom - rect.top, place.height);
        }
        if (place.kind != ControlKind::Note && place.kind != ControlKind::Edit &&
            place.kind != ControlKind::ListBox) {
            EXPECT_EQ(TextOf(control), place.text);
        }
    }
    HWND tabControl = window.Of(Control::PageControl1);
    ASSERT_EQ(TabCtrl_GetItemCount(tabControl), 5);
    for (int t = 0; t < 5; ++t) {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        TabCtrl_GetItem(tabControl, t, &item);
        EXPECT_EQ(std::wstring(text),
                  std::wstring(kTabTitles[t], kTabTitles[t] + strlen(kTabTitles[t])));
    }
    EXPECT_EQ(window.CurrentTab(), 0);
    // Reads the page's own style bit. IsWindowVisible would also depend on whether the parent
    // windows are shown.
    EXPECT_NE(GetWindowLongW(PageOf(window, 0), GWL_STYLE) & WS_VISIBLE, 0);
}

// Every text fits its control at the dpi: labels and notes stay on their tab, a button's caption
// inside its bevel, a box's beside its mark, every line of a list in its line, every tab's
// title on its tab, and all the tabs in one row.
TEST_P(LayoutTest, EveryTextFitsItsControl) {
    const int dpi = GetParam();
    MainWindow window({dpi, false});
    const int edge = Scale(3, dpi);
    // The system metric is in pixels of the system's dpi, so it is converted to the window's.
    // Multiplying first keeps the fraction: a mark of 15 at 96 becomes 15 * 144 / 96 = 22 at 144
    // dpi, where 144 / 96 taken first would leave it at 15.
    const int mark = GetSystemMetrics(SM_CXMENUCHECK) * dpi / win32::SystemDpi() + Scale(4, dpi);
    for (int tab = 0; tab < win32::kTabCount; ++tab) {
        window.ShowTab(tab);
        RECT page;
        GetClientRect(PageOf(window, tab), &page);
        for (const ControlPlace& place : ControlPlaces()) {
            if (place.tab != tab) continue;
            SCOPED_TRACE(std::string(place.name) + " at " + std::to_string(dpi) + " dpi");
            HWND control = window.Of(place.id);
            const RECT rect = RectInParent(control);
            const int width = rect.right - rect.left;
            const int height = rect.bottom - rect.top;
            EXPECT_TRUE(Inside(rect, page)) << Describe(rect) << " on " << Describe(page);
            // Measures the text the control shows now, which need not be the table's.
            const SIZE text = TextSize(control, TextOf(control));
            switch (place.kind) {
                case ControlKind::Label:
                case ControlKind::Note:
                    EXPECT_GE(width, text.cx);
                    EXPECT_GE(height, LineHeight(control));
                    break;
                case ControlKind::Button:
                    // The bevel takes its edge from both sides, whereas the mark of a box below is
                    // taken off the width once.
                    EXPECT_LE(text.cx, width - 2 * edge);
                    EXPECT_LE(text.cy, height - 2 * edge);
                    break;
                case ControlKind::CheckBox:
                case ControlKind::RadioButton:
                    EXPECT_LE(text.cx, width - mark);
                    EXPECT_LE(text.cy, height);
                    break;
                case ControlKind::Edit:
                    // Leaves two units free above and below the line of text.
                    EXPECT_LE(LineHeight(control) + 2 * Scale(2, dpi), height);
                    break;
                case ControlKind::ListBox:
                    EXPECT_LE(LineHeight(control), SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
                    break;
                default:
                    break;
            }
        }
    }
    HWND tabs = window.Of(Control::PageControl1);
    // The loop above ended on the last tab. Going back to the first gives the row of tabs the
    // width it has on a fixed tab.
    window.ShowTab(0);
    RECT tabsRect;
    GetClientRect(tabs, &tabsRect);
    RECT first;
    // The first tab's top is the reference: a tab wrapped into a second row would have another
    // top.
    ASSERT_TRUE(TabCtrl_GetItemRect(tabs, 0, &first));
    for (int t = 0; t < win32::kTabCount; ++t) {
        RECT item;
        ASSERT_TRUE(TabCtrl_GetItemRect(tabs, t, &item));
        EXPECT_LE(item.right, tabsRect.right) << "tab " << t;
        EXPECT_EQ(item.top, first.top) << "tab " << t;
        EXPECT_LE(TextSize(tabs, kTabTitles[t]).cx, item.right - item.left - 2 * Scale(3, dpi));
    }
    EXPECT_EQ(TabCtrl_GetRowCount(tabs), 1);
}

// These are the scales 100, 125, 150 and 200 percent. They apply to every TEST_P of LayoutTest,
// the one below included.
INSTANTIATE_TEST_SUITE_P(Win32Dpi, LayoutTest, ::testing::Values(96, 120, 144, 192));

// Grown, every control of the fixed tabs lies where the form's anchors put it, at 96 dpi and at
// 192; the window is never made smaller than it opens.
TEST_P(LayoutTest, TheFixedTabsGrowByTheFormsAnchors) {
    const int dpi = GetParam();
    MainWindow window({dpi, false});
    // Grown within the screens Wine offers, at any dpi.
    const SIZE least = win32::DefaultSize(dpi);
    // The growth is in pixels at every dpi: 200 pixels are 200 units at 96 dpi but only 100 at
    // 192.
    SetWindowPos(window.Handle(), nullptr, 0, 0, least.cx + 200, least.cy + 120,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(window.Handle(), &client);
    // Back into units of 96 dpi, in which PlaceAt takes the client size.
    const int width = MulDiv(client.right, 96, dpi), height = MulDiv(client.bottom, 96, dpi);
    // Makes sure the window really grew, as otherwise the loop would only check the opening layout
    // again. Ten pixels of slack are left: at 192 dpi the growth must be at least 95 of the 100
    // units.
    ASSERT_GE(width, kClientWidth + MulDiv(190, 96, dpi));
    const SIZE base = window.DefaultClient();
    for (int tab = 1; tab < win32::kSoundsTab; ++tab) {
        window.ShowTab(tab);
        for (const ControlPlace& place : ControlPlaces()) {
            if (place.tab != tab) continue;
            SCOPED_TRACE(place.name);
            const PlaceRect at = PlaceAt(place, width, height, base.cx, base.cy);
            const RECT rect = RectInParent(window.Of(place.id));
            // Left, top, width and height are each scaled alone. A layout that scaled the right
            // edge and subtracted could differ by a pixel through rounding.
            EXPECT_EQ(rect.left, Scale(at.left, dpi));
            EXPECT_EQ(rect.top, Scale(at.top, dpi));
            if (place.kind != ControlKind::Label && place.kind != ControlKind::Note) {
                EXPECT_EQ(rect.right - rect.left, Scale(at.width, dpi));
                EXPECT_EQ(rect.bottom - rect.top, Scale(at.height, dpi));
            }
        }
    }
    // This list takes up the whole growth in width: 289 units wide at first, it must reach at
    // least 479 pixels at 96 dpi.
    const RECT list = RectInParent(window.Of(Control::BankInfo));
    EXPECT_GE(list.right - list.left, Scale(289, dpi) + 190);

    // Far below the least size in both directions, so the window has to hold width and height at
    // their minimum.
    SetWindowPos(window.Handle(), nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    RECT outer;
    GetWindowRect(window.Handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, least.cx);
    EXPECT_EQ(outer.bottom - outer.top, least.cy);
}

// The "Sounds" tab fills the window and grows with it; the fixed tabs grow by their anchors.
TEST(Win32Layout, SoundsTabFillsTheWindow) {
    MainWindow window({96, false});
    SetWindowPos(window.Handle(), nullptr, 0, 0, 800, 560, SWP_NOMOVE | SWP_NOZORDER);
    // Shown after the resize, so switching the tab must itself lay out the tab control again. The
    // same goes for ShowTab(1) below, which has to bring it back to its anchored size with no
    // resize in between.
    window.ShowTab(win32::kSoundsTab);
    RECT client;
    GetClientRect(window.Handle(), &client);
    const RECT tabs = RectInParent(window.Of(Control::PageControl1));
    EXPECT_EQ(tabs.right, client.right);
    EXPECT_EQ(tabs.bottom, client.bottom);
    const RECT tree = RectInParent(window.Of(Control::SoundTree));
    const RECT wave = RectInParent(window.Of(Control::Waveform));
    // The tree may touch the waveform but not overlap it.
    EXPECT_LE(tree.bottom, wave.top);
    EXPECT_GT(wave.bottom - wave.top, 150);
    window.ShowTab(1);
    const SIZE base = window.DefaultClient();
    const PlaceRect grown =
        PlaceAt(PlaceOf(Control::PageControl1), client.right, client.bottom, base.cx, base.cy);
    EXPECT_EQ(Describe(RectInParent(window.Of(Control::PageControl1))),
              Describe(RECT{0, 0, grown.width, grown.height}));
}

}  // namespace
}  // namespace bh::test
