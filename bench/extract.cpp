// extract over a bank of 1000 sounds of 4 KB, as WAV and as raw files, against as many files
// of the same sizes written with File; a re-extraction over the files of an earlier one; and the
// same replacements through OutputFile with one flush per file against one batch's flush.
#include <filesystem>
#include <memory>
#include <optional>

#include "bank/session.h"
#include "bench.h"
#include "common/file.h"
#include "export/extract.h"

namespace bh::bench {

void BenchExtract(const TempDir& dir) {
    // Eight instruments of 125 sounds, 4 KB each.
    const ManySounds many = CompileManySounds(8, 125, 4096, false);
    const bh::test::CompiledBank& bank = many.bank;
    const std::string ctl = dir / "bank.ctl", tbl = dir / "bank.tbl";
    bh::test::WriteFile(ctl, bank.ctl);
    bh::test::WriteFile(tbl, bank.tbl);
    const auto files = static_cast<double>(many.Count());
    // The sound's bytes through the file layer, as a plain writer would put them.
    auto writeSound = [&](auto& out, std::size_t k) {
        out.Write(bank.tbl.data() + bank.waveBase[k], bank.waveLen[k]);
    };

    // The floor: as many files of the same sizes, created and written with File.
    const std::string plainDir = dir / "plain";
    std::filesystem::create_directory(plainDir);
    auto plain = [&] {
        for (std::size_t k = 0; k < many.Count(); ++k) {
            bh::File out = bh::File::Create(plainDir + "/" + many.Name(k) + ".raw");
            writeSound(out, k);
            out.Close();
        }
    };

    for (auto [name, format] :
         {std::pair{"wav", bh::SampleFormat::Wav}, std::pair{"raw", bh::SampleFormat::Raw}}) {
        const std::string figure = std::string("extract_") + name + "_files_per_s";
        try {
            const std::string outDir = dir / (std::string("out_") + name);
            std::filesystem::create_directory(outDir);
            auto extractInto = [&](const std::string& into) {
                bh::test::CurrentDirGuard keep;
                bh::ChangeDir(into);
                auto session = std::make_unique<bh::Session>();
                bh::ExtractOptions options;
                options.format = format;
                bh::ExtractSamples(*session, ctl, tbl, options);
            };
            auto run = [&] { extractInto(outDir); };
            run();
            const auto written = std::distance(std::filesystem::directory_iterator(outDir),
                                               std::filesystem::directory_iterator());
            if (written != static_cast<std::ptrdiff_t>(many.Count()))
                Note(figure + ": the run wrote " + std::to_string(written) + " files of " +
                     std::to_string(many.Count()));
            // A re-run over the files of an earlier one: each replaces an older file, which
            // must survive a crash whole or be replaced by a whole new one.
            const std::string againDir = dir / (std::string("again_") + name);
            std::filesystem::create_directory(againDir);
            auto again = [&] { extractInto(againDir); };
            again();
            // The first two write into emptied folders each round, as a first extraction would.
            auto clear = [&] {
                for (const std::string& d : {plainDir, outDir}) {
                    std::filesystem::remove_all(d);
                    std::filesystem::create_directory(d);
                }
            };
            // The same replacements through OutputFile alone: one flush per file, as outside a
            // batch, against one batch's flush; both over the older files of a first pass.
            const std::string replaceDir = dir / (std::string("replace_") + name);
            std::filesystem::create_directory(replaceDir);
            auto replace = [&](bool batched) {
                std::optional<bh::OutputBatch> batch;
                if (batched) batch.emplace();
                for (std::size_t k = 0; k < many.Count(); ++k) {
                    bh::OutputFile out =
                        bh::OutputFile::Create(replaceDir + "/" + many.Name(k) + ".raw");
                    writeSound(out, k);
                    out.Commit();
                }
                if (batch) batch->Finish();
            };
            replace(false);
            std::vector<double> best = BestSeconds(
                {plain, run, again, [&] { replace(false); }, [&] { replace(true); }}, clear);
            Figure(std::string("write_files_per_s_") + name, files / best[0], 0);
            Figure(figure, files / best[1], 0);
            Figure(std::string("extract_vs_write_") + name, best[1] / best[0]);
            Figure(std::string("reextract_files_per_s_") + name, files / best[2], 0);
            Figure(std::string("reextract_vs_extract_") + name, best[2] / best[1]);
            Figure(std::string("replace_per_file_flush_vs_batch_") + name, best[3] / best[4]);
            PeakFigure(std::string("peak_rss_mb_extract_") + name,
                       {"extract", ctl, tbl, name, outDir});
        } catch (const std::exception& e) {
            NoFigure(figure, e.what());
        }
    }
}

}  // namespace bh::bench
