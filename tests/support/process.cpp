#include "support/process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;
#endif

#include "support/platform.h"

namespace bh::test {

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    if (s.find('"') != std::string::npos) throw std::invalid_argument("quote in argument");
    return "\"" + s + "\"";
}

// Text mode: a Windows console program ends its lines with CR LF, and the tests compare the
// text, not the platform's line ends.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd) {
    static std::mt19937_64 rng(std::random_device{}());
    const fs::path stem = fs::temp_directory_path() / ("bankhaul-run-" + std::to_string(rng()));
    const std::string outPath = PathText(stem) + ".out";
    const std::string errPath = PathText(stem) + ".err";

    std::string run = program;
    std::string command;
#ifdef _WIN32
    // A path from the root without a drive ("/work/build/x.exe", as a cross build names its
    // targets) belongs to the current drive, which the "cd" may change.
    const fs::path runPath = FsPath(program);
    if (runPath.has_root_directory() && !runPath.has_root_name()) {
        run = PathText(fs::absolute(runPath));
    }
    if (!cwd.empty()) command += "cd /d " + Quote(cwd) + " && ";
#else
    if (!cwd.empty()) command += "cd " + Quote(cwd) + " && ";
#endif
    command += Quote(run);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " <" +
               Quote(
#ifdef _WIN32
                   "NUL"
#else
                   "/dev/null"
#endif
                   ) +
               " >" + Quote(outPath) + " 2>" + Quote(errPath);
#ifdef _WIN32
    // cmd.exe strips the outer quotes of a line that starts with one.
    command = "\"" + command + "\"";
#endif

    ProcessResult result;
#ifdef _WIN32
    // The wide form, so that names outside the ANSI code page reach the program intact.
    result.exitCode = _wsystem(FsPath(command).c_str());
#else
    int status = std::system(command.c_str());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    result.out = Slurp(FsPath(outPath));
    result.err = Slurp(FsPath(errPath));
    std::error_code ec;
    fs::remove(FsPath(outPath), ec);
    fs::remove(FsPath(errPath), ec);
    return result;
}

#ifndef _WIN32
namespace {

struct Child {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

// limitBytes < 0: no limit on file sizes. extraEnv: NAME=VALUE entries added to the program's
// environment.
Child Start(const std::string& program, const std::vector<std::string>& args,
            const std::string& cwd, int64_t limitBytes, bool killAtLimit,
            const std::vector<std::string>& extraEnv) {
    static std::mt19937_64 rng(std::random_device{}());
    const fs::path stem = fs::temp_directory_path() / ("bankhaul-run-" + std::to_string(rng()));
    Child child{-1, PathText(stem) + ".out", PathText(stem) + ".err"};
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    child.pid = ::fork();
    if (child.pid < 0) throw std::runtime_error("fork failed");
    if (child.pid == 0) {
        // Only async-signal-safe calls from here to the exec.
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0)) {
            ::_exit(126);
        }
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (limitBytes >= 0) {
            const rlimit size{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
        if (!killAtLimit) ::signal(SIGXFSZ, SIG_IGN);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

ProcessResult Finish(const Child& child, int status) {
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = Slurp(FsPath(child.outPath));
    result.err = Slurp(FsPath(child.errPath));
    std::error_code ec;
    fs::remove(FsPath(child.outPath), ec);
    fs::remove(FsPath(child.errPath), ec);
    return result;
}

// A sanitized program wants its runtime loaded first; the preloaded libraries only stand in
// for a call or two.
std::vector<std::string> PreloadEnv(const std::string& preload) {
    return {"LD_PRELOAD=" + preload, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

}  // namespace
#endif

ProcessResult RunProcessWithFileLimit(const std::string& program,
                                      const std::vector<std::string>& args, const std::string& cwd,
                                      int64_t limitBytes, bool killAtLimit) {
#ifdef _WIN32
    (void)program, (void)args, (void)cwd, (void)limitBytes, (void)killAtLimit;
    throw std::logic_error("no limit on file sizes on Windows");
#else
    const Child child = Start(program, args, cwd, limitBytes, killAtLimit, {});
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
    }
    return Finish(child, status);
#endif
}

ProcessResult RunProcessWithPreload(const std::string& program,
                                    const std::vector<std::string>& args, const std::string& cwd,
                                    const std::string& preload,
                                    const std::vector<std::string>& env) {
#ifdef _WIN32
    (void)program, (void)args, (void)cwd, (void)preload, (void)env;
    throw std::logic_error("no LD_PRELOAD on Windows");
#else
    std::vector<std::string> all = PreloadEnv(preload);
    all.insert(all.end(), env.begin(), env.end());
    const Child child = Start(program, args, cwd, -1, true, all);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
    }
    return Finish(child, status);
#endif
}

ProcessResult RunProcessAndSignal(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::string& preload,
                                  const std::function<bool()>& ready, int signalNumber) {
#ifdef _WIN32
    (void)program, (void)args, (void)cwd, (void)preload, (void)ready, (void)signalNumber;
    throw std::logic_error("no signals on Windows");
#else
    const Child child = Start(program, args, cwd, -1, true, PreloadEnv(preload));
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    bool sent = false;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) break;
        if (Clock::now() > deadline) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            break;
        }
        if (!sent && ready()) {
            ::kill(child.pid, signalNumber);
            sent = true;
            deadline = Clock::now() + std::chrono::seconds(30);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Finish(child, status);
#endif
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace bh::test
