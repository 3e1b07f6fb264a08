// The search's handmade worst case (PatternBytes) over 1 MB and 64 MB: seconds, lines found per
// second, and the CLI's peak memory while every line is found before the chosen one is ripped.
#include <algorithm>
#include <filesystem>

#include "bench.h"
#include "common/file.h"

namespace bh::bench {

void BenchPattern(const TempDir& dir) {
    const ByteVec chunk = PatternBytes(4 * static_cast<std::size_t>(kMiB));
    for (int64_t mb : {1, 64}) {
        const std::string name = "search_s_pattern_" + std::to_string(mb) + "mb";
        try {
            const std::string path = dir / ("pattern" + std::to_string(mb) + ".v64");
            bh::File out = bh::File::Create(path);
            for (int64_t at = 0; at < mb * kMiB; at += static_cast<int64_t>(chunk.size())) {
                const auto n = static_cast<int32_t>(
                    std::min<int64_t>(static_cast<int64_t>(chunk.size()), mb * kMiB - at));
                out.Write(chunk.data(), n);
            }
            out.Close();
            int32_t found = 0;
            std::vector<double> best;
            {
                // A run of the large one takes seconds: once is enough to tell it from minutes.
                const RepsAtMost once(mb > 1 ? 1 : Reps());
                best = BestSeconds({[&] { found = Search(path); }});
            }
            Figure(name, best[0]);
            Figure("search_lines_per_s_pattern_" + std::to_string(mb) + "mb", found / best[0], 0);
            if (mb > 1) {
                // Every line is found before the chosen one is ripped: the lines are not kept.
                PeakFigure(
                    "peak_rss_mb_cli_rip_pattern_64mb",
                    {"cli", "rip", path, "--line", std::to_string(found - 1), "--out", dir.path()});
                PeakFigure("peak_rss_mb_cli_search_pattern_64mb", {"cli", "search", path});
            }
            std::filesystem::remove(path);
        } catch (const std::exception& e) {
            NoFigure(name, e.what());
        }
    }
}

}  // namespace bh::bench
