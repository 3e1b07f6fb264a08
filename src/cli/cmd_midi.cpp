#include "cli/cli.h"
#include "export/midi.h"

namespace bh::cli {

namespace {

const char* KindName(SeqKind kind) {
    switch (kind) {
        case SeqKind::Midi:
            return "midi";
        case SeqKind::Compressed:
            return "compressed";
        case SeqKind::Empty:
            return "empty";
        case SeqKind::Unknown:
            break;
    }
    return "unknown";
}

Json EntryJson(const MidiEntry& e) {
    const bool written = e.reason.empty();
    return {{"entry", e.number},
            {"kind", KindName(e.kind)},
            {"path", e.path},
            {"written", written},
            {"reason", written ? Json(nullptr) : Json(e.reason)},
            {"fileSize", written ? Json(e.fileSize) : Json(nullptr)}};
}

}  // namespace

int Midi(const Parsed& args, Output& out) {
    const std::optional<std::string> folder = args.Value("out");
    if (folder && folder->empty()) throw UsageError("--out needs a folder");
    const std::string& sbk = args.operands[0];
    if (sbk.empty()) throw UsageError("takes one sequence bank");
    Json& doc = out.Doc();
    doc["sbk"] = sbk;
    doc["out"] = folder ? Json(*folder) : Json(nullptr);
    const std::unique_ptr<FileReport> report = MakeFileReport(out, doc["songs"] = Json::array());
    const int32_t skipped = WriteSequenceMidis(
        sbk, folder.value_or(""),
        {[&](const std::string& l) { report->Written(l); },
         [&](const std::string& l) { report->Skipped(l); },
         [&](const MidiEntry& e) { report->Entry([&] { return EntryJson(e); }); }});
    doc["skipped"] = skipped;
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
