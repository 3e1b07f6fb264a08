#include <cstdio>
#include <iostream>
#include <new>

#include "cli/cli.h"
#include "common/error.h"

namespace bh::cli {

void Out(const std::string& line) {
    std::cout << line << '\n';
}
void Err(const std::string& line) {
    std::cout.flush();
    std::cerr << line << '\n';
}

namespace {

const char kUsage[] =
    "Usage: bankhaul-cli COMMAND [ARGS]\n"
    "\n"
    "Digs sound banks out of cartridge ROM images.\n"
    "\n"
    "Commands:\n"
    "  search IMAGE                   list the sound banks found in a ROM image\n"
    "  rip IMAGE [--line N]... [--out DIR]\n"
    "                                 write found banks as control (.ctl) and table (.tbl)\n"
    "                                 files; N is a 0-based found-bank line (default: all)\n"
    "  info CTL                       list the record tree of a control file's first bank\n"
    "  extract CTL TBL [--wav|--aifc|--raw] [--make-dirs] [--percussion] [--decode]\n"
    "                                 write every sound of the bank as a sample file\n"
    "\n"
    "Options:\n"
    "  -h, --help                     show this text\n"
    "  --version                      show the version\n"
    "\n"
    "Exit status: 0 success, 1 the command failed (the reason is on stderr),\n"
    "2 wrong arguments.\n";

struct Command {
    const char* name;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"search", Search},
    {"rip", Rip},
    {"info", Info},
    {"extract", Extract},
};

int Run(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string& first = args[0];
    if (first == "-h" || first == "--help" || first == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (first == "--version") {
        std::cout << "bankhaul-cli " BANKHAUL_VERSION "\n";
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (first != command.name) continue;
        Args rest(args.begin() + 1, args.end());
        for (const std::string& a : rest) {
            if (a == "-h" || a == "--help") {
                std::cout << kUsage;
                return kExitOk;
            }
        }
        try {
            return command.run(rest);
        } catch (const UsageError& e) {
            std::cout.flush();
            std::cerr << "bankhaul-cli: " << e.what() << "\n\n" << kUsage;
            return kExitUsage;
        } catch (const Error& e) {
            Err(ErrorBoxText(e));
            return kExitFailed;
        } catch (const std::bad_alloc&) {
            Err("Speicher reicht nicht aus.");
            return kExitFailed;
        }
    }
    std::cerr << "bankhaul-cli: unknown command '" << first << "'\n\n" << kUsage;
    return kExitUsage;
}

}  // namespace
}  // namespace bh::cli

int main(int argc, char** argv) {
    int code = bh::cli::Run(argc, argv);
    std::cout.flush();
    return code;
}
