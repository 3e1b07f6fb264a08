#include <cstdint>
#include <optional>
#include <set>

#include "cli/cli.h"
#include "rom/batch.h"
#include "rom/rip.h"

namespace bh::cli {

namespace {

uint64_t LineIndex(const std::string& text) {
    const std::string refusal = "--line takes a 0-based found-bank line number, not '" + text + "'";
    if (text.empty() || text.size() > 18) throw UsageError(refusal);
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw UsageError(refusal);
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

int64_t TableAtOption(const std::string& text) {
    const std::optional<uint64_t> value = ParseOffsetText(text);
    if (!value) {
        throw UsageError("--table-at takes an offset ($HEX, 0xHEX or decimal), not '" + text + "'");
    }
    return static_cast<int64_t>(*value);
}

}  // namespace

int Rip(const Parsed& args, Output& out) {
    RipPlan plan;
    for (const std::string& line : args.Values("line")) plan.lines.insert(LineIndex(line));
    plan.folder = args.Value("out");
    if (plan.folder && plan.folder->empty()) throw UsageError("--out needs a folder");
    const BatchFind find = WhatToFind(args);
    const bool sequences = find == BatchFind::Sequences;
    if (const std::optional<std::string> at = args.Value("table-at")) {
        if (sequences) throw UsageError("--sequences does not take --table-at");
        if (plan.lines.size() != 1 || args.Values("line").size() != 1) {
            throw UsageError("--table-at needs exactly one --line");
        }
        if (args.operands.size() != 1) throw UsageError("--table-at takes one image");
        plan.tableAt = TableAtOption(*at);
    }
    RefuseCollidingImages(plan, args.operands);

    const BatchImages images = CollectImages(args.operands, false);
    const std::unique_ptr<ImageReport> report =
        MakeImageReport(out, images, ImageReport::Command::Rip, sequences);
    int code = kExitOk;
    try {
        RipImages(images, find, plan,
                  {[&](std::size_t k, uint64_t, const FoundBank& b) { report->Bank(k, b); },
                   [&](std::size_t k, uint64_t, const FoundSeqBank& b) { report->SeqBank(k, b); },
                   [&](std::size_t k, uint64_t line, RipPart part, const std::string& path) {
                       report->Written(k, line, part, path);
                   },
                   [&](std::size_t k, int32_t byteOrder, uint64_t, std::exception_ptr error) {
                       if (error) code = kExitFailed;
                       report->End(k, byteOrder, error);
                   }});
    } catch (const MissingLine& e) {
        throw UsageError("--line " + std::to_string(e.line) + " is not a " +
                         (sequences ? "found-sequence" : "found-bank") + " line (" +
                         std::to_string(e.count) + " found" +
                         (images.named ? " in " + images.paths[e.image] : "") + ")");
    }
    report->Finish();
    return code;
}

}  // namespace bh::cli
