// The rip of a bank with a 16 MB table out of a 20 MB image, in byte orders 1 and 4, against the
// same bytes copied through File in the rip's own chunk size; and the rip's peak memory.
#include <algorithm>
#include <filesystem>

#include "bench.h"
#include "common/file.h"
#include "rom/byte_order.h"
#include "rom/rip.h"

namespace bh::bench {

namespace {

// The same bytes through File read and write in the rip's own chunk size.
void PlainCopy(const std::string& from, const std::string& to, int64_t offset, int64_t length) {
    static std::vector<uint8_t> chunk(kCopyChunk);
    bh::File in = bh::File::OpenRead(from);
    in.Seek(offset);
    bh::File out = bh::File::Create(to);
    for (int64_t done = 0; done < length; done += kCopyChunk) {
        auto n = static_cast<int32_t>(std::min<int64_t>(kCopyChunk, length - done));
        in.ReadExact(chunk.data(), n);
        out.Write(chunk.data(), n);
    }
    out.Close();
    in.Close();
}

}  // namespace

void BenchRip(const TempDir& dir) {
    // One instrument of eight sounds of 2 MB each: a 16 MB table behind a small control stretch.
    bh::test::BankSpec bankSpec;
    bankSpec.instruments.resize(1);
    bankSpec.instruments[0].sounds.resize(8);
    for (auto& s : bankSpec.instruments[0].sounds) s.length = 2 * static_cast<int32_t>(kMiB);
    bh::test::BuiltBank bank = bh::test::BuildBank(bankSpec);
    ByteVec bytes = bank.Stretch();
    const int64_t bankAt = 0x1003;  // off the groups of four
    const auto ctlLength = static_cast<int32_t>(bank.ctl.size());
    const auto tblLength = static_cast<int32_t>(bank.tbl.size());
    const int64_t tblAt = bankAt + ctlLength;

    auto rip = [&](const std::string& image, const std::string& ctlOut, const std::string& tblOut) {
        // The mode is the image's own, as the search before a rip would have set it.
        const int32_t mode = bh::DetectByteOrder(image);
        bh::CopyRomStretch(image, ctlOut, static_cast<int32_t>(bankAt), ctlLength, mode);
        bh::CopyRomStretch(image, tblOut, static_cast<int32_t>(tblAt), tblLength, mode);
    };
    std::vector<double> ratios;
    for (int mode : {1, 4}) {
        const std::string suffix = "_mode" + std::to_string(mode);
        try {
            ImageSpec plan;
            plan.size = 20 * kMiB;
            plan.mode = mode;
            plan.banks = {{bankAt, bytes}};
            const std::string image = dir / ("rip" + suffix + ".v64");
            WriteImage(image, plan);
            const std::string ctlOut = dir / "rip.ctl", tblOut = dir / "rip.tbl";
            rip(image, ctlOut, tblOut);
            if (bh::test::ReadFile(tblOut) != bank.tbl || bh::test::ReadFile(ctlOut) != bank.ctl)
                Note("rip" + suffix + ": the ripped files differ from the bank's bytes");
            // Every round writes new files, and the folder is emptied between the rounds:
            // writing over a file of the last round would make one job pay for dropping the
            // other's pages, which costs more than the copy itself.
            const std::string outDir = dir / "out";
            int round = 0;
            auto fresh = [&](const char* what) {
                std::filesystem::create_directories(outDir);
                return outDir + "/" + what + std::to_string(round++);
            };
            auto ripJob = [&] {
                const std::string stem = fresh("rip");
                rip(image, stem + ".ctl", stem + ".tbl");
            };
            auto copyJob = [&] {
                const std::string stem = fresh("copy");
                PlainCopy(image, stem + ".ctl", bankAt, ctlLength);
                PlainCopy(image, stem + ".tbl", tblAt, tblLength);
            };
            auto clear = [&] { std::filesystem::remove_all(outDir); };
            std::vector<double> best = BestSeconds({copyJob, ripJob}, clear);
            const int64_t total = int64_t{ctlLength} + tblLength;
            Figure("copy_mb_s" + suffix, MBps(total, best[0]), 0);
            Figure("rip_mb_s" + suffix, MBps(total, best[1]), 0);
            Figure("rip_vs_copy" + suffix, best[1] / best[0]);
            ratios.push_back(best[1] / best[0]);
            if (mode == 4) {
                PeakFigure("peak_rss_mb_rip_16mb",
                           {"rip", image, tblOut, std::to_string(tblAt), std::to_string(tblLength),
                            std::to_string(mode)});
            }
            for (const auto& p : {image, ctlOut, tblOut}) std::filesystem::remove(p);
        } catch (const std::exception& e) {
            NoFigure("rip_vs_copy" + suffix, e.what());
        }
    }
    if (ratios.size() == 2) {
        Figure("rip_vs_copy", std::max(ratios[0], ratios[1]));
    } else {
        NoFigure("rip_vs_copy", "not every byte order could be ripped");
    }
}

}  // namespace bh::bench
