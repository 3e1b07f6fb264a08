#include "cli/cli.h"
#include "export/sf2.h"
#include "export/sfz.h"

namespace bh::cli {
namespace {

InstrumentSinks Sinks(Output& out) {
    return {[&out](const std::string& line) { out.Line(line); },
            [&out](const std::string& line) { out.Note(line); }};
}

void CheckPaths(const Parsed& args, const std::string& what) {
    for (const std::string& path : args.operands) {
        if (path.empty()) throw UsageError("takes a control file, a table file and " + what);
    }
}

}  // namespace

int Sf2(const Parsed& args, Output& out) {
    CheckPaths(args, "the SoundFont to write");
    const InstrumentOptions options{.keyPerSound = args.Has("key-per-sound")};
    const int32_t skipped =
        ExportSoundFont(args.operands[0], args.operands[1], args.operands[2], options, Sinks(out));
    return skipped > 0 ? kExitFailed : kExitOk;
}

int Sfz(const Parsed& args, Output& out) {
    CheckPaths(args, "a directory");
    const InstrumentOptions options{.keyPerSound = args.Has("key-per-sound")};
    const int32_t skipped =
        ExportSfz(args.operands[0], args.operands[1], args.operands[2], options, Sinks(out));
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
