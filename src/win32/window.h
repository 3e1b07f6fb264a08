// The program's window on the Windows API: the tab control, a page for each tab, and every
// control of the form's table on its page, at its place scaled to the monitor's dpi. It knows
// how the controls look and where they lie; what they mean is the form's (face.h).
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "form/controls.h"
#include "win32/fonts.h"
#include "win32/layout.h"

namespace bh::win32 {

enum class Event {
    Click,    // a button
    Toggle,   // a check box or a radio button, after it changed
    Select,   // a list box's selection or the tree's current item
    Context,  // a list box's context menu asked for, at the line under the mouse
};

class MainWindow {
  public:
    struct Options {
        int dpi = 0;  // 0: the monitor's; tests set one to lay the window out at another
        bool show = true;
        // The client size to open with, in pixels at 96 dpi (0: the default), and whether to
        // open maximised (when shown).
        int width = 0;
        int height = 0;
        bool maximised = false;
    };

    explicit MainWindow(Options options);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Handle() const { return window_; }
    // The native control, the tab control for PageControl1, a page for a TabSheet.
    HWND Of(Control control) const { return controls_[static_cast<std::size_t>(control)]; }
    // The control a native window stands for, Control::Count for none.
    Control ControlOf(HWND window) const;
    int Dpi() const { return dpi_; }
    HFONT FontOf(Control control) const;

    // The client size the window has when not maximised, in pixels at 96 dpi, and whether it
    // is maximised: what the next start opens with.
    struct Size {
        int width, height;
        bool maximised;
    };
    Size NormalSize() const;
    // The client the default outer size leaves in this frame, in pixels at 96 dpi: the places
    // are drawn for it, and growth counts from it.
    SIZE DefaultClient() const;

    int CurrentTab() const;
    // Shows the tab as a click on it would, and tells onTab.
    void SelectTab(int tab);
    // Shows the tab without telling anyone: the form asked for it.
    void ShowTab(int tab);
    // Lays the tab's controls out again (a label's text changed, a note appeared).
    void PlaceControls(int tab);

    // Fits a button's or a box's caption again after its text changed.
    void Refit(Control control);

    // The text of a tooltip over the control; empty shows none.
    void SetTip(Control control, const std::string& text);
    // Where the tooltips of list lines come from: the line under the mouse.
    std::function<std::string(Control list, int line)> lineTip;

    // Keys the window handles before the controls: Ctrl+Tab and Ctrl+Shift+Tab through the tabs,
    // Space on the sound tree to play, and the dialog keys (Tab, arrows) between the controls.
    bool PreTranslate(MSG& message);
    // Runs the message loop until the window is closed; the exit status.
    int Run();
    // Handles what has come in meanwhile and returns: for a long piece of work on this thread.
    void Pump();

    // What the controls report, for the form. line is the list line of a Context event.
    std::function<void(Control, Event, int line)> onEvent;
    std::function<void(int tab)> onTab;
    // After a tab's controls were laid out again (a resize, another dpi).
    std::function<void(int tab)> onLaidOut;
    // Asked when the window is to close; false keeps it open for now.
    std::function<bool()> canClose;
    // Files dropped on the window (UTF-8 paths); a drop that holds a folder is none.
    std::function<void(const std::vector<std::string>& paths)> onDrop;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void ApplyDpi(int dpi);
    void PlaceTabs();
    void FitCaption(const ControlPlace& place, HWND control, int width, int height);
    void Command(HWND control, UINT code);
    void Notify(const NMHDR& header);
    void ListMouse(HWND list, LPARAM lParam);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND tips_ = nullptr;
    std::array<HWND, static_cast<std::size_t>(Control::Count)> controls_{};
    std::map<HWND, std::wstring> tipTexts_;
    std::map<HWND, int> tipLines_;  // list boxes: the line whose tip is shown
    std::map<FontSpec, HFONT> fonts_;
    std::map<int, HFONT> smaller_;  // by character height in pixels: captions made to fit
    HBRUSH pageBrush_ = nullptr;
    COLORREF pageColour_ = 0;
    int dpi_ = 96;
    bool fixedDpi_ = false;
};

// The width a button's caption may take, inside the bevel or beside the box's mark.
int CaptionRoom(ControlKind kind, int width, int dpi);

// The window's outer size at its default client size, frame counted; also its least size.
SIZE DefaultSize(int dpi);

// The dpi the system's own metrics are given at.
int SystemDpi();

// The dpi of the monitor the window is on, or the system's where that cannot be told.
int WindowDpi(HWND window);

}  // namespace bh::win32
