#include <cstdio>
#include <iostream>
#include <new>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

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
    "  search --sequences IMAGE       list the sequence banks (\"S1\") found in a ROM image\n"
    "  rip --sequences IMAGE [--line N]... [--out DIR]\n"
    "                                 write found sequence banks as .sbk files\n"
    "  midi SBK [--out DIR]           write each song of a sequence bank as Seq_K.mid\n"
    "                                 (K from 1) into DIR, by default the current folder\n"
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
    {"midi", Midi},
};

#ifdef _WIN32
std::string Utf8(const wchar_t* wide) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (len <= 1) return {};
    std::string out(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), len, nullptr, nullptr);
    out.pop_back();  // the final zero
    return out;
}

// argv comes in the ANSI code page, which cannot hold every file name; the core's paths are
// UTF-8, so the arguments are taken from the UTF-16 command line instead.
Args CommandLine(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return Args(argv + 1, argv + argc);
    Args args;
    for (int i = 1; i < n; ++i) args.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return args;
}

// The messages are UTF-8; a console shows them right only in the UTF-8 code page, and the
// user's console gets its own code page back afterwards.
struct Utf8Console {
    UINT saved = GetConsoleOutputCP();
    Utf8Console() { SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Console() {
        if (saved != 0) SetConsoleOutputCP(saved);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;
};
#else
Args CommandLine(int argc, char** argv) {
    return Args(argv + 1, argv + argc);
}
#endif

int Run(const Args& args) {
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
        } catch (const std::exception& e) {
            // As the window does: any other failure still ends in a message, not an abort.
            Err(ErrorBoxText(e));
            return kExitFailed;
        }
    }
    std::cerr << "bankhaul-cli: unknown command '" << first << "'\n\n" << kUsage;
    return kExitUsage;
}

}  // namespace
}  // namespace bh::cli

int main(int argc, char** argv) {
#ifdef _WIN32
    bh::cli::Utf8Console console;
#endif
    int code = bh::cli::Run(bh::cli::CommandLine(argc, argv));
    std::cout.flush();
    // Output that stdout did not take is a write that put fewer bytes than asked; a command
    // that failed already keeps its own code and message.
    if (!std::cout && code == bh::cli::kExitOk) {
        std::cerr << bh::ErrorBoxText(bh::IoError(bh::io::kDiskFull)) << '\n';
        return bh::cli::kExitFailed;
    }
    return code;
}
