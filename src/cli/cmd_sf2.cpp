#include "cli/cli.h"
#include "export/sf2.h"
#include "export/sfz.h"

namespace bh::cli {
namespace {

struct InstrumentArgs {
    std::vector<std::string> paths;
    InstrumentOptions options;
};

InstrumentArgs Parse(const Args& args, const std::string& command, const std::string& what) {
    InstrumentArgs parsed;
    for (const std::string& a : args) {
        if (a == "--key-per-sound") {
            parsed.options.keyPerSound = true;
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError(command + " does not know the option '" + a + "'");
        } else {
            parsed.paths.push_back(a);
        }
    }
    if (parsed.paths.size() != 3 || parsed.paths[0].empty() || parsed.paths[1].empty() ||
        parsed.paths[2].empty()) {
        throw UsageError(command + " takes a control file, a table file and " + what);
    }
    return parsed;
}

}  // namespace

int Sf2(const Args& args) {
    const InstrumentArgs a = Parse(args, "sf2", "the SoundFont to write");
    const int32_t skipped =
        ExportSoundFont(a.paths[0], a.paths[1], a.paths[2], a.options, {Out, Err});
    return skipped > 0 ? kExitFailed : kExitOk;
}

int Sfz(const Args& args) {
    const InstrumentArgs a = Parse(args, "sfz", "a directory");
    const int32_t skipped = ExportSfz(a.paths[0], a.paths[1], a.paths[2], a.options, {Out, Err});
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
