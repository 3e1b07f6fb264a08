// bankhaul-cli: the window's commands for scripts and batch work. Every command is one entry of
// kCommands (its options and their help texts) and one function over the core; the parser, the
// help texts and the error lines all come from that table.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bank/model.h"
#include "cli/output.h"
#include "rom/batch.h"
#include "rom/rip.h"

namespace bh::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the command ended with an error; stderr has its text
constexpr int kExitUsage = 2;

// Wrong arguments: main prints one line naming the command, and a hint, and exits 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    const char* name;         // the long form, without "--"
    char letter;              // the short form, or 0
    const char* value;        // the value's name in the help ("DIR"), or nullptr for a flag
    const char* help;         // may run over several lines, separated by "\n"
    bool repeatable = false;  // may be given more than once
};

// Options and operands of one run of a command, as the table allows them.
class Parsed {
  public:
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // Every value of the option in the order given; empty when it was not given.
    std::vector<std::string> Values(const std::string& name) const;
    // The value of an option given at most once.
    std::optional<std::string> Value(const std::string& name) const;

    std::vector<std::string> operands;

  private:
    friend class Parser;
    std::map<std::string, std::vector<std::string>> values_;
};

struct CommandSpec {
    const char* name;
    const char* operands;  // for the usage line: "IMAGE...", "CTL TBL"
    int minOperands;
    int maxOperands;      // -1: no limit
    const char* summary;  // one line for the command list
    const char* details;  // what COMMAND --help says between the usage line and the options
    std::vector<OptionSpec> options;
    int (*run)(const Parsed& args, Output& out);
};

extern const std::vector<CommandSpec> kCommands;

// Parses the arguments after the command's name; --help is left to the caller as Has("help").
// Throws UsageError with a message that does not name the program or the command.
Parsed ParseArgs(const CommandSpec& command, const std::vector<std::string>& args);

std::string CommandHelp(const CommandSpec& command);
std::string ProgramHelp();

int Search(const Parsed& args, Output& out);
int Rip(const Parsed& args, Output& out);
int Info(const Parsed& args, Output& out);
int Extract(const Parsed& args, Output& out);
int Sf2(const Parsed& args, Output& out);
int Sfz(const Parsed& args, Output& out);
int Midi(const Parsed& args, Output& out);
int Render(const Parsed& args, Output& out);

// What search and rip look for: the exact measure's banks unless --fixed-lengths asks for the
// fixed amounts, or with --sequences the sequence banks. Throws UsageError for --fixed-lengths
// beside --exact or --sequences, and for --exact beside --sequences.
BatchFind WhatToFind(const Parsed& args);

// The whole bank model; a loop record.
Json BankModelJson(const BankModel& model);
Json LoopJson(const LoopRecord& loop);

// folder + the system's separator + the last part of name.
std::string IntoFolder(const std::string& folder, const std::string& name);

}  // namespace bh::cli
