/*
 * Keeps the state of a tab that opens sound banks and song banks, lists them in one tree, shows
 * and plays the current row and exports the selected ones. The open functions build the new banks
 * first and hand them to Reset, which swaps them in, pairs each song bank with a sound bank,
 * measures the songs and rebuilds the tree. After that a row's source is an index into the song
 * banks for song rows and into the sound banks for the rest. State is set first and the view is
 * then told which control changed.
 */
#include "form/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include <atomic>
#include <mutex>

#include "bank/session.h"
#include "common/error.h"
#include "common/file.h"
#include "common/path.h"
#include "common/text.h"
#include "export/decode.h"
#include "export/instruments.h"
#include "export/midi.h"
#include "export/pcm_wav.h"
#include "export/render.h"
#include "export/sf2.h"
#include "export/sfz.h"
#include "export/table_file.h"
#include "form/main_form.h"
#include "rom/exact.h"
#include "rom/rip.h"
#include "rom/seq_search.h"
#include "seq/compressed.h"

namespace bh {

const char* const kSoundColumnTitles[kSoundColumns] = {"Sound",   "Keys",   "Root", "Rate",
                                                       "Samples", "Length", "Loop"};

namespace {

// Key 60 gives "60 C4".
std::string KeyText(int key) {
    return Dec(key) + " " + NoteName(key);
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Works from the wave's header, so a tree can be listed without reading or decoding a table.
// Without a keymap the key and root cells stay empty; without a wave the row ends early, with the
// reason in the samples cell and no length or loop.
void SetSoundColumns(SoundTreeRow& row, const BankModel& model, const SoundNode& sound,
                     uint32_t rate) {
    if (const KeymapNode* keymap = model.KeymapAt(sound.keymap)) {
        row.columns[kColKeys] = KeyText(keymap->rec.KeyMin) + " – " + KeyText(keymap->rec.KeyMax);
        row.columns[kColRoot] = KeyText(keymap->rec.KeyBase);
    }
    row.columns[kColRate] = Dec(rate);
    const WaveNode* wave = model.Wave(sound.wave);
    if (wave == nullptr) {
        row.columns[kColSamples] = "no wave table";
        return;
    }
    const uint64_t count = DecodedSampleCount(wave->rec.Typ, wave->rec.Len);
    row.columns[kColSamples] = Dec(static_cast<int64_t>(count));
    row.columns[kColSeconds] = Fixed(static_cast<double>(count) / rate, 3) + " s";
    if (wave->loop && LoopWritten(*wave->loop, count)) {
        std::string loop = Dec(wave->loop->start) + " – " + Dec(wave->loop->end);
        // An endless loop shows just its range; a counted one adds its count, as in "100 – 900
        // ×3".
        if (wave->loop->count != kEndlessLoop) loop += " ×" + Dec(wave->loop->count);
        row.columns[kColLoop] = loop;
    } else {
        row.columns[kColLoop] = "none";
    }
}

// A step of 1, 2 or 5 times a power of ten that leaves room for a label between ticks.
double TickStep(double seconds, int width, int labelWidth) {
    // Each tick is given two label widths. For 10 s at width 800 with labels 50 wide that makes 8
    // ticks and a raw step of 1.25 s, which rounds up to a step of 2 s.
    const int ticks = std::max(1, width / std::max(1, labelWidth * 2));
    const double raw = seconds / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    // Reached only when floating-point rounding leaves ten times power just below raw.
    return 10.0 * power;
}

// The result has a text and no samples, and it is the missing samples that make UpdatePlay turn
// the Play button off.
WaveformData Message(const std::string& text) {
    WaveformData data;
    data.message = text;
    return data;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return Dec(static_cast<int64_t>(n)) + " " + (n == 1 ? one : many);
}

// Stands in where the face gives no player: the tab shows and exports, and says why it is
// silent.
class NoPlayer : public SoundPlayer {
  public:
    // A text that is not empty is what keeps Play disabled: UpdatePlay shows it as the button's
    // tooltip, and PlayClick returns on it.
    std::string Unavailable() override { return "No sound output here"; }
    void Play(std::vector<int16_t>, uint32_t, std::optional<PlayLoop>) override {}
    void Stop() override {}
};

}  // namespace

// Key 60 is C4 and key 0 is C-1. The key must not be negative, since its remainder indexes the
// table of names.
std::string NoteName(int key) {
    static const char* const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(kNames[key % 12]) + Dec(key / 12 - 1);
}

// Adds each bank, then each of its instruments followed by that instrument's sounds, so a parent
// always has a smaller index than its children. SoundsUnder and RowsInside settle the tree in one
// pass and depend on that order, and so does the renumbering in BuildTree.
std::vector<SoundTreeRow> BuildSoundTree(const BankModel& model) {
    std::vector<SoundTreeRow> rows;
    for (std::size_t b = 0; b < model.banks.size(); ++b) {
        const BankNode& bank = model.banks[b];
        const uint32_t rate = PcmRate(bank.rec.SampleRate);
        const int bankRow = static_cast<int>(rows.size());
        // This reference is good until the next row is added, because the vector may then move its
        // rows. The bank's cells are filled at once for that reason, and its children refer to it
        // by index.
        SoundTreeRow& bankItem = rows.emplace_back();
        bankItem.columns[kColName] = "Bank " + Dec(bank.number);
        bankItem.columns[kColRate] = Dec(rate);
        for (const InstrumentSlot& slot : InstrumentSlots(bank)) {
            const int instRow = static_cast<int>(rows.size());
            SoundTreeRow& instItem = rows.emplace_back();
            instItem.parent = bankRow;
            instItem.depth = 1;
            instItem.kind = RowKind::Instrument;
            instItem.columns[kColName] = slot.dir;
            const InstrumentNode* inst = model.Instrument(slot.index);
            for (std::size_t j = 0; j < inst->sounds.size(); ++j) {
                const SoundNode* sound = model.SoundAt(inst->sounds[j]);
                // A sound the model does not have gets no row, but its number is still used up: if
                // the second of three is missing, the names end in 1 and 3. A name therefore keeps
                // telling the sound's place in the instrument.
                if (sound == nullptr) continue;
                SoundTreeRow& item = rows.emplace_back();
                item.parent = instRow;
                item.depth = 2;
                item.kind = RowKind::Sound;
                const std::string name =
                    "Sound_" + slot.slot + "_" + Dec(static_cast<int64_t>(j + 1));
                item.columns[kColName] = name;
                // The bank number here counts within this one model. Which of the opened banks the
                // model belongs to is added by BuildTree as the row's source.
                item.sound = SoundRef{static_cast<int32_t>(b), inst->sounds[j], name};
                SetSoundColumns(item, model, *sound, rate);
            }
        }
    }
    return rows;
}

std::vector<SoundRef> SoundsUnder(std::span<const SoundTreeRow> tree, std::span<const int> rows) {
    // A row counts when it or one of the rows it hangs under was given; parents come before
    // their children, so one pass in order settles each row.
    const std::set<int> given(rows.begin(), rows.end());
    std::vector<uint8_t> inside(tree.size(), 0);
    std::vector<SoundRef> sounds;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const int parent = tree[i].parent;
        inside[i] = given.count(static_cast<int>(i)) != 0 ||
                    (parent >= 0 && inside[static_cast<std::size_t>(parent)] != 0);
        // Each row is visited once, so a sound given together with its instrument or bank is still
        // returned once, in the tree's order.
        if (inside[i] != 0 && tree[i].sound) sounds.push_back(*tree[i].sound);
    }
    return sounds;
}

int ColumnOfSample(uint64_t sample, uint64_t count, int width) {
    if (count == 0 || width <= 0) return 0;
    // Rounds down: sample 250 of 1000 at width 200 is column 50. A loop's end is exclusive and can
    // equal count, which would give column 200, one past the last, so the result is held at width
    // - 1.
    const uint64_t column = sample * static_cast<uint64_t>(width) / count;
    return static_cast<int>(std::min<uint64_t>(column, static_cast<uint64_t>(width - 1)));
}

std::vector<WaveColumn> WaveColumns(std::span<const int16_t> samples, int width) {
    std::vector<WaveColumn> columns;
    const auto count = static_cast<uint64_t>(samples.size());
    if (count == 0 || width <= 0) return columns;
    columns.reserve(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c) {
        // The columns share the samples without gaps or overlaps when there are enough of them: 10
        // samples over 4 columns split at 0, 2, 5, 7 and 10. Multiplying before dividing spreads
        // the remainder over the width.
        const uint64_t from = static_cast<uint64_t>(c) * count / static_cast<uint64_t>(width);
        uint64_t to = static_cast<uint64_t>(c + 1) * count / static_cast<uint64_t>(width);
        // With fewer samples than columns both bounds can be equal, and the column would be empty.
        // Taking at least one sample repeats it instead: 2 samples over 4 columns show samples 0,
        // 0, 1, 1.
        to = std::max(to, from + 1);
        // Both stay below count, the span's own size, so they fit its index type.
        int16_t lo = samples[static_cast<std::size_t>(from)];
        int16_t hi = lo;
        for (uint64_t k = from + 1; k < to && k < count; ++k) {
            lo = std::min(lo, samples[static_cast<std::size_t>(k)]);
            hi = std::max(hi, samples[static_cast<std::size_t>(k)]);
        }
        columns.push_back({lo, hi});
    }
    return columns;
}

// The highest value lands on row 0 and the lowest on the last row; at height 101 the value 0 lands
// on row 50. The upper bound of the clamp is kept at 0 or more, so a height of 0 gives row 0.
int WaveRow(int32_t value, int height) {
    // The range's centre lies half a step above 0.
    const double fromTop = (32767.5 - value) / 65535.0 * (height - 1);
    return std::clamp(static_cast<int>(std::lround(fromTop)), 0, std::max(0, height - 1));
}

// Gives ticks from 0 up to the last whole step within the length, each with its column and label.
// The piano roll uses it for songs, with frames in place of samples.
std::vector<AxisTick> AxisTicks(uint64_t samples, uint32_t rate, int width, int labelWidth) {
    std::vector<AxisTick> ticks;
    if (samples == 0 || width <= 0) return ticks;
    const double seconds = static_cast<double>(samples) / std::max<uint32_t>(1, rate);
    const double step = TickStep(seconds, width, labelWidth);
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 gives 2 and a step of
    // 2 gives 0. For steps of 10 and more the logarithm turns the count negative, so it is held at
    // 0.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 6);
    for (int k = 0;; ++k) {
        // Each time is multiplied out from k rather than added to the one before, so rounding
        // errors do not build up along the axis.
        const double t = k * step;
        if (t > seconds) break;
        ticks.push_back(
            {static_cast<int>(std::lround(t / seconds * (width - 1))), Fixed(t, decimals) + " s"});
    }
    return ticks;
}

// A sound bank from the image or from a pair of files; whether ctlPath is empty decides where its
// table is read. Once Synth has run, synth.model points at the model in this same object, so a
// Bank is held by pointer and must stay where it is.
struct SoundsForm::Bank {
    ImageSoundBank bank;
    std::string ctlPath;  // a bank of files; empty for one in the image
    std::string tblPath;
    // Also gives the file name under which an export writes this bank or its sounds.
    int32_t line = -1;  // its found-bank line in the image
    std::string label;
    bool decoded = false;
    SynthBank synth;
};

// A sequence bank and what was worked out about its songs. bytes is a view, into own for a file
// and into the form's image for a bank found there, so neither may be changed or freed while this
// object is in use.
struct SoundsForm::Songs {
    struct Song {
        // ListSongs fills these. A song can be played when empty is false and reason has no text;
        // otherwise its length and frames stay 0.
        bool empty = false;
        std::string reason;  // why it cannot be played
        double seconds = 0;
        uint64_t frames = 0;
        bool fades = false;
    };
    std::string sbkPath;  // a file; empty for a sequence bank in the image
    std::vector<uint8_t> own;
    ByteView bytes;
    int64_t offset = 0;
    int32_t line = -1;
    std::string label;
    std::unique_ptr<SeqBank> seqs;
    // The programs the songs use, by which Reset pairs them with a sound bank.
    std::vector<uint8_t> used;
    // An index into the form's banks. Reset works it out, and a choice of SongBank overrides it.
    // It is also 0 when there are no banks at all, so the list has to be checked before the index
    // is used.
    std::size_t paired = 0;
    std::vector<Song> songs;
};

// The song as it is played, rendered block by block as the output asks for it.
class SoundsForm::Stream : public FrameSource {
  public:
    explicit Stream(std::unique_ptr<SongRenderer> song) : song_(std::move(song)) {}
    std::size_t Fill(std::span<int16_t> out) override {
        // The output may call from its own thread, so rendering and the count of frames stay
        // together under the lock.
        std::lock_guard lock(m_);
        const std::size_t n = song_->Render(out);
        position_ += n;
        return n;
    }
    uint64_t Position() const { return position_; }
    uint32_t Rate() const { return song_->Rate(); }

  private:
    std::mutex m_;
    std::unique_ptr<SongRenderer> song_;
    // Frames rendered so far, from which PlayheadSeconds works out the time. It is atomic because
    // the form reads it without the lock while Fill may be raising it on another thread.
    std::atomic<uint64_t> position_{0};
};

namespace {

// LoopChoice's index picks from this list, and the constructor builds its items from the same
// list. SongOptions holds the index to 0 to 4, so a change in the number of entries has to be made
// there too.
constexpr int32_t kLoopCounts[] = {1, 2, 3, 4, 8};
// These must match the labels the constructor gives FadeChoice, entry for entry, since those are
// written out by hand.
constexpr double kFadeSeconds[] = {0, 2, 4, 8, 16};
const char* const kExportKinds[] = {"Sounds: WAV", "Songs: WAV", "Songs: MIDI",
                                    "Banks: SF2",  "Banks: SFZ", "Banks: .ctl + .tbl"};
// The values are indexes into kExportKinds and into the nouns in ExportClick, so all three must
// keep one order. ExportClick also takes kBanksSf2 and everything after it as a bank export.
enum ExportKind { kSoundsWav, kSongsWav, kSongsMidi, kBanksSf2, kBanksSfz, kBanksRip };

std::string Duration(double seconds) {
    // Rounding to tenths comes before the split into minutes and seconds, so that it carries over:
    // 59.96 s becomes 600 tenths and shows as 1:00.0, not as 0:60.0.
    const auto tenths = static_cast<int64_t>(std::lround(seconds * 10));
    const int64_t s = tenths / 10;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60), static_cast<long long>(tenths % 10));
    return text;
}

// Entries count from 0 and names from 1, so entry 0 is Seq_1.
std::string SongName(int32_t entry) {
    return "Seq_" + Dec(entry + 1);
}

// The rows inside the given ones (a row itself, or any it hangs under), in the tree's order.
std::vector<std::size_t> RowsInside(std::span<const SoundTreeRow> tree, std::span<const int> rows) {
    const std::set<int> given(rows.begin(), rows.end());
    std::vector<uint8_t> inside(tree.size(), 0);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const int parent = tree[i].parent;
        // The parent's mark is final by the time a child reads it, because parents have smaller
        // indexes. A row given twice, or given along with its parent, comes out once, and a given
        // index outside the tree matches nothing.
        inside[i] = given.count(static_cast<int>(i)) != 0 ||
                    (parent >= 0 && inside[static_cast<std::size_t>(parent)] != 0);
        if (inside[i] != 0) out.push_back(i);
    }
    return out;
}

// Lets Model return a reference while nothing is open.
const BankModel kNoModel{};

// The user stopped a long export.
struct Cancelled {};

}  // namespace

// Sets up the controls as they stand with nothing open. No player is made here; that waits until
// Player is first called, so makePlayer can still be set after construction.
SoundsForm::SoundsForm(FormUi& ui) : ui_(ui) {
    SoundOpenBtn = {PlaceOf(Control::SoundOpenBtn).text, true,
                    "Open a ROM image, a control file and its table file, or a sequence bank"};
    PlayBtn = {PlaceOf(Control::PlayBtn).text, false, "Play the selected sound (Space)"};
    StopBtn = {PlaceOf(Control::StopBtn).text, false, "Stop playing"};
    SoundExportBtn = {PlaceOf(Control::SoundExportBtn).text, false,
                      "Write what is selected, or everything when nothing is, in the form "
                      "chosen beside (Enter)"};
    OpenBankCtlDlg = ui_.MakeFileDialog(DialogKind::Open, filters::kBrowserFiles, DialogDir::Keep);
    OpenBankTblDlg =
        ui_.MakeFileDialog(DialogKind::Open, filters::kBankTableFiles, DialogDir::Keep);
    OpenPlayBankDlg = ui_.MakeFileDialog(DialogKind::Open, filters::kControlFiles, DialogDir::Keep);
    ExportDirDlg = ui_.MakeFileDialog(DialogKind::Folder, "", DialogDir::Keep);
    for (int32_t n : kLoopCounts)
        LoopChoice.items.push_back(Plural(static_cast<std::size_t>(n), "loop", "loops"));
    // Index 1 stands for 2 loops.
    LoopChoice.current = 1;
    LoopChoice.enabled = true;
    LoopChoice.toolTip = "How often a song's loop plays before it fades out";
    FadeChoice.items = {"No fade", "2 s fade", "4 s fade", "8 s fade", "16 s fade"};
    // Index 3 stands for a fade of 8 s.
    FadeChoice.current = 3;
    FadeChoice.enabled = true;
    FadeChoice.toolTip = "How long a looping song takes to fade out";
    for (const char* k : kExportKinds) ExportChoice.items.push_back(k);
    ExportChoice.current = kSoundsWav;
    ExportChoice.toolTip =
        "What Export writes of the selection: its sounds as decoded WAV files, its songs as "
        "WAV (as render writes them) or MIDI files, its banks as a SoundFont, as SFZ "
        "instruments, or as control and table files (as the rip writes them)";
    SongBank.toolTip = "The sound bank the songs play through";
    wave_ = Message(
        "Open a ROM image, or a control file and its table file, to see and hear "
        "their sounds and songs.");
}

SoundsForm::~SoundsForm() {
    // The player's finished callback holds this form's address, so the player is stopped while all
    // members still exist. Using player_ directly avoids making a player just to stop it.
    if (player_) player_->Stop();
}

void SoundsForm::Changed(Control control) {
    // A form without a view works the same and tells nobody. The callers change the state before
    // they call this, so a view that reads it at once sees the new values.
    if (view_ != nullptr) view_->Changed(control);
}

const BankModel& SoundsForm::Model() const {
    // Gives the first bank's model; the code that serves a row goes through the row's source
    // instead.
    return banks_.empty() ? kNoModel : banks_[0]->bank.model;
}

SoundPlayer& SoundsForm::Player() {
    if (!player_) {
        // Without a factory the silent player stands in, so this function has a player to return
        // in either case, provided the factory gives one.
        SetPlayer(makePlayer ? makePlayer() : std::make_unique<NoPlayer>());
    }
    return *player_;
}

void SoundsForm::SetPlayer(std::unique_ptr<SoundPlayer> player) {
    player_ = std::move(player);
    // Each new player gets this callback, since the form needs it to notice a sound's natural end.
    // Turning StopBtn off also makes PlayheadSeconds give -1, which is why the roll is announced
    // as changed: it has to be drawn without the playhead. playing_ is left in place until the
    // next stop or start.
    player_->finished = [this] {
        StopBtn.enabled = false;
        Changed(Control::StopBtn);
        Changed(Control::PianoRoll);
    };
    // player_ is set by now, so the call to Player inside UpdatePlay does not lead back here.
    UpdatePlay();
}

void SoundsForm::Shown() {
    UpdatePlay();
}

RenderOptions SoundsForm::SongOptions() const {
    RenderOptions o;
    // A choice may have no current item, given as -1; the clamp turns that into the first entry.
    o.loops = kLoopCounts[std::clamp(LoopChoice.current, 0, 4)];
    o.fade = kFadeSeconds[std::clamp(FadeChoice.current, 0, 4)];
    return o;
}

std::size_t SoundsForm::PairedBank(std::size_t k) const {
    return songBanks_[k]->paired;
}

double SoundsForm::PlayheadSeconds() const {
    // StopBtn doubles as the flag for playback: after a song has run out playing_ still exists,
    // but the button is off. -1 means there is no playhead to draw.
    if (!playing_ || !StopBtn.enabled) return -1;
    return static_cast<double>(playing_->Position()) / playing_->Rate();
}

// The extension decides what else is asked for: a control file needs its table, a sequence bank
// needs a control file and a table, and anything else is opened as an image. Cancelling any of the
// dialogs leaves what is open as it was. Errors in opening pass through to the caller.
void SoundsForm::OpenClick() {
    if (!OpenBankCtlDlg->Execute()) return;
    const std::string path = OpenBankCtlDlg->FileName();
    if (HasExtension(path, "ctl")) {
        // The table that a rip wrote beside the control file is the one taken.
        const std::string beside = StripExtension(path) + ".tbl";
        if (FileExists(beside)) {
            Open(path, beside);
            return;
        }
        // There is no table of the expected name, so the dialog starts from that name.
        OpenBankTblDlg->SetFileName(beside);
        if (!OpenBankTblDlg->Execute()) return;
        Open(path, OpenBankTblDlg->FileName());
        return;
    }
    if (HasExtension(path, "sbk")) {
        // A sequence bank holds no sounds, so the bank it plays through is asked for here.
        if (!OpenPlayBankDlg->Execute()) return;
        const std::string ctl = OpenPlayBankDlg->FileName();
        std::string tbl = StripExtension(ctl) + ".tbl";
        if (!FileExists(tbl)) {
            OpenBankTblDlg->SetFileName(tbl);
            if (!OpenBankTblDlg->Execute()) return;
            tbl = OpenBankTblDlg->FileName();
        }
        OpenSequenceBank(path, ctl, tbl);
        return;
    }
    OpenImage(path);
}

namespace {

// Builds a Bank from two files without touching the form, so that an error thrown here leaves the
// open files in place.
std::unique_ptr<SoundsForm::Bank> FileBank(const std::string& ctlPath, const std::string& tblPath) {
    // The whole control file: the model follows offsets anywhere in it.
    const std::vector<uint8_t> data = ReadWholeFile(ctlPath, WholeFile::Control);
    // Opened once here, so that a missing table is told now rather than at every sound.
    TableFile(tblPath).Close();
    auto bank = std::make_unique<SoundsForm::Bank>();
    bank->bank.model = ReadBankModel(data);
    bank->bank.found.CtlLength = static_cast<int32_t>(data.size());
    // Pairing compares a bank by the programs it has. They are marked here from the first bank's
    // instrument list: slot p counts when it is not kNone, and slots from 128 on are ignored.
    bank->bank.programs.assign(128, false);
    if (!bank->bank.model.banks.empty()) {
        const BankNode& first = bank->bank.model.banks[0];
        for (std::size_t p = 0; p < first.instruments.size() && p < 128; ++p) {
            bank->bank.programs[p] = first.instruments[p] != kNone;
        }
    }
    bank->ctlPath = ctlPath;
    bank->tblPath = tblPath;
    bank->label = "Bank in " + FileNameOf(ctlPath);
    return bank;
}

}  // namespace

// The files are read before Reset is called, so a failure to read them keeps the old tree.
void SoundsForm::Open(const std::string& ctlPath, const std::string& tblPath) {
    std::vector<std::unique_ptr<Bank>> banks;
    banks.push_back(FileBank(ctlPath, tblPath));
    Reset(std::move(banks), {}, {}, ctlPath, ctlPath + "  +  " + FileNameOf(tblPath),
          ctlPath + '\n' + tblPath);
}

void SoundsForm::OpenSequenceBank(const std::string& sbkPath, const std::string& ctlPath,
                                  const std::string& tblPath) {
    std::vector<std::unique_ptr<Bank>> banks;
    banks.push_back(FileBank(ctlPath, tblPath));
    auto songs = std::make_unique<Songs>();
    songs->sbkPath = sbkPath;
    songs->own = ReadWholeFile(sbkPath, WholeFile::SequenceBank);
    // bytes views own, so own must be filled first and left alone afterwards. The object is held
    // by pointer, which keeps own in place when the pointer is moved into the list.
    songs->bytes = songs->own;
    songs->seqs = std::make_unique<SeqBank>(songs->bytes, sbkPath);
    songs->label = "Songs in " + FileNameOf(sbkPath);
    std::vector<std::unique_ptr<Songs>> seqs;
    seqs.push_back(std::move(songs));
    Reset(std::move(banks), std::move(seqs), {}, sbkPath,
          sbkPath + "  +  " + FileNameOf(ctlPath) + "  +  " + FileNameOf(tblPath),
          sbkPath + '\n' + ctlPath + '\n' + tblPath);
}

void SoundsForm::OpenImage(const std::string& imagePath) {
    std::vector<FoundSeqBank> found;
    int32_t mode = 0;
    // This has to come first: it also sets mode, which the image is then read with and which later
    // exports from the image pass on as byteOrder_.
    FindSeqBanks(
        imagePath, [&](const FoundSeqBank& b) { found.push_back(b); }, &mode);
    std::vector<uint8_t> image = ReadWholeImage(imagePath, mode);
    std::vector<ImageSoundBank> sound = ReadImageSoundBanks(ByteView(image));
    // Either kind alone is enough: an image with songs but no sound bank still opens, and its
    // songs are then listed with the reason they cannot be played.
    if (sound.empty() && found.empty()) throw Error(kNoBankFound, imagePath);
    std::vector<std::unique_ptr<Bank>> banks;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        auto b = std::make_unique<Bank>();
        b->bank = std::move(sound[i]);
        // The position in the order found, from which RipFileName forms the bank's file name at
        // export.
        b->line = static_cast<int32_t>(i);
        b->label = "Bank at $" + Hex(static_cast<int32_t>(b->bank.found.Offset), 8);
        if (b->bank.found.TableAssumed) b->label += " (table assumed)";
        banks.push_back(std::move(b));
    }
    std::vector<std::unique_ptr<Songs>> seqs;
    for (std::size_t i = 0; i < found.size(); ++i) {
        auto s = std::make_unique<Songs>();
        s->offset = found[i].Offset;
        s->line = static_cast<int32_t>(i);
        // A view into the image, not a copy, so the image has to reach the form along with these
        // banks.
        s->bytes = ByteView(image).subspan(static_cast<std::size_t>(found[i].Offset),
                                           static_cast<std::size_t>(found[i].Length));
        s->seqs = std::make_unique<SeqBank>(s->bytes, imagePath);
        s->label = "Songs at $" + Hex(static_cast<int32_t>(found[i].Offset), 8);
        seqs.push_back(std::move(s));
    }
    byteOrder_ = mode;
    // The banks look into the image's bytes, which a move of the vector leaves where they are.
    Reset(std::move(banks), std::move(seqs), std::move(image), imagePath, imagePath, imagePath);
    // Reset clears imagePath_, so it can be set only after that call.
    imagePath_ = imagePath;
}

// Takes over a new set of banks and brings everything that depends on it up to date. The steps
// build on one another: the banks are stored before pairing, pairing comes before the songs are
// measured, the measured songs before the tree, and the tree before a current row is chosen.
void SoundsForm::Reset(std::vector<std::unique_ptr<Bank>> banks,
                       std::vector<std::unique_ptr<Songs>> songs, std::vector<uint8_t> image,
                       const std::string& key, const std::string& files,
                       const std::string& filesTip) {
    // The output may still be asking the stream for frames on its own thread, so it stops before
    // the stream and the banks behind it are given up.
    Player().Stop();
    playing_.reset();
    // The place is saved under the old key, before key_ and the selection are replaced. On the
    // first open key_ is empty and there is no place to save.
    if (!key_.empty()) places_[key_] = {current_, selected_};
    // The old song banks go before the old image, since they may hold views into it.
    banks_ = std::move(banks);
    songBanks_ = std::move(songs);
    image_ = std::move(image);
    imagePath_.clear();
    key_ = key;
    // The pairing render uses.
    std::vector<const ImageSoundBank*> sound;
    for (const std::unique_ptr<Bank>& b : banks_) sound.push_back(&b->bank);
    for (const std::unique_ptr<Songs>& s : songBanks_) {
        s->used = ProgramsUsed(*s->seqs);
        // The pairing needs the programs in use, so they are gathered just before. With no sound
        // bank the index stays 0, and ListSongs sees from the empty list that nothing can be
        // played.
        s->paired = sound.empty() ? 0 : PairSoundBank(sound, s->offset, s->used);
    }
    // Every song's length is worked out here, so that BuildTree can put it in the row.
    for (const std::unique_ptr<Songs>& s : songBanks_) ListSongs(*s);

    SoundFiles = {files, "", "", filesTip};
    Changed(Control::SoundFiles);
    BuildTree();
    // The old indexes mean nothing in the new tree; the new current row is found below.
    selected_.clear();
    current_ = -1;
    SoundExportBtn.enabled = !banks_.empty() || !songBanks_.empty();
    Changed(Control::SoundExportBtn);
    ExportChoice.enabled = SoundExportBtn.enabled;
    Changed(Control::ExportChoice);

    std::size_t sounds = 0;
    std::size_t songCount = 0;
    int first = -1;
    for (std::size_t i = 0; i < tree_.size(); ++i) {
        if (tree_[i].kind == RowKind::Song) ++songCount;
        if (!tree_[i].sound) continue;
        ++sounds;
        if (first < 0) first = static_cast<int>(i);
    }
    std::size_t modelBanks = 0;
    std::string problems;
    std::size_t problemCount = 0;
    for (const std::unique_ptr<Bank>& b : banks_) {
        modelBanks += b->bank.model.banks.size();
        for (const ModelProblem& p : b->bank.model.problems) {
            if (!problems.empty()) problems += '\n';
            problems += std::string(KindName(p.kind)) + " at $" +
                        Hex(static_cast<uint32_t>(p.offset), 8) + " in " + p.where +
                        " lies outside the file";
            ++problemCount;
        }
    }
    std::string summary =
        Plural(modelBanks, "bank", "banks") + ", " + Plural(sounds, "sound", "sounds");
    if (!songBanks_.empty()) summary += ", " + Plural(songCount, "song", "songs");
    if (problemCount > 0) {
        summary += "; " + Plural(problemCount, "reference", "references") + " not followed";
    }
    songShown_ = false;
    // current_ is -1 here, so this puts up the general message. It stays if no row becomes current
    // below.
    ShowCurrent();
    // The place the tree had when this file was last open; else the first sound is current
    // and selected, as a click on it would leave it.
    const auto was = places_.find(key_);
    // The file may have changed since it was last open, so a remembered row counts only if the
    // tree still has that many rows. The selected rows are checked one by one for the same reason.
    if (was != places_.end() && was->second.current < static_cast<int>(tree_.size())) {
        current_ = was->second.current;
        for (int r : was->second.selected) {
            if (r >= 0 && r < static_cast<int>(tree_.size())) selected_.push_back(r);
        }
    } else {
        current_ = first;
        if (first >= 0) selected_ = {first};
    }
    // The view is told after the current row and the selection are final, so that it takes over
    // both together.
    Changed(Control::SoundTree);
    if (current_ >= 0) ShowCurrent();
    UpdateChoices();
    // This comes last because ShowCurrent writes a note of its own, which would otherwise replace
    // the summary.
    Note(summary, problems);
}

// Works out the length of every song with the present loops, fade and sound bank, and has to run
// again when one of them changes. What cannot be played gets a reason instead, and the remaining
// songs are still measured.
void SoundsForm::ListSongs(Songs& s) {
    s.songs.assign(static_cast<std::size_t>(s.seqs->Count()), {});
    const bool playable = !banks_.empty() && !banks_[s.paired]->bank.model.banks.empty();
    RenderOptions options = SongOptions();
    // Only the length is wanted here, so no list of notes is asked for; ShowSong makes one for the
    // song it shows.
    options.listNotes = false;
    for (int32_t k = 0; k < s.seqs->Count(); ++k) {
        Songs::Song& song = s.songs[static_cast<std::size_t>(k)];
        std::optional<CompressedSeq> seq = DecodeSong(*s.seqs, k, song.reason, song.empty);
        // DecodeSong has set reason or empty by then, and the row shows one of them.
        if (!seq) continue;
        if (!playable) {
            song.reason = "no sound bank to play it through";
            continue;
        }
        try {
            // No block is rendered here: length, frame count and fade are read from the renderer
            // once it is made. The waves it needs are decoded on the first call to Synth and then
            // kept for the other songs.
            const SongRenderer r(Synth(s.paired), std::move(*seq), options);
            song.seconds = r.Seconds();
            song.frames = r.Frames();
            song.fades = r.Fades();
        } catch (const Error& e) {
            song.reason = e.what();
        }
    }
}

// Decodes a bank's waves at first use and keeps them until the bank is replaced. The index must be
// that of an existing bank.
const SynthBank& SoundsForm::Synth(std::size_t index) {
    Bank& b = *banks_[index];
    if (!b.decoded) {
        b.synth.model = &b.bank.model;
        // Songs play through the first bank of the control file, which is why the callers check
        // that the model has one.
        b.synth.bank = 0;
        if (b.ctlPath.empty()) {
            b.synth.waves =
                DecodeSynthWaves(b.bank.model, TableBytes(ByteView(image_), b.bank.found));
        } else {
            // The table is open just for the decoding; the waves kept afterwards do not need it.
            TableFile table(b.tblPath);
            b.synth.waves = DecodeSynthWaves(b.bank.model, table);
        }
        // Set last, so that a table that failed to read is tried again on the next call.
        b.decoded = true;
    }
    return b.synth;
}

void SoundsForm::BuildTree() {
    tree_.clear();
    // A control file opened on its own shows its banks at the top level. In all other cases each
    // sound bank and each song bank gets a head row.
    if (banks_.size() == 1 && songBanks_.empty() && !banks_[0]->ctlPath.empty()) {
        tree_ = BuildSoundTree(banks_[0]->bank.model);
        return;
    }
    for (std::size_t b = 0; b < banks_.size(); ++b) {
        const BankModel& model = banks_[b]->bank.model;
        const int top = static_cast<int>(tree_.size());
        // The head's cells, including the rate taken from sub below, are filled before another row
        // is added, because growing tree_ may move its rows and leave this reference dangling.
        SoundTreeRow& head = tree_.emplace_back();
        head.columns[kColName] = banks_[b]->label;
        head.source = static_cast<int32_t>(b);
        std::vector<SoundTreeRow> sub = BuildSoundTree(model);
        // A control file of one bank needs no row of its own under the bank's place.
        const bool flat = model.banks.size() == 1;
        if (flat && !sub.empty()) head.columns[kColRate] = sub[0].columns[kColRate];
        // Maps each row of sub to its index in tree_. It starts out as top, so the children of a
        // dropped bank row hang under the head. With the head at 10 and a flat bank, row 0 is
        // dropped, row 1 gets parent 10 and index 11, and row 2 under it gets parent 11.
        std::vector<int> at(sub.size(), top);
        for (std::size_t i = 0; i < sub.size(); ++i) {
            SoundTreeRow row = std::move(sub[i]);
            if (flat && i == 0) continue;
            row.parent = row.parent < 0 ? top : at[static_cast<std::size_t>(row.parent)];
            // In a flat bank the head takes the dropped row's place, so the depths already fit;
            // otherwise the bank row moves one level down and its children with it.
            row.depth += flat ? 0 : 1;
            row.source = static_cast<int32_t>(b);
            at[i] = static_cast<int>(tree_.size());
            tree_.push_back(std::move(row));
        }
    }
    const RenderOptions options = SongOptions();
    for (std::size_t k = 0; k < songBanks_.size(); ++k) {
        const Songs& s = *songBanks_[k];
        const int top = static_cast<int>(tree_.size());
        SoundTreeRow& head = tree_.emplace_back();
        head.kind = RowKind::Songs;
        head.columns[kColName] = s.label;
        head.source = static_cast<int32_t>(k);
        for (std::size_t e = 0; e < s.songs.size(); ++e) {
            const Songs::Song& song = s.songs[e];
            SoundTreeRow row;
            row.parent = top;
            row.depth = 1;
            row.kind = RowKind::Song;
            row.source = static_cast<int32_t>(k);
            row.song = static_cast<int32_t>(e);
            row.columns[kColName] = SongName(row.song);
            // A song without a length has no use for the number cells, so the keys cell tells why.
            if (song.empty) {
                row.columns[kColKeys] = "empty";
            } else if (!song.reason.empty()) {
                row.columns[kColKeys] = song.reason;
            } else {
                row.columns[kColRate] = Dec(options.rate);
                row.columns[kColSamples] = Dec(static_cast<int64_t>(song.frames));
                row.columns[kColSeconds] = Duration(song.seconds);
                row.columns[kColLoop] = song.fades ? "fades" : "none";
            }
            tree_.push_back(std::move(row));
        }
    }
}

// Reports a failure in the note line instead of throwing. If reading the files fails, whatever was
// open before stays open.
void SoundsForm::OpenQuietly(const std::string& ctlPath, const std::string& tblPath) {
    try {
        Open(ctlPath, tblPath);
    } catch (const std::exception& e) {
        Note("Could not open " + ctlPath + ": " + ErrorText(e));
    }
}

void SoundsForm::OpenImageQuietly(const std::string& imagePath) {
    try {
        OpenImage(imagePath);
    } catch (const std::exception& e) {
        Note("Could not open " + imagePath + ": " + ErrorText(e));
    }
}

void SoundsForm::SetCurrentRow(int row) {
    const int now = row >= 0 && static_cast<std::size_t>(row) < tree_.size() ? row : -1;
    // A view that reports the same row again must not cut off what is playing, as ShowCurrent
    // would. An index outside the tree counts as no row.
    if (now == current_) return;
    current_ = now;
    ShowCurrent();
    UpdateChoices();
}

void SoundsForm::SetSelectedRows(std::vector<int> rows) {
    // The indexes are not checked here; RowsInside passes over those the tree does not have.
    selected_ = std::move(rows);
}

void SoundsForm::UpdateChoices() {
    // The changes are made to a copy, so the view is told only when something differs.
    ChoiceState bank = SongBank;
    bank.items.clear();
    for (const std::unique_ptr<Bank>& b : banks_) bank.items.push_back(b->label);
    const SoundTreeRow* row = current_ >= 0 ? &tree_[static_cast<std::size_t>(current_)] : nullptr;
    const bool songs =
        row != nullptr && (row->kind == RowKind::Songs || row->kind == RowKind::Song);
    // With a single sound bank there is nothing to choose, and the box just shows the pairing.
    bank.enabled = songs && banks_.size() > 1;
    bank.current =
        songs ? static_cast<int>(songBanks_[static_cast<std::size_t>(row->source)]->paired) : -1;
    if (!(bank == SongBank)) {
        SongBank = bank;
        Changed(Control::SongBank);
    }
    // The export follows the row chosen when what it would write does not fit it.
    if (row != nullptr) {
        const bool songKind =
            ExportChoice.current == kSongsWav || ExportChoice.current == kSongsMidi;
        int want = ExportChoice.current;
        // A song row turns "Sounds: WAV" or a bank format into "Songs: WAV", and any other row
        // turns a song format into "Sounds: WAV". A choice that fits, such as MIDI on a song row,
        // is kept.
        if (songs && !songKind) want = kSongsWav;
        if (!songs && songKind) want = kSoundsWav;
        if (want != ExportChoice.current) {
            ExportChoice.current = want;
            Changed(Control::ExportChoice);
        }
    }
}

// Takes over a choice made in the view. Loops, fade and sound bank change how songs sound, so
// these go on to the recalculation at the end; the export format returns before it.
void SoundsForm::Choose(Control control, int item) {
    auto pick = [&](ChoiceState& c) {
        // Choosing the item that is already current counts as no choice, which spares measuring
        // all songs again and leaves playback running.
        if (item < 0 || item >= static_cast<int>(c.items.size()) || item == c.current) return false;
        c.current = item;
        Changed(control);
        return true;
    };
    switch (control) {
        case Control::LoopChoice:
        case Control::FadeChoice:
            if (!pick(control == Control::LoopChoice ? LoopChoice : FadeChoice)) return;
            break;
        case Control::ExportChoice:
            pick(ExportChoice);
            return;
        case Control::SongBank: {
            if (current_ < 0 || !pick(SongBank)) return;
            const SoundTreeRow& row = tree_[static_cast<std::size_t>(current_)];
            if (row.kind != RowKind::Songs && row.kind != RowKind::Song) return;
            // The choice holds for the whole song bank of the current row, not just for the one
            // song.
            songBanks_[static_cast<std::size_t>(row.source)]->paired =
                static_cast<std::size_t>(item);
            break;
        }
        default:
            return;
    }
    // The songs' lengths follow the loops, the fade and the bank they play through.
    StopClick();
    for (const std::unique_ptr<Songs>& s : songBanks_) ListSongs(*s);
    // The banks are the same, so the rebuilt tree has the same rows in the same order, and
    // current_ and the selection still fit. Only the cells differ.
    BuildTree();
    Changed(Control::SoundTree);
    ShowCurrent();
}

// Makes the display match the current row. Playback stops first, a song row is handed to ShowSong,
// and a sound is decoded anew and shown as a waveform. Any other row leads to a message that fits
// what is open.
void SoundsForm::ShowCurrent() {
    if (player_) player_->Stop();
    playing_.reset();
    StopBtn.enabled = false;
    Changed(Control::StopBtn);
    const SoundTreeRow* row = current_ >= 0 ? &tree_[static_cast<std::size_t>(current_)] : nullptr;
    if (row != nullptr && row->kind == RowKind::Song) {
        ShowSong(*row);
        return;
    }
    if (songShown_) {
        songShown_ = false;
        Changed(Control::PianoRoll);
    }
    // Bank and instrument rows carry no sound and end up at the message, as does having no current
    // row.
    const std::optional<SoundRef> ref = row != nullptr ? row->sound : std::nullopt;
    if (!ref) {
        std::string message = "Select a sound to see and hear it.";
        if (banks_.empty() && songBanks_.empty()) {
            message =
                "Open a ROM image, or a control file and its table file, to see and "
                "hear their sounds and songs.";
        } else if (!songBanks_.empty()) {
            message = "Select a sound or a song to see and hear it.";
        } else if (Model().banks.empty() && banks_.size() == 1) {
            message = "No bank in this control file.";
        }
        wave_ = Message(message);
        Changed(Control::Waveform);
        UpdatePlay();
        return;
    }
    const Bank& source = *banks_[static_cast<std::size_t>(row->source)];
    const BankModel& model = source.bank.model;
    const BankNode& bank = model.banks[static_cast<std::size_t>(ref->bank)];
    const SoundNode& sound = *model.SoundAt(ref->sound);
    WaveformData data;
    data.rate = PcmRate(bank.rec.SampleRate);
    const WaveNode* wave = model.Wave(sound.wave);
    // An empty reason means the samples are good. The starting text stands when the wave is
    // missing; otherwise DecodeWave's result or the read error replaces it, so one check below
    // covers every failure.
    SkipReason reason = "no wave table";
    if (wave != nullptr) {
        DecodedWave decoded;
        try {
            if (source.ctlPath.empty()) {
                reason =
                    DecodeWave(*wave, TableBytes(ByteView(image_), source.bank.found), decoded);
            } else {
                TableFile table(source.tblPath);
                reason = DecodeWave(*wave, table, decoded);
            }
        } catch (const std::exception& e) {
            reason = "the table file cannot be read: " + ErrorText(e);
        }
        if (reason.empty()) {
            data.samples = std::move(decoded.samples);
            if (decoded.plan.loop) {
                data.loop = PlayLoop{decoded.plan.loop->start, decoded.plan.loop->end};
            }
        }
    }
    if (!reason.empty()) {
        data.message = ref->name + " cannot be decoded: " + reason;
        Note(data.message);
    } else {
        std::string text = ref->name + ": " + Plural(data.samples.size(), "sample", "samples") +
                           " at " + Dec(data.rate) + " Hz, " +
                           Fixed(static_cast<double>(data.samples.size()) / data.rate, 3) + " s";
        if (data.loop) {
            text += ", loop " + Dec(data.loop->start) + " – " + Dec(data.loop->end);
        }
        Note(text);
    }
    // Moved only now, because the note above still reads the samples, rate and loop.
    wave_ = std::move(data);
    Changed(Control::Waveform);
    UpdatePlay();
}

// Fills the piano roll with a song or with the reason there is none. ListSongs must have run with
// the present options, because its result decides which of the two it is.
void SoundsForm::ShowSong(const SoundTreeRow& row) {
    Songs& s = *songBanks_[static_cast<std::size_t>(row.source)];
    const Songs::Song& info = s.songs[static_cast<std::size_t>(row.song)];
    const std::string name = SongName(row.song);
    SongView view;
    view.rate = SongOptions().rate;
    if (info.empty) {
        view.message = name + " is empty.";
    } else if (!info.reason.empty()) {
        view.message = name + " cannot be played: " + info.reason;
    } else {
        std::string reason;
        bool empty = false;
        // The decoded sequence is not kept from ListSongs, so it is made again. With neither empty
        // nor a reason set, the same entry has decoded before.
        std::optional<CompressedSeq> seq = DecodeSong(*s.seqs, row.song, reason, empty);
        try {
            // Unlike in ListSongs, the options go in unchanged here, since the roll draws the
            // notes.
            const SongRenderer r(Synth(s.paired), std::move(*seq), SongOptions());
            view.seconds = r.Seconds();
            view.frames = r.Frames();
            view.notes = r.Notes();
            view.loops = r.LoopMarks();
        } catch (const Error& e) {
            view.message = name + " cannot be played: " + e.what();
        }
    }
    song_ = std::move(view);
    songShown_ = true;
    Changed(Control::PianoRoll);
    if (song_.message.empty()) {
        Note(name + ": " + Duration(song_.seconds) + ", " +
             Plural(song_.notes.size(), "note", "notes") + ", through " + banks_[s.paired]->label);
    } else {
        Note(song_.message);
    }
    UpdatePlay();
}

// Play is on when the player can sound and the shown kind has something to play: a song with
// frames and no message, or a waveform with samples. It has to run after each change of song_,
// wave_ or the player.
void SoundsForm::UpdatePlay() {
    const std::string unavailable = Player().Unavailable();
    const bool haveSound =
        songShown_ ? song_.message.empty() && song_.frames > 0 : !wave_.samples.empty();
    ButtonState play = PlayBtn;
    play.enabled = unavailable.empty() && haveSound;
    play.toolTip = unavailable.empty() ? (songShown_ ? "Play the selected song (Space)"
                                                     : "Play the selected sound (Space)")
                                       : unavailable;
    // An unchanged button is not announced.
    if (play == PlayBtn) return;
    PlayBtn = play;
    Changed(Control::PlayBtn);
}

void SoundsForm::PlayClick() {
    if (!PlayBtn.enabled || !Player().Unavailable().empty()) return;
    if (songShown_) {
        // songShown_ is set only while the current row is a song, so current_ is a valid index
        // here.
        const SoundTreeRow& row = tree_[static_cast<std::size_t>(current_)];
        Songs& s = *songBanks_[static_cast<std::size_t>(row.source)];
        std::string reason;
        bool empty = false;
        std::optional<CompressedSeq> seq = DecodeSong(*s.seqs, row.song, reason, empty);
        if (!seq) return;
        RenderOptions options = SongOptions();
        options.listNotes = false;
        // The old stream stops before playing_ is pointed at the new one, so the playhead is not
        // read from a stream that is no longer wanted.
        Player().Stop();
        // Owned jointly: the player gets it to draw frames from, and the form keeps it to ask for
        // the position.
        playing_ = std::make_shared<Stream>(
            std::make_unique<SongRenderer>(Synth(s.paired), std::move(*seq), options));
        Player().PlayStream(playing_, options.rate);
    } else {
        if (wave_.samples.empty()) return;
        // Play takes its samples by value, so wave_ keeps its own copy for the display and for the
        // next click.
        Player().Play(wave_.samples, wave_.rate, wave_.loop);
    }
    StopBtn.enabled = true;
    Changed(Control::StopBtn);
}

void SoundsForm::StopClick() {
    // A player does not call finished after Stop, so the button and the playhead are cleared here.
    Player().Stop();
    playing_.reset();
    StopBtn.enabled = false;
    Changed(Control::StopBtn);
    Changed(Control::PianoRoll);
}

// Lists the identities of all opened files. The exports hand it on with their output paths, so
// that an output can be told from a file that is being read. Banks from the image have empty paths
// and are covered by the image itself.
std::vector<FileId> SoundsForm::Inputs() const {
    std::vector<FileId> inputs;
    auto add = [&](const std::string& path) {
        if (path.empty()) return;
        if (std::optional<FileId> id = IdOf(path)) inputs.push_back(*id);
    };
    add(imagePath_);
    for (const std::unique_ptr<Bank>& b : banks_) {
        add(b->ctlPath);
        add(b->tblPath);
    }
    for (const std::unique_ptr<Songs>& s : songBanks_) add(s->sbkPath);
    return inputs;
}

// Counts first what the chosen format would write, so that the folder is not asked for in vain,
// then exports and sums up the result in the note line.
void SoundsForm::ExportClick() {
    std::vector<int> chosen = selected_;
    // The top rows cover the whole tree, so an empty selection means everything.
    if (chosen.empty()) {
        for (std::size_t i = 0; i < tree_.size(); ++i) {
            if (tree_[i].parent < 0) chosen.push_back(static_cast<int>(i));
        }
    }
    const int kind = ExportChoice.current;
    const std::vector<std::size_t> inside = RowsInside(tree_, chosen);
    std::size_t count = 0;
    for (std::size_t i : inside) {
        const SoundTreeRow& row = tree_[i];
        if (kind == kSoundsWav && row.sound) ++count;
        if ((kind == kSongsWav || kind == kSongsMidi) && row.kind == RowKind::Song) ++count;
        if (kind >= kBanksSf2 && row.parent < 0 && row.kind == RowKind::Bank) ++count;
    }
    // With one bank open, any row of it stands for the bank. If just an instrument is selected,
    // the count above is 0 because no top row is inside, and it becomes 1 here.
    if (kind >= kBanksSf2 && count == 0 && banks_.size() == 1) {
        for (std::size_t i : inside) {
            if (tree_[i].kind != RowKind::Song && tree_[i].kind != RowKind::Songs) count = 1;
        }
    }
    if (count == 0) {
        const char* what = kind == kSoundsWav                        ? "No sound to export."
                           : kind == kSongsWav || kind == kSongsMidi ? "No song to export."
                                                                     : "No bank to export.";
        Note(what);
        return;
    }
    // The folder of the opened file is suggested when the dialog has none yet; after that the last
    // folder used stays.
    if (ExportDirDlg->FileName().empty()) {
        const std::string first = !imagePath_.empty() ? imagePath_
                                  : !banks_.empty()   ? banks_[0]->ctlPath
                                                      : songBanks_[0]->sbkPath;
        ExportDirDlg->SetFileName(FolderOf(AbsolutePath(first)));
    }
    if (!ExportDirDlg->Execute()) return;
    const std::string folder = ExportDirDlg->FileName();

    // The exporters add to these lists as they go, so the lists are right even when an exporter
    // leaves by an exception.
    std::vector<std::string> written;
    std::vector<std::string> skipped;
    bool cancelled = false;
    try {
        if (kind == kSoundsWav) {
            ExportSounds(chosen, folder, written, skipped);
        } else if (kind == kSongsWav || kind == kSongsMidi) {
            ExportSongs(chosen, folder, kind == kSongsMidi, written, skipped);
        } else {
            ExportBanks(chosen, folder, kind, written, skipped);
        }
    } catch (const Cancelled&) {
        // A cancelled export still goes on to the summary below, which lists the files finished
        // before it.
        cancelled = true;
    } catch (...) {
        // What was written before the error stays listed.
        if (!written.empty()) {
            std::string list;
            for (const std::string& w : written) list += (list.empty() ? "" : "\n") + w;
            Note(Plural(written.size(), "file", "files") + " written to " + folder +
                     " before the error",
                 list);
        }
        // The note tells what was written; the error itself is left for the caller to report.
        throw;
    }
    // Every file by name in the line, where it gives way first; every path in the tooltip.
    std::string names;
    for (const std::string& w : written) names += (names.empty() ? "" : ", ") + FileNameOf(w);
    std::string tail;
    // Indexed by the export kind. For SF2 and SFZ the entries passed over are parts of a bank, not
    // whole banks.
    const char* const nouns[][2] = {{"sound", "sounds"}, {"song", "songs"}, {"song", "songs"},
                                    {"part", "parts"},   {"part", "parts"}, {"bank", "banks"}};
    if (!skipped.empty()) {
        tail += "; " + Plural(skipped.size(), nouns[kind][0], nouns[kind][1]) + " passed over";
    }
    if (cancelled) tail += "; cancelled";
    std::string details;
    for (const std::string& line : written) details += (details.empty() ? "" : "\n") + line;
    for (const std::string& line : skipped) details += (details.empty() ? "" : "\n") + line;
    SoundNote = {Plural(written.size(), "file", "files") + " written to " + folder +
                     (names.empty() ? "" : ": "),
                 names, tail, details.empty() ? folder : details};
    Changed(Control::SoundNote);
}

// Sorts the chosen sounds by bank, because each bank is decoded from its own table, and exports
// one bank after the other.
void SoundsForm::ExportSounds(const std::vector<int>& rows, const std::string& folder,
                              std::vector<std::string>& written,
                              std::vector<std::string>& skipped) {
    const std::vector<std::size_t> inside = RowsInside(tree_, rows);
    std::vector<std::vector<SoundRef>> per(banks_.size());
    std::size_t total = 0;
    for (std::size_t i : inside) {
        if (!tree_[i].sound) continue;
        std::vector<SoundRef>& list = per[static_cast<std::size_t>(tree_[i].source)];
        // The same reference may be reached through more than one row and is written once.
        if (std::find(list.begin(), list.end(), *tree_[i].sound) != list.end()) continue;
        list.push_back(*tree_[i].sound);
        ++total;
    }
    std::unique_ptr<ProgressBox> progress = ui_.ShowProgress("Writing WAV files...", total);
    std::size_t before = 0;
    for (std::size_t b = 0; b < banks_.size(); ++b) {
        if (per[b].empty()) continue;
        const Bank& bank = *banks_[b];
        auto step = [&](std::size_t done) {
            // One progress bar runs over all banks: with 5 sounds in the first bank, the second
            // bank's first step is reported from 5 on. Without a progress box the export simply
            // runs on.
            return progress == nullptr || progress->Step(before + done);
        };
        ExportResult result;
        if (!bank.ctlPath.empty()) {
            result = ExportDecodedSounds(bank.bank.model, bank.ctlPath, bank.tblPath, per[b],
                                         folder, step);
        } else {
            const ByteView table = TableBytes(ByteView(image_), bank.bank.found);
            const std::vector<FileId> inputs = Inputs();
            // Banks from the image decode from memory and put the bank's rip name before each file
            // name. Sound names repeat from bank to bank, so without the prefix two banks would
            // claim the same files.
            result = ExportDecodedSounds(
                bank.bank.model,
                [&](const WaveNode& wave, DecodedWave& out) {
                    return DecodeWave(wave, table, out);
                },
                inputs, per[b], folder,
                FileNameOf(StripExtension(RipFileName(bank.line, imagePath_, "ctl"))) + "_", step);
        }
        // The lists are added before the cancel is passed on; otherwise this bank's finished files
        // would be missing from the summary.
        written.insert(written.end(), result.written.begin(), result.written.end());
        skipped.insert(skipped.end(), result.skipped.begin(), result.skipped.end());
        if (result.cancelled) throw Cancelled();
        before += per[b].size();
    }
}

// Writes each chosen song as MIDI straight from its sequence, or as WAV rendered through the
// paired bank. MIDI needs no sound bank, so it also works for songs that cannot be played for want
// of one.
void SoundsForm::ExportSongs(const std::vector<int>& rows, const std::string& folder, bool midi,
                             std::vector<std::string>& written, std::vector<std::string>& skipped) {
    const std::vector<std::size_t> inside = RowsInside(tree_, rows);
    std::vector<std::pair<std::size_t, int32_t>> songs;
    for (std::size_t i : inside) {
        if (tree_[i].kind != RowKind::Song) continue;
        songs.emplace_back(static_cast<std::size_t>(tree_[i].source), tree_[i].song);
    }
    std::unique_ptr<ProgressBox> progress =
        ui_.ShowProgress(midi ? "Writing MIDI files..." : "Rendering songs...", songs.size());
    const std::vector<FileId> inputs = Inputs();
    for (std::size_t n = 0; n < songs.size(); ++n) {
        if (progress != nullptr && !progress->Step(n)) throw Cancelled();
        Songs& s = *songBanks_[songs[n].first];
        const int32_t k = songs[n].second;
        // Song names start at Seq_1 in every song bank, so those from the image get their bank's
        // rip name in front. A sequence bank opened as a file is the only one open and needs none.
        const std::string prefix =
            s.sbkPath.empty()
                ? FileNameOf(StripExtension(RipFileName(s.line, imagePath_, "sbk"))) + "_"
                : "";
        const Songs::Song& info = s.songs[static_cast<std::size_t>(k)];
        // Empty entries are left out silently and do not count as passed over.
        if (info.empty) continue;
        if (midi) {
            const std::string path = folder + PathSeparator() + prefix + SongName(k) + ".mid";
            std::vector<uint8_t> bytes;
            try {
                const std::span<const uint8_t> entry = s.seqs->Bytes(k);
                const SeqKind what = SeqEntryKind(entry, static_cast<uint32_t>(entry.size()));
                // An entry that is MIDI already is written byte for byte; a compressed one is
                // decoded and converted.
                if (what == SeqKind::Midi) {
                    bytes.assign(entry.begin(), entry.end());
                } else if (what == SeqKind::Compressed) {
                    bytes = CompressedSeqToMidi(DecodeCompressedSeq(entry));
                } else {
                    skipped.push_back(SongName(k) + ": " +
                                      (info.reason.empty() ? "not a song" : info.reason));
                    continue;
                }
            } catch (const SeqError& e) {
                skipped.push_back(SongName(k) + ": " + e.what());
                continue;
            }
            WriteOutputFile(path, bytes, inputs);
            written.push_back(path);
            continue;
        }
        RenderSettings settings;
        settings.synth = SongOptions();
        // The settings count songs from 1, as the names do, while k counts from 0.
        settings.songs = {k + 1};
        settings.outDir = folder;
        settings.prefix = prefix;
        settings.threads = 1;
        RenderSinks sinks;
        sinks.written = [&](const std::string& l) { written.push_back(l); };
        sinks.skipped = [&](const std::string& l) { skipped.push_back(l); };
        // Has to come before Synth, which indexes banks_ without a check.
        if (banks_.empty() || banks_[s.paired]->bank.model.banks.empty()) {
            skipped.push_back(SongName(k) + ": no sound bank to play it through");
            continue;
        }
        RenderSongs(*s.seqs, Synth(s.paired), settings, inputs, sinks);
    }
    // Brings the bar to its full count. The answer is ignored, as there is nothing left to cancel.
    if (progress != nullptr) progress->Step(songs.size());
}

// Writes each chosen bank as a control and table file, a SoundFont or SFZ. The last two are made
// from a control and a table file, so a bank from the image is written out as such a pair first,
// and that pair stays in the folder.
void SoundsForm::ExportBanks(const std::vector<int>& rows, const std::string& folder, int how,
                             std::vector<std::string>& written, std::vector<std::string>& skipped) {
    const std::vector<std::size_t> inside = RowsInside(tree_, rows);
    std::vector<std::size_t> chosen;
    for (std::size_t i : inside) {
        const SoundTreeRow& row = tree_[i];
        if (row.kind == RowKind::Songs || row.kind == RowKind::Song) continue;
        const auto b = static_cast<std::size_t>(row.source);
        // Any row of a bank chooses the whole bank, so the many rows of one bank come down to a
        // single entry.
        if (std::find(chosen.begin(), chosen.end(), b) == chosen.end()) chosen.push_back(b);
    }
    std::unique_ptr<ProgressBox> progress = ui_.ShowProgress("Writing banks...", chosen.size());
    const std::vector<FileId> inputs = Inputs();
    for (std::size_t n = 0; n < chosen.size(); ++n) {
        if (progress != nullptr && !progress->Step(n)) throw Cancelled();
        const Bank& bank = *banks_[chosen[n]];
        std::string ctl = bank.ctlPath;
        std::string tbl = bank.tblPath;
        if (ctl.empty()) {
            // As the rip writes them; the samplers' files are made from these.
            ctl = IntoFolder(folder, FileNameOf(RipFileName(bank.line, imagePath_, "ctl")));
            tbl = IntoFolder(folder, FileNameOf(RipFileName(bank.line, imagePath_, "tbl")));
            // All checks on both files come before the first copy, so a refused table does not
            // leave a lone control file behind.
            CheckBankStretches(imagePath_, bank.bank.found);
            RefuseInput(ctl, inputs);
            RefuseInput(tbl, inputs);
            CopyRomStretch(imagePath_, ctl, bank.bank.found.Offset, bank.bank.found.CtlLength,
                           byteOrder_);
            // Noted file by file, so that the control file is still listed if copying the table
            // fails.
            written.push_back(ctl);
            CopyRomStretch(imagePath_, tbl, TableOffset(bank.bank.found), bank.bank.found.TblLength,
                           byteOrder_);
            written.push_back(tbl);
        } else if (how == kBanksRip) {
            skipped.push_back(bank.label + ": already a control file and a table file");
        }
        if (how == kBanksRip) continue;
        InstrumentSinks sinks;
        sinks.skipped = [&](const std::string& l) { skipped.push_back(l); };
        // Only the name comes from the control file. The result goes to the chosen folder even
        // when the control file lies elsewhere: bank.ctl gives bank.sf2 there.
        const std::string stem = IntoFolder(folder, FileNameOf(StripExtension(ctl)));
        if (how == kBanksSf2) {
            ExportSoundFont(ctl, tbl, stem + ".sf2", {}, sinks);
            written.push_back(stem + ".sf2");
        } else {
            std::set<std::string> files;
            sinks.written = [&](const SamplerPreset&, const std::string& file) {
                // Several presets may report the same file; the set lets each path into the list
                // once.
                if (files.insert(file).second) written.push_back(file);
            };
            ExportSfz(ctl, tbl, stem, {}, sinks);
        }
    }
    if (progress != nullptr) progress->Step(chosen.size());
}

void SoundsForm::Note(const std::string& text, const std::string& toolTip) {
    // Without a tooltip of its own the text serves as one, so that a line too long for its place
    // can still be read in full.
    SoundNote = {"", text, "", toolTip.empty() ? text : toolTip};
    Changed(Control::SoundNote);
}

}  // namespace bh
