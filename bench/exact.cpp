// The exact search over 64 MB holding ten compiled banks, as ROMs lay them out: tables right
// behind or right before their control data, and two far off, one of them without loops, so
// that the locator scans the whole image once by loop proofs and once by plausibility; and over
// the handmade worst case, where each candidate is walked as a model.
#include <filesystem>

#include "bank/model.h"
#include "bench.h"
#include "rom/locate.h"

namespace bh::bench {

void BenchExact(const TempDir& dir) {
    using namespace bh::test;
    const int64_t size = 64 * kMiB;
    try {
        RomLayout rom(0x100000);
        int64_t farLooped = 0, farPlain = 0, farLoopedCtl = 0, farPlainCtl = 0;
        CompiledBank looped, plain;
        for (int k = 0; k < 10; ++k) {
            const CompiledBank bank = CompileBank(TenBanksPlan(k));
            if (k == 3 || k == 7) {
                const int64_t ctl = rom.Add(bank.ctl);
                rom.Skip(3 * kMiB);
                const int64_t tbl = rom.Add(bank.tbl);
                (k == 3 ? farLoopedCtl : farPlainCtl) = ctl;
                (k == 3 ? farLooped : farPlain) = tbl;
                (k == 3 ? looped : plain) = bank;
            } else {
                rom.AddBank(bank, k % 3 == 0 ? TablePlace::Before : TablePlace::After);
            }
            rom.Skip(2 * kMiB);
        }
        const ByteVec image = rom.Build(static_cast<std::size_t>(size), 2);
        const std::string path = dir / "exact.v64";
        WriteFile(path, image);
        const int32_t found = SearchExact(path);
        if (found != 10) Note("exact search found " + std::to_string(found) + " banks of 10");

        const std::vector<double> best =
            BestSeconds({[&] { Search(path); }, [&] { SearchExact(path); }});
        Figure("exact_search_64mb_s", best[1], 3);
        Figure("exact_vs_search_64mb", best[1] / best[0]);

        // The locator alone over the image in memory, for the two banks whose tables lie far.
        const ByteVec be = ToByteOrder(image, 2);
        struct Far {
            const char* name;
            int64_t ctl, tbl;
            const CompiledBank* bank;
        } fars[] = {{"locate_far_proof_64mb_s", farLoopedCtl, farLooped, &looped},
                    {"locate_far_plausible_64mb_s", farPlainCtl, farPlain, &plain}};
        for (const Far& f : fars) {
            const bh::BankModel model =
                bh::ReadBankModel(bh::ByteView(be).subspan(static_cast<std::size_t>(f.ctl)));
            bh::TableLocation at;
            const double seconds = BestSeconds({[&] {
                at = bh::LocateTable(be, model, f.ctl, static_cast<int64_t>(f.bank->ctl.size()));
            }})[0];
            if (at.offset != f.tbl) Note(std::string(f.name) + ": the table was not found");
            Figure(f.name, seconds, 3);
        }
        PeakFigure("peak_rss_mb_exact_search_64mb", {"exact", path});
        std::filesystem::remove(path);
    } catch (const std::exception& e) {
        NoFigure("exact_search_64mb_s", e.what());
    }
    // The search's handmade worst case, a bank every 8 bytes: each one is walked as a model.
    try {
        const std::string path = dir / "exact_pattern.v64";
        WriteFile(path, PatternBytes(static_cast<std::size_t>(kMiB)));
        const std::vector<double> best =
            BestSeconds({[&] { Search(path); }, [&] { SearchExact(path); }});
        Figure("exact_search_s_pattern_1mb", best[1], 3);
        Figure("exact_vs_search_pattern_1mb", best[1] / best[0]);
        std::filesystem::remove(path);
    } catch (const std::exception& e) {
        NoFigure("exact_search_s_pattern_1mb", e.what());
    }
}

}  // namespace bh::bench
