// The "Sounds" tab: a control file and its table file opened into a bank model of the tab's
// own, shown as a tree; the selected sound decoded, drawn and played; sounds exported as
// playable WAV files. It shares no record, session or current directory with the other tabs.
#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "bank/model.h"
#include "main/browser/player.h"
#include "main/browser/waveform.h"
#include "main/file_dialog.h"

class QLabel;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace bh {

class SoundBrowser : public QWidget {
    Q_OBJECT

  public:
    explicit SoundBrowser(QWidget* parent = nullptr);
    ~SoundBrowser() override;

    // Opens the bank; an error leaves the tab as it was.
    void Open(const std::string& ctlPath, const std::string& tblPath);
    // The same for files named on the command line: an error is told in the tab, not in a box
    // that would stand in front of the window as it opens.
    void OpenQuietly(const std::string& ctlPath, const std::string& tblPath);
    // What the buttons and Space run.
    void OpenClick();
    void PlayClick();
    void StopClick();
    void ExportClick();

    // The player the tab plays through; the system's unless a test puts in its own.
    SoundPlayer& Player();
    void SetPlayer(std::unique_ptr<SoundPlayer> player);

    const BankModel& Model() const { return model_; }

    QPushButton* SoundOpenBtn;
    QPushButton* PlayBtn;
    QPushButton* StopBtn;
    QPushButton* SoundExportBtn;
    QLabel* SoundFiles;
    QTreeWidget* SoundTree;
    WaveformView* Waveform;
    QLabel* SoundNote;

    std::unique_ptr<FileDialog> OpenBankCtlDlg;
    std::unique_ptr<FileDialog> OpenBankTblDlg;
    std::unique_ptr<FileDialog> ExportDirDlg;

  protected:
    // Asks the player whether sound can be played once the tab is first seen, not before: the
    // other tabs never wait for the sound system.
    void showEvent(QShowEvent* event) override;

  private:
    void ShowCurrent(QTreeWidgetItem* item);
    void UpdatePlay();
    void Note(const QString& text, const QString& toolTip = {});

    BankModel model_;
    std::string ctlPath_;
    std::string tblPath_;
    std::unique_ptr<SoundPlayer> player_;
};

}  // namespace bh
