#include "cli/cli.h"
#include "export/extract.h"

namespace bh::cli {

int Extract(const Args& args) {
    ExtractOptions options;
    std::vector<std::string> paths;
    int formats = 0;
    for (const std::string& a : args) {
        if (a == "--wav" || a == "--aifc" || a == "--raw") {
            ++formats;
            options.format = a == "--aifc"  ? SampleFormat::Aifc
                             : a == "--raw" ? SampleFormat::Raw
                                            : SampleFormat::Wav;
        } else if (a == "--make-dirs") {
            options.makeDirs = true;
        } else if (a == "--percussion") {
            options.percussion = true;
        } else if (a == "--decode") {
            options.decode = true;
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("extract does not know the option '" + a + "'");
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 2 || paths[0].empty() || paths[1].empty()) {
        throw UsageError("extract takes a control file and a table file");
    }
    if (formats > 1) throw UsageError("extract takes one of --wav, --aifc and --raw");
    if (options.decode && options.format != SampleFormat::Wav) {
        throw UsageError("--decode writes WAV files only");
    }

    Session session;
    const int32_t skipped = ExtractSamples(session, paths[0], paths[1], options, {Out, Err});
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
