// The SoundFont of a bank of 1000 ADPCM sounds against extract --decode of the same bank: the
// same decoding, one file written instead of a thousand.
#include <filesystem>
#include <memory>

#include "bank/session.h"
#include "bench.h"
#include "common/file.h"
#include "export/extract.h"
#include "export/sf2.h"

namespace bh::bench {

void BenchSoundFont(const TempDir& dir) {
    const char* figure = "sf2_vs_decode";
    try {
        const ManySounds many = CompileManySounds(8, 125, 4096, true);
        const bh::test::CompiledBank& bank = many.bank;
        const std::string ctl = dir / "adpcm.ctl", tbl = dir / "adpcm.tbl";
        bh::test::WriteFile(ctl, bank.ctl);
        bh::test::WriteFile(tbl, bank.tbl);
        const std::string decodeDir = dir / "decoded";
        const std::string sf2 = dir / "adpcm.sf2";
        std::filesystem::create_directory(decodeDir);
        int32_t decodeSkips = 0, sf2Skips = 0;
        auto decode = [&] {
            bh::test::CurrentDirGuard keep;
            bh::ChangeDir(decodeDir);
            auto session = std::make_unique<bh::Session>();
            bh::ExtractOptions options;
            options.decode = true;
            decodeSkips = bh::ExtractSamples(*session, ctl, tbl, options);
        };
        auto soundFont = [&] { sf2Skips = bh::ExportSoundFont(ctl, tbl, sf2, {}, {}); };
        auto clear = [&] {
            std::filesystem::remove_all(decodeDir);
            std::filesystem::create_directory(decodeDir);
            std::filesystem::remove(sf2);
        };
        std::vector<double> best = BestSeconds({decode, soundFont}, clear);
        if (decodeSkips != 0 || sf2Skips != 0) {
            Note(std::string(figure) + ": sounds were passed over");
        }
        Figure("decode_sounds_per_s", static_cast<double>(many.Count()) / best[0], 0);
        Figure("sf2_sounds_per_s", static_cast<double>(many.Count()) / best[1], 0);
        Figure(figure, best[1] / best[0]);
        // Every decoded sample is held until the file is written: 14 MB of them here.
        PeakFigure("peak_rss_mb_sf2", {"sf2", ctl, tbl, sf2});
    } catch (const std::exception& e) {
        NoFigure(figure, e.what());
    }
}

}  // namespace bh::bench
