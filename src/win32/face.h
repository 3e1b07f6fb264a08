// The Windows window as a view over the form: it hands the controls' events to the form and
// shows the form's state in the controls whenever the form says a control changed.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "form/main_form.h"
#include "win32/dialogs.h"
#include "win32/window.h"

namespace bh::win32 {

class Face : public FormView {
  public:
    explicit Face(MainWindow::Options options = {});
    ~Face() override;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    MainForm& Form() { return *form_; }
    MainWindow& Window() { return *window_; }

    // The files named on the command line; what is wrong with them goes to the error box.
    void OpenFromCommandLine(const std::vector<std::string>& args);

    void Changed(Control control) override;
    void LinesAdded(Control list, std::size_t first) override;
    void LineChanged(Control list, std::size_t line) override;
    void SelectionChanged(Control list) override;

  private:
    void OnEvent(Control control, Event event, int line);
    void HandleEvent(Control control, Event event, int line);
    void ShowAll();
    // Every line again, or (whole false) the lines added since.
    void ShowList(Control control, const ListState& state, bool whole);
    void ShowNote(Control control, const NoteState& state);
    void ShowTree();
    void ShowTab(int tab);

    Win32Ui ui_;
    std::unique_ptr<MainForm> form_;
    std::unique_ptr<MainWindow> window_;
    // Shows the lines added to lists since the last time, each list in one go.
    void FlushLines();

    // Lists with lines added that are not shown yet: a list box redraws its scroll bar at every
    // line it takes, which costs milliseconds a line, so lines wait for the end of the event
    // or the next time the window handles its input.
    std::vector<Control> pendingLines_;
    // While the controls are filled from the form, what they report is not news to it.
    bool showing_ = false;
    bool soundsSeen_ = false;
    // The window was closed while a search ran: it closes once the search has stopped.
    bool closeAsked_ = false;
    std::vector<HTREEITEM> treeItems_;
};

// The arguments of a command line as the system's wide characters give them, in UTF-8, the
// program's own name left out.
std::vector<std::string> CommandLineArguments(const wchar_t* commandLine);

// A note's text fitted into width pixels of font: the middle of its part that may give way
// becomes "…" until the whole fits; head and tail stay whole.
std::wstring FitNote(HDC dc, const NoteState& note, int width);

}  // namespace bh::win32
