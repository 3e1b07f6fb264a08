// The "Sounds" tab in Qt: a view over the form's SoundsForm, which opens the bank, decodes the
// current sound and exports the chosen ones. The tab shows the tree, draws the wave and hands
// clicks, the current row and the selection back.
#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "form/main_form.h"
#include "main/browser/piano_roll.h"
#include "main/browser/player.h"
#include "main/browser/waveform.h"

class QComboBox;
class QLabel;
class QTimer;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace bh {

class SoundBrowser : public QWidget {
    Q_OBJECT

  public:
    SoundBrowser(MainForm& form, QWidget* parent = nullptr);
    ~SoundBrowser() override;

    // Shows the control's state anew (SoundOpenBtn ... SoundNote).
    void Changed(Control control);

    // The player the tab plays through; the system's unless a test puts in its own.
    SoundPlayer& Player() { return sounds_.Player(); }
    void SetPlayer(std::unique_ptr<SoundPlayer> player) { sounds_.SetPlayer(std::move(player)); }
    void OpenQuietly(const std::string& ctl, const std::string& tbl) {
        sounds_.OpenQuietly(ctl, tbl);
    }
    const BankModel& Model() const { return sounds_.Model(); }

    QPushButton* SoundOpenBtn;
    QPushButton* PlayBtn;
    QPushButton* StopBtn;
    QPushButton* SoundExportBtn;
    QLabel* SoundFiles;
    QTreeWidget* SoundTree;
    WaveformView* Waveform;
    QLabel* SoundNote;
    PianoRollView* PianoRoll;
    QComboBox* SongBank;
    QComboBox* LoopChoice;
    QComboBox* FadeChoice;
    QComboBox* ExportChoice;

    std::unique_ptr<FileDialog>& OpenBankCtlDlg;
    std::unique_ptr<FileDialog>& OpenBankTblDlg;
    std::unique_ptr<FileDialog>& ExportDirDlg;

  protected:
    // Asks the player whether sound can be played once the tab is first seen, not before: the
    // other tabs never wait for the sound system.
    void showEvent(QShowEvent* event) override;

  private:
    void ShowTree();
    void ShowChoice(QComboBox* box, const ChoiceState& state);
    void ShowSongRow();

    MainForm& form_;
    SoundsForm& sounds_;
    bool showing_ = false;
    QWidget* songRow_ = nullptr;
    // Moves the playhead while a song plays.
    QTimer* playhead_ = nullptr;
};

}  // namespace bh
