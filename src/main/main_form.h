// The program's one window: four tabs, their controls, the five file dialogs and the button
// handlers, which read their paths from the edit boxes and hand the work to the core.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "bank/session.h"
#include "common/text.h"
#include "export/extract.h"
#include "export/instruments.h"
#include "main/file_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QResizeEvent;
class QShowEvent;
class QTabWidget;

namespace bh {

class SoundBrowser;

// The core functions behind the working commands. The window calls them through here so that
// a test can make one fail at a chosen point.
struct CoreCommands {
    std::function<int32_t(Session&, const std::string&, const LineSink&)> SearchImage;
    std::function<int32_t(Session&, const std::string&, const LineSink&)> SearchImageExact;
    std::function<void(const std::string&, const std::string&, int64_t, int32_t, int32_t)>
        CopyRomStretch;
    std::function<void(Session&, const std::string&, const LineSink&)> ListControlFile;
    std::function<int32_t(Session&, const std::string&, const std::string&, const ExtractOptions&,
                          const ExtractSinks&)>
        ExtractSamples;
    std::function<int32_t(const std::string&, const std::string&, const std::string&,
                          const InstrumentOptions&, const InstrumentSinks&)>
        ExportSoundFont;

    CoreCommands();
};

class TMainF : public QWidget {
    Q_OBJECT

  public:
    TMainF();
    ~TMainF() override;

    // Handlers. The buttons run them through RunCommand, which shows the error box.
    void OpenRomBtnClick();
    void SearchBtnClick();
    void RipBtnClick();
    void OpenCtlBtnClick();
    void ViewInstBtnClick();
    void OpenCtlBtn2Click();
    void OpenTblBtnClick();
    void CreateSmpBtnClick();
    // The bank listed by View as a SoundFont, after the table file and the SoundFont's name.
    void ExportInstBtnClick();

    // Runs a handler; an error ends it where it stands and is shown in the error box, so every
    // control keeps the state the handler had given it up to the error.
    void RunCommand(void (TMainF::*handler)());

    // The files named on the command line, as if chosen in the dialogs: a ROM image, or a
    // control file and optionally its table file. Returns what is wrong with the arguments,
    // or an empty text.
    std::string OpenFromCommandLine(const std::vector<std::string>& args);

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
    // What the last Rip wrote, or why it wrote nothing.
    QLabel* RipInfo;
    // Checked, Search lists exact lines (each bank measured record by record, its table
    // located), which Rip then follows.
    QCheckBox* ExactRip;

    // "Bank Info"
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* CtlFile;
    QPushButton* OpenCtlBtn;
    QListWidget* BankInfo;
    QPushButton* ExportInstBtn;
    QPushButton* ViewInstBtn;
    // What the last Export wrote: the SoundFont, its presets and what it left out.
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

    // "Sounds": the bank seen and heard, with a model and files of its own.
    SoundBrowser* Sounds;

    std::unique_ptr<FileDialog> OpenRomDlg;
    // Shared by the "Bank Info" and "Sample Extractor" tabs, so each offers the other's choice.
    std::unique_ptr<FileDialog> OpenCtlDlg;
    std::unique_ptr<FileDialog> SaveCtlDlg;
    std::unique_ptr<FileDialog> SaveTblDlg;
    std::unique_ptr<FileDialog> OpenTblDlg;
    std::unique_ptr<FileDialog> SaveSf2Dlg;

    Session session;
    CoreCommands core;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildInfoTab();
    void BuildRipperTab();
    void BuildBankInfoTab();
    void BuildExtractorTab();
    void Bind(QPushButton* button, void (TMainF::*handler)());
    void DecodeToggled(bool checked);
    void ShowRipped(const std::vector<std::string>& files);
    void ShowExported(const std::string& file, const std::vector<std::string>& presets,
                      const std::vector<std::string>& leftOut);
    // The four fixed tabs keep the tab control at its own size; "Sounds" fills the window.
    void FitTabs();

    // The format chosen before Decode forced WAV, given back when Decode is cleared.
    QRadioButton* formatBeforeDecode_ = nullptr;

    bool outerSizeSet_ = false;
};

}  // namespace bh
