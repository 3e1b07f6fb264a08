// The shell's conventions, one row each: how options, values, "--" and help behave.
#include <gtest/gtest.h>

#include "cli/cli_test.h"
#include "common/file.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {
namespace {

// The builders' bank holds raw sounds only: nothing in the image tells where its table lies.
const std::string kFound =
    "Found : $00001000  Ctl : $0110  Tbl : $0000B8  Table at : $00001110 (assumed)\n";
// With "." as the output folder, rip prints each path as that folder, the separator and the name.
// The three spellings of the option below must all give this same text.
const std::string kRipped =
    std::string(".") + kSeparator + "demo[00].ctl\n." + kSeparator + "demo[00].tbl\n";

// The program runs in the temporary folder itself, so the cases can use bare file names. That
// matters for "-x.v64": given by its full path, it would no longer begin with a dash, and the "--"
// cases would test nothing.
class CliConventions : public ::testing::Test {
  protected:
    TempDir dir;

    // Both images hold the bank at 0x1000, which is the $00001000 in kFound. The table follows the
    // $0110 bytes of control data: 0x1000 + 0x110 = $00001110. The two differ in byte order only,
    // so one expected line serves both.
    void SetUp() override {
        BuiltBank bank = BuildBank(DemoBankSpec());
        WriteFile(dir / "demo.v64", BuildImage(100000, {{0x1000, bank.Stretch()}}, 2));
        // A file whose name reads as an option.
        WriteFile(dir / "-x.v64", BuildImage(100000, {{0x1000, bank.Stretch()}}, 1));
        WriteFile(dir / "demo.ctl", bank.ctl);
        WriteFile(dir / "demo.tbl", bank.tbl);
    }

    ProcessResult Cli(const std::vector<std::string>& args) { return RunCli(args, dir.path()); }
};

// The first two cases also pin the output's form: a lone image gets the bare line, while two
// images get each line prefixed with the path as it was given.
TEST_F(CliConventions, OptionsValuesAndTheEndOfOptions) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"search", "--", "-x.v64"}, kFound},
        {{"search", "demo.v64", "--", "-x.v64"}, "demo.v64: " + kFound + "-x.v64: " + kFound},
        {{"rip", "demo.v64", "--line=0", "--out=."}, kRipped},
        {{"rip", "--line", "0", "-o", ".", "demo.v64"}, kRipped},
        {{"rip", "-o.", "demo.v64"}, kRipped},
        // A unique abbreviation stands for its option.
        {{"extract", "demo.ctl", "demo.tbl", "--perc", "--ra"},
         "Sound_1_1.raw\nSound_1_2.raw\nSound_3_1.raw\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// These rows compare the whole of stderr, where IsUsageError checks only how the message begins
// and ends. A changed wording or an extra line therefore fails here.
TEST_F(CliConventions, AUsageErrorIsOneLineAndAHint) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"rip", "demo.v64", "--x"}, "bankhaul-cli: rip: unknown option '--x'"},
        {{"search", "-x.v64"}, "bankhaul-cli: search: unknown option '-x' in '-x.v64'"},
        {{"search", "-q"}, "bankhaul-cli: search: unknown option '-q'"},
        {{"extract", "demo.ctl", "demo.tbl", "--raw=yes"},
         "bankhaul-cli: extract: option '--raw' takes no value"},
        {{"rip", "demo.v64", "-o"}, "bankhaul-cli: rip: option '-o' needs a value (DIR)"},
        {{"info"}, "bankhaul-cli: info: expects CTL, got 0 operands"},
        {{"info", "demo.ctl", "demo.tbl"},
         "bankhaul-cli: info: unexpected operand 'demo.tbl'; expects CTL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + "; try 'bankhaul-cli " + c.args[0] + " --help'\n");
    }
    // These fail before a valid command is known, so the hint points to the program's own help
    // instead of a command's.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } program[] = {
        {{}, "bankhaul-cli: no command given"},
        {{"rips"}, "bankhaul-cli: unknown command 'rips'"},
        {{"--bogus"}, "bankhaul-cli: unknown option '--bogus'"},
        {{"help", "rips"}, "bankhaul-cli: unknown command 'rips'"},
    };
    // No trace of the last argument here: the first row has no arguments, and back() on an empty
    // vector is undefined.
    for (const auto& c : program) {
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + "; try 'bankhaul-cli --help'\n");
    }
    // Nothing was written by any of them.
    EXPECT_FALSE(FileExists(dir / "demo[00].ctl"));
}

TEST_F(CliConventions, EveryCommandExplainsEachOfItsOptions) {
    // Labels are searched for as printed, placeholder included, so renaming DIR or N in the help
    // text means changing the row here.
    const struct {
        std::string command;
        std::vector<std::string> options;
    } commands[] = {
        {"search", {"--sequences", "--json"}},
        {"rip", {"--line N", "-o, --out DIR", "--json"}},
        {"info", {"--json"}},
        {"extract", {"--wav", "--aifc", "--raw", "--make-dirs", "--percussion", "--decode"}},
        {"sf2", {"--key-per-sound", "--no-modulation", "--json"}},
        {"sfz", {"--json"}},
        {"midi", {"-o, --out DIR", "--json"}},
        {"render",
         {"--song K", "-o, --out DIR", "--loops N", "--fade S", "--rate HZ", "--no-modulation",
          "--bank N", "--json"}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        // The last form shows that --help wins over operands that name no files. The first list
        // spells out its type because the bare braces after it give the loop no element type to
        // deduce.
        for (const std::vector<std::string>& args : {std::vector<std::string>{c.command, "--help"},
                                                     {c.command, "-h"},
                                                     {"help", c.command},
                                                     {c.command, "any", "--help", "operands"}}) {
            ProcessResult r = Cli(args);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("Usage: bankhaul-cli " + c.command + " [OPTIONS] ", 0), 0u);
            for (const std::string& o : c.options) {
                // The option's line carries text of its own after the label.
                const std::size_t at = r.out.find("  " + o + " ");
                // Stops the whole test, since the length measured below means nothing without a
                // position.
                ASSERT_NE(at, std::string::npos) << o;
                const std::size_t end = r.out.find('\n', at);
                // The count starts at the two spaces before the label. Those, the label and the
                // space after it take o.size() + 3, so at least 10 more characters must follow,
                // padding included. For "--json" the stretch must be longer than 18.
                EXPECT_GT(end - at, o.size() + 12) << o;
            }
            EXPECT_NE(r.out.find("-h, --help"), std::string::npos);
            // size() counts bytes, so a character outside ASCII would use up more than one of the
            // 80.
            for (const std::string& line : Lines(r.out)) EXPECT_LE(line.size(), 80u) << line;
        }
        // An unknown option is still a usage error, help or not.
        EXPECT_TRUE(IsUsageError(Cli({c.command, "--bogus", "--help"}), c.command,
                                 "unknown option '--bogus'"));
    }
    ProcessResult top = Cli({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    for (const std::string& line : Lines(top.out)) EXPECT_LE(line.size(), 80u) << line;
    for (const auto& c : commands)
        EXPECT_NE(top.out.find("  " + c.command + " "), std::string::npos);
    ProcessResult version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the beginning is compared, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("bankhaul-cli ", 0), 0u);
}

}  // namespace
}  // namespace bh::test
