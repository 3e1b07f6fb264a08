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

std::string Quote(const std::string& s) {
    if (s.find('"') != std::string::npos) throw std::invalid_argument("quote in argument");
    return "\"" + s + "\"";
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd) {
    static std::mt19937_64 rng(std::random_device{}());
    const fs::path stem = fs::temp_directory_path() / ("bankhaul-run-" + std::to_string(rng()));
    const fs::path outPath = stem.string() + ".out";
    const fs::path errPath = stem.string() + ".err";

    std::string command;
    if (!cwd.empty()) command += "cd " + Quote(cwd) + " && ";
    command += Quote(program);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " <" +
               Quote(
#ifdef _WIN32
                   "NUL"
#else
                   "/dev/null"
#endif
                   ) +
               " >" + Quote(outPath.string()) + " 2>" + Quote(errPath.string());
#ifdef _WIN32
    // cmd.exe strips the outer quotes of a line that starts with one.
    command = "\"" + command + "\"";
#endif

    ProcessResult result;
    int status = std::system(command.c_str());
#ifdef _WIN32
    result.exitCode = status;
#else
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    std::error_code ec;
    fs::remove(outPath, ec);
    fs::remove(errPath, ec);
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
