// Runs a real executable for the end-to-end tests: its exit code, stdout and stderr.
#pragma once

#include <string>
#include <vector>

namespace bh::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with args in directory cwd (the current one when empty). Arguments are quoted
// for the system's shell; they must not contain double quotes.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "");

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace bh::test
