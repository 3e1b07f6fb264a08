// The default search and rip (the exact measure) beside a plain read and the fixed measure, over
// images of 64 MB and 512 MB in byte orders 1, 2 and 4: random bytes around ten compiled banks
// with their tables right behind or before their control data, as ROMs mostly lay them out;
// and ("far") the same with two tables far off (one without loops), so that the pass over the
// rest of the image runs too.
#include <filesystem>
#include <memory>

#include "bank/session.h"
#include "bench.h"
#include "rom/exact.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh::bench {

namespace {

// Every found bank written as its two files into dir, as 'rip' does.
void RipAll(const std::string& path, const std::string& dir, bool exact) {
    auto session = std::make_unique<bh::Session>();
    int32_t index = 0;
    const bh::FoundBankSink rip = [&](const bh::FoundBank& bank) {
        const std::string stem = dir + "/bank" + std::to_string(index++);
        bh::CopyRomStretch(path, stem + ".ctl", bank.Offset, bank.CtlLength,
                           session->ByteOrderMode);
        bh::CopyRomStretch(path, stem + ".tbl", bh::TableOffset(bank), bank.TblLength,
                           session->ByteOrderMode);
    };
    if (exact) {
        bh::FindBanksExact(*session, path, rip);
    } else {
        bh::FindBanks(*session, path, rip);
    }
}

}  // namespace

void BenchDefault(const TempDir& dir) {
    for (bool far : {false, true}) {
        for (int64_t mb : {64, 512}) {
            for (int mode : {1, 2, 4}) {
                const std::string name = std::string(far ? "far_" : "") + std::to_string(mb) +
                                         "mb_mode" + std::to_string(mode);
                try {
                    ImageSpec plan;
                    plan.size = mb * kMiB;
                    plan.mode = mode;
                    plan.banks = CompiledBanks(plan.size, far);
                    const std::string path = dir / ("default_" + name + ".v64");
                    WriteImage(path, plan);
                    const std::string out = dir / ("default_" + name);
                    std::filesystem::create_directory(out);
                    const int32_t found = SearchExact(path);
                    if (found != 10)
                        Note(name + ": the default search found " + std::to_string(found));
                    std::vector<double> best;
                    {
                        const RepsAtMost few(mb > 64 ? 3 : Reps());
                        best = BestSeconds({
                            [&] { PlainRead(path); },
                            [&] { SearchExact(path); },
                            [&] { Search(path); },
                            [&] { RipAll(path, out, true); },
                            [&] { RipAll(path, out, false); },
                        });
                    }
                    Figure("read_s_" + name, best[0], 3);
                    Figure("default_search_s_" + name, best[1], 3);
                    Figure("fixed_search_s_" + name, best[2], 3);
                    Figure("default_search_vs_read_" + name, best[1] / best[0]);
                    Figure("default_search_vs_fixed_" + name, best[1] / best[2]);
                    Figure("default_rip_s_" + name, best[3], 3);
                    Figure("fixed_rip_s_" + name, best[4], 3);
                    Figure("default_rip_vs_read_" + name, best[3] / best[0]);
                    PeakFigure("peak_rss_mb_default_search_" + name, {"cli", "search", path});
                    PeakFigure("peak_rss_mb_fixed_search_" + name,
                               {"cli", "search", "--fixed-lengths", path});
                    PeakFigure("peak_rss_mb_default_rip_" + name, {"cli", "rip", path, "-o", out});
                    PeakFigure("peak_rss_mb_fixed_rip_" + name,
                               {"cli", "rip", "--fixed-lengths", path, "-o", out});
                    std::filesystem::remove_all(out);
                    std::filesystem::remove(path);
                } catch (const std::exception& e) {
                    NoFigure("default_search_vs_read_" + name, e.what());
                }
            }
        }
    }
}

}  // namespace bh::bench
