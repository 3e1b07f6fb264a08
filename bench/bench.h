// What every benchmark shares: the timing, the figures it prints, the peak memory of a child
// process, and the images and banks that several of them measure.
//
// A benchmark is one file, bench/<name>.cpp, that defines a BenchmarkFn in namespace bh::bench,
// and one line of the table in bench/main.cpp (BANKHAUL_BENCHMARKS). Nothing here fails on a
// figure; a command that cannot run prints "n/a" (NoFigure).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/bank_compiler.h"
#include "support/builders.h"

namespace bh::bench {

using bh::test::ByteVec;
using bh::test::Placement;
using bh::test::TempDir;

using BenchmarkFn = void (*)(const TempDir& dir);

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int32_t kReadBlock = 64000;  // the search's own block size
constexpr int32_t kCopyChunk = 16000;  // the rip's own chunk size

// --- Timing and figures (harness.cpp)

// How many rounds BestSeconds runs (--reps).
int Reps();
void SetReps(int reps);

// Fewer rounds while it lives, for the jobs whose one run takes seconds.
class RepsAtMost {
  public:
    explicit RepsAtMost(int most);
    ~RepsAtMost();
    RepsAtMost(const RepsAtMost&) = delete;
    RepsAtMost& operator=(const RepsAtMost&) = delete;

  private:
    int saved_;
};

// "name: value", and "name: n/a" with the reason on a comment line after it.
void Figure(const std::string& name, double value, int decimals = 2);
void NoFigure(const std::string& name, const std::string& why);
// A "# " comment line.
void Note(const std::string& text);

// Runs the jobs in turn, Reps() rounds, and returns each one's best time in seconds. Taking turns
// lets a slow spell of the machine hit every job alike; betweenRounds runs untimed.
std::vector<double> BestSeconds(const std::vector<std::function<void()>>& jobs,
                                const std::function<void()>& betweenRounds = {});

double MBps(int64_t bytes, double seconds);

// The peak memory of a child process that runs one command (see RunChild), in MB, as a figure.
// The commands: search IMAGE, exact IMAGE, rip IMAGE OUT OFFSET LENGTH MODE, extract CTL TBL
// wav|raw DIR, sf2 CTL TBL OUT, cli ARGS... (bankhaul-cli itself), idle.
void PeakFigure(const std::string& name, const std::vector<std::string>& args);

// The child's side: one command, then its own peak resident set on stdout.
int RunChild(const std::vector<std::string>& args);
// This executable, for the child processes.
void SetSelf(const std::string& path);

// --- Images and banks (images.cpp)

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

// Streams the image to disk a chunk at a time, so that the bench's own memory stays small.
void WriteImage(const std::string& path, const ImageSpec& plan);

// The search's handmade worst case: "B1", one bank, at 128 bytes, every 8 bytes. Every
// candidate passes both checks, and its bank names one instrument of 128 sounds 64 times over.
ByteVec PatternBytes(std::size_t size);

// count demo banks spread over an image of size bytes, at offsets of every residue modulo four.
std::vector<Placement> SpreadBanks(int64_t size, int count);

// Ten compiled banks over an image of size bytes, their tables right behind or before their
// control data, as ROMs mostly lay them out; with far, two tables far off (one without loops).
std::vector<Placement> CompiledBanks(int64_t size, bool far);

// The plan of one of those ten banks (k from 0 to 9): sounds that differ in length, since
// tables whose stretches lie alike cannot be told apart without loops.
bh::test::CompilerPlan TenBanksPlan(int k);

// A bank of instruments x sounds whose records fit into CtlImage: every sound has its own Sound
// and WaveTable record and its own samples of about sampleBytes bytes, no envelope, and all of
// them share one keymap, as the sounds of one instrument often do. ADPCM sounds under one
// codebook (so that they can be decoded), or raw ones.
struct ManySounds {
    bh::test::CompiledBank bank;
    int32_t sounds = 0;  // per instrument
    std::size_t Count() const { return bank.waveLen.size(); }
    // "Sound_<instrument>_<sound>" of the k-th sound, as extract names it.
    std::string Name(std::size_t k) const;
};
ManySounds CompileManySounds(int instruments, int sounds, int32_t sampleBytes, bool adpcm);

// The floor: the same file read in the search's blocks, and nothing done with the bytes.
int64_t PlainRead(const std::string& path);

// The two searches of an image, their lines thrown away; each returns the banks found.
int32_t Search(const std::string& path);
int32_t SearchExact(const std::string& path);

}  // namespace bh::bench
