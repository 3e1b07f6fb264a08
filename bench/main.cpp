// bankhaul-bench: times search, rip, extraction and the rest on images it writes itself, each
// against the plain file operations underneath it, and prints one "name: value" line per
// figure. Every measurement is the best of several runs, so that the page cache is warm and the
// figures hold from run to run.
//
// Each benchmark is bench/<name>.cpp and one line of BANKHAUL_BENCHMARKS below.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"

namespace bh::bench {

// Every benchmark, in the order they run: the name --only chooses it by, the name of another one
// that --only runs it with too (or ""), and its function, defined in bench/<name>.cpp.
#define BANKHAUL_BENCHMARKS(X)            \
    X("search", "", BenchSearch)          \
    X("pattern", "search", BenchPattern)  \
    X("exact", "", BenchExact)            \
    X("default", "", BenchDefault)        \
    X("hostile", "default", BenchHostile) \
    X("rip", "", BenchRip)                \
    X("extract", "", BenchExtract)        \
    X("sf2", "", BenchSoundFont)          \
    X("batch", "", BenchBatch)            \
    X("sequences", "", BenchSequences)    \
    X("render", "", BenchRender)          \
    X("browser", "", BenchBrowser)

#define BANKHAUL_DECLARE_BENCHMARK(name, group, function) void function(const TempDir& dir);
BANKHAUL_BENCHMARKS(BANKHAUL_DECLARE_BENCHMARK)

namespace {

struct Benchmark {
    const char* name;
    const char* group;
    BenchmarkFn run;
};

#define BANKHAUL_BENCHMARK_ENTRY(name, group, function) {name, group, function},
const Benchmark kBenchmarks[] = {BANKHAUL_BENCHMARKS(BANKHAUL_BENCHMARK_ENTRY)};

bool Chosen(const Benchmark& b, const std::vector<std::string>& only) {
    if (only.empty()) return true;
    for (const std::string& name : only) {
        if (name == b.name || name == b.group) return true;
    }
    return false;
}

bool Known(const std::string& name) {
    for (const Benchmark& b : kBenchmarks) {
        if (name == b.name) return true;
    }
    return false;
}

std::string Usage() {
    std::string names;
    for (const Benchmark& b : kBenchmarks) {
        if (!names.empty()) names += '|';
        names += b.name;
    }
    return "Usage: bankhaul-bench [--reps N] [--only NAME]... [NAME]...\n"
           "NAME: " +
           names +
           "\n"
           "\n"
           "Writes its images into a temporary folder and prints one \"name: value\" line per\n"
           "figure: MB/s, ratios against the plain file operations, files per second, peak "
           "memory.\n"
           "Without a NAME every benchmark runs; search also runs pattern, default also hostile.\n";
}

std::string SelfPath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    return std::filesystem::absolute(argv0).string();
}

int Main(const std::vector<std::string>& args, const char* argv0) {
    if (!args.empty() && args[0] == "--child") {
        return RunChild(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::vector<std::string> only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--reps" && i + 1 < args.size()) {
            SetReps(std::atoi(args[++i].c_str()));
        } else if (args[i] == "--only" && i + 1 < args.size() && Known(args[i + 1])) {
            only.push_back(args[++i]);
        } else if (Known(args[i])) {
            only.push_back(args[i]);
        } else {
            std::fputs(Usage().c_str(), args[i] == "--help" ? stdout : stderr);
            return args[i] == "--help" ? 0 : 2;
        }
    }
    SetSelf(SelfPath(argv0));

    TempDir dir;
    Note("best of " + std::to_string(Reps()) + " runs each; images in " + dir.path());
    for (const Benchmark& b : kBenchmarks) {
        if (Chosen(b, only)) b.run(dir);
    }
    return 0;
}

}  // namespace
}  // namespace bh::bench

int main(int argc, char** argv) {
    return bh::bench::Main(std::vector<std::string>(argv + 1, argv + argc), argv[0]);
}
