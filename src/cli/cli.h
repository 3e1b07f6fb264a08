// bankhaul-cli: the window's commands for scripts and batch work. Each command prints what the
// window would show, one line per line, and returns the process's exit code.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace bh::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the command ended with an error; stderr has its text
constexpr int kExitUsage = 2;

// Wrong arguments: main prints the message and the usage text on stderr and exits 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

int Search(const Args& args);
int Rip(const Args& args);
int Info(const Args& args);
int Extract(const Args& args);
int Sf2(const Args& args);
int Sfz(const Args& args);

void Out(const std::string& line);  // one line on stdout
void Err(const std::string& line);  // one line on stderr

}  // namespace bh::cli
