// The C library's getopt_long does the parsing (glibc here, MinGW-w64's own on Windows), so
// that "--opt=value", "--opt value", abbreviations and "--" behave as in every other tool.
#include <getopt.h>

#include <algorithm>
#include <stdexcept>

#include "cli/cli.h"

namespace bh::cli {

std::vector<std::string> Parsed::Values(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::string> Parsed::Value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second.back();
}

namespace {

const OptionSpec kHelpOption{"help", 'h', nullptr, "show this help and exit"};

// Codes for options without a letter, above every letter getopt_long may return.
constexpr int kLongOnly = 256;

std::vector<const OptionSpec*> AllOptions(const CommandSpec& command) {
    std::vector<const OptionSpec*> all;
    for (const OptionSpec& o : command.options) all.push_back(&o);
    all.push_back(&kHelpOption);
    return all;
}

std::string Dashed(const OptionSpec& o) {
    return std::string("--") + o.name;
}

std::string Plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

class Parser {
  public:
    explicit Parser(const CommandSpec& command)
        : command_(command), options_(AllOptions(command)) {}

    Parsed Run(const std::vector<std::string>& args) {
        // getopt_long wants writable C strings and a program name in front.
        std::vector<std::string> words;
        words.push_back(std::string("bankhaul-cli ") + command_.name);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(words.size());

        std::vector<option> longs;
        // "-": operands come back in place as code 1, so the order never depends on the
        // environment (POSIXLY_CORRECT); ":": a missing value is told from an unknown option.
        std::string shorts = "-:";
        for (std::size_t k = 0; k < options_.size(); ++k) {
            const OptionSpec& o = *options_[k];
            const int has = o.value != nullptr ? required_argument : no_argument;
            longs.push_back({o.name, has, nullptr, Code(k)});
            if (o.letter != 0) {
                shorts += o.letter;
                if (o.value != nullptr) shorts += ':';
            }
        }
        longs.push_back({nullptr, 0, nullptr, 0});

        Parsed parsed;
        opterr = 0;
        optind = 0;  // a fresh scan, in glibc and in MinGW-w64 alike
        while (true) {
            // The word the next option comes from: optind stays on a word of short options
            // until its last letter is taken.
            const int at = std::max(optind, 1);
            const int c = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
            if (c == -1) break;
            const std::string word = at < argc ? words[static_cast<std::size_t>(at)] : "";
            if (c == 1) {
                parsed.operands.push_back(optarg);
                continue;
            }
            if (c == '?' || c == ':') Refuse(word);
            const OptionSpec& o = *options_[Index(c)];
            std::vector<std::string>& values = parsed.values_[o.name];
            if (!values.empty() && !o.repeatable && o.value != nullptr) {
                throw UsageError("option '" + Dashed(o) + "' may be given once");
            }
            values.push_back(o.value != nullptr ? std::string(optarg) : std::string());
        }
        for (int k = optind; k < argc; ++k)
            parsed.operands.push_back(words[static_cast<std::size_t>(k)]);

        if (parsed.Has("help")) return parsed;
        const std::size_t n = parsed.operands.size();
        if (n < static_cast<std::size_t>(command_.minOperands)) {
            throw UsageError(std::string("expects ") + command_.operands + ", got " +
                             Plural(n, "operand"));
        }
        if (command_.maxOperands >= 0 && n > static_cast<std::size_t>(command_.maxOperands)) {
            throw UsageError("unexpected operand '" +
                             parsed.operands[static_cast<std::size_t>(command_.maxOperands)] +
                             "'; expects " + command_.operands);
        }
        return parsed;
    }

  private:
    const CommandSpec& command_;
    std::vector<const OptionSpec*> options_;

    int Code(std::size_t k) const {
        const OptionSpec& o = *options_[k];
        return o.letter != 0 ? static_cast<unsigned char>(o.letter)
                             : kLongOnly + static_cast<int>(k);
    }

    std::size_t Index(int code) const {
        for (std::size_t k = 0; k < options_.size(); ++k) {
            if (Code(k) == code) return k;
        }
        throw std::logic_error("option code without a table entry");
    }

    const OptionSpec* Known(int code) const {
        for (std::size_t k = 0; k < options_.size(); ++k) {
            if (code != 0 && Code(k) == code) return options_[k];
        }
        return nullptr;
    }

    // getopt_long reports a bad word by its kind only; the message names the word.
    [[noreturn]] void Refuse(const std::string& word) const {
        const bool isLong = word.rfind("--", 0) == 0;
        if (const OptionSpec* o = Known(optopt)) {
            // A value for a flag ("--json=1") comes back as '?' in glibc and as ':' in
            // MinGW-w64; a missing value as ':' in both.
            if (o->value == nullptr) {
                throw UsageError("option '" + Dashed(*o) + "' takes no value");
            }
            throw UsageError("option '" + (isLong ? Dashed(*o) : std::string("-") + o->letter) +
                             "' needs a value (" + o->value + ")");
        }
        if (!isLong) {
            const std::string letter = std::string("-") + static_cast<char>(optopt);
            if (word == letter || optopt == 0) throw UsageError("unknown option '" + word + "'");
            throw UsageError("unknown option '" + letter + "' in '" + word + "'");
        }
        const std::string name = word.substr(2, word.find('=') - 2);
        std::string matches;
        for (const OptionSpec* o : options_) {
            if (std::string(o->name).rfind(name, 0) == 0) {
                matches += (matches.empty() ? "" : ", ") + Dashed(*o);
            }
        }
        if (matches.find(',') != std::string::npos) {
            throw UsageError("option '--" + name + "' is ambiguous (" + matches + ")");
        }
        throw UsageError("unknown option '--" + name + "'");
    }
};

Parsed ParseArgs(const CommandSpec& command, const std::vector<std::string>& args) {
    return Parser(command).Run(args);
}

namespace {

// "  -r, --recursive" or "      --out DIR"
std::string OptionLabel(const OptionSpec& o) {
    std::string label = o.letter != 0 ? std::string("  -") + o.letter + ", " : "      ";
    label += Dashed(o);
    if (o.value != nullptr) label += std::string(" ") + o.value;
    return label;
}

// Lines of help after a label, continued under the first at the same column.
std::string Column(const std::string& label, const std::string& help, std::size_t width) {
    std::string text = label;
    std::string pad(width, ' ');
    if (label.size() + 2 > width) {
        text += "\n" + pad;
    } else {
        text += std::string(width - label.size(), ' ');
    }
    for (char c : help) {
        text += c;
        if (c == '\n') text += pad;
    }
    return text + "\n";
}

}  // namespace

std::string CommandHelp(const CommandSpec& command) {
    std::string text = std::string("Usage: bankhaul-cli ") + command.name + " [OPTIONS] " +
                       command.operands + "\n\n" + command.details + "\n";
    std::vector<const OptionSpec*> all = AllOptions(command);
    std::size_t width = 0;
    for (const OptionSpec* o : all) width = std::max(width, OptionLabel(*o).size());
    width = std::min<std::size_t>(width + 2, 28);
    text += "\nOptions:\n";
    for (const OptionSpec* o : all) text += Column(OptionLabel(*o), o->help, width);
    text +=
        "\nOptions and operands may come in any order. After \"--\" every argument is an\n"
        "operand, even one that begins with \"-\".\n"
        "\n"
        "Exit status: 0 success, 1 the command failed (the reason is on stderr),\n"
        "2 wrong arguments.\n";
    return text;
}

std::string ProgramHelp() {
    std::string text =
        "Usage: bankhaul-cli COMMAND [OPTIONS] [OPERANDS]\n"
        "\n"
        "Digs sound banks out of cartridge ROM images.\n"
        "\n"
        "Commands:\n";
    std::size_t width = 0;
    for (const CommandSpec& c : kCommands) width = std::max(width, std::string(c.name).size());
    width += 4;
    for (const CommandSpec& c : kCommands) {
        text += Column(std::string("  ") + c.name, c.summary, width);
    }
    text +=
        "\n"
        "Options:\n"
        "  -h, --help      show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "'bankhaul-cli COMMAND --help' explains a command and each of its options.\n"
        "\n"
        "Exit status: 0 success, 1 the command failed (the reason is on stderr),\n"
        "2 wrong arguments.\n";
    return text;
}

}  // namespace bh::cli
