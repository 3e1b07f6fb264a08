// search -r over a folder of 32 images of 16 MB in the four byte orders, against reading the
// same files one after another in the search's blocks: the images are searched side by side.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "bench.h"

namespace bh::bench {

namespace {

// bankhaul-cli search -r over the folder, its lines into file (or thrown away).
std::string BatchCommand(const std::string& folder, const std::string& file = "/dev/null") {
    // The command runs through a shell, so the single quotes keep a path with spaces together as
    // one argument.
    return std::string("'") + BANKHAUL_CLI_PATH + "' search -r '" + folder + "' >'" + file + "'";
}

}  // namespace

void BenchBatch(const TempDir& dir) {
    constexpr int kImages = 32;
    constexpr int kBanksEach = 4;
    const int64_t size = 16 * kMiB;
    try {
        const std::string folder = dir / "batch";
        std::filesystem::create_directories(folder + "/more");
        std::vector<std::string> images;
        for (int k = 0; k < kImages; ++k) {
            ImageSpec plan;
            plan.size = size;
            // The modes cycle 1, 2, 3, 4, 1 and so on with k, which gives eight images in each
            // byte order. The seed differs per image, so no two share their filler.
            plan.mode = 1 + k % 4;
            plan.banks = SpreadBanks(size, kBanksEach);
            plan.seed = static_cast<uint64_t>(k + 1);
            // Even images lie in the folder itself and odd ones in its subfolder, so the search
            // finds all of them only if it descends.
            images.push_back(folder + (k % 2 == 0 ? "/" : "/more/") + "game" + std::to_string(k) +
                             ".v64");
            WriteImage(images.back(), plan);
        }
        const std::string lines = dir / "batch.txt";
        // An untimed run first: it shows that the command works and keeps its lines for the count
        // below.
        if (std::system(BatchCommand(folder, lines).c_str()) != 0) {
            NoFigure("batch_search_vs_read", "bankhaul-cli search -r failed");
            return;
        }
        const ByteVec text = bh::test::ReadFile(lines);
        // Each bank found is one line, so 32 images of 4 banks should give 128. Another count only
        // adds a note, and the timing still runs.
        const auto found = std::count(text.begin(), text.end(), '\n');
        if (found != kImages * kBanksEach)
            Note("batch_search_vs_read: the search found " + std::to_string(found) + " banks of " +
                 std::to_string(kImages * kBanksEach));
        std::vector<double> best =
            BestSeconds({[&] {
                             for (const std::string& image : images) PlainRead(image);
                         },
                         [&] {
                             // The exception leaves BestSeconds without any times and ends in the
                             // catch below, which prints n/a.
                             if (std::system(BatchCommand(folder).c_str()) != 0)
                                 throw std::runtime_error("search -r failed");
                         }});
        const int64_t total = size * kImages;
        Figure("batch_read_mb_s", MBps(total, best[0]), 0);
        Figure("batch_search_mb_s", MBps(total, best[1]), 0);
        // Below 1 the search beat the serial read: 0.25 s against 0.50 s gives 0.50. The core
        // count is noted because the ratio depends on it.
        Figure("batch_search_vs_read", best[1] / best[0]);
        Note("batch_search_vs_read: " + std::to_string(std::thread::hardware_concurrency()) +
             " cores");
        PeakFigure("peak_rss_mb_batch_search", {"cli", "search", "-r", folder});
        std::filesystem::remove_all(folder);
        std::filesystem::remove(lines);
    } catch (const std::exception& e) {
        NoFigure("batch_search_vs_read", e.what());
    }
}

}  // namespace bh::bench
