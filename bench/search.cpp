// The search over 64 MB in each byte order, with random filler and with a "B1" every 4 KB,
// against a plain read of the same file in the search's blocks; and its peak memory, which
// must not follow the image's size.
#include <filesystem>

#include "bench.h"

namespace bh::bench {

void BenchSearch(const TempDir& dir) {
    const int64_t size = 64 * kMiB;
    struct Case {
        std::string name;
        int mode;
        Filler filler;
        bool headline;  // one of the figures compared from run to run
    };
    const Case cases[] = {
        {"mode1", 1, Filler::Random, true},  {"mode2", 2, Filler::Random, false},
        {"mode3", 3, Filler::Random, false}, {"mode4", 4, Filler::Random, true},
        {"dense", 1, Filler::Dense, true},   {"dense_mode4", 4, Filler::Dense, false},
    };
    for (const Case& c : cases) {
        const std::string ratioName = "search_vs_read_" + c.name;
        try {
            ImageSpec plan;
            plan.size = size;
            plan.mode = c.mode;
            plan.filler = c.filler;
            plan.banks = SpreadBanks(size, 20);
            const std::string path = dir / ("search_" + c.name + ".v64");
            WriteImage(path, plan);
            int32_t found = Search(path);
            if (found != 20)
                Note(ratioName + ": the search found " + std::to_string(found) + " banks of 20");
            std::vector<double> best =
                BestSeconds({[&] { PlainRead(path); }, [&] { Search(path); }});
            Figure("read_mb_s_" + c.name, MBps(size, best[0]), 0);
            Figure("search_mb_s_" + c.name, MBps(size, best[1]), 0);
            Figure(ratioName, best[1] / best[0]);
            if (c.name == "mode1") {
                PeakFigure("peak_rss_mb_search_64mb", {"search", path});
            }
            std::filesystem::remove(path);
        } catch (const std::exception& e) {
            NoFigure(ratioName, e.what());
        }
    }
    // The same search over an image of 1 MB: the peak must not follow the image's size.
    try {
        ImageSpec small;
        small.size = kMiB;
        small.banks = SpreadBanks(small.size, 2);
        const std::string path = dir / "search_small.v64";
        WriteImage(path, small);
        PeakFigure("peak_rss_mb_search_1mb", {"search", path});
        PeakFigure("peak_rss_mb_idle", {"idle"});
    } catch (const std::exception& e) {
        NoFigure("peak_rss_mb_search_1mb", e.what());
    }
}

}  // namespace bh::bench
