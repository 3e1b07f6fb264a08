// bankhaul-cli: the window's commands for scripts and batch work. Each command prints what the
// window would show, one line per line, and returns the process's exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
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
int Midi(const Args& args);

// search --sequences and rip --sequences: the sequence banks' side of the two commands.
int SearchSequences(const Args& args);
// lines: the 0-based found-sequence lines to rip, all when empty; target turns a default file
// name into the one to write.
int RipSequences(const std::string& image, const std::set<uint64_t>& lines,
                 const std::function<std::string(const std::string&)>& target);

void Out(const std::string& line);  // one line on stdout
void Err(const std::string& line);  // one line on stderr

}  // namespace bh::cli
