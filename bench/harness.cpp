// The harness: timing, figures, and the child processes that measure peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bank/session.h"
#include "bench.h"
#include "common/file.h"
#include "export/extract.h"
#include "export/sf2.h"
#include "rom/rip.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
// Left undefined elsewhere, where the #if tests read it as 0 and each peak figure becomes n/a.
#define BANKHAUL_BENCH_HAS_RUSAGE 1
#endif

namespace bh::bench {

namespace {

int gReps = 7;
std::string gSelf;

// Peak memory of a child process that runs one command: the operating system's own figure, and
// no page of this process's images counts towards it.
double ChildPeakMB(const std::vector<std::string>& args) {
#if BANKHAUL_BENCH_HAS_RUSAGE
    // Starts this same executable again, which needs SetSelf to have been called before.
    std::string command = "'" + gSelf + "' --child";
    for (const std::string& a : args) command += " '" + a + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[256];
    double peakKB = -1;
    // Reads to the end of the output, so the child can finish writing before pclose waits for it.
    // Lines without the nine-character prefix are passed over.
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (std::strncmp(line, "peak_kb: ", 9) == 0) peakKB = std::atof(line + 9);
    }
    // A child that failed gives no figure, even if it printed one. Without a peak line the result
    // is -1 / 1024, still negative, which PeakFigure takes as no peak.
    if (pclose(pipe) != 0) return -1;
    return peakKB / 1024.0;
#else
    (void)args;
    return -1;
#endif
}

}  // namespace

int Reps() {
    return gReps;
}

void SetReps(int reps) {
    // At least one round, or BestSeconds would return its starting values as times.
    gReps = std::max(1, reps);
}

RepsAtMost::RepsAtMost(int most) : saved_(gReps) {
    // Only ever lowers the count: with most at 3, 7 rounds become 3 and 2 stay 2. The destructor
    // puts back the saved count, also when an exception ends the scope.
    gReps = std::min(gReps, most);
}

RepsAtMost::~RepsAtMost() {
    gReps = saved_;
}

void Figure(const std::string& name, double value, int decimals) {
    std::printf("%s: %.*f\n", name.c_str(), decimals, value);
    // Flushed at once, so a figure already measured is not lost in the buffer if a later benchmark
    // crashes.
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

std::vector<double> BestSeconds(const std::vector<std::function<void()>>& jobs,
                                const std::function<void()>& betweenRounds) {
    // Larger than any real time, so the first round replaces it.
    std::vector<double> best(jobs.size(), 1e30);
    for (int round = 0; round < gReps; ++round) {
        // Runs before every round, the first included, and outside the clock.
        if (betweenRounds) betweenRounds();
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            auto start = std::chrono::steady_clock::now();
            jobs[k]();
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            // The minimum is the run least disturbed by other work: 0.31, 0.28 and 0.35 s give
            // 0.28.
            best[k] = std::min(best[k], took.count());
        }
    }
    return best;
}

double MBps(int64_t bytes, double seconds) {
    // A megabyte is 2^20 bytes here: 512 MiB in 0.5 s is 1024.
    return static_cast<double>(bytes) / static_cast<double>(kMiB) / seconds;
}

void PeakFigure(const std::string& name, const std::vector<std::string>& args) {
    double mb = ChildPeakMB(args);
    if (mb < 0) {
        NoFigure(name, "the child process reported no peak");
    } else {
        Figure(name, mb, 1);
    }
}

void SetSelf(const std::string& path) {
    gSelf = path;
}

int RunChild(const std::vector<std::string>& args) {
    try {
        // A missing argument makes at() throw, which ends in the catch below with status 1; an
        // unknown command returns 2. Either makes the parent print n/a.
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
            // The folder changes before the extraction, so the two bank paths must still hold from
            // there.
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
    // For cli the work happened in a child that std::system has already waited for.
    // RUSAGE_CHILDREN gives the largest such process, not a sum.
    getrusage(args.at(0) == "cli" ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    // macOS counts ru_maxrss in bytes and Linux in kilobytes: 20971520 bytes become 20480, which
    // the parent turns into 20.0 MB.
    std::printf("peak_kb: %ld\n", static_cast<long>(usage.ru_maxrss / 1024));
#else
    std::printf("peak_kb: %ld\n", static_cast<long>(usage.ru_maxrss));
#endif
#endif
    return 0;
}

}  // namespace bh::bench
