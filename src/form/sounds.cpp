#include "form/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "common/error.h"
#include "common/file.h"
#include "common/path.h"
#include "common/text.h"
#include "export/decode.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"
#include "form/main_form.h"

namespace bh {

const char* const kSoundColumnTitles[kSoundColumns] = {"Sound",   "Keys",   "Root", "Rate",
                                                       "Samples", "Length", "Loop"};

namespace {

std::string KeyText(int key) {
    return Dec(key) + " " + NoteName(key);
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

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
    if (wave->hasLoop && LoopWritten(wave->loop, count)) {
        std::string loop = Dec(wave->loop.start) + " – " + Dec(wave->loop.end);
        if (wave->loop.count != kEndlessLoop) loop += " ×" + Dec(wave->loop.count);
        row.columns[kColLoop] = loop;
    } else {
        row.columns[kColLoop] = "none";
    }
}

// A step of 1, 2 or 5 times a power of ten that leaves room for a label between ticks.
double TickStep(double seconds, int width, int labelWidth) {
    const int ticks = std::max(1, width / std::max(1, labelWidth * 2));
    const double raw = seconds / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10.0 * power;
}

WaveformData Message(const std::string& text) {
    WaveformData data;
    data.message = text;
    return data;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return Dec(static_cast<int64_t>(n)) + " " + (n == 1 ? one : many);
}

PcmWavParams DecodedWavParams(const BankModel& model, const BankNode& bank, const SoundNode& sound,
                              const DecodedWave& decoded) {
    PcmWavParams params;
    params.Samples = decoded.samples;
    params.Rate = PcmRate(bank.rec.SampleRate);
    // A keymap the model could not reach reads as the zeros the extraction run sees there.
    const KeymapNode* keymap = model.KeymapAt(sound.keymap);
    params.UnityNote = UnityNote(keymap != nullptr ? keymap->rec.KeyBase : 0);
    // Samplers take the root key from the chunk, looped or not.
    params.Smpl = true;
    if (decoded.plan.hasLoop) {
        params.HasLoop = true;
        params.LoopStart = decoded.plan.loop.start;
        params.LoopEnd = decoded.plan.loop.end;
        params.LoopCount = decoded.plan.loop.count;
    }
    return params;
}

// Stands in where the face gives no player: the tab shows and exports, and says why it is
// silent.
class NoPlayer : public SoundPlayer {
  public:
    std::string Unavailable() override { return "No sound output here"; }
    void Play(std::vector<int16_t>, uint32_t, std::optional<PlayLoop>) override {}
    void Stop() override {}
};

}  // namespace

std::string NoteName(int key) {
    static const char* const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(kNames[key % 12]) + Dec(key / 12 - 1);
}

std::vector<SoundTreeRow> BuildSoundTree(const BankModel& model) {
    std::vector<SoundTreeRow> rows;
    for (std::size_t b = 0; b < model.banks.size(); ++b) {
        const BankNode& bank = model.banks[b];
        const uint32_t rate = PcmRate(bank.rec.SampleRate);
        const int bankRow = static_cast<int>(rows.size());
        SoundTreeRow& bankItem = rows.emplace_back();
        bankItem.columns[kColName] = "Bank " + Dec(bank.number);
        bankItem.columns[kColRate] = Dec(rate);
        for (const InstrumentSlot& slot : InstrumentSlots(bank)) {
            const int instRow = static_cast<int>(rows.size());
            SoundTreeRow& instItem = rows.emplace_back();
            instItem.parent = bankRow;
            instItem.depth = 1;
            instItem.columns[kColName] = slot.dir;
            const InstrumentNode* inst = model.Instrument(slot.index);
            for (std::size_t j = 0; j < inst->sounds.size(); ++j) {
                const SoundNode* sound = model.SoundAt(inst->sounds[j]);
                if (sound == nullptr) continue;
                SoundTreeRow& item = rows.emplace_back();
                item.parent = instRow;
                item.depth = 2;
                const std::string name =
                    "Sound_" + slot.slot + "_" + Dec(static_cast<int64_t>(j + 1));
                item.columns[kColName] = name;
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
        if (inside[i] != 0 && tree[i].sound) sounds.push_back(*tree[i].sound);
    }
    return sounds;
}

int ColumnOfSample(uint64_t sample, uint64_t count, int width) {
    if (count == 0 || width <= 0) return 0;
    const uint64_t column = sample * static_cast<uint64_t>(width) / count;
    return static_cast<int>(std::min<uint64_t>(column, static_cast<uint64_t>(width - 1)));
}

std::vector<WaveColumn> WaveColumns(std::span<const int16_t> samples, int width) {
    std::vector<WaveColumn> columns;
    const auto count = static_cast<uint64_t>(samples.size());
    if (count == 0 || width <= 0) return columns;
    columns.reserve(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c) {
        const uint64_t from = static_cast<uint64_t>(c) * count / static_cast<uint64_t>(width);
        uint64_t to = static_cast<uint64_t>(c + 1) * count / static_cast<uint64_t>(width);
        to = std::max(to, from + 1);
        int16_t lo = samples[from];
        int16_t hi = lo;
        for (uint64_t k = from + 1; k < to && k < count; ++k) {
            lo = std::min(lo, samples[k]);
            hi = std::max(hi, samples[k]);
        }
        columns.push_back({lo, hi});
    }
    return columns;
}

int WaveRow(int32_t value, int height) {
    // The range's centre lies half a step above 0.
    const double fromTop = (32767.5 - value) / 65535.0 * (height - 1);
    return std::clamp(static_cast<int>(std::lround(fromTop)), 0, std::max(0, height - 1));
}

std::vector<AxisTick> AxisTicks(uint64_t samples, uint32_t rate, int width, int labelWidth) {
    std::vector<AxisTick> ticks;
    if (samples == 0 || width <= 0) return ticks;
    const double seconds = static_cast<double>(samples) / std::max<uint32_t>(1, rate);
    const double step = TickStep(seconds, width, labelWidth);
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 6);
    for (int k = 0;; ++k) {
        const double t = k * step;
        if (t > seconds) break;
        ticks.push_back(
            {static_cast<int>(std::lround(t / seconds * (width - 1))), Fixed(t, decimals) + " s"});
    }
    return ticks;
}

ExportResult ExportDecodedSounds(const BankModel& model, const std::string& ctlPath,
                                 const std::string& tblPath, const std::vector<SoundRef>& sounds,
                                 const std::string& folder,
                                 const std::function<bool(std::size_t done)>& progress) {
    ExportResult result;
    TableFile table(tblPath);
    std::vector<FileId> inputs{table.Id()};
    if (std::optional<FileId> control = IdOf(ctlPath)) inputs.push_back(*control);
    const std::string prefix = model.banks.size() > 1 ? "Bank_" : "";
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        if (progress && !progress(k)) {
            result.cancelled = true;
            return result;
        }
        const SoundRef& ref = sounds[k];
        const BankNode& bank = model.banks[static_cast<std::size_t>(ref.bank)];
        const SoundNode& sound = *model.SoundAt(ref.sound);
        const std::string name = (prefix.empty() ? "" : prefix + Dec(bank.number) + "_") + ref.name;
        const WaveNode* wave = model.Wave(sound.wave);
        DecodedWave decoded;
        SkipReason reason = wave == nullptr ? "no wave table" : DecodeWave(*wave, table, decoded);
        if (!reason.empty()) {
            result.skipped.push_back(name + ": " + reason);
            continue;
        }
        const std::string path = folder + PathSeparator() + name + ".wav";
        WritePcmWav(DecodedWavParams(model, bank, sound, decoded), path, inputs);
        result.written.push_back(path);
    }
    if (progress) progress(sounds.size());
    table.Close();
    return result;
}

SoundsForm::SoundsForm(FormUi& ui) : ui_(ui) {
    SoundOpenBtn = {PlaceOf(Control::SoundOpenBtn).text, true,
                    "Open a control file and its table file"};
    PlayBtn = {PlaceOf(Control::PlayBtn).text, false, "Play the selected sound (Space)"};
    StopBtn = {PlaceOf(Control::StopBtn).text, false, "Stop playing"};
    SoundExportBtn = {PlaceOf(Control::SoundExportBtn).text, false,
                      "Write the selected sounds, or all when none is selected, as playable WAV "
                      "files"};
    OpenBankCtlDlg = ui_.MakeFileDialog(DialogKind::Open, filters::kControlFiles, DialogDir::Keep);
    OpenBankTblDlg =
        ui_.MakeFileDialog(DialogKind::Open, filters::kBankTableFiles, DialogDir::Keep);
    ExportDirDlg = ui_.MakeFileDialog(DialogKind::Folder, "", DialogDir::Keep);
    wave_ = Message("Open a control file and its table file to see and hear their sounds.");
}

SoundsForm::~SoundsForm() = default;

void SoundsForm::Changed(Control control) {
    if (view_ != nullptr) view_->Changed(control);
}

SoundPlayer& SoundsForm::Player() {
    if (!player_) {
        SetPlayer(makePlayer ? makePlayer() : std::make_unique<NoPlayer>());
    }
    return *player_;
}

void SoundsForm::SetPlayer(std::unique_ptr<SoundPlayer> player) {
    player_ = std::move(player);
    player_->finished = [this] {
        StopBtn.enabled = false;
        Changed(Control::StopBtn);
    };
    UpdatePlay();
}

void SoundsForm::Shown() {
    UpdatePlay();
}

void SoundsForm::OpenClick() {
    if (!OpenBankCtlDlg->Execute()) return;
    const std::string ctl = OpenBankCtlDlg->FileName();
    // The table that a rip wrote beside the control file is the one offered.
    OpenBankTblDlg->SetFileName(StripExtension(ctl) + ".tbl");
    if (!OpenBankTblDlg->Execute()) return;
    Open(ctl, OpenBankTblDlg->FileName());
}

void SoundsForm::Open(const std::string& ctlPath, const std::string& tblPath) {
    // The whole control file: the model follows offsets anywhere in it.
    std::vector<uint8_t> data = ReadWholeFile(ctlPath, WholeFile::Control);
    // Opened once here, so that a missing table is told now rather than at every sound.
    TableFile(tblPath).Close();

    Player().Stop();
    model_ = ReadBankModel(data);
    ctlPath_ = ctlPath;
    tblPath_ = tblPath;
    SoundFiles = {ctlPath + "  +  " + FileNameOf(tblPath), "", "", ctlPath + '\n' + tblPath};
    Changed(Control::SoundFiles);
    tree_ = BuildSoundTree(model_);
    selected_.clear();
    current_ = -1;
    SoundExportBtn.enabled = !model_.banks.empty();
    Changed(Control::SoundExportBtn);

    std::size_t sounds = 0;
    int first = -1;
    for (std::size_t i = 0; i < tree_.size(); ++i) {
        if (!tree_[i].sound) continue;
        ++sounds;
        if (first < 0) first = static_cast<int>(i);
    }
    std::string summary =
        Plural(model_.banks.size(), "bank", "banks") + ", " + Plural(sounds, "sound", "sounds");
    std::string problems;
    for (const ModelProblem& p : model_.problems) {
        if (!problems.empty()) problems += '\n';
        problems += std::string(KindName(p.kind)) + " at $" +
                    Hex(static_cast<uint32_t>(p.offset), 8) + " in " + p.where +
                    " lies outside the file";
    }
    if (!model_.problems.empty()) {
        summary +=
            "; " + Plural(model_.problems.size(), "reference", "references") + " not followed";
    }
    ShowCurrent();
    // The first sound is current and selected, as a click on it would leave it.
    current_ = first;
    if (first >= 0) selected_ = {first};
    Changed(Control::SoundTree);
    if (first >= 0) ShowCurrent();
    Note(summary, problems);
}

void SoundsForm::OpenQuietly(const std::string& ctlPath, const std::string& tblPath) {
    try {
        Open(ctlPath, tblPath);
    } catch (const std::exception& e) {
        Note("Could not open " + ctlPath + ": " + ErrorText(e));
    }
}

void SoundsForm::SetCurrentRow(int row) {
    const int now = row >= 0 && static_cast<std::size_t>(row) < tree_.size() ? row : -1;
    if (now == current_) return;
    current_ = now;
    ShowCurrent();
}

void SoundsForm::SetSelectedRows(std::vector<int> rows) {
    selected_ = std::move(rows);
}

void SoundsForm::ShowCurrent() {
    if (player_) player_->Stop();
    StopBtn.enabled = false;
    Changed(Control::StopBtn);
    const std::optional<SoundRef> ref =
        current_ >= 0 ? tree_[static_cast<std::size_t>(current_)].sound : std::nullopt;
    if (!ref) {
        wave_ = Message(model_.banks.empty() ? "No bank in this control file."
                                             : "Select a sound to see and hear it.");
        Changed(Control::Waveform);
        UpdatePlay();
        return;
    }
    const BankNode& bank = model_.banks[static_cast<std::size_t>(ref->bank)];
    const SoundNode& sound = *model_.SoundAt(ref->sound);
    WaveformData data;
    data.rate = PcmRate(bank.rec.SampleRate);
    const WaveNode* wave = model_.Wave(sound.wave);
    SkipReason reason = "no wave table";
    if (wave != nullptr) {
        DecodedWave decoded;
        try {
            TableFile table(tblPath_);
            reason = DecodeWave(*wave, table, decoded);
        } catch (const std::exception& e) {
            reason = "the table file cannot be read: " + ErrorText(e);
        }
        if (reason.empty()) {
            data.samples = std::move(decoded.samples);
            if (decoded.plan.hasLoop) {
                data.loop = PlayLoop{decoded.plan.loop.start, decoded.plan.loop.end};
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
    wave_ = std::move(data);
    Changed(Control::Waveform);
    UpdatePlay();
}

void SoundsForm::UpdatePlay() {
    const std::string unavailable = Player().Unavailable();
    const bool haveSound = !wave_.samples.empty();
    ButtonState play = PlayBtn;
    play.enabled = unavailable.empty() && haveSound;
    play.toolTip = unavailable.empty() ? "Play the selected sound (Space)" : unavailable;
    if (play == PlayBtn) return;
    PlayBtn = play;
    Changed(Control::PlayBtn);
}

void SoundsForm::PlayClick() {
    if (wave_.samples.empty() || !Player().Unavailable().empty()) return;
    Player().Play(wave_.samples, wave_.rate, wave_.loop);
    StopBtn.enabled = true;
    Changed(Control::StopBtn);
}

void SoundsForm::StopClick() {
    Player().Stop();
    StopBtn.enabled = false;
    Changed(Control::StopBtn);
}

void SoundsForm::ExportClick() {
    std::vector<int> chosen = selected_;
    if (chosen.empty()) {
        for (std::size_t i = 0; i < tree_.size(); ++i) {
            if (tree_[i].parent < 0) chosen.push_back(static_cast<int>(i));
        }
    }
    const std::vector<SoundRef> chosenSounds = SoundsUnder(tree_, chosen);
    if (chosenSounds.empty()) {
        Note("No sound to export.");
        return;
    }
    if (ExportDirDlg->FileName().empty()) {
        ExportDirDlg->SetFileName(FolderOf(AbsolutePath(ctlPath_)));
    }
    if (!ExportDirDlg->Execute()) return;
    const std::string folder = ExportDirDlg->FileName();

    std::unique_ptr<ProgressBox> progress =
        ui_.ShowProgress("Writing WAV files...", chosenSounds.size());
    const ExportResult result = ExportDecodedSounds(
        model_, ctlPath_, tblPath_, chosenSounds, folder,
        [&](std::size_t done) { return progress == nullptr || progress->Step(done); });
    progress.reset();

    std::string text = Plural(result.written.size(), "file", "files") + " written to " + folder;
    if (!result.skipped.empty()) {
        text += "; " + Plural(result.skipped.size(), "sound", "sounds") + " passed over";
    }
    if (result.cancelled) text += "; cancelled";
    std::string details;
    for (const std::string& line : result.skipped) {
        if (!details.empty()) details += '\n';
        details += line;
    }
    Note(text, details);
}

void SoundsForm::Note(const std::string& text, const std::string& toolTip) {
    SoundNote = {"", text, "", toolTip.empty() ? text : toolTip};
    Changed(Control::SoundNote);
}

}  // namespace bh
