#include "cli/cli.h"
#include "export/extract.h"

namespace bh::cli {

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
    const std::string& ctl = args.operands[0];
    const std::string& tbl = args.operands[1];
    if (ctl.empty() || tbl.empty()) throw UsageError("takes a control file and a table file");

    Session session;
    const int32_t skipped = ExtractSamples(session, ctl, tbl, options,
                                           {[&](const std::string& line) { out.Line(line); },
                                            [&](const std::string& line) { out.Note(line); }});
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
