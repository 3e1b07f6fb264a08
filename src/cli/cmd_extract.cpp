#include "cli/cli.h"
#include "export/extract.h"

namespace bh::cli {

namespace {

const char* FormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::Aifc:
            return "aifc";
        case SampleFormat::Raw:
            return "raw";
        case SampleFormat::Wav:
            break;
    }
    return "wav";
}

Json SoundJson(const ExtractedSound& s, const ExtractOptions& options) {
    const bool written = s.reason.empty();
    return {{"instrument", s.slot == "P" ? Json("P") : Json(s.instrument)},
            {"sound", s.sound},
            {"path", s.path},
            {"written", written},
            {"reason", written ? Json(nullptr) : Json(s.reason)},
            {"format", FormatName(options.format)},
            {"decoded", options.decode},
            {"fileSize", written ? Json(s.fileSize) : Json(nullptr)},
            {"rate", written && s.rate != 0 ? Json(s.rate) : Json(nullptr)},
            {"base", s.wave.Base},
            {"length", s.wave.Len},
            {"typ", s.wave.Typ},
            {"loop", s.loop ? LoopJson(*s.loop) : Json(nullptr)},
            {"loopInFile", s.loopInFile}};
}

}  // namespace

int Extract(const Parsed& args, Output& out) {
    ExtractOptions options;
    int formats = 0;
    for (const char* name : {"wav", "aifc", "raw"}) {
        if (!args.Has(name)) continue;
        ++formats;
        options.format = std::string(name) == "aifc"  ? SampleFormat::Aifc
                         : std::string(name) == "raw" ? SampleFormat::Raw
                                                      : SampleFormat::Wav;
    }
    if (formats > 1) throw UsageError("takes one of --wav, --aifc and --raw");
    options.makeDirs = args.Has("make-dirs");
    options.percussion = args.Has("percussion");
    options.decode = args.Has("decode");
    if (options.decode && options.format != SampleFormat::Wav) {
        throw UsageError("--decode writes WAV files only");
    }
    options.outDir = args.Value("out").value_or("");
    if (args.Has("out") && options.outDir.empty()) throw UsageError("--out needs a folder");
    const std::string& ctl = args.operands[0];
    const std::string& tbl = args.operands[1];
    if (ctl.empty() || tbl.empty()) throw UsageError("takes a control file and a table file");
    Json& doc = out.Doc();
    doc["ctl"] = ctl;
    doc["tbl"] = tbl;
    const std::unique_ptr<FileReport> report = MakeFileReport(out, doc["sounds"] = Json::array());
    report->WarnUnlessBankFile(ctl);
    Session session;
    const int32_t skipped = ExtractSamples(
        session, ctl, tbl, options,
        {[&](const std::string& line) { report->Written(line); },
         [&](const std::string& line) { report->Skipped(line); },
         [&](const ExtractedSound& s) { report->Entry([&] { return SoundJson(s, options); }); }});
    doc["skipped"] = skipped;
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
