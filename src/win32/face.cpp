/*
 * Joins the form's state to the native controls in both directions. The form reports a change
 * through Changed, LinesAdded, LineChanged or SelectionChanged, and its state is copied into the
 * controls; input arrives through the window's callbacks, and OnEvent hands it to HandleEvent,
 * which tells the form. While showing_ is set, OnEvent drops what the controls report, so that
 * filling them does not come back as input. Appended lines wait in pendingLines_ until FlushLines,
 * which runs when an event ends, before input is pumped, and before a single line or a selection
 * is updated.
 */
#include "win32/face.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "common/error.h"
#include "common/file.h"
#include "win32/piano_roll.h"
#include "win32/player.h"
#include "win32/waveform.h"

namespace bh::win32 {
namespace {

// Not zero: TrackPopupMenuEx with TPM_RETURNCMD answers 0 when the menu is left without a choice.
constexpr UINT kTableAtCommand = 1;

// Measures with the font selected in dc at the time, so a caller selects the control's font first.
int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// GetWindowTextW counts the closing null in the room it is given but not in the length it returns:
// for "abc" the buffer holds 4, 3 are copied, and the resize drops the null.
std::string TextOfWindow(HWND control) {
    std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(
        GetWindowTextW(control, shown.data(), static_cast<int>(shown.size()))));
    return Utf8Text(shown);
}

// Leaving equal text alone also keeps the caret of an edit box where the user has it while typing;
// setting the text would move it to the start.
void SetText(HWND control, const std::string& text) {
    // Setting the text a control already shows would only make it flicker.
    if (TextOfWindow(control) != text) SetWindowTextW(control, WideText(text).c_str());
}

void Enable(HWND control, bool enabled) {
    // IsWindowEnabled answers with some nonzero value, so it is made a bool before it is compared.
    if ((IsWindowEnabled(control) != 0) != enabled) EnableWindow(control, enabled ? TRUE : FALSE);
}

// A tree row's text: the sound's name, and for a sound what the Qt window shows in columns.
std::string RowText(const SoundTreeRow& row) {
    std::string text = row.columns[kColName];
    // A song gives its seconds before its keys, a sound its keys before its seconds; an empty
    // column is left out together with its spaces.
    if (row.kind == RowKind::Song) {
        for (int column : {kColSeconds, kColKeys}) {
            if (!row.columns[column].empty()) text += "   " + row.columns[column];
        }
        if (row.columns[kColLoop] == "fades") text += "   fades";
        return text;
    }
    // A row that is neither a song nor a sound shows its name alone.
    if (!row.sound) return text;
    for (int column : {kColKeys, kColSeconds}) {
        if (!row.columns[column].empty()) text += "   " + row.columns[column];
    }
    const std::string& loop = row.columns[kColLoop];
    if (!loop.empty() && loop != "none") text += "   loop " + loop;
    return text;
}

// The list scrolls sideways as far as the widest of lines[first, end) reaches (of all its
// lines when whole), so that no line ends cut.
void FitExtent(HWND list, HFONT font, const std::vector<std::string>& lines, std::size_t first,
               std::size_t end, bool whole) {
    // A DC from GetDC starts with the system font, so the list's own font must be selected or the
    // widths would be those of other letters.
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, font);
    // The list box draws a line's text a few pixels in from either side.
    int widest = whole ? 0 : static_cast<int>(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0));
    // With lines only added, the extent starts from the present one and can only grow, so
    // measuring the new lines is enough. A whole fill starts from 0, which lets it shrink as well.
    const int before = widest;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    for (std::size_t i = first; i < end && i < lines.size(); ++i) {
        // Two average characters are added for the inset: a text 200 pixels wide with an average
        // of 6 asks for 212.
        widest = std::max(widest, TextWidth(dc, WideText(lines[i])) +
                                      2 * static_cast<int>(metrics.tmAveCharWidth));
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    // A whole fill sends the extent even when it equals before: an emptied list gives 0 for both,
    // while the list box may still hold the width of its former lines.
    if (widest != before || whole) SendMessageW(list, LB_SETHORIZONTALEXTENT, widest, 0);
}

}  // namespace

std::vector<std::string> CommandLineArguments(const wchar_t* commandLine) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(commandLine, &count);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(Utf8Text(args[i]));
    // The array and its strings are one block, so a single LocalFree after the copies are made
    // releases it.
    LocalFree(args);
    return out;
}

std::wstring FitNote(HDC dc, const NoteState& note, int width) {
    const std::wstring head = WideText(note.head);
    const std::wstring give = WideText(note.give);
    const std::wstring tail = WideText(note.tail);
    const std::wstring whole = head + give + tail;
    // With nothing in give to cut, the whole text is returned even when it is wider than width.
    if (TextWidth(dc, whole) <= width || give.empty()) return whole;
    // The most of give's two ends that fits beside "…".
    std::size_t low = 0;
    // A binary search over how many of give's characters stay. low is taken to fit without being
    // measured, so when even cut(0) is too wide, that is still the answer.
    std::size_t high = give.size();
    auto cut = [&](std::size_t keep) {
        // The front gets the odd character: of "abcdefgh" with keep 5, three stay in front and two
        // at the end, giving "abc…gh".
        const std::size_t front = (keep + 1) / 2;
        return head + give.substr(0, front) + L"\u2026" + give.substr(give.size() - keep / 2) +
               tail;
    };
    while (low < high) {
        // Rounded up so that the search ends: with low 3 and high 4, mid is 4 and either branch
        // closes the gap, while 3 would set low to 3 again and again.
        const std::size_t mid = (low + high + 1) / 2;
        if (TextWidth(dc, cut(mid)) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return cut(low);
}

// The order matters: the form comes first because the window's size is read from it, the callbacks
// are set once both exist, and the form gets its view last, since Changed uses window_.
Face::Face(MainWindow::Options options) {
    form_ = std::make_unique<MainForm>(ui_);
    form_->SetProgramPath(ExecutablePath());
    form_->sounds.makePlayer = [] { return std::make_unique<WaveOutPlayer>(); };
    // The size of the last run, the default when none was kept.
    const WindowSize stored = form_->StoredWindowSize();
    if (stored != WindowSize{}) {
        options.width = stored.width;
        options.height = stored.height;
        options.maximised = stored.maximised;
    }
    window_ = std::make_unique<MainWindow>(options);
    ui_.SetWindow(window_.get());
    // Lets a handler that runs long show its lines while it works, not only when its event ends.
    ui_.beforePump = [this] { FlushLines(); };
    window_->onEvent = [this](Control control, Event event, int line) {
        OnEvent(control, event, line);
    };
    window_->onTab = [this](int tab) {
        // A tab change that comes from filling the controls is the form's own and is not told to
        // it again.
        if (showing_) return;
        form_->SetTab(tab);
        ShowTab(tab);
    };
    window_->onLaidOut = [this](int tab) {
        // A note's width may have changed: what of its text fits changes with it.
        for (const ControlPlace& place : ControlPlaces()) {
            if (place.tab == tab && place.kind == ControlKind::Note) Changed(place.id);
        }
    };
    window_->canClose = [this] {
        if (!form_->Searching()) {
            const MainWindow::Size size = window_->NormalSize();
            form_->StoreWindowSize({size.width, size.height, size.maximised});
            return true;
        }
        // Closing ends the program at once, but a search's files must be left whole: it is
        // asked to stop, and the window closes when it has.
        closeAsked_ = true;
        // closeAsked_ stays set after this call. OnEvent looks at it after the events it handles
        // and posts WM_CLOSE once no search runs.
        form_->Click(Control::SearchBtn);
        return false;
    };
    window_->onDrop = [this](const std::vector<std::string>& paths) {
        if (form_->CanOpenDropped(paths)) form_->OpenDropped(paths);
    };
    window_->lineTip = [this](Control list, int line) {
        return form_->LineToolTip(list, static_cast<std::size_t>(line));
    };
    // Changes made before this point reached no view, so ShowAll then fills the controls from the
    // form's present state.
    form_->SetView(this);
    form_->sounds.SetView(this);
    ShowAll();
}

// The views go first, so that no change reaches a Face being destroyed. The window is then reset
// by hand: its callbacks capture this, and by the members' own order pendingLines_ and treeItems_
// would be gone before it.
Face::~Face() {
    form_->SetView(nullptr);
    form_->sounds.SetView(nullptr);
    window_.reset();
}

void Face::OpenFromCommandLine(const std::vector<std::string>& args) {
    const std::string problem = form_->OpenFromCommandLine(args);
    // No event is under way here whose end would show the lines, and they should be in place
    // before the error box opens.
    FlushLines();
    if (!problem.empty()) ui_.ErrorBox(ErrorBoxTitle(ExecutablePath()), problem + ".");
}

void Face::ShowAll() {
    for (const ControlPlace& place : ControlPlaces()) Changed(place.id);
}

void Face::ShowTab(int tab) {
    window_->ShowTab(tab);
    if (tab == kSoundsTab && !soundsSeen_) {
        // Asked only once the tab is seen: the other tabs never wait for the sound system.
        soundsSeen_ = true;
        // soundsSeen_ is already true here, so a change reported by Shown that leads back to
        // ShowTab does not call it a second time.
        form_->sounds.Shown();
    }
}

void Face::Changed(Control control) {
    HWND native = window_->Of(control);
    if (native == nullptr) return;
    // Calls can nest, so the former value is put back at the end, not false; otherwise an inner
    // call would let events through while an outer one is still filling.
    const bool wasShowing = showing_;
    showing_ = true;
    switch (PlaceOf(control).kind) {
        case ControlKind::Tabs:
        case ControlKind::Page:
            ShowTab(form_->currentTab);
            break;
        case ControlKind::Edit:
        case ControlKind::Input:
            // A null state leaves the control as it is, as in the other kinds that look one up.
            if (const EditState* state = form_->Edit(control)) {
                SetText(native, state->text);
                Enable(native, state->enabled);
                window_->SetTip(control, state->toolTip);
            }
            break;
        case ControlKind::Button:
            if (const ButtonState* state = form_->Button(control)) {
                // An empty text in the state keeps the caption the button has. A new caption may
                // need another font size to fit, hence the refit, which is spared when the text is
                // the same.
                if (!state->text.empty() && TextOfWindow(native) != state->text) {
                    SetText(native, state->text);
                    window_->Refit(control);
                }
                Enable(native, state->enabled);
                window_->SetTip(control, state->toolTip);
            }
            if (control == Control::StopBtn) {
                // The playhead moves while there is something to stop.
                HWND roll = window_->Of(Control::PianoRoll);
                // StopBtn being enabled doubles as the sign that something plays; otherwise the
                // roll is given no function to ask for a position.
                if (form_->sounds.StopBtn.enabled) {
                    FollowPlayhead(roll, [this] { return form_->sounds.PlayheadSeconds(); });
                } else {
                    FollowPlayhead(roll, nullptr);
                }
            }
            break;
        case ControlKind::Drawing:
            // SoundsLayout gives the roll and the waveform the same rectangle, so the two are
            // switched together and just one of them is visible.
            SetPianoRoll(native, form_->sounds.Song());
            ShowWindow(native, form_->sounds.SongShown() ? SW_SHOW : SW_HIDE);
            ShowWindow(window_->Of(Control::Waveform),
                       form_->sounds.SongShown() ? SW_HIDE : SW_SHOW);
            break;
        case ControlKind::Choice:
            if (const ChoiceState* state = form_->Choice(control)) {
                SendMessageW(native, CB_RESETCONTENT, 0, 0);
                for (const std::string& item : state->items) {
                    SendMessageW(native, CB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(WideText(item).c_str()));
                }
                // Comes after the items, because resetting the box also clears its selection; a
                // current of -1 leaves nothing selected.
                SendMessageW(native, CB_SETCURSEL, static_cast<WPARAM>(state->current), 0);
                Enable(native, state->enabled);
                window_->SetTip(control, state->toolTip);
            }
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            if (const CheckState* state = form_->Check(control)) {
                // BM_SETCHECK changes this button alone and does not clear the others of a radio
                // group, which is why HandleEvent shows those again after a toggle.
                SendMessageW(native, BM_SETCHECK, state->checked ? BST_CHECKED : BST_UNCHECKED, 0);
                Enable(native, state->enabled);
                window_->SetTip(control, state->toolTip);
            }
            break;
        case ControlKind::Note:
            if (const NoteState* state = form_->Note(control)) ShowNote(control, *state);
            break;
        case ControlKind::ListBox:
            if (const ListState* state = form_->List(control)) {
                // A whole fill takes in the waiting lines too, so the list leaves the queue; a
                // later flush would find nothing to add.
                pendingLines_.erase(
                    std::remove(pendingLines_.begin(), pendingLines_.end(), control),
                    pendingLines_.end());
                ShowList(control, *state, true);
            }
            break;
        case ControlKind::Tree:
            ShowTree();
            break;
        case ControlKind::Waveform:
            SetWaveform(native, form_->sounds.Wave());
            break;
        case ControlKind::Label:
            break;
    }
    showing_ = wasShowing;
}

void Face::LinesAdded(Control list, std::size_t first) {
    if (form_->List(list) == nullptr) return;
    // The lines before first are those the list box shows already, or it is shown anew.
    const auto shown = static_cast<std::size_t>(SendMessageW(window_->Of(list), LB_GETCOUNT, 0, 0));
    // If the box shows 10 lines and first is 10 or, with some still waiting, 12, the new lines
    // simply follow. If the form emptied the list and began again, first is 0 and the 10 shown are
    // stale, so the list is filled anew.
    if (shown > first) {
        Changed(list);
        return;
    }
    // Queued once however many lines come: first need not be kept, since ShowList goes on from the
    // number of lines in the box.
    if (std::find(pendingLines_.begin(), pendingLines_.end(), list) == pendingLines_.end()) {
        pendingLines_.push_back(list);
    }
}

void Face::FlushLines() {
    const bool wasShowing = showing_;
    showing_ = true;
    for (Control list : pendingLines_) {
        if (const ListState* state = form_->List(list)) ShowList(list, *state, false);
    }
    pendingLines_.clear();
    showing_ = wasShowing;
}

void Face::LineChanged(Control list, std::size_t line) {
    // Lines still waiting must be in the box first, or line could lie past its end.
    FlushLines();
    const ListState* state = form_->List(list);
    if (state == nullptr || line >= state->lines.size()) return;
    HWND native = window_->Of(list);
    // Put back in its place with its selection, and the list kept where it was scrolled.
    const LRESULT top = SendMessageW(native, LB_GETTOPINDEX, 0, 0);
    const LRESULT caret = SendMessageW(native, LB_GETCARETINDEX, 0, 0);
    SendMessageW(native, WM_SETREDRAW, FALSE, 0);
    // A list box has no message to replace a text, so the line is deleted and inserted.
    // LB_INSERTSTRING puts it at the given index without sorting, which keeps box and form
    // numbered alike.
    SendMessageW(native, LB_DELETESTRING, line, 0);
    SendMessageW(native, LB_INSERTSTRING, line,
                 reinterpret_cast<LPARAM>(WideText(state->lines[line]).c_str()));
    FitExtent(native, window_->FontOf(list), state->lines, line, line + 1, false);
    // The new line starts unselected, and the deletion may have moved the caret, so both are
    // restored from what the form and the box held.
    if (PlaceOf(list).selection == Selection::Extended) {
        SendMessageW(native, LB_SETSEL, state->IsSelected(line) ? TRUE : FALSE,
                     static_cast<LPARAM>(line));
        SendMessageW(native, LB_SETCARETINDEX, static_cast<WPARAM>(caret), FALSE);
    } else if (state->IsSelected(line)) {
        SendMessageW(native, LB_SETCURSEL, line, 0);
    }
    // Last, because setting the caret or the selection can scroll the list.
    SendMessageW(native, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    SendMessageW(native, WM_SETREDRAW, TRUE, 0);
    // Turning redraw on again does not paint what changed while it was off.
    InvalidateRect(native, nullptr, TRUE);
}

void Face::ShowList(Control control, const ListState& state, bool whole) {
    HWND list = window_->Of(control);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    if (!whole) {
        // Lines added at the end; the selection and the current line stay as they are.
        const auto shown = static_cast<std::size_t>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (std::size_t i = shown; i < state.lines.size(); ++i) {
            SendMessageW(list, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(WideText(state.lines[i]).c_str()));
        }
        FitExtent(list, window_->FontOf(control), state.lines, shown, state.lines.size(), false);
        // The newest line of a run in view.
        if (control == Control::Status && !state.lines.empty()) {
            // The list box scrolls no further than its last full page, so the newest line ends at
            // the bottom. The check for an empty list keeps size() - 1 from wrapping around.
            SendMessageW(list, LB_SETTOPINDEX, state.lines.size() - 1, 0);
        }
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
        return;
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& line : state.lines) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(line).c_str()));
    }
    FitExtent(list, window_->FontOf(control), state.lines, 0, state.lines.size(), true);
    if (PlaceOf(control).selection == Selection::Extended) {
        for (std::size_t i = 0; i < state.lines.size(); ++i) {
            if (state.IsSelected(i)) SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        }
        // The current line has the focus frame and is not selected by it.
        if (state.current >= 0) SendMessageW(list, LB_SETCARETINDEX, state.current, FALSE);
    } else {
        // LB_SETSEL works only on multiple-selection boxes, so here the first selected line is set
        // with LB_SETCURSEL, and -1 clears the selection when there is none.
        int selected = -1;
        for (std::size_t i = 0; i < state.lines.size() && selected < 0; ++i) {
            if (state.IsSelected(i)) selected = static_cast<int>(i);
        }
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void Face::SelectionChanged(Control control) {
    // The selection may name a line that is still waiting to be added.
    FlushLines();
    const ListState* state = form_->List(control);
    if (state == nullptr) return;
    HWND list = window_->Of(control);
    const bool wasShowing = showing_;
    showing_ = true;
    if (PlaceOf(control).selection == Selection::Extended) {
        // An index of -1 means all lines: the old selection is cleared before the form's is set
        // line by line.
        SendMessageW(list, LB_SETSEL, FALSE, -1);
        for (std::size_t i = 0; i < state->lines.size(); ++i) {
            if (state->IsSelected(i)) SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        }
        if (state->current >= 0) SendMessageW(list, LB_SETCARETINDEX, state->current, FALSE);
    } else {
        // Selecting a line scrolls it into view.
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(state->current), 0);
    }
    showing_ = wasShowing;
}

void Face::ShowNote(Control control, const NoteState& state) {
    HWND note = window_->Of(control);
    RECT rect;
    GetClientRect(note, &rect);
    HDC dc = GetDC(note);
    // FitNote measures with this font, which must be the one the note is drawn in.
    HGDIOBJ old = SelectObject(dc, window_->FontOf(control));
    const std::wstring text = FitNote(dc, state, rect.right);
    SelectObject(dc, old);
    ReleaseDC(note, dc);
    SetWindowTextW(note, text.c_str());
    // The note's own tip comes first. Without one, a text that was cut gets its full form as the
    // tip, and a text that fits gets none.
    window_->SetTip(control, state.toolTip.empty() && text != WideText(state.Text())
                                 ? state.Text()
                                 : state.toolTip);
    // The files open: hidden while there are none.
    if (control == Control::SoundFiles) ShowWindow(note, state.Text().empty() ? SW_HIDE : SW_SHOW);
}

void Face::ShowTree() {
    HWND tree = window_->Of(Control::SoundTree);
    const std::vector<SoundTreeRow>& rows = form_->sounds.Tree();
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    // Deleting and selecting items makes the tree report selection changes. ShowTree is called
    // from Changed, where showing_ is set, so the form does not take them for the user's choice.
    TreeView_DeleteAllItems(tree);
    treeItems_.assign(rows.size(), nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const SoundTreeRow& row = rows[r];
        std::wstring text = WideText(RowText(row));
        TVINSERTSTRUCTW insert{};
        // A parent must come before its children, as its item has to exist already: row 1 with
        // parent 0 goes under treeItems_[0], while a parent of -1 or one not below r puts the row
        // at the root.
        insert.hParent = row.parent >= 0 && static_cast<std::size_t>(row.parent) < r
                             ? treeItems_[static_cast<std::size_t>(row.parent)]
                             : TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = text.data();
        // The row's index travels with the item; HandleEvent reads it back to learn which row was
        // selected.
        insert.item.lParam = static_cast<LPARAM>(r);
        treeItems_[r] = TreeView_InsertItem(tree, &insert);
    }
    // All shown expanded, as the rows come.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A second pass, since an item without children yet cannot be expanded.
        if (!rows[r].sound) TreeView_Expand(tree, treeItems_[r], TVE_EXPAND);
    }
    const int current = form_->sounds.CurrentRow();
    if (current >= 0 && static_cast<std::size_t>(current) < treeItems_.size()) {
        TreeView_SelectItem(tree, treeItems_[static_cast<std::size_t>(current)]);
        TreeView_EnsureVisible(tree, treeItems_[static_cast<std::size_t>(current)]);
    }
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
}

void Face::OnEvent(Control control, Event event, int line) {
    if (showing_) return;
    HandleEvent(control, event, line);
    FlushLines();
    // Checked after the handler returns, so a search run inside it has ended by then. The flag is
    // cleared first so that one message is posted, and posting lets this event finish before the
    // window closes.
    if (closeAsked_ && !form_->Searching()) {
        closeAsked_ = false;
        PostMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    }
}

void Face::HandleEvent(Control control, Event event, int line) {
    HWND native = window_->Of(control);
    switch (event) {
        case Event::Click:
            form_->Click(control);
            break;
        case Event::Toggle: {
            const bool checked = SendMessageW(native, BM_GETCHECK, 0, 0) == BST_CHECKED;
            form_->SetChecked(control, checked);
            // The form has the last word: a box it kept as it was is shown so again, and a
            // radio button turned on turns the others off.
            for (Control box : {control, Control::CreaWav, Control::CreaAif, Control::CreaRaw}) {
                Changed(box);
            }
            break;
        }
        case Event::Select:
            if (PlaceOf(control).kind == ControlKind::Choice) {
                form_->Choose(control, line);
                break;
            }
            if (control == Control::SoundTree) {
                HWND tree = native;
                HTREEITEM item = TreeView_GetSelection(tree);
                // Stays -1 when no item is selected or the item cannot be read, and the form then
                // gets an empty selection.
                int row = -1;
                if (item != nullptr) {
                    TVITEMW data{};
                    data.mask = TVIF_PARAM;
                    data.hItem = item;
                    if (TreeView_GetItem(tree, &data)) row = static_cast<int>(data.lParam);
                }
                // The tree holds one selected row: the current one.
                form_->sounds.SetCurrentRow(row);
                form_->sounds.SetSelectedRows(row >= 0 ? std::vector<int>{row}
                                                       : std::vector<int>{});
                break;
            }
            {
                const auto count =
                    static_cast<std::size_t>(SendMessageW(native, LB_GETCOUNT, 0, 0));
                std::vector<uint8_t> selected(count, 0);
                for (std::size_t i = 0; i < count; ++i) {
                    // LB_GETSEL answers a positive number for a selected line and -1 on an error,
                    // which counts as not selected.
                    selected[i] = SendMessageW(native, LB_GETSEL, i, 0) > 0 ? 1 : 0;
                }
                form_->SetSelection(control, std::move(selected));
                form_->SetCurrentLine(
                    control, static_cast<int>(SendMessageW(native, LB_GETCARETINDEX, 0, 0)));
            }
            break;
        case Event::Typed:
            form_->SetEditText(control, TextOfWindow(native));
            break;
        case Event::Find:
            // For this event line is a flag and not a line number: 1 passes true, another value
            // false.
            form_->Find(line == 1);
            break;
        case Event::Context: {
            // The menu belongs to a line of SoundPos; a negative line means there is none to act
            // on.
            if (control != Control::SoundPos || line < 0) break;
            const auto at = static_cast<std::size_t>(line);
            if (!form_->CanSetTableAt(at)) break;
            const wchar_t* item = L"Table at\u2026";
            bool chosen = false;
            // When the menu hook is set it gives the answer itself and no popup opens.
            if (Hooks().menu) {
                chosen = Hooks().menu(Utf8Text(item));
            } else {
                HMENU menu = CreatePopupMenu();
                AppendMenuW(menu, MF_STRING, kTableAtCommand, item);
                POINT cursor;
                GetCursorPos(&cursor);
                // TPM_RETURNCMD makes the call return the chosen command's id instead of sending
                // WM_COMMAND, so the choice is known here, before the menu is destroyed.
                chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y,
                                          window_->Handle(),
                                          nullptr) == static_cast<BOOL>(kTableAtCommand);
                DestroyMenu(menu);
            }
            if (chosen) form_->TableAt(at);
            break;
        }
    }
}

}  // namespace bh::win32
