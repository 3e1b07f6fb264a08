#include "support/process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace bh::test {

namespace fs = std::filesystem;

namespace {

// Paths and arguments are UTF-8 text, as the core's are; std::filesystem's narrow strings are in
// the ANSI code page on Windows.
fs::path FromUtf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string ToUtf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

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
    const std::string outPath = ToUtf8(stem) + ".out";
    const std::string errPath = ToUtf8(stem) + ".err";

    std::string run = program;
    std::string command;
#ifdef _WIN32
    // A path from the root without a drive ("/work/build/x.exe", as a cross build names its
    // targets) belongs to the current drive, which the "cd" may change.
    const fs::path runPath = FromUtf8(program);
    if (runPath.has_root_directory() && !runPath.has_root_name()) {
        run = ToUtf8(fs::absolute(runPath));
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
    result.exitCode = _wsystem(FromUtf8(command).c_str());
#else
    int status = std::system(command.c_str());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    result.out = Slurp(FromUtf8(outPath));
    result.err = Slurp(FromUtf8(errPath));
    std::error_code ec;
    fs::remove(FromUtf8(outPath), ec);
    fs::remove(FromUtf8(errPath), ec);
    return result;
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
