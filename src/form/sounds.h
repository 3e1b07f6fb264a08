// The "Sounds" tab without a toolkit: a control file and its table file opened into a bank
// model of the tab's own, shown as a tree of banks, instruments and sounds; the current sound
// decoded for the waveform and the player; the chosen sounds exported as playable WAV files.
// It shares no record, session or current directory with the other tabs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/model.h"
#include "export/sound_files.h"
#include "form/controls.h"
#include "form/dialogs.h"
#include "form/piano_roll.h"
#include "form/player.h"
#include "rom/image_banks.h"
#include "seq/seq_bank.h"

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

enum class RowKind { Bank, Instrument, Sound, Songs, Song };

// One row of the tree: a bank, an instrument ("Perc" for the percussion instrument) or a sound
// with its keys, rate, length and loop; a sequence bank or one of its songs with its length.
// Rows come parents first, children in order after them; all are shown expanded.
struct SoundTreeRow {
    int parent = -1;  // the row it hangs under, -1 for a bank
    int depth = 0;    // 0 bank, 1 instrument, 2 sound (one deeper under an image's bank)
    std::string columns[kSoundColumns];
    std::optional<SoundRef> sound;  // none for a bank or an instrument
    RowKind kind = RowKind::Bank;
    int32_t source = 0;  // the sound bank (Bank, Instrument, Sound) or sequence bank it is of
    int32_t song = -1;   // the song's entry, from 0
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
    // A ROM image: every bank and sequence bank the default search finds in it.
    void OpenImage(const std::string& imagePath);
    // The same for an image named on the command line or dropped: an error is told in the
    // tab's note.
    void OpenImageQuietly(const std::string& imagePath);
    // A sequence bank file and the control and table file its songs play through.
    void OpenSequenceBank(const std::string& sbkPath, const std::string& ctlPath,
                          const std::string& tblPath);
    // The same for files named on the command line: an error is told in the tab's note, not
    // in a box that would stand in front of the window as it opens.
    void OpenQuietly(const std::string& ctlPath, const std::string& tblPath);

    // Events. The clicks throw; the face runs them through MainForm::Run.
    void OpenClick();
    void PlayClick();
    void StopClick();
    void ExportClick();
    // A line chosen in SongBank, LoopChoice, FadeChoice or ExportChoice.
    void Choose(Control control, int item);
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

    // The first sound bank open.
    const BankModel& Model() const;
    const std::vector<SoundTreeRow>& Tree() const { return tree_; }
    int CurrentRow() const { return current_; }
    const std::vector<int>& SelectedRows() const { return selected_; }
    const WaveformData& Wave() const { return wave_; }
    // The current song, shown in the waveform's place while a song is current.
    bool SongShown() const { return songShown_; }
    const SongView& Song() const { return song_; }
    // Where the song being played is, in seconds; negative while none plays. Faces ask it on
    // a timer while Stop is enabled.
    double PlayheadSeconds() const;
    // What the settings of the lists make of a song: loops and fade as render takes them.
    RenderOptions SongOptions() const;

    ButtonState SoundOpenBtn;
    ButtonState PlayBtn;
    ButtonState StopBtn;
    ButtonState SoundExportBtn;
    NoteState SoundFiles;  // the files open; hidden while its text is empty
    NoteState SoundNote;
    ChoiceState SongBank;
    ChoiceState LoopChoice;
    ChoiceState FadeChoice;
    ChoiceState ExportChoice;

    std::unique_ptr<FileDialog> OpenBankCtlDlg;
    std::unique_ptr<FileDialog> OpenBankTblDlg;
    // After a sequence bank: the control file its songs play through.
    std::unique_ptr<FileDialog> OpenPlayBankDlg;
    std::unique_ptr<FileDialog> ExportDirDlg;

    // The sound banks and sequence banks open, for the faces' tests.
    struct Bank;
    struct Songs;
    std::size_t BankCount() const { return banks_.size(); }
    std::size_t SongBankCount() const { return songBanks_.size(); }
    // The sound bank the songs of sequence bank k play through.
    std::size_t PairedBank(std::size_t k) const;

  private:
    void ShowCurrent();
    void ShowSong(const SoundTreeRow& row);
    void Reset(std::vector<std::unique_ptr<Bank>> banks, std::vector<std::unique_ptr<Songs>> songs,
               std::vector<uint8_t> image, const std::string& key, const std::string& files,
               const std::string& filesTip);
    void BuildTree();
    void ListSongs(Songs& songs);
    const SynthBank& Synth(std::size_t bank);
    void UpdateChoices();
    void ExportSounds(const std::vector<int>& rows, const std::string& folder,
                      std::vector<std::string>& written, std::vector<std::string>& skipped);
    void ExportSongs(const std::vector<int>& rows, const std::string& folder, bool midi,
                     std::vector<std::string>& written, std::vector<std::string>& skipped);
    void ExportBanks(const std::vector<int>& rows, const std::string& folder, int how,
                     std::vector<std::string>& written, std::vector<std::string>& skipped);
    std::vector<FileId> Inputs() const;
    void UpdatePlay();
    void Note(const std::string& text, const std::string& toolTip = {});
    void Changed(Control control);

    FormUi& ui_;
    FormView* view_ = nullptr;
    std::vector<SoundTreeRow> tree_;
    int current_ = -1;
    std::vector<int> selected_;
    WaveformData wave_;
    std::unique_ptr<SoundPlayer> player_;
    // An image's bytes, which the banks and sequence banks of it look into.
    std::vector<uint8_t> image_;
    std::string imagePath_;
    int32_t byteOrder_ = 0;
    std::vector<std::unique_ptr<Bank>> banks_;
    std::vector<std::unique_ptr<Songs>> songBanks_;
    bool songShown_ = false;
    SongView song_;
    class Stream;
    std::shared_ptr<Stream> playing_;
    // Where the tree was for each file opened in this run, by the file's path.
    struct Place {
        int current = -1;
        std::vector<int> selected;
    };
    std::map<std::string, Place> places_;
    std::string key_;
};

}  // namespace bh
