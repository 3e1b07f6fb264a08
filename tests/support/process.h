// Runs a real executable for the end-to-end tests: its exit code, stdout and stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bh::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when a signal ended the program
    int signal = 0;     // the signal that ended it (RunProcessWithFileLimit, RunProcessAndSignal)
    std::string out;
    std::string err;
};

// Runs program with args in directory cwd (the current one when empty). Arguments are quoted
// for the system's shell; they must not contain double quotes.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "");

// As RunProcess, with the system's limit on the size of the files the program writes set to
// limitBytes (POSIX only). A write past it kills the program with SIGXFSZ right there when
// killAtLimit is set, and otherwise fails as a write to a full disk does.
ProcessResult RunProcessWithFileLimit(const std::string& program,
                                      const std::vector<std::string>& args, const std::string& cwd,
                                      int64_t limitBytes, bool killAtLimit);

// As RunProcess, POSIX only: the program runs with the shared library preload loaded first
// (LD_PRELOAD) and gets signalNumber as soon as ready() holds; ready is asked every millisecond.
// A program still running 30 s later, or 30 s after the signal, is killed with SIGKILL.
ProcessResult RunProcessAndSignal(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::string& preload,
                                  const std::function<bool()>& ready, int signalNumber);

// As RunProcess, POSIX only: the program runs with the shared library preload loaded first
// (LD_PRELOAD) and with env's NAME=VALUE entries added to its environment.
ProcessResult RunProcessWithPreload(const std::string& program,
                                    const std::vector<std::string>& args, const std::string& cwd,
                                    const std::string& preload,
                                    const std::vector<std::string>& env);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace bh::test
