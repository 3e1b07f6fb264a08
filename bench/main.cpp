// bankhaul-bench: times search, rip and extraction on images it writes itself, each against the
// plain file operations underneath it, and prints one "name: value" line per figure. Every
// measurement is the best of several runs, so that the page cache is warm and the figures hold
// from run to run. Nothing here fails on a figure; a command that cannot run prints "n/a".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bank/session.h"
#include "common/error.h"
#include "common/file.h"
#include "export/extract.h"
#include "export/midi.h"
#include "export/render.h"
#include "export/sf2.h"
#include "rom/byte_order.h"
#include "rom/exact.h"
#include "rom/locate.h"
#include "rom/rip.h"
#include "rom/search.h"
#include "rom/seq_search.h"
#include "seq/compressed.h"
#include "support/bank_compiler.h"
#include "support/builders.h"
#include "support/seq_builder.h"
#include "synth/synth.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#define BANKHAUL_BENCH_HAS_RUSAGE 1
#endif

// bench/browser.cpp
void BenchBrowser(const bh::test::TempDir& dir, int reps);

namespace {

using bh::test::ByteVec;
using bh::test::Placement;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int32_t kReadBlock = 64000;  // the search's own block size
constexpr int32_t kCopyChunk = 16000;  // the rip's own chunk size

int gReps = 7;
std::string gSelf;  // this executable, for the child processes that measure peak memory

void Figure(const std::string& name, double value, int decimals = 2) {
    std::printf("%s: %.*f\n", name.c_str(), decimals, value);
    std::fflush(stdout);
}

void NoFigure(const std::string& name, const std::string& why) {
    std::printf("%s: n/a\n# %s: %s\n", name.c_str(), name.c_str(), why.c_str());
    std::fflush(stdout);
}

void Note(const std::string& text) {
    std::printf("# %s\n", text.c_str());
    std::fflush(stdout);
}

// Runs the jobs in turn, gReps rounds, and returns each one's best time in seconds. Taking turns
// lets a slow spell of the machine hit every job alike; betweenRounds runs untimed.
std::vector<double> BestSeconds(const std::vector<std::function<void()>>& jobs,
                                const std::function<void()>& betweenRounds = {}) {
    std::vector<double> best(jobs.size(), 1e30);
    for (int round = 0; round < gReps; ++round) {
        if (betweenRounds) betweenRounds();
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            auto start = std::chrono::steady_clock::now();
            jobs[k]();
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best[k] = std::min(best[k], took.count());
        }
    }
    return best;
}

double MBps(int64_t bytes, double seconds) {
    return static_cast<double>(bytes) / static_cast<double>(kMiB) / seconds;
}

// splitmix64: fast enough that writing the images costs little next to measuring them.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

  private:
    uint64_t state_;
};

enum class Filler {
    Random,  // what a cartridge's code and data look like to the scan
    Dense,   // a "B1" every 4 KB that passes the first look and fails a later check
};

struct ImageSpec {
    int64_t size = 64 * kMiB;
    int mode = 1;
    Filler filler = Filler::Random;
    std::vector<Placement> banks;  // big-endian
    uint64_t seed = 1;
};

// Writes the part of stretch that falls into the chunk [at, at + chunk.size()).
void Overlay(ByteVec& chunk, int64_t at, int64_t offset, const uint8_t* bytes, int64_t n) {
    int64_t from = std::max(at, offset);
    int64_t to = std::min(at + static_cast<int64_t>(chunk.size()), offset + n);
    for (int64_t q = from; q < to; ++q) chunk[static_cast<std::size_t>(q - at)] = bytes[q - offset];
}

// A dense filler candidate: "B1", then either a BankCount other than 1, or BankCount 1 with a
// first bank offset that lies outside CtlImage.
void DenseCandidate(int64_t k, uint8_t out[8]) {
    uint32_t count = (k & 1) == 0 ? 2 + static_cast<uint32_t>(k % 60) : 1;
    uint32_t first = (k & 1) == 0 ? 16 : 64000 + static_cast<uint32_t>(k % 100000);
    const uint8_t bytes[8] = {0x42,
                              0x31,
                              static_cast<uint8_t>(count >> 8),
                              static_cast<uint8_t>(count),
                              static_cast<uint8_t>(first >> 24),
                              static_cast<uint8_t>(first >> 16),
                              static_cast<uint8_t>(first >> 8),
                              static_cast<uint8_t>(first)};
    std::memcpy(out, bytes, 8);
}

bool NearBank(const ImageSpec& plan, int64_t offset) {
    for (const Placement& b : plan.banks) {
        if (offset + 64 > b.offset && offset < b.offset + static_cast<int64_t>(b.bytes.size()) + 64)
            return true;
    }
    return false;
}

// Streams the image to disk a chunk at a time, so that the bench's own memory stays small.
void WriteImage(const std::string& path, const ImageSpec& plan) {
    constexpr int64_t kChunk = 4 * kMiB;  // a multiple of four: chunks convert on their own
    constexpr int64_t kDenseStep = 4096;
    constexpr int64_t kDenseShift = 7;  // off the groups of four, as real banks often are
    Rng rng(plan.seed);
    bh::File out = bh::File::Create(path);
    for (int64_t at = 0; at < plan.size; at += kChunk) {
        ByteVec chunk(static_cast<std::size_t>(std::min(kChunk, plan.size - at)));
        for (std::size_t q = 0; q < chunk.size(); q += 8) {
            uint64_t r = rng.Next();
            std::memcpy(chunk.data() + q, &r, std::min<std::size_t>(8, chunk.size() - q));
        }
        if (at == 0) {
            // Stored in the image's byte order, 0x80 lands at the position that tells that mode.
            const uint8_t header[8] = {0x80, 0x37, 0x12, 0x40, 0x0F, 0x00, 0x00, 0x00};
            Overlay(chunk, at, 0, header, 8);
        }
        if (plan.filler == Filler::Dense) {
            for (int64_t k = std::max<int64_t>(1, (at - 8) / kDenseStep);
                 k * kDenseStep < at + static_cast<int64_t>(chunk.size()); ++k) {
                int64_t where = k * kDenseStep + kDenseShift;
                if (NearBank(plan, where)) continue;
                uint8_t cand[8];
                DenseCandidate(k, cand);
                Overlay(chunk, at, where, cand, 8);
            }
        }
        for (const Placement& b : plan.banks) {
            Overlay(chunk, at, b.offset, b.bytes.data(), static_cast<int64_t>(b.bytes.size()));
        }
        chunk = bh::test::ToByteOrder(std::move(chunk), plan.mode);
        out.Write(chunk.data(), static_cast<int32_t>(chunk.size()));
    }
    out.Close();
}

ByteVec DemoBankBytes() {
    bh::test::BuiltBank bank = bh::test::BuildBank(bh::test::DemoBankSpec());
    ByteVec bytes = bank.Stretch();
    return bytes;
}

// Twenty banks spread over the image, at offsets of every residue modulo four.
std::vector<Placement> SpreadBanks(int64_t size, int count) {
    ByteVec bank = DemoBankBytes();
    std::vector<Placement> banks;
    for (int k = 0; k < count; ++k) {
        banks.push_back({k * (size / count) + 0x1000 + 13 * k, bank});
    }
    return banks;
}

// The floor: the same file read in the search's blocks, and nothing done with the bytes.
int64_t PlainRead(const std::string& path) {
    static std::vector<uint8_t> block(kReadBlock);
    bh::File file = bh::File::OpenRead(path);
    int64_t total = 0;
    int32_t got = 0;
    do {
        got = file.Read(block.data(), kReadBlock);
        total += got;
    } while (got == kReadBlock);
    file.Close();
    return total;
}

int32_t Search(const std::string& path) {
    auto session = std::make_unique<bh::Session>();
    return bh::SearchImage(*session, path, [](const std::string&) {});
}

int32_t SearchExact(const std::string& path) {
    auto session = std::make_unique<bh::Session>();
    return bh::SearchImageExact(*session, path, [](const std::string&) {});
}

// Peak memory of a child process that runs one command: the operating system's own figure, and
// no page of this process's images counts towards it.
double ChildPeakMB(const std::vector<std::string>& args) {
#if BANKHAUL_BENCH_HAS_RUSAGE
    std::string command = "'" + gSelf + "' --child";
    for (const std::string& a : args) command += " '" + a + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[256];
    double peakKB = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (std::strncmp(line, "peak_kb: ", 9) == 0) peakKB = std::atof(line + 9);
    }
    if (pclose(pipe) != 0) return -1;
    return peakKB / 1024.0;
#else
    (void)args;
    return -1;
#endif
}

void PeakFigure(const std::string& name, const std::vector<std::string>& args) {
    double mb = ChildPeakMB(args);
    if (mb < 0) {
        NoFigure(name, "the child process reported no peak");
    } else {
        Figure(name, mb, 1);
    }
}

// bankhaul-cli search -r over the folder, its lines into file (or thrown away).
std::string BatchCommand(const std::string& folder, const std::string& file = "/dev/null") {
    return std::string("'") + BANKHAUL_CLI_PATH + "' search -r '" + folder + "' >'" + file + "'";
}

// The child's side: one command, then its own peak resident set.
int RunChild(const std::vector<std::string>& args) {
    try {
        const std::string& what = args.at(0);
        if (what == "search") {
            Search(args.at(1));
        } else if (what == "exact") {
            SearchExact(args.at(1));
        } else if (what == "rip") {
            bh::CopyRomStretch(args.at(1), args.at(2), std::stoi(args.at(3)), std::stoi(args.at(4)),
                               std::stoi(args.at(5)));
        } else if (what == "extract") {
            auto session = std::make_unique<bh::Session>();
            bh::ExtractOptions options;
            options.format = args.at(3) == "raw" ? bh::SampleFormat::Raw : bh::SampleFormat::Wav;
            bh::ChangeDir(args.at(4));
            bh::ExtractSamples(*session, args.at(1), args.at(2), options);
        } else if (what == "sf2") {
            bh::ExportSoundFont(args.at(1), args.at(2), args.at(3), {}, {});
        } else if (what == "cli") {
            // The CLI as a process of its own; its peak is what RUSAGE_CHILDREN reports below.
            std::string command = "'" BANKHAUL_CLI_PATH "'";
            for (std::size_t k = 1; k < args.size(); ++k) command += " '" + args[k] + "'";
            command += " >/dev/null 2>&1";
            if (std::system(command.c_str()) == -1) return 1;
        } else if (what != "idle") {
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
#if BANKHAUL_BENCH_HAS_RUSAGE
    rusage usage{};
    getrusage(args.at(0) == "cli" ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    std::printf("peak_kb: %ld\n", static_cast<long>(usage.ru_maxrss / 1024));
#else
    std::printf("peak_kb: %ld\n", static_cast<long>(usage.ru_maxrss));
#endif
#endif
    return 0;
}

void BenchSearch(const bh::test::TempDir& dir) {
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

// The default search and rip (the exact measure) beside a plain read and the fixed measure, over
// images of 64 MB and 512 MB in byte orders 1, 2 and 4: random bytes around ten compiled banks
// with their tables right behind or before their control data, as ROMs mostly lay them out;
// and ("far") the same with two tables far off (one without loops), so that the pass over the
// rest of the image runs too.
std::vector<Placement> CompiledBanks(int64_t size, bool far) {
    using namespace bh::test;
    std::vector<Placement> banks;
    const int64_t step = size / 10 / 16 * 16;
    for (int k = 0; k < 10; ++k) {
        const CompiledBank bank = CompileBank(SimplePlan({.instruments = 16,
                                                          .sounds = 2,
                                                          .percussion = k % 2 == 0,
                                                          .loops = k != 7,
                                                          .waveSamples = 4000 + 160 * k,
                                                          .seed = static_cast<uint32_t>(k + 1)}));
        const int64_t at = 0x100000 + k * step;
        const auto ctlSize = static_cast<int64_t>(bank.ctl.size() + 15) / 16 * 16;
        const auto tblSize = static_cast<int64_t>(bank.tbl.size() + 15) / 16 * 16;
        if (far && (k == 3 || k == 7)) {
            banks.push_back({at, bank.ctl});
            banks.push_back({at + step / 2, bank.tbl});
        } else if (k % 3 == 0) {
            banks.push_back({at, bank.tbl});
            banks.push_back({at + tblSize, bank.ctl});
        } else {
            banks.push_back({at, bank.ctl});
            banks.push_back({at + ctlSize, bank.tbl});
        }
    }
    return banks;
}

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

void BenchDefault(const bh::test::TempDir& dir) {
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
                    const int saved = gReps;
                    if (mb > 64) gReps = std::min(gReps, 3);
                    const std::vector<double> best = BestSeconds({
                        [&] { PlainRead(path); },
                        [&] { SearchExact(path); },
                        [&] { Search(path); },
                        [&] { RipAll(path, out, true); },
                        [&] { RipAll(path, out, false); },
                    });
                    gReps = saved;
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

// The exact search over 64 MB holding ten compiled banks, as ROMs lay them out: tables right
// behind or right before their control data, and two far off, one of them without loops, so
// that the locator scans the whole image once by loop proofs and once by plausibility. Their
// sounds differ in length: tables whose stretches lie alike cannot be told apart without loops.
void BenchExact(const bh::test::TempDir& dir) {
    using namespace bh::test;
    const int64_t size = 64 * kMiB;
    try {
        RomLayout rom(0x100000);
        int64_t farLooped = 0, farPlain = 0, farLoopedCtl = 0, farPlainCtl = 0;
        CompiledBank looped, plain;
        for (int k = 0; k < 10; ++k) {
            const bool loops = k != 7;
            const CompiledBank bank =
                CompileBank(SimplePlan({.instruments = 16,
                                        .sounds = 2,
                                        .percussion = k % 2 == 0,
                                        .loops = loops,
                                        .waveSamples = 4000 + 160 * k,
                                        .seed = static_cast<uint32_t>(k + 1)}));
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
        const uint8_t unit[8] = {0x42, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80};
        ByteVec pattern(static_cast<std::size_t>(kMiB));
        for (std::size_t q = 0; q < pattern.size(); ++q) pattern[q] = unit[q % 8];
        const std::string path = dir / "exact_pattern.v64";
        WriteFile(path, pattern);
        const std::vector<double> best =
            BestSeconds({[&] { Search(path); }, [&] { SearchExact(path); }});
        Figure("exact_search_s_pattern_1mb", best[1], 3);
        Figure("exact_vs_search_pattern_1mb", best[1] / best[0]);
        std::filesystem::remove(path);
    } catch (const std::exception& e) {
        NoFigure("exact_search_s_pattern_1mb", e.what());
    }
}

// The crafted worst image (a bank header every 8 bytes) in seconds per MB, with the default and
// the fixed measure, beside an honest image of random bytes around ten banks: what the work per
// candidate costs when every 8 bytes are one.
void BenchHostile(const bh::test::TempDir& dir) {
    const uint8_t unit[8] = {0x42, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80};
    try {
        const int64_t mb = 4;
        ByteVec pattern(static_cast<std::size_t>(mb * kMiB));
        for (std::size_t q = 0; q < pattern.size(); ++q) pattern[q] = unit[q % 8];
        const std::string path = dir / "hostile.v64";
        bh::test::WriteFile(path, pattern);
        ImageSpec honest;
        honest.size = 64 * kMiB;
        honest.banks = CompiledBanks(honest.size, false);
        const std::string plain = dir / "honest.v64";
        WriteImage(plain, honest);
        const int saved = gReps;
        gReps = std::min(gReps, 3);
        const std::vector<double> best =
            BestSeconds({[&] { SearchExact(path); }, [&] { Search(path); },
                         [&] { SearchExact(plain); }, [&] { Search(plain); }});
        gReps = saved;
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

// The handmade worst case for the search: "B1", one bank, at 128 bytes, every 8 bytes. Every
// candidate passes both checks, and its bank names one instrument of 128 sounds 64 times over.
void BenchDensePattern(const bh::test::TempDir& dir) {
    const uint8_t unit[8] = {0x42, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80};
    ByteVec chunk(4 * static_cast<std::size_t>(kMiB));
    for (std::size_t q = 0; q < chunk.size(); ++q) chunk[q] = unit[q % 8];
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
            // A run of the large one takes seconds: once is enough to tell it from minutes.
            const int saved = gReps;
            if (mb > 1) gReps = 1;
            int32_t found = 0;
            std::vector<double> best = BestSeconds({[&] { found = Search(path); }});
            gReps = saved;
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

void BenchRip(const bh::test::TempDir& dir) {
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

// A bank of instruments x sounds whose records fit into CtlImage: every sound has its own Sound
// and WaveTable record and its own samples, and all of them share one keymap, as the sounds of
// one instrument often do. (The test builder gives each sound room for an envelope and a
// keymap of its own, which takes a thousand sounds past 64000 bytes.)
// With withBook, the sounds are ADPCM under one shared codebook, so that they can be decoded.
bh::test::BuiltBank CompactBank(int instruments, int sounds, int32_t sampleBytes,
                                bool withBook = false) {
    bh::test::Bytes ctl;
    bh::test::BuiltBank out;
    ctl.BE16(0, 0x4231);  // "B1"
    ctl.BE16(2, 1);
    const uint32_t bankAt = 16;
    ctl.BE32(4, bankAt);
    ctl.BE16(bankAt, static_cast<uint16_t>(instruments));
    ctl.BE32(bankAt + 4, 22050);
    const uint32_t keyAt = bankAt + 12 + 4 * static_cast<uint32_t>(instruments);
    const uint8_t keymap[8] = {0, 127, 0, 127, 60, 0, 0, 0};
    for (uint32_t k = 0; k < 8; ++k) ctl.U8(keyAt + k, keymap[k]);
    uint32_t next = keyAt + 8;
    uint32_t bookAt = 0;
    if (withBook) {
        // Order 2 and all 16 predictors, so that any frame header decodes; each predictor
        // follows the last two samples a little differently.
        bookAt = next;
        ctl.BE32(bookAt, 2);
        ctl.BE32(bookAt + 4, 16);
        for (uint32_t p = 0; p < 16; ++p) {
            const uint32_t at = bookAt + 8 + 32 * p;
            for (uint32_t i = 0; i < 8; ++i) {
                ctl.BE16(at + 2 * i, static_cast<uint16_t>(-200 * static_cast<int>(p)));
                ctl.BE16(at + 16 + 2 * i, static_cast<uint16_t>(1000 + 60 * p));
            }
        }
        next = bookAt + 8 + 32 * 16;
    }
    uint32_t base = 0;
    for (int i = 0; i < instruments; ++i) {
        const uint32_t instAt = next;
        ctl.BE32(bankAt + 12 + 4 * static_cast<uint32_t>(i), instAt);
        ctl.U8(instAt, 127);
        ctl.U8(instAt + 1, 64);
        ctl.BE16(instAt + 12, 200);
        ctl.BE16(instAt + 14, static_cast<uint16_t>(sounds));
        next = instAt + 16 + 4 * static_cast<uint32_t>(sounds);
        for (int j = 0; j < sounds; ++j) {
            const uint32_t soundAt = next;
            const uint32_t waveAt = soundAt + 16;
            next = waveAt + 24;
            ctl.BE32(instAt + 16 + 4 * static_cast<uint32_t>(j), soundAt);
            ctl.BE32(soundAt + 4, keyAt);
            ctl.BE32(soundAt + 8, waveAt);
            ctl.U8(soundAt + 12, 64);
            ctl.U8(soundAt + 13, 127);
            ctl.BE32(waveAt, base);
            ctl.BE32(waveAt + 4, static_cast<uint32_t>(sampleBytes));
            ctl.BE32(waveAt + 16, bookAt);
            out.sounds.push_back({i + 1, j + 1, static_cast<int32_t>(base), sampleBytes});
            base += static_cast<uint32_t>(sampleBytes);
        }
    }
    ctl.Resize(next);
    out.ctl = std::move(ctl.data);
    out.tbl.resize(base);
    for (uint32_t b = 0; b < base; ++b) out.tbl[b] = static_cast<uint8_t>(b * 7 + (b >> 12));
    return out;
}

void BenchExtract(const bh::test::TempDir& dir) {
    // Eight instruments of 125 sounds, 4 KB each.
    bh::test::BuiltBank bank = CompactBank(8, 125, 4096);
    const std::string ctl = dir / "bank.ctl", tbl = dir / "bank.tbl";
    bh::test::WriteFile(ctl, bank.ctl);
    bh::test::WriteFile(tbl, bank.tbl);
    const auto files = static_cast<double>(bank.sounds.size());

    // The floor: as many files of the same sizes, created and written with File.
    const std::string plainDir = dir / "plain";
    std::filesystem::create_directory(plainDir);
    auto plain = [&] {
        for (const auto& s : bank.sounds) {
            bh::File out = bh::File::Create(plainDir + "/Sound_" + std::to_string(s.instrument) +
                                            "_" + std::to_string(s.sound) + ".raw");
            out.Write(bank.tbl.data() + s.base, s.length);
            out.Close();
        }
    };

    for (auto [name, format] :
         {std::pair{"wav", bh::SampleFormat::Wav}, std::pair{"raw", bh::SampleFormat::Raw}}) {
        const std::string figure = std::string("extract_") + name + "_files_per_s";
        try {
            const std::string outDir = dir / (std::string("out_") + name);
            std::filesystem::create_directory(outDir);
            auto run = [&] {
                bh::test::CurrentDirGuard keep;
                bh::ChangeDir(outDir);
                auto session = std::make_unique<bh::Session>();
                bh::ExtractOptions options;
                options.format = format;
                bh::ExtractSamples(*session, ctl, tbl, options);
            };
            run();
            const auto written = std::distance(std::filesystem::directory_iterator(outDir),
                                               std::filesystem::directory_iterator());
            if (written != static_cast<std::ptrdiff_t>(bank.sounds.size()))
                Note(figure + ": the run wrote " + std::to_string(written) + " files of " +
                     std::to_string(bank.sounds.size()));
            // A re-run over the files of an earlier one: each replaces an older file, which
            // must survive a crash whole or be replaced by a whole new one.
            const std::string againDir = dir / (std::string("again_") + name);
            std::filesystem::create_directory(againDir);
            auto again = [&] {
                bh::test::CurrentDirGuard keep;
                bh::ChangeDir(againDir);
                auto session = std::make_unique<bh::Session>();
                bh::ExtractOptions options;
                options.format = format;
                bh::ExtractSamples(*session, ctl, tbl, options);
            };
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
                for (const auto& s : bank.sounds) {
                    bh::OutputFile out = bh::OutputFile::Create(replaceDir + "/Sound_" +
                                                                std::to_string(s.instrument) + "_" +
                                                                std::to_string(s.sound) + ".raw");
                    out.Write(bank.tbl.data() + s.base, s.length);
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

// search -r over a folder of 32 images of 16 MB in the four byte orders, against reading the
// same files one after another in the search's blocks: the images are searched side by side.
void BenchBatch(const bh::test::TempDir& dir) {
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
            plan.mode = 1 + k % 4;
            plan.banks = SpreadBanks(size, kBanksEach);
            plan.seed = static_cast<uint64_t>(k + 1);
            images.push_back(folder + (k % 2 == 0 ? "/" : "/more/") + "game" + std::to_string(k) +
                             ".v64");
            WriteImage(images.back(), plan);
        }
        const std::string lines = dir / "batch.txt";
        if (std::system(BatchCommand(folder, lines).c_str()) != 0) {
            NoFigure("batch_search_vs_read", "bankhaul-cli search -r failed");
            return;
        }
        const ByteVec text = bh::test::ReadFile(lines);
        const auto found = std::count(text.begin(), text.end(), '\n');
        if (found != kImages * kBanksEach)
            Note("batch_search_vs_read: the search found " + std::to_string(found) + " banks of " +
                 std::to_string(kImages * kBanksEach));
        std::vector<double> best =
            BestSeconds({[&] {
                             for (const std::string& image : images) PlainRead(image);
                         },
                         [&] {
                             if (std::system(BatchCommand(folder).c_str()) != 0)
                                 throw std::runtime_error("search -r failed");
                         }});
        const int64_t total = size * kImages;
        Figure("batch_read_mb_s", MBps(total, best[0]), 0);
        Figure("batch_search_mb_s", MBps(total, best[1]), 0);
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

// The SoundFont of a bank of 1000 ADPCM sounds against extract --decode of the same bank: the
// same decoding, one file written instead of a thousand.
void BenchSoundFont(const bh::test::TempDir& dir) {
    const char* figure = "sf2_vs_decode";
    try {
        bh::test::BuiltBank bank = CompactBank(8, 125, 4096, true);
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
        Figure("decode_sounds_per_s", static_cast<double>(bank.sounds.size()) / best[0], 0);
        Figure("sf2_sounds_per_s", static_cast<double>(bank.sounds.size()) / best[1], 0);
        Figure(figure, best[1] / best[0]);
        // Every decoded sample is held until the file is written: 14 MB of them here.
        PeakFigure("peak_rss_mb_sf2", {"sf2", ctl, tbl, sf2});
    } catch (const std::exception& e) {
        NoFigure(figure, e.what());
    }
}

// A song of four tracks, a few thousand notes with controllers and pitch bends between them,
// packed with back-references as a compiler would.
ByteVec BenchSong(int notes) {
    bh::test::Song song;
    Rng rng(7);
    for (int t = 0; t < 4; ++t) {
        bh::test::SongTrack track{t, {}, 0};
        uint64_t tick = 0;
        const auto ch = static_cast<uint8_t>(t);
        for (int n = 0; n < notes; ++n) {
            const auto key = static_cast<uint8_t>(48 + (n * 7 + t * 3) % 24);
            if (n % 16 == 0)
                track.events.push_back({tick, {static_cast<uint8_t>(0xB0 | ch), 7, 100}});
            if (n % 8 == 4)
                track.events.push_back({tick, {static_cast<uint8_t>(0xE0 | ch), 0, 64}});
            track.events.push_back({tick, {static_cast<uint8_t>(0x90 | ch), key, 100}});
            track.events.push_back({tick + 40, {static_cast<uint8_t>(0x80 | ch), key, 0}});
            tick += 48 + (rng.Next() % 2) * 48;
        }
        track.end = tick;
        song.tracks.push_back(track);
    }
    return bh::test::CompressSong(song);
}

void BenchSequences(const bh::test::TempDir& dir) {
    const int64_t size = 64 * kMiB;
    const ByteVec song = BenchSong(1500);
    const ByteVec bank = bh::test::BuildSeqBank({song, song, bh::test::TinyMidiFile()});
    for (int mode : {1, 4}) {
        const std::string name = "seq_search_vs_read_mode" + std::to_string(mode);
        try {
            ImageSpec plan;
            plan.size = size;
            plan.mode = mode;
            for (int k = 0; k < 20; ++k)
                plan.banks.push_back({k * (size / 20) + 0x1000 + 13 * k, bank});
            const std::string path = dir / ("seq_" + std::to_string(mode) + ".v64");
            WriteImage(path, plan);
            auto search = [&] {
                auto session = std::make_unique<bh::Session>();
                return bh::SearchSequences(*session, path, [](const std::string&) {});
            };
            const int32_t found = search();
            if (found != 20)
                Note(name + ": the search found " + std::to_string(found) + " banks of 20");
            std::vector<double> best = BestSeconds({[&] { PlainRead(path); }, [&] { search(); }});
            Figure("seq_search_mb_s_mode" + std::to_string(mode), MBps(size, best[1]), 0);
            Figure(name, best[1] / best[0]);
            std::filesystem::remove(path);
        } catch (const std::exception& e) {
            NoFigure(name, e.what());
        }
    }
    // The conversion alone, in memory: compressed bytes taken in per second, and how much
    // larger the MIDI file is than the entry.
    try {
        std::size_t midiSize = 0;
        std::vector<double> best = BestSeconds(
            {[&] { midiSize = bh::CompressedSeqToMidi(bh::DecodeCompressedSeq(song)).size(); }});
        Figure("midi_convert_mb_s", MBps(static_cast<int64_t>(song.size()), best[0]), 1);
        Figure("midi_size_vs_entry",
               static_cast<double>(midiSize) / static_cast<double>(song.size()));
    } catch (const std::exception& e) {
        NoFigure("midi_convert_mb_s", e.what());
    }
}

// Sixteen channels, each a held note on a looped sound (so sixteen voices sound the whole
// time), re-struck every two seconds with a bend between: the player's steady load.
bh::CompressedSeq SixteenVoices(double seconds) {
    bh::CompressedSeq song;
    song.Division = 96;  // 192 ticks a second at the default tempo
    const auto end = static_cast<uint64_t>(seconds * 192);
    for (int c = 0; c < 16; ++c) {
        bh::SeqTrack t;
        t.Index = c;
        for (uint64_t tick = 0; tick < end; tick += 384) {
            bh::SeqEvent e;
            e.Tick = tick;
            e.kind = bh::SeqEvent::Kind::Note;
            e.Status = static_cast<uint8_t>(0x90 | c);
            e.Data1 = static_cast<uint8_t>(48 + c);
            e.Data2 = 100;
            e.Value = 380;
            t.Events.push_back(e);
            bh::SeqEvent bend;
            bend.Tick = tick + 192;
            bend.Status = static_cast<uint8_t>(0xE0 | c);
            bend.Data2 = static_cast<uint8_t>(64 + c);
            t.Events.push_back(bend);
        }
        t.EndTick = end;
        song.Tracks.push_back(std::move(t));
    }
    return song;
}

void BenchRender(const bh::test::TempDir& dir) {
    try {
        bh::test::SimpleBank simple;
        simple.waveSamples = 6000;
        const bh::test::CompiledBank compiled = bh::test::CompileBank(bh::test::SimplePlan(simple));
        const bh::BankModel model = bh::ReadBankModel(compiled.ctl);
        bh::SynthBank bank;
        bank.model = &model;
        bank.waves = bh::DecodeSynthWaves(model, compiled.tbl);
        const double seconds = 60;
        bh::RenderOptions options;
        std::vector<int16_t> buffer(2 * 4096);
        std::vector<double> best = BestSeconds({[&] {
            bh::SongRenderer r(bank, SixteenVoices(seconds), options);
            while (r.Render(buffer) != 0) {
            }
        }});
        Figure("render_x_realtime_16_voices_1_core", seconds / best[0], 0);

        // A bank of 24 such songs, rendered to files on every core.
        const std::string ctl = dir / "render.ctl", tbl = dir / "render.tbl";
        bh::test::WriteFile(ctl, compiled.ctl);
        bh::test::WriteFile(tbl, compiled.tbl);
        bh::test::Song song;
        for (int c = 0; c < 16; ++c) {
            bh::test::SongTrack track{c, {}, 0};
            for (uint64_t tick = 0; tick < 192 * 20; tick += 384) {
                const auto ch = static_cast<uint8_t>(c);
                track.events.push_back(
                    {tick, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(48 + c), 100}});
                track.events.push_back(
                    {tick + 380,
                     {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(48 + c), 0}});
            }
            track.end = 192 * 20;
            song.tracks.push_back(track);
        }
        const ByteVec entry = bh::test::CompressSong(song);
        const std::string sbk = dir / "render.sbk";
        bh::test::WriteFile(sbk, bh::test::BuildSeqBank(std::vector<ByteVec>(24, entry)));
        const std::string out = dir / "render_out";
        std::filesystem::create_directory(out);
        bh::RenderSettings settings;
        settings.outDir = out;
        double audio = 0;
        best = BestSeconds({[&] {
            audio = 0;
            bh::RenderSinks sinks;
            sinks.song = [&audio](const bh::RenderedSong& s) { audio += s.seconds; };
            bh::RenderSequenceBank(sbk, ctl, tbl, settings, sinks);
        }});
        Figure("render_x_realtime_bank_all_cores", audio / best[0], 0);
        Figure("render_cores", std::thread::hardware_concurrency(), 0);
        std::filesystem::remove_all(out);
    } catch (const std::exception& e) {
        NoFigure("render_x_realtime_16_voices_1_core", e.what());
    }
}

std::string SelfPath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    return std::filesystem::absolute(argv0).string();
}

const char kUsage[] =
    "Usage: bankhaul-bench [--reps N]\n"
    "                      [--only search|pattern|exact|default|hostile|rip|extract|sf2|\n"
    "                              batch|sequences|render|browser]\n"
    "\n"
    "Writes its images into a temporary folder and prints one \"name: value\" line per\n"
    "figure: MB/s, ratios against the plain file operations, files per second, peak memory.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--child") {
        return RunChild(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::string only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--reps" && i + 1 < args.size()) {
            gReps = std::max(1, std::atoi(args[++i].c_str()));
        } else if (args[i] == "--only" && i + 1 < args.size()) {
            only = args[++i];
        } else {
            std::fputs(kUsage, args[i] == "--help" ? stdout : stderr);
            return args[i] == "--help" ? 0 : 2;
        }
    }
    gSelf = SelfPath(argv[0]);

    bh::test::TempDir dir;
    Note("best of " + std::to_string(gReps) + " runs each; images in " + dir.path());
    if (only.empty() || only == "search") BenchSearch(dir);
    if (only.empty() || only == "search" || only == "pattern") BenchDensePattern(dir);
    if (only.empty() || only == "exact") BenchExact(dir);
    if (only.empty() || only == "default") BenchDefault(dir);
    if (only.empty() || only == "default" || only == "hostile") BenchHostile(dir);
    if (only.empty() || only == "rip") BenchRip(dir);
    if (only.empty() || only == "extract") BenchExtract(dir);
    if (only.empty() || only == "sf2") BenchSoundFont(dir);
    if (only.empty() || only == "batch") BenchBatch(dir);
    if (only.empty() || only == "sequences") BenchSequences(dir);
    if (only.empty() || only == "render") BenchRender(dir);
    if (only.empty() || only == "browser") BenchBrowser(dir, gReps);
    return 0;
}
