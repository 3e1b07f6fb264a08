/*
 * Exports the instruments of a control file and its table file, as one SoundFont or as a directory
 * of SFZ files. Each command checks its operands and then passes Run its own document key and
 * export function. Run records the inputs and options, lets the export report through the sinks of
 * an InstrumentReport, and turns the number of skipped sounds into the exit code.
 */
#include "cli/cli.h"
#include "export/sf2.h"
#include "export/sfz.h"

namespace bh::cli {
namespace {

// Refuses an empty operand as a usage error before the document is touched or a file is opened.
// The argument what names the third operand, so that each command's message ends in its own words.
void CheckPaths(const Parsed& args, const std::string& what) {
    for (const std::string& path : args.operands) {
        if (path.empty()) throw UsageError("takes a control file, a table file and " + what);
    }
}

using Export = int32_t (*)(const std::string&, const std::string&, const std::string&,
                           const InstrumentOptions&, const InstrumentSinks&);

// The two exports report alike.
int Run(const Parsed& args, Output& out, const char* outKey, Export run) {
    // Modulation is on unless it is switched off, hence the negation; keyPerSound is off unless
    // asked for.
    const InstrumentOptions options{.keyPerSound = args.Has("key-per-sound"),
                                    .modulation = !args.Has("no-modulation")};
    Json& doc = out.Doc();
    // Indexing up to 2 relies on the command table, which demands exactly three operands for both
    // commands. These keys are set before the export runs, so the document already has them if it
    // throws.
    doc["ctl"] = args.operands[0];
    doc["tbl"] = args.operands[1];
    doc[outKey] = args.operands[2];
    doc["keyPerSound"] = options.keyPerSound;
    doc["modulation"] = options.modulation;
    // Held here for the whole run because the export calls back into the report through its sinks.
    const std::unique_ptr<InstrumentReport> report = MakeInstrumentReport(out);
    report->WarnUnlessBankFile(args.operands[0]);
    const int32_t skipped =
        run(args.operands[0], args.operands[1], args.operands[2], options, report->Sinks());
    doc["skipped"] = skipped;
    // A single skipped sound is enough for the failure status, although the export itself came to
    // its end.
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace

int Sf2(const Parsed& args, Output& out) {
    CheckPaths(args, "the SoundFont to write");
    return Run(args, out, "out", ExportSoundFont);
}

// The third operand is a directory here, so the document names it under "dir" where Sf2 uses
// "out".
int Sfz(const Parsed& args, Output& out) {
    CheckPaths(args, "a directory");
    return Run(args, out, "dir", ExportSfz);
}

}  // namespace bh::cli
