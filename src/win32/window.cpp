/*
 * Builds the main window, a tab control with five pages and the form's controls on them, and turns
 * the system's messages into calls of onEvent, onTab, onDrop and the other callbacks. The
 * constructor makes the windows first and then lets ApplyDpi give them fonts and places. Later
 * messages pass PreTranslate for the keys, then WindowProc or PageProc, which share Handle; that
 * passes on to Command and Notify. controls_ ties each Control to its window, in both directions.
 * Places are kept in pixels at 96 dpi and scaled by dpi_ just before use.
 */
#include "win32/window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>

#include "common/file.h"
#include "win32/piano_roll.h"
#include "win32/waveform.h"

namespace bh::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TMainF";
constexpr wchar_t kPageClass[] = L"BankhaulPage";
// A control's id is this plus its place in the form's table.
constexpr int kFirstId = 100;

// Newer systems only: looked up at run time, so that the program still starts on older ones.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Gives null when the system lacks the function, and each caller then takes an older way. The
// caller must name a type that matches the function's real signature, as nothing checks it.
template <typename Fn>
Fn User32(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The rectangle's corner lies left of and above zero by the frame's width, so callers use the
// differences of its sides. Called with a client of 0 by 0 it gives the frame alone, as
// DefaultClient and NormalSize need it.
RECT OuterRect(int clientWidth, int clientHeight, int dpi) {
    RECT rect{0, 0, clientWidth, clientHeight};
    static const auto adjust = User32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    if (adjust != nullptr) {
        adjust(&rect, kWindowStyle, FALSE, 0, static_cast<UINT>(dpi));
    } else {
        AdjustWindowRectEx(&rect, kWindowStyle, FALSE, 0);
    }
    return rect;
}

std::wstring WindowText(HWND window) {
    // One more than the length, for the closing null that GetWindowTextW writes. The length asked
    // for may be larger than the text, so the string is then cut to the count really copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

SIZE TextExtent(HWND control, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // An empty text still counts as one line high, so that a note without words keeps its height
    // in PlaceControls.
    if (text.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

struct Made {
    const wchar_t* cls;
    DWORD style;
    DWORD exStyle;
};

// groupStart matters to radio buttons alone. WS_GROUP on the first one opens the group within
// which the arrow keys move and a choice clears the others; a check box carries WS_GROUP too, so
// one that follows the radio buttons ends their group. Tabs and pages are made directly in
// CreateControls and fall through to a plain static here.
Made ClassOf(const ControlPlace& place, bool groupStart) {
    switch (place.kind) {
        case ControlKind::Label:
            return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
        case ControlKind::Note:
            // SS_NOTIFY: the tooltip with the whole text needs the mouse over it.
            return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0};
        case ControlKind::Edit:
            return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case ControlKind::Input:
            return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case ControlKind::ListBox:
            return {L"LISTBOX",
                    // Sideways as far as the widest line reaches (Face sets the extent).
                    static_cast<DWORD>(
                        LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP |
                        (place.selection == Selection::Extended ? LBS_EXTENDEDSEL : 0)),
                    WS_EX_CLIENTEDGE};
        case ControlKind::Button:
            return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::CheckBox:
            return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0};
        case ControlKind::RadioButton:
            return {
                L"BUTTON",
                static_cast<DWORD>(BS_AUTORADIOBUTTON | (groupStart ? WS_GROUP | WS_TABSTOP : 0)),
                0};
        case ControlKind::Tree:
            return {
                WC_TREEVIEWW,
                TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | WS_TABSTOP,
                WS_EX_CLIENTEDGE};
        case ControlKind::Waveform:
            return {kWaveformClass, 0, WS_EX_CLIENTEDGE};
        case ControlKind::Drawing:
            return {kPianoRollClass, 0, WS_EX_CLIENTEDGE};
        case ControlKind::Choice:
            return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
        case ControlKind::Tabs:
        case ControlKind::Page:
            break;
    }
    return {L"STATIC", 0, 0};
}

bool IsList(const ControlPlace& place) {
    return place.kind == ControlKind::ListBox;
}

// The Info tab's big labels and the listing are black whatever the system's text colour.
bool Black(const ControlPlace& place) {
    return place.fontPixels != 0 || place.fixedPitch;
}

}  // namespace

// The width left for the words of a button, check box or radio button once the border or the mark
// is taken off. A mark of 15 pixels at a system dpi of 96 counts as 30 in a window at 192.
int CaptionRoom(ControlKind kind, int width, int dpi) {
    if (kind == ControlKind::Button) return width - 2 * Scale(3, dpi);
    // The system gives the mark's size at its own dpi, not the window's.
    return width - (MulDiv(GetSystemMetrics(SM_CXMENUCHECK), dpi, SystemDpi()) + Scale(4, dpi));
}

SIZE DefaultSize(int dpi) {
    // The outer size the window was drawn with, or more where the frame would cut the client.
    const RECT outer = OuterRect(Scale(kClientWidth, dpi), Scale(kClientHeight, dpi), dpi);
    // At some dpi or under some themes the frame is thicker than the drawn size allows for, and
    // then the outer size grows rather than the client shrinking.
    return {std::max(Scale(kWindowWidth, dpi), static_cast<int>(outer.right - outer.left)),
            std::max(Scale(kWindowHeight, dpi), static_cast<int>(outer.bottom - outer.top))};
}

int SystemDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Falls back to the system's dpi when the function is missing, the window is null or the call
// gives 0.
int WindowDpi(HWND window) {
    static const auto forWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
    if (forWindow != nullptr && window != nullptr) {
        const UINT dpi = forWindow(window);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

MainWindow::MainWindow(Options options) : instance_(GetModuleHandleW(nullptr)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    // The same structure serves for the pages; what the main window alone needs, its icons, is
    // cleared.
    wc.lpfnWndProc = PageProc;
    wc.hIcon = nullptr;
    wc.hIconSm = nullptr;
    wc.lpszClassName = kPageClass;
    RegisterClassExW(&wc);
    RegisterWaveformClass(instance_);
    RegisterPianoRollClass(instance_);

    // Under visual styles a tab's body is the window colour; in the classic look, the face's.
    pageColour_ = GetSysColor(IsAppThemed() && IsThemeActive() ? COLOR_WINDOW : COLOR_BTNFACE);
    pageBrush_ = CreateSolidBrush(pageColour_);

    // Passing this lets WindowProc find the object from WM_NCCREATE on, while this call is still
    // running. The size given here is provisional, as ApplyDpi sets the real one.
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kWindowClass,
                              WideText(kWindowTitle).c_str(), kWindowStyle, kWindowLeft, kWindowTop,
                              kWindowWidth, kWindowHeight, nullptr, nullptr, instance_, this);
    // A dpi given in the options holds for good: WM_DPICHANGED is then ignored.
    fixedDpi_ = options.dpi != 0;
    dpi_ = fixedDpi_ ? options.dpi : WindowDpi(window_);
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    CreateControls();
    // After CreateControls, because it sends the fonts to the controls and measures their texts.
    ApplyDpi(dpi_);
    if (options.width > 0 && options.height > 0) {
        // The options give a client size at 96 dpi. It is scaled, the frame is added, and neither
        // side goes below the default size.
        const RECT outer = OuterRect(Scale(options.width, dpi_), Scale(options.height, dpi_), dpi_);
        const SIZE least = DefaultSize(dpi_);
        SetWindowPos(window_, nullptr, 0, 0,
                     std::max(least.cx, static_cast<LONG>(outer.right - outer.left)),
                     std::max(least.cy, static_cast<LONG>(outer.bottom - outer.top)),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (options.show) {
        ShowWindow(window_, options.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        UpdateWindow(window_);
        // The keys start at the tab control, the first control of the window's tab order.
        SetFocus(Of(Control::PageControl1));
    }
}

// The window may be gone already, since WM_DESTROY sets window_ to null. The fonts and the brush
// are deleted after it, because its controls and pages paint with them.
MainWindow::~MainWindow() {
    if (window_ != nullptr) {
        HWND window = window_;
        // Nothing is told of the controls' end.
        onEvent = nullptr;
        onTab = nullptr;
        onLaidOut = nullptr;
        DestroyWindow(window);
    }
    for (auto& [face, font] : fonts_) DeleteObject(font);
    for (auto& [pixels, font] : smaller_) DeleteObject(font);
    DeleteObject(pageBrush_);
}

void MainWindow::CreateControls() {
    // The id is 100 plus the control's number; SelectTab builds the same id for its notification.
    auto idOf = [](Control control) {
        return reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + static_cast<int>(control)));
    };
    HWND tabs =
        CreateWindowExW(WS_EX_CONTROLPARENT, WC_TABCONTROLW, L"",
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, kTabsWidth,
                        kTabsHeight, window_, idOf(Control::PageControl1), instance_, nullptr);
    controls_[static_cast<std::size_t>(Control::PageControl1)] = tabs;
    const Control sheets[kTabCount] = {Control::TabSheet1, Control::TabSheet2, Control::TabSheet3,
                                       Control::TabSheet4, Control::TabSheet5};
    for (int t = 0; t < kTabCount; ++t) {
        // A string of its own, as the item's text pointer is not const.
        std::wstring text = WideText(FixedText(sheets[t]));
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        TabCtrl_InsertItem(tabs, t, &item);
        HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"",
                                    WS_CHILD | WS_CLIPSIBLINGS | (t == 0 ? WS_VISIBLE : 0), 0, 0, 0,
                                    0, tabs, idOf(sheets[t]), instance_, nullptr);
        // Until this is set PageProc treats the page as a plain window, so messages sent during
        // its creation do not reach Handle.
        SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        controls_[static_cast<std::size_t>(sheets[t])] = page;
    }

    // The page must exist before its controls, since it is their parent. The place given is
    // unscaled and holds until ApplyDpi lays the page out.
    auto make = [&](const ControlPlace& place, bool groupStart) {
        const Made made = ClassOf(place, groupStart);
        // An input's fixed text is its cue, not its text.
        const std::wstring text =
            WideText(place.kind == ControlKind::Input ? std::string() : std::string(place.text));
        HWND control =
            CreateWindowExW(made.exStyle, made.cls, text.c_str(),
                            WS_CHILD | WS_VISIBLE | made.style, place.left, place.top, place.width,
                            place.height, controls_[static_cast<std::size_t>(sheets[place.tab])],
                            idOf(place.id), instance_, nullptr);
        controls_[static_cast<std::size_t>(place.id)] = control;
        if (place.kind == ControlKind::Input) {
            // TRUE keeps the cue in sight while the empty box has the focus.
            SendMessageW(control, EM_SETCUEBANNER, TRUE,
                         reinterpret_cast<LPARAM>(WideText(place.text).c_str()));
        }
        // Registers the control with the tooltip. The text may come later through SetTip; for a
        // list, Notify asks for the line's text each time.
        if (place.kind == ControlKind::Note || IsList(place)) SetTip(place.id, "");
        if (IsList(place)) {
            SetWindowSubclass(control, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
        }
    };
    // The controls that take the focus in their tab order, which is the order of the windows;
    // the rest after them.
    for (int t = 0; t < kTabCount; ++t) {
        // Starts over on each tab, so the radio buttons of one tab form a group of their own.
        bool firstRadio = true;
        for (Control control : TabOrder(t)) {
            const ControlPlace& place = PlaceOf(control);
            const bool radio = place.kind == ControlKind::RadioButton;
            make(place, radio && firstRadio);
            if (radio) firstRadio = false;
        }
    }
    for (const ControlPlace& place : ControlPlaces()) {
        // Left out here are places that belong to no tab and controls the first loop has made.
        if (place.tab < 0 || Of(place.id) != nullptr) continue;
        make(place, false);
    }
}

// Control::Count stands for "none of ours". A null window gives it too, though entries not yet
// filled are null as well.
Control MainWindow::ControlOf(HWND window) const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i] == window && window != nullptr) return static_cast<Control>(i);
    }
    return Control::Count;
}

// Null until ApplyDpi has made the fonts.
HFONT MainWindow::FontOf(Control control) const {
    const auto found = fonts_.find(FontOfPlace(PlaceOf(control)));
    return found == fonts_.end() ? nullptr : found->second;
}

// Gives the whole window a new dpi. The old fonts are set aside, new ones made and handed to the
// controls, and the old deleted after that, since a control goes on using the handle it was last
// given.
void MainWindow::ApplyDpi(int dpi) {
    dpi_ = dpi;
    std::map<FontSpec, HFONT> old;
    old.swap(fonts_);
    std::map<int, HFONT> oldSmaller;
    oldSmaller.swap(smaller_);
    for (const ControlPlace& place : ControlPlaces()) {
        const FontSpec face = FontOfPlace(place);
        // Places with the same face share one font, so it is deleted once, through the map.
        if (fonts_.count(face) == 0) fonts_[face] = MakeFont(face, dpi);
    }
    for (const ControlPlace& place : ControlPlaces()) {
        HWND control = Of(place.id);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(place.id)), FALSE);
        if (place.lineHeight > 0) {
            SendMessageW(control, LB_SETITEMHEIGHT, 0, Scale(place.lineHeight, dpi));
        }
    }
    SendMessageW(tips_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[FontSpec{}]), FALSE);
    SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, Scale(480, dpi));
    for (auto& [face, font] : old) DeleteObject(font);

    const SIZE outer = DefaultSize(dpi);
    // A change of size sends WM_SIZE, which lays out the current tab only. The calls below cover
    // the hidden tabs too, and the case where the size stays the same and no WM_SIZE comes.
    SetWindowPos(window_, nullptr, Scale(kWindowLeft, dpi), Scale(kWindowTop, dpi), outer.cx,
                 outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceTabs();
    for (int t = 0; t < kTabCount; ++t) PlaceControls(t);
    // Only now that no control holds them any more.
    for (auto& [pixels, font] : oldSmaller) DeleteObject(font);
    InvalidateRect(window_, nullptr, TRUE);
}

// For a caption changed after the layout: fits it again to the size the control has now.
void MainWindow::Refit(Control control) {
    HWND native = Of(control);
    RECT rect;
    GetClientRect(native, &rect);
    FitCaption(PlaceOf(control), native, rect.right, rect.bottom);
}

void MainWindow::FitCaption(const ControlPlace& place, HWND control, int width, int height) {
    // A caption wider than its room in the face that stands in here (another face, another
    // dpi) gets the same face a pixel smaller, and smaller again, until it fits.
    const std::wstring text = WindowText(control);
    const int room = CaptionRoom(place.kind, width, dpi_);
    HFONT font = FontOf(place.id);
    const int full = Scale(FontOfPlace(place).pixels, dpi_);
    // From a full height of 16 this tries 16, 15 and so on down to 9. If none of them fits, the
    // smallest stays and the caption is cut. Each call starts from the full size, so a shorter
    // caption or a wider control gets the larger font back.
    for (int pixels = full; pixels > full / 2; --pixels) {
        if (pixels < full) {
            // A reference into the map: the first use makes the font, later ones take it from
            // there until ApplyDpi empties the map.
            HFONT& smaller = smaller_[pixels];
            if (smaller == nullptr) smaller = MakeFontOfHeight(FontOfPlace(place), dpi_, pixels);
            font = smaller;
        }
        const SIZE size = TextExtent(control, font, text);
        if (size.cx <= room && size.cy <= height) break;
    }
    // Sent just on a change, as the message repaints the control and each step of a resize comes
    // through here.
    if (reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)) != font) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

// Sizes the tab control, then all five pages to the area inside it. It must run before
// PlaceControls, which reads the page's size.
void MainWindow::PlaceTabs() {
    // The four fixed tabs keep the tab control at its own size; "Sounds" fills the window.
    RECT client;
    GetClientRect(window_, &client);
    const bool fill = CurrentTab() == kSoundsTab;
    const SIZE base = DefaultClient();
    // PlaceAt reckons at 96 dpi: a client 1200 wide at 144 dpi is passed as 800. The result is
    // scaled back below.
    const PlaceRect grown = PlaceAt(PlaceOf(Control::PageControl1), MulDiv(client.right, 96, dpi_),
                                    MulDiv(client.bottom, 96, dpi_), base.cx, base.cy);
    const int width = fill ? client.right : Scale(grown.width, dpi_);
    const int height = fill ? client.bottom : Scale(grown.height, dpi_);
    HWND tabs = Of(Control::PageControl1);
    SetWindowPos(tabs, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT display{0, 0, width, height};
    // FALSE turns the control's outer rectangle into the part left for a page, without the row of
    // titles and the border.
    TabCtrl_AdjustRect(tabs, FALSE, &display);
    for (Control sheet : {Control::TabSheet1, Control::TabSheet2, Control::TabSheet3,
                          Control::TabSheet4, Control::TabSheet5}) {
        SetWindowPos(Of(sheet), nullptr, display.left, display.top, display.right - display.left,
                     display.bottom - display.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MainWindow::PlaceControls(int tab) {
    RECT page;
    GetClientRect(Of(static_cast<Control>(static_cast<int>(Control::TabSheet1) + tab)), &page);
    RECT client;
    GetClientRect(window_, &client);
    const SIZE base = DefaultClient();
    for (const ControlPlace& place : ControlPlaces()) {
        if (place.tab != tab) continue;
        HWND control = Of(place.id);
        // "Sounds" is laid out from its page's size, the other tabs from the window's client size
        // set against the default one.
        const PlaceRect box = tab == kSoundsTab
                                  ? SoundsLayout(place.id, MulDiv(page.right, 96, dpi_),
                                                 MulDiv(page.bottom, 96, dpi_))
                                  : PlaceAt(place, MulDiv(client.right, 96, dpi_),
                                            MulDiv(client.bottom, 96, dpi_), base.cx, base.cy);
        int width = Scale(box.width, dpi_);
        int height = Scale(box.height, dpi_);
        // A drop-down list's height is that of its list opened; closed, the system sizes it.
        if (place.kind == ControlKind::Choice) height = Scale(box.height + 160, dpi_);
        if (place.kind == ControlKind::Label || place.kind == ControlKind::Note) {
            // A label is as large as its text in its font, whatever face stood in; a note is as
            // high as a line of it.
            const SIZE size = TextExtent(control, FontOf(place.id), WindowText(control));
            if (place.kind == ControlKind::Label) width = size.cx;
            height = size.cy;
        }
        SetWindowPos(control, nullptr, Scale(box.left, dpi_), Scale(box.top, dpi_), width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (place.kind == ControlKind::Button || place.kind == ControlKind::CheckBox ||
            place.kind == ControlKind::RadioButton) {
            FitCaption(place, control, width, height);
        }
    }
    // Called after the last control is placed, so the listener can read final sizes. ApplyDpi
    // brings it here once for each tab, hidden ones included.
    if (onLaidOut) onLaidOut(tab);
}

// The client size that goes with DefaultSize, brought back to 96 dpi: the base against which
// PlaceAt measures how far the window has grown.
SIZE MainWindow::DefaultClient() const {
    const SIZE outer = DefaultSize(dpi_);
    const RECT frame = OuterRect(0, 0, dpi_);
    return {MulDiv(outer.cx - (frame.right - frame.left), 96, dpi_),
            MulDiv(outer.cy - (frame.bottom - frame.top), 96, dpi_)};
}

// The client size at 96 dpi, the measure the constructor takes in its options. The normal position
// is the restored one even while the window is maximised, so the size is not that of the full
// screen; the last value tells whether it is maximised now.
MainWindow::Size MainWindow::NormalSize() const {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_, &placement);
    const RECT frame = OuterRect(0, 0, dpi_);
    const RECT& normal = placement.rcNormalPosition;
    const int width = (normal.right - normal.left) - (frame.right - frame.left);
    const int height = (normal.bottom - normal.top) - (frame.bottom - frame.top);
    return {MulDiv(width, 96, dpi_), MulDiv(height, 96, dpi_), IsZoomed(window_) != 0};
}

int MainWindow::CurrentTab() const {
    HWND tabs = Of(Control::PageControl1);
    // With no tab selected the system gives -1, which counts as the first tab.
    return tabs == nullptr ? 0 : std::max(0, TabCtrl_GetCurSel(tabs));
}

// Shows one page, hides the others and lays the shown one out, because a resize places the
// controls of the current tab alone. TabCtrl_SetCurSel sends no TCN_SELCHANGE, so this neither
// calls itself again through Notify nor calls onTab; SelectTab is the way that does.
void MainWindow::ShowTab(int tab) {
    if (tab < 0 || tab >= kTabCount) return;
    HWND tabs = Of(Control::PageControl1);
    if (TabCtrl_GetCurSel(tabs) != tab) TabCtrl_SetCurSel(tabs, tab);
    for (int t = 0; t < kTabCount; ++t) {
        ShowWindow(Of(static_cast<Control>(static_cast<int>(Control::TabSheet1) + t)),
                   t == tab ? SW_SHOW : SW_HIDE);
    }
    PlaceTabs();
    PlaceControls(tab);
}

void MainWindow::SelectTab(int tab) {
    if (tab < 0 || tab >= kTabCount) return;
    TabCtrl_SetCurSel(Of(Control::PageControl1), tab);
    // The notification a click sends, so that a key and a click take one path.
    NMHDR header{Of(Control::PageControl1),
                 static_cast<UINT_PTR>(kFirstId + static_cast<int>(Control::PageControl1)),
                 static_cast<UINT>(TCN_SELCHANGE)};
    // Sent, not posted: the page is shown and onTab has run when this returns.
    SendMessageW(window_, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// The tooltip holds no text itself. LPSTR_TEXTCALLBACKW makes it ask with TTN_GETDISPINFOW, which
// Notify answers from tipTexts_. The first call for a control adds it to the tooltip, later ones
// update it.
void MainWindow::SetTip(Control which, const std::string& text) {
    HWND control = Of(which);
    if (control == nullptr) return;
    const bool known = tipTexts_.count(control) != 0;
    tipTexts_[control] = WideText(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is named by its window handle, which Notify gets back in idFrom. TTF_SUBCLASS lets
    // the tooltip watch the control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tips_, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
}

// Runs on each mouse move over a list, so it stops early while the line is the same. Notify reads
// the line kept here when the tooltip asks for its text; -1 means no line.
void MainWindow::ListMouse(HWND list, LPARAM lParam) {
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
    // The high word is set when the point lies below the last line.
    const int line = HIWORD(hit) != 0 ? -1 : static_cast<int>(LOWORD(hit));
    int& shown = tipLines_[list];
    if (shown == line) return;
    shown = line;
    // Hidden and asked for again, so the tip follows the line under the mouse.
    SendMessageW(tips_, TTM_POP, 0, 0);
}

// Sees each message before it is dispatched; true means it is used up and must go no further. The
// window's own keys come first, as IsDialogMessageW at the end would take Tab, Enter and the
// arrows for itself.
bool MainWindow::PreTranslate(MSG& message) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
        (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // Going back adds 4 instead of taking 1 away, so the sum is not negative: from tab 0 back
        // gives 4, from tab 4 forward gives 0.
        SelectTab((CurrentTab() + (back ? kTabCount - 1 : 1)) % kTabCount);
        return true;
    }
    if (message.message == WM_KEYDOWN && CurrentTab() == kBankInfoTab && onEvent) {
        const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        HWND find = Of(Control::FindText);
        if (control && message.wParam == 'F') {
            SetFocus(find);
            // Selects the whole text, so that typing replaces the last search.
            SendMessageW(find, EM_SETSEL, 0, -1);
            return true;
        }
        // F3 searches from anywhere on this tab, Enter just from the search box. The last argument
        // is 1 with Shift held, else 0.
        if (message.wParam == VK_F3 || (message.wParam == VK_RETURN && message.hwnd == find)) {
            onEvent(Control::FindText, Event::Find, shift ? 1 : 0);
            return true;
        }
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_SPACE &&
        message.hwnd == Of(Control::SoundTree)) {
        // Space plays, and stops what plays.
        HWND stop = Of(Control::StopBtn);
        HWND play = Of(Control::PlayBtn);
        // Stop is asked first, so while it is enabled Space does not start the sound again. The
        // key is used up even when both buttons are disabled.
        if (IsWindowEnabled(stop)) {
            Command(stop, BN_CLICKED);
        } else if (IsWindowEnabled(play)) {
            Command(play, BN_CLICKED);
        }
        return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
        message.hwnd == Of(Control::SoundTree)) {
        HWND exportBtn = Of(Control::SoundExportBtn);
        if (IsWindowEnabled(exportBtn)) Command(exportBtn, BN_CLICKED);
        return true;
    }
    // window_ is null once the window is destroyed, while messages may still be in the queue.
    return window_ != nullptr && IsDialogMessageW(window_, &message) != 0;
}

int MainWindow::Run() {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

// Handles what is waiting and returns without blocking, for use in the middle of long work. Any
// callback may run during it, as the messages take the same way as in Run.
void MainWindow::Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has taken the quit message off the queue, so without posting it again Run
        // would wait for ever.
        if (message.message == WM_QUIT) {
            // For the loop that Run keeps.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Turns a control's notification code into an event. It comes from WM_COMMAND and, for Space and
// Enter in the tree, straight from PreTranslate. The last argument of onEvent is the chosen index
// for a drop-down list and -1 for the rest.
void MainWindow::Command(HWND window, UINT code) {
    const Control control = ControlOf(window);
    if (control == Control::Count || !onEvent) return;
    switch (PlaceOf(control).kind) {
        case ControlKind::Button:
            // A click sent to a disabled button does not count: no hand could have made it.
            if (code == BN_CLICKED && IsWindowEnabled(window)) onEvent(control, Event::Click, -1);
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            if (code == BN_CLICKED) onEvent(control, Event::Toggle, -1);
            break;
        case ControlKind::ListBox:
            if (code == LBN_SELCHANGE) onEvent(control, Event::Select, -1);
            break;
        case ControlKind::Input:
            if (code == EN_CHANGE) onEvent(control, Event::Typed, -1);
            break;
        case ControlKind::Choice:
            if (code == CBN_SELCHANGE) {
                onEvent(control, Event::Select,
                        static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0)));
            }
            break;
        default:
            break;
    }
}

void MainWindow::Notify(const NMHDR& header) {
    if (header.hwndFrom == Of(Control::PageControl1) &&
        header.code == static_cast<UINT>(TCN_SELCHANGE)) {
        const int current = CurrentTab();
        // The tab control has changed its selection but knows nothing of the pages, so they are
        // switched here, and onTab then finds the new one laid out.
        ShowTab(current);
        if (onTab) onTab(current);
        return;
    }
    if (header.code == static_cast<UINT>(TTN_GETDISPINFOW)) {
        auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
        const auto control = reinterpret_cast<HWND>(header.idFrom);
        // A reference into the map, because the tooltip reads the text after this function has
        // returned; a local string would be gone by then.
        std::wstring& text = tipTexts_[control];
        const Control list = ControlOf(control);
        if (list != Control::Count && IsList(PlaceOf(list))) {
            const int line = tipLines_.count(control) != 0 ? tipLines_[control] : -1;
            // A list's text is asked for afresh for the line under the mouse. An empty one, off
            // the lines or without lineTip, shows no tip.
            text = line >= 0 && lineTip ? WideText(lineTip(list, line)) : std::wstring();
        }
        info.lpszText = const_cast<wchar_t*>(text.c_str());
        return;
    }
    // Comes from the tree on a change of selection, by the mouse, the keys or the program.
    if (header.code == static_cast<UINT>(TVN_SELCHANGEDW)) {
        const Control control = ControlOf(header.hwndFrom);
        if (control != Control::Count && onEvent) onEvent(control, Event::Select, -1);
    }
}

// Serves the main window and the pages alike: a control reports to its parent, which is a page,
// while the tab control and the tooltip report to the main window. Cases meant for one of them
// compare window with window_.
LRESULT MainWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // lParam holds the control's window; it is 0 when a menu or a shortcut key sends the
            // command.
            if (lParam != 0) Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            Notify(*reinterpret_cast<const NMHDR*>(lParam));
            return 0;
        case WM_CONTEXTMENU: {
            const auto list = reinterpret_cast<HWND>(wParam);
            const Control control = ControlOf(list);
            if (control == Control::Count || !IsList(PlaceOf(control)) || !onEvent) break;
            // With the keyboard, lParam is -1 and there is no point to go by, so the line with the
            // caret is taken.
            int line = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
            if (lParam != -1) {
                POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                // The message gives screen coordinates, the list box wants its own. A point below
                // the last line gives -1.
                ScreenToClient(list, &at);
                const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
                line = HIWORD(hit) != 0 ? -1 : static_cast<int>(LOWORD(hit));
            }
            onEvent(control, Event::Context, line);
            return 0;
        }
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::string> paths;
            bool folder = false;
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // With no buffer the call gives the length without the closing null, hence one
                // more; the second call gives the count copied, and the string is cut to that.
                std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
                const DWORD attributes = GetFileAttributesW(path.c_str());
                folder = folder || (attributes != INVALID_FILE_ATTRIBUTES &&
                                    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
                paths.push_back(Utf8Text(path));
            }
            // The paths are copied out by now, so the drop can be released before onDrop, which
            // may take long. One folder among the files makes the whole drop count for nothing.
            DragFinish(drop);
            if (!folder && !paths.empty() && onDrop) onDrop(paths);
            return 0;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX: {
            auto dc = reinterpret_cast<HDC>(wParam);
            const Control control = ControlOf(reinterpret_cast<HWND>(lParam));
            const bool black = control != Control::Count && Black(PlaceOf(control));
            if (message == WM_CTLCOLORLISTBOX) {
                if (black) SetTextColor(dc, RGB(0, 0, 0));
                return DefWindowProcW(window, message, wParam, lParam);
            }
            // A read-only edit asks for its colours with WM_CTLCOLORSTATIC, which is why the path
            // boxes come here; the input boxes can be typed in, send WM_CTLCOLOREDIT while enabled
            // and keep the system's colours.
            if (control != Control::Count && PlaceOf(control).kind == ControlKind::Edit) {
                // A path box: grey on the face, as a disabled edit shows.
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            SetTextColor(dc, black ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
            // The colour behind the letters must match the brush returned, which fills the rest of
            // the control; otherwise the text would stand in a box of another colour.
            SetBkColor(dc, pageColour_);
            return reinterpret_cast<LRESULT>(pageBrush_);
        }
        case WM_ERASEBKGND:
            // The pages are filled with pageBrush_, the colour their labels use; 1 tells the
            // system that the erasing is done. The main window goes on to its class brush.
            if (window != window_) {
                RECT rect;
                GetClientRect(window, &rect);
                FillRect(reinterpret_cast<HDC>(wParam), &rect, pageBrush_);
                return 1;
            }
            break;
        case WM_SIZE:
            // The first WM_SIZE comes while the window is being created, before there is a tab
            // control to place.
            if (window == window_ && Of(Control::PageControl1) != nullptr) {
                PlaceTabs();
                PlaceControls(CurrentTab());
            }
            return 0;
        case WM_GETMINMAXINFO:
            if (window == window_) {
                // Never smaller than the default: the places are drawn for it.
                const SIZE least = DefaultSize(dpi_);
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize = {least.cx, least.cy};
                return 0;
            }
            break;
        case WM_DPICHANGED:
            if (window == window_ && !fixedDpi_) {
                // ApplyDpi moves the window to its default place and size, so the rectangle the
                // system suggests is set after it, and that resize lays out the current tab again.
                ApplyDpi(HIWORD(wParam));
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        case WM_CLOSE:
            // Closing ends the program at once, without a question.
            if (window == window_) {
                // canClose can refuse by returning false; without one the window closes.
                if (!canClose || canClose()) DestroyWindow(window_);
                return 0;
            }
            break;
        case WM_DESTROY:
            if (window == window_) {
                // Null tells PreTranslate and the destructor that the window is gone. The quit
                // message then ends Run with 0.
                window_ = nullptr;
                PostQuitMessage(0);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Some messages come before WM_NCCREATE, when there is no object yet, and go to the system's
// handling.
LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // CreateWindowExW has not returned yet, but Handle already compares against window_ in the
    // messages sent during creation.
    if (message == WM_NCCREATE) self->window_ = window;
    return self->Handle(window, message, wParam, lParam);
}

// Size, close, destroy and dpi messages are the main window's business and get the system's
// handling on a page; the rest goes to Handle as the main window's messages do.
LRESULT CALLBACK MainWindow::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || message == WM_SIZE || message == WM_CLOSE || message == WM_DESTROY ||
        message == WM_DPICHANGED) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(window, message, wParam, lParam);
}

// Watches the mouse and passes each message on, so the list box behaves as usual. The subclass is
// removed with the list's last message, by the same procedure and id it was set with.
LRESULT CALLBACK MainWindow::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR self) {
    if (message == WM_MOUSEMOVE) reinterpret_cast<MainWindow*>(self)->ListMouse(window, lParam);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, ListProc, 1);
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace bh::win32
