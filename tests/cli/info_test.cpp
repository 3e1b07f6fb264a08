/*
 * Runs the command line's info on a built demo bank and holds its output against the lines
 * ListControlFile gives for the same file. A missing file and a wrong number of arguments are
 * checked for their error and usage answers.
 */
#include <gtest/gtest.h>

#include "bank/listing.h"
#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/process.h"

namespace bh::test {
namespace {

TEST(CliInfo, PrintsTheListingLineByLine) {
    TempDir dir;
    const std::string ctl = dir / "demo.ctl";
    WriteFile(ctl, BuildBank(DemoBankSpec()).ctl);
    std::string expected;
    Session session;
    ListControlFile(session, ctl, [&](const std::string& line) { expected += line + "\n"; });

    ProcessResult r = RunCli({"info", ctl});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
    // The empty line after every block is printed too, the last one included.
    EXPECT_EQ(r.out.substr(0, 18), "BankFile BankFile\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "}\n\n");
    // The newline in front ties the field's name to the start of a line, and the spaces before the
    // equals sign are checked with it.
    EXPECT_NE(r.out.find("\nInstArray[2]  = NULL;\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nDetune      = -3;\n"), std::string::npos);
}

TEST(CliInfo, ReportsErrorsAndUsage) {
    TempDir dir;
    EXPECT_TRUE(IsMissingFile(RunCli({"info", dir / "none.ctl"}), dir / "none.ctl"));

    const std::vector<std::vector<std::string>> wrong = {{"info"}, {"info", "a.ctl", "b.ctl"}};
    for (const auto& args : wrong) EXPECT_TRUE(IsUsageError(RunCli(args), "info")) << args.size();
}

}  // namespace
}  // namespace bh::test
