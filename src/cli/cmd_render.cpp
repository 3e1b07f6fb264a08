#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "bank/session.h"
#include "cli/cli.h"
#include "common/error.h"
#include "common/file.h"
#include "export/render.h"
#include "rom/exact.h"
#include "rom/image_banks.h"
#include "rom/rip.h"
#include "rom/seq_search.h"

namespace bh::cli {

namespace {

double Number(const Parsed& args, const std::string& name, double fallback, double lo, double hi) {
    const std::optional<std::string> text = args.Value(name);
    if (!text) return fallback;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    if (text->empty() || end != text->c_str() + text->size() || errno != 0 || !std::isfinite(v) ||
        v < lo || v > hi) {
        throw UsageError("--" + name + " takes a number from " + Dec(static_cast<int64_t>(lo)) +
                         " to " + Dec(static_cast<int64_t>(hi)) + ", not '" + *text + "'");
    }
    return v;
}

int32_t Whole(const Parsed& args, const std::string& name, int32_t fallback, int32_t lo,
              int32_t hi) {
    const double v = Number(args, name, fallback, lo, hi);
    if (v != std::floor(v)) {
        throw UsageError("--" + name + " takes a whole number, not '" + *args.Value(name) + "'");
    }
    return static_cast<int32_t>(v);
}

RenderSettings Settings(const Parsed& args) {
    RenderSettings s;
    s.synth.rate = static_cast<uint32_t>(Whole(args, "rate", 44100, 8000, 192000));
    s.synth.loops = Whole(args, "loops", 2, 1, 100);
    s.synth.fade = Number(args, "fade", 8.0, 0, 600);
    s.synth.modulation = !args.Has("no-modulation");
    s.synth.maxSeconds = Number(args, "max-seconds", 3600, 1, 86400 * 7);
    for (const std::string& k : args.Values("song")) {
        int32_t n = 0;
        try {
            n = StrToInt(k);
        } catch (const Error&) {
            n = 0;
        }
        if (n < 1) throw UsageError("--song takes a song number from 1, not '" + k + "'");
        s.songs.push_back(n);
    }
    if (const std::optional<std::string> folder = args.Value("out")) {
        if (folder->empty()) throw UsageError("--out needs a folder");
        s.outDir = *folder;
    }
    return s;
}

// The progress line is drawn over itself on a terminal and wiped before any other line.
class Progress {
  public:
    explicit Progress(bool shown) : shown_(shown) {}
    void Update(uint64_t done, uint64_t total) {
        if (!shown_ || total == 0) return;
        const auto percent = static_cast<int32_t>(done * 100 / total);
        std::lock_guard lock(m_);
        if (percent == percent_) return;
        percent_ = percent;
        std::cerr << "\rRendering: " << percent << " %" << std::flush;
        drawn_ = true;
    }
    void Wipe() {
        std::lock_guard lock(m_);
        if (!drawn_) return;
        std::cerr << "\r                    \r" << std::flush;
        drawn_ = false;
        percent_ = -1;
    }

  private:
    bool shown_;
    std::mutex m_;
    int32_t percent_ = -1;
    bool drawn_ = false;
};

// The report's sinks, with the progress line drawn and wiped before each line.
RenderSinks Sinks(RenderReport& report, Progress& progress) {
    RenderSinks sinks = report.Sinks([&progress] { progress.Wipe(); });
    sinks.progress = [&progress](uint64_t done, uint64_t total) { progress.Update(done, total); };
    return sinks;
}

void PutSettings(Json& doc, const RenderSettings& s) {
    doc["out"] = s.outDir.empty() ? Json(nullptr) : Json(s.outDir);
    doc["rate"] = s.synth.rate;
    doc["loops"] = s.synth.loops;
    doc["fade"] = s.synth.fade;
    doc["modulation"] = s.synth.modulation;
    doc["maxSeconds"] = s.synth.maxSeconds;
}

int Finish(int32_t passedOver, RenderReport& report) {
    report.End(passedOver);
    return passedOver > 0 ? kExitFailed : kExitOk;
}

int RenderImage(const Parsed& args, Output& out, RenderSettings settings, Progress& progress) {
    const std::string& image = args.operands[0];
    const std::optional<std::string> bankArg = args.Value("bank");
    Json& doc = out.Doc();
    doc["image"] = image;
    PutSettings(doc, settings);
    const std::unique_ptr<RenderReport> report = MakeRenderReport(out, true);

    std::vector<FoundSeqBank> seqBanks;
    int32_t mode = 0;
    FindSeqBanks(
        image, [&](const FoundSeqBank& b) { seqBanks.push_back(b); }, &mode);
    if (seqBanks.empty()) throw Error(kNoSeqBankFound, image);
    const std::vector<uint8_t> bytes = ReadWholeImage(image, mode);
    const std::vector<ImageSoundBank> banks = ReadImageSoundBanks(ByteView(bytes));
    if (banks.empty()) throw Error(kNoBankFound, image);
    std::vector<const ImageSoundBank*> candidates;
    for (const ImageSoundBank& b : banks) candidates.push_back(&b);
    std::optional<std::size_t> chosen;
    if (bankArg) {
        int32_t n = -1;
        try {
            n = StrToInt(*bankArg);
        } catch (const Error&) {
        }
        if (n < 0)
            throw UsageError("--bank takes a found-bank line from 0, not '" + *bankArg + "'");
        if (static_cast<std::size_t>(n) >= banks.size()) {
            throw Error(NoSuchBankLine(n, static_cast<int64_t>(banks.size())), image);
        }
        chosen = static_cast<std::size_t>(n);
    }
    const std::optional<FileId> imageId = IdOf(image);
    std::vector<FileId> inputs;
    if (imageId) inputs.push_back(*imageId);

    int32_t passedOver = 0;
    for (std::size_t line = 0; line < seqBanks.size(); ++line) {
        const FoundSeqBank& sb = seqBanks[line];
        const SeqBank seqs(ByteView(bytes).subspan(static_cast<std::size_t>(sb.Offset),
                                                   static_cast<std::size_t>(sb.Length)),
                           image);
        const std::vector<uint8_t> used = ProgramsUsed(seqs);
        const std::size_t pick = chosen ? *chosen : PairSoundBank(candidates, sb.Offset, used);
        const ImageSoundBank& sound = banks[pick];
        const std::vector<uint8_t> lacks = MissingPrograms(sound, used);
        report->Pair(line, sb.Offset, pick, sound.found.Offset, lacks);
        if (sound.model.banks.empty()) throw Error(msg::kNoBankAtLine, image);
        SynthBank synth;
        synth.model = &sound.model;
        synth.waves = DecodeSynthWaves(sound.model, TableBytes(ByteView(bytes), sound.found));
        RenderSettings s = settings;
        std::string name =
            StripExtension(RipFileName(static_cast<int32_t>(line), image, "sbk")) + "_";
        if (!settings.outDir.empty()) name = IntoFolder(settings.outDir, name);
        s.outDir.clear();
        s.prefix = name;
        passedOver += RenderSongs(seqs, synth, s, inputs, Sinks(*report, progress));
        progress.Wipe();
        report->PairDone();
    }
    return Finish(passedOver, *report);
}

}  // namespace

int Render(const Parsed& args, Output& out) {
    for (const std::string& path : args.operands) {
        if (path.empty())
            throw UsageError("takes an image, or a sequence bank, a control file and a table file");
    }
    if (args.operands.size() == 2) {
        throw UsageError("takes an image, or a sequence bank, a control file and a table file");
    }
    RenderSettings settings = Settings(args);
    Progress progress(StderrIsTerminal() && !out.json());
    try {
        if (args.operands.size() == 1) {
            if (!settings.songs.empty())
                throw UsageError("--song needs a sequence bank, not an image");
            return RenderImage(args, out, settings, progress);
        }
        if (args.Has("bank")) throw UsageError("--bank needs an image");
        Json& doc = out.Doc();
        doc["sbk"] = args.operands[0];
        doc["ctl"] = args.operands[1];
        doc["tbl"] = args.operands[2];
        PutSettings(doc, settings);
        const std::unique_ptr<RenderReport> report = MakeRenderReport(out, false);
        const int32_t passedOver =
            RenderSequenceBank(args.operands[0], args.operands[1], args.operands[2], settings,
                               Sinks(*report, progress));
        progress.Wipe();
        return Finish(passedOver, *report);
    } catch (const SongTooLong& e) {
        progress.Wipe();
        throw Error(std::string(e.what()) + " (--max-seconds erlaubt mehr)");
    } catch (...) {
        progress.Wipe();
        throw;
    }
}

}  // namespace bh::cli
