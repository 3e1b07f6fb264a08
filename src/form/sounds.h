// The "Sounds" tab without a toolkit: a control file and its table file opened into a bank
// model of the tab's own, shown as a tree of banks, instruments and sounds; the current sound
// decoded for the waveform and the player; the chosen sounds exported as playable WAV files.
// It shares no record, session or current directory with the other tabs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/model.h"
#include "form/controls.h"
#include "form/dialogs.h"
#include "form/player.h"

namespace bh {

class FormView;

enum SoundColumn {
    kColName,
    kColKeys,
    kColRoot,
    kColRate,
    kColSamples,
    kColSeconds,
    kColLoop,
    kSoundColumns
};

// "Sound", "Keys", "Root", "Rate", "Samples", "Length", "Loop".
extern const char* const kSoundColumnTitles[kSoundColumns];

// A sound as the tree shows it: where it hangs, and the name the export gives its file.
struct SoundRef {
    int32_t bank = kNone;   // into BankModel::banks
    int32_t sound = kNone;  // into BankModel::sounds
    std::string name;       // "Sound_3_2", "Sound_P_1"
    bool operator==(const SoundRef&) const = default;
};

// One row of the tree: a bank, an instrument ("Perc" for the percussion instrument) or a sound
// with its keys, rate, length and loop. Rows come parents first, children in order after
// them; all are shown expanded.
struct SoundTreeRow {
    int parent = -1;  // the row it hangs under, -1 for a bank
    int depth = 0;    // 0 bank, 1 instrument, 2 sound
    std::string columns[kSoundColumns];
    std::optional<SoundRef> sound;  // none for a bank or an instrument
};

// A sound shared by several instruments hangs under each, with each place's own name.
std::vector<SoundTreeRow> BuildSoundTree(const BankModel& model);

// The sounds under the given rows (a row that is a sound stands for itself), each once, in the
// tree's order.
std::vector<SoundRef> SoundsUnder(std::span<const SoundTreeRow> tree, std::span<const int> rows);

// "C4" for MIDI note 60.
std::string NoteName(int key);

// What the waveform shows: the decoded samples, or a message in their place.
struct WaveformData {
    std::vector<int16_t> samples;
    uint32_t rate = 44100;
    std::optional<PlayLoop> loop;
    std::string message;  // shown in place of the waveform when there are no samples to draw
};

inline constexpr uint32_t kWaveColour = 0xFF1F5FAF;  // ARGB
inline constexpr uint32_t kLoopColour = 0xFFD0402A;
inline constexpr uint32_t kWaveBackground = 0xFFFFFFFF;

// The column of a waveform width columns wide in which sample falls.
int ColumnOfSample(uint64_t sample, uint64_t count, int width);

// The smallest and largest sample of each of width columns; where there are fewer samples than
// columns, a column takes the sample it begins at.
struct WaveColumn {
    int16_t low = 0;
    int16_t high = 0;
    bool operator==(const WaveColumn&) const = default;
};
std::vector<WaveColumn> WaveColumns(std::span<const int16_t> samples, int width);

// The row of a sample value in a plot height rows high: full scale upwards at row 0, silence on
// the middle row.
int WaveRow(int32_t value, int height);

// A time axis under a waveform of width columns: where each tick goes and its label ("0.25 s").
struct AxisTick {
    int column = 0;
    std::string label;
};
std::vector<AxisTick> AxisTicks(uint64_t samples, uint32_t rate, int width, int labelWidth);

class SoundsForm {
  public:
    explicit SoundsForm(FormUi& ui);
    ~SoundsForm();

    // Where the form reports what changed; the controls are SoundOpenBtn ... SoundNote.
    void SetView(FormView* view) { view_ = view; }

    // Opens the bank; an error leaves the tab as it was.
    void Open(const std::string& ctlPath, const std::string& tblPath);
    // The same for files named on the command line: an error is told in the tab's note, not
    // in a box that would stand in front of the window as it opens.
    void OpenQuietly(const std::string& ctlPath, const std::string& tblPath);

    // Events. The clicks throw; the face runs them through MainForm::Run.
    void OpenClick();
    void PlayClick();
    void StopClick();
    void ExportClick();
    // The tree's current row (-1 for none) and its selected rows.
    void SetCurrentRow(int row);
    void SetSelectedRows(std::vector<int> rows);
    // Once the tab is first seen: asks the player whether sound can be played (not before,
    // so the other tabs never wait for the sound system).
    void Shown();

    // The player the tab plays through; the face's system player unless a test puts in its own.
    SoundPlayer& Player();
    void SetPlayer(std::unique_ptr<SoundPlayer> player);
    // Made when Player is first asked for and none was set; without it the tab is silent.
    std::function<std::unique_ptr<SoundPlayer>()> makePlayer;

    const BankModel& Model() const { return model_; }
    const std::vector<SoundTreeRow>& Tree() const { return tree_; }
    int CurrentRow() const { return current_; }
    const std::vector<int>& SelectedRows() const { return selected_; }
    const WaveformData& Wave() const { return wave_; }

    ButtonState SoundOpenBtn;
    ButtonState PlayBtn;
    ButtonState StopBtn;
    ButtonState SoundExportBtn;
    NoteState SoundFiles;  // the files open; hidden while its text is empty
    NoteState SoundNote;

    std::unique_ptr<FileDialog> OpenBankCtlDlg;
    std::unique_ptr<FileDialog> OpenBankTblDlg;
    std::unique_ptr<FileDialog> ExportDirDlg;

  private:
    void ShowCurrent();
    void UpdatePlay();
    void Note(const std::string& text, const std::string& toolTip = {});
    void Changed(Control control);

    FormUi& ui_;
    FormView* view_ = nullptr;
    BankModel model_;
    std::string ctlPath_;
    std::string tblPath_;
    std::vector<SoundTreeRow> tree_;
    int current_ = -1;
    std::vector<int> selected_;
    WaveformData wave_;
    std::unique_ptr<SoundPlayer> player_;
};

// The export of chosen sounds, as extract --decode writes them: each as folder/<name>.wav, with
// "Bank_B_" in front when the model has more than one bank. A sound that cannot be decoded is
// passed over with its reason; file errors end the export, and no output replaces the control or
// the table file. progress(done) is called before each sound and after the last, and returns false
// to stop.
struct ExportResult {
    std::vector<std::string> written;  // full paths, in order
    std::vector<std::string> skipped;  // "Sound_I_J: reason"
    bool cancelled = false;
};
ExportResult ExportDecodedSounds(const BankModel& model, const std::string& ctlPath,
                                 const std::string& tblPath, const std::vector<SoundRef>& sounds,
                                 const std::string& folder,
                                 const std::function<bool(std::size_t done)>& progress);

}  // namespace bh
