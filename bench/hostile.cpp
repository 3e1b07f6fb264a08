// The crafted worst image (a bank header every 8 bytes) in seconds per MB, with the default and
// the fixed measure, beside an honest image of random bytes around ten banks: what the work per
// candidate costs when every 8 bytes are one.
#include <filesystem>

#include "bench.h"

namespace bh::bench {

void BenchHostile(const TempDir& dir) {
    try {
        const int64_t mb = 4;
        const std::string path = dir / "hostile.v64";
        bh::test::WriteFile(path, PatternBytes(static_cast<std::size_t>(mb * kMiB)));
        ImageSpec honest;
        honest.size = 64 * kMiB;
        honest.banks = CompiledBanks(honest.size, false);
        const std::string plain = dir / "honest.v64";
        WriteImage(plain, honest);
        std::vector<double> best;
        {
            const RepsAtMost few(3);
            best = BestSeconds({[&] { SearchExact(path); }, [&] { Search(path); },
                                [&] { SearchExact(plain); }, [&] { Search(plain); }});
        }
        Figure("hostile_default_s_per_mb", best[0] / static_cast<double>(mb), 3);
        Figure("hostile_fixed_s_per_mb", best[1] / static_cast<double>(mb), 3);
        Figure("honest_default_s_per_mb", best[2] / 64.0, 5);
        Figure("honest_fixed_s_per_mb", best[3] / 64.0, 5);
        std::filesystem::remove(path);
        std::filesystem::remove(plain);
    } catch (const std::exception& e) {
        NoFigure("hostile_default_s_per_mb", e.what());
    }
}

}  // namespace bh::bench
