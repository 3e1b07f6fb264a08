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

// search --sequences and rip --sequences: the sequence banks' side of the two commands. Each
// image is searched in turn; one that fails is reported on stderr and the others go on (exit
// status 1). lines: the 0-based found-sequence lines to rip, every one when empty, each of
// which every image must have; folder: where the files go, if given. unreadable: for each
// image, an error that ends it before it is searched (a folder that could not be walked), or
// null; it may be empty.
int SearchSequences(const std::vector<std::string>& images, bool named, Output& out,
                    const std::vector<std::exception_ptr>& unreadable = {});
int RipSequences(const std::vector<std::string>& images, const std::set<uint64_t>& lines,
                 const std::optional<std::string>& folder, Output& out);

// What the search of several images hands over, image by image in the order given: every
// found bank of image k, then its end (its byte order, and the error that ended it or null),
// before anything of image k + 1. Calls never overlap; they may come from any thread. An
// exception thrown by found ends that image as its error, and the other images go on.
struct ImageEvents {
    std::function<void(std::size_t k, int32_t byteOrder, const FoundBank& bank)> found;
    std::function<void(std::size_t k, int32_t byteOrder, std::exception_ptr error)> end;
};

// Searches the images side by side, one per core. The first image not yet ended streams its
// banks as they are found; those after it are held until their turn, so that a single image
// takes no memory for its banks.
// With exact, each bank is measured record by record and its table located (rom/exact.h).
// unreadable, as for SearchSequences: image k with an error there ends with it unsearched.
void SearchImages(const std::vector<std::string>& images, const ImageEvents& events, bool exact,
                  const std::vector<std::exception_ptr>& unreadable = {});

// Which measure search and rip use: the exact one unless --fixed-lengths asks for the fixed
// amounts. Throws UsageError for --fixed-lengths beside --exact or --sequences, and for
// --exact beside --sequences.
bool ExactMeasure(const Parsed& args);

// An error of one image: its line on stderr and, given an entry, its "error" object there.
void ReportError(std::exception_ptr error, Output& out, Json* entry);
// An image's entry in the documents of search and rip, before its banks are known.
Json ImageJson(const std::string& path);

// A found bank as the documents of search and rip hold it; line is its 0-based found-bank line.
Json FoundBankJson(const FoundBank& bank, std::size_t line);

// The whole bank model; a loop record.
Json BankModelJson(const BankModel& model);
Json LoopJson(const LoopRecord& loop);

// "bankhaul-cli: PATH: warning: not a bank file ..." on stderr when the control file at path
// does not begin with the bank file's Revision; the command then goes on as it would.
void WarnUnlessBankFile(const std::string& path, Output& out);

// folder + the system's separator + the last part of name.
std::string IntoFolder(const std::string& folder, const std::string& name);

}  // namespace bh::cli
