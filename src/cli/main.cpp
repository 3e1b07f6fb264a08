#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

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
#include "common/file.h"

namespace bh::cli {

namespace {

using Args = std::vector<std::string>;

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

// A usage error: one line, and where to read more.
std::string UsageLine(const std::string& where, const std::string& message) {
    const std::string help =
        where.empty() ? "bankhaul-cli --help" : "bankhaul-cli " + where + " --help";
    return "bankhaul-cli: " + (where.empty() ? "" : where + ": ") + message + "; try '" + help +
           "'";
}

int Usage(const std::string& where, const std::string& message) {
    std::cout.flush();
    std::cerr << UsageLine(where, message) << '\n';
    return kExitUsage;
}

bool OffersJson(const CommandSpec& command) {
    for (const OptionSpec& o : command.options) {
        if (std::string(o.name) == "json") return true;
    }
    return false;
}

// Before the arguments are known to be right: "--json" among the options still asks for the
// usage error as a document.
bool AsksForJson(const Args& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--json") return true;
    }
    return false;
}

int RunCommand(const CommandSpec& command, const Args& args) {
    Output out(command.name, OffersJson(command) && AsksForJson(args));
    int code = kExitOk;
    try {
        const Parsed parsed = ParseArgs(command, args);
        if (parsed.Has("help")) {
            std::cout << CommandHelp(command);
            return kExitOk;
        }
        out.SetJson(parsed.Has("json"));
        code = command.run(parsed, out);
    } catch (const UsageError& e) {
        out.FailUsage(UsageLine(command.name, e.what()), e.what());
        code = kExitUsage;
    } catch (const std::exception& e) {
        // As the window does: any failure ends in a message, not an abort.
        out.Fail(e);
        code = kExitFailed;
    } catch (...) {
        out.Fail(Error(msg::kUnknownError));
        code = kExitFailed;
    }
    out.Finish();
    return code;
}

int Run(const Args& args) {
    if (args.empty()) return Usage("", "no command given");
    const std::string& first = args[0];
    if (first == "-h" || first == "--help") {
        std::cout << ProgramHelp();
        return kExitOk;
    }
    if (first == "--version") {
        std::cout << "bankhaul-cli " BANKHAUL_VERSION "\n";
        return kExitOk;
    }
    // "help" alone is the program's help, "help COMMAND" the command's.
    if (first == "help") {
        if (args.size() > 2) return Usage("", "help takes at most one command");
        if (args.size() == 1) {
            std::cout << ProgramHelp();
            return kExitOk;
        }
        for (const CommandSpec& command : kCommands) {
            if (args[1] == command.name) {
                std::cout << CommandHelp(command);
                return kExitOk;
            }
        }
        return Usage("", "unknown command '" + args[1] + "'");
    }
    for (const CommandSpec& command : kCommands) {
        if (first == command.name) return RunCommand(command, Args(args.begin() + 1, args.end()));
    }
    if (!first.empty() && first[0] == '-') return Usage("", "unknown option '" + first + "'");
    return Usage("", "unknown command '" + first + "'");
}

}  // namespace
}  // namespace bh::cli

int main(int argc, char** argv) {
#ifdef _WIN32
    bh::cli::Utf8Console console;
#endif
    // Ctrl-C in the middle of an extraction leaves no temporary files in the user's folder.
    bh::RemoveTemporariesOnSignals();
    int code = bh::cli::Run(bh::cli::CommandLine(argc, argv));
    std::cout.flush();
    // Output that stdout did not take is a write that put fewer bytes than asked; a command
    // that failed already keeps its own code and message.
    if (!std::cout && code == bh::cli::kExitOk) {
        std::cerr << "bankhaul-cli: " << bh::ErrorText(bh::IoError(bh::io::kDiskFull)) << '\n';
        return bh::cli::kExitFailed;
    }
    return code;
}
