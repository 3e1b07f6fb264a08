#include "cli/cli.h"
#include "rom/batch.h"

namespace bh::cli {

BatchFind WhatToFind(const Parsed& args) {
    if (args.Has("fixed-lengths")) {
        if (args.Has("exact")) throw UsageError("--fixed-lengths does not take --exact");
        if (args.Has("sequences")) throw UsageError("--sequences does not take --fixed-lengths");
        return BatchFind::Banks;
    }
    if (args.Has("sequences")) {
        if (args.Has("exact")) throw UsageError("--sequences does not take --exact");
        return BatchFind::Sequences;
    }
    return BatchFind::ExactBanks;
}

int Search(const Parsed& args, Output& out) {
    const BatchFind find = WhatToFind(args);
    const BatchImages images = CollectImages(args.operands, args.Has("recursive"));
    const std::unique_ptr<ImageReport> report =
        MakeImageReport(out, images, ImageReport::Command::Search, find == BatchFind::Sequences);
    int code = kExitOk;
    SearchImages(images, find,
                 {[&](std::size_t k, int32_t, const FoundBank& b) { report->Bank(k, b); },
                  [&](std::size_t k, int32_t, const FoundSeqBank& b) { report->SeqBank(k, b); },
                  [&](std::size_t k, int32_t byteOrder, std::exception_ptr error) {
                      if (error) code = kExitFailed;
                      report->End(k, byteOrder, error);
                  }});
    report->Finish();
    return code;
}

}  // namespace bh::cli
