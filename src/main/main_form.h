// The program's one window in Qt: a view over the form (form/main_form.h), which decides what
// every control shows and what each click does. The window builds the controls from the form's
// place table, shows their state and hands the user's clicks, checks and selections back.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QSize>
#include <QWidget>

#include "form/main_form.h"
#include "main/file_dialog.h"
#include "main/qt_ui.h"

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QResizeEvent;
class QShowEvent;
class QTabWidget;

namespace bh {

class SoundBrowser;

class TMainF : public QWidget, private FormView {
    Q_OBJECT

    // First, so that the references below bind to a form that exists.
    QtFormUi ui_;
    MainForm form_;

  public:
    TMainF();
    ~TMainF() override;

    MainForm& Form() { return form_; }
    const MainForm& Form() const { return form_; }

    // The files named on the command line, as if chosen in the dialogs. Returns what is wrong
    // with the arguments, or an empty text.
    std::string OpenFromCommandLine(const std::vector<std::string>& args);

    // The client the window has at its default outer size, which its frame decides: the
    // places are drawn for it and it is the least the window may have.
    QSize DefaultClientSize() const { return defaultClient_; }

    // The context menu of a Sound Banks line, shown at pos inside the list; none for a line
    // that is no found bank. Shown without waiting, so tests can trigger its action.
    QMenu* ShowLineMenu(const QPoint& pos);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QWidget* TabSheet5;

    // "Info"
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;

    // "Lib Ripper"
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* RomFile;
    QListWidget* SoundPos;
    QPushButton* OpenRomBtn;
    QPushButton* RipBtn;
    QPushButton* SearchBtn;
    QLabel* RipInfo;
    QCheckBox* ExactRip;
    QPushButton* RipFolderBtn;

    // "Bank Info"
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* CtlFile;
    QPushButton* OpenCtlBtn;
    QListWidget* BankInfo;
    QPushButton* ExportInstBtn;
    QPushButton* ViewInstBtn;
    QLabel* ExportInfo;

    // "Sample Extractor"
    QLabel* Label7;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* CtlFile2;
    QPushButton* OpenCtlBtn2;
    QLineEdit* TblFile;
    QPushButton* OpenTblBtn;
    QListWidget* Status;
    QCheckBox* MakeDir;
    QRadioButton* CreaWav;
    QRadioButton* CreaAif;
    QPushButton* CreateSmpBtn;
    QRadioButton* CreaRaw;
    QCheckBox* Decode;
    QCheckBox* Drums;
    QLineEdit* OutFolder;
    QPushButton* OutFolderBtn;

    // "Sounds"
    SoundBrowser* Sounds;

    // The form's dialogs, session and core commands, under the names tests know them by.
    std::unique_ptr<FileDialog>& OpenRomDlg;
    std::unique_ptr<FileDialog>& OpenCtlDlg;
    std::unique_ptr<FileDialog>& SaveCtlDlg;
    std::unique_ptr<FileDialog>& SaveTblDlg;
    std::unique_ptr<FileDialog>& OpenTblDlg;
    std::unique_ptr<FileDialog>& SaveSf2Dlg;
    std::unique_ptr<FileDialog>& RipDirDlg;
    std::unique_ptr<FileDialog>& OutDirDlg;
    Session& session;
    CoreCommands& core;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // While a search runs the window stays: the search is stopped, and the window closes once
    // it has unwound.
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window open as the command line opens them; the form decides what
    // they mean, and a drop it would not take is refused as it enters.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The paths of the local files a drag carries; none when it carries anything else.
    static std::vector<std::string> DroppedFiles(const QMimeData* data);
    void Build(QWidget* tab, const ControlPlace& place);
    void Changed(Control control) override;
    void LinesAdded(Control list, std::size_t first) override;
    void LineChanged(Control list, std::size_t line) override;
    void ShowList(Control list);
    void ShowNote(Control control);
    QWidget* Widget(Control control) const { return widgets_[static_cast<std::size_t>(control)]; }
    // The four fixed tabs keep the tab control at its own size; "Sounds" fills the window.
    void FitTabs();

    std::array<QWidget*, static_cast<std::size_t>(Control::Count)> widgets_{};
    // Set while the window shows the form's state, so that the widgets' own signals of that
    // change are not handed back as the user's.
    bool showing_ = false;
    bool outerSizeSet_ = false;
    WindowSize stored_;
    // What the frame leaves of the default outer size; growth counts from it.
    QSize defaultClient_{kClientWidth, kClientHeight};
    bool closeWhenIdle_ = false;
};

}  // namespace bh
