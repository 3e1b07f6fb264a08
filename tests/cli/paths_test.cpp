// File names beyond ASCII on the command line: the CLI hands them to the core as UTF-8.
#include <gtest/gtest.h>

#include "cli/cli_test.h"
#include "common/file.h"
#include "support/builders.h"
#include "support/process.h"

namespace bh::test {
namespace {

TEST(CliPaths, NamesWithUmlautsReachTheFiles) {
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "Bänke"));
    BuiltBank bank = BuildBank(DemoBankSpec());
    ByteVec stretch = bank.Stretch();
    const std::string image = dir / "Bänke/Spiel für Öl.v64";
    WriteFile(image, BuildImage(20000, {{0x1000, stretch}}, 2));

    ProcessResult found = RunCli({"search", "--fixed-lengths", image});
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.out, "Found : $00001000  Ctl : $02D4  Tbl : $0000B1\n");

    ProcessResult missing = RunCli({"search", dir / "Bänke/Größe.v64"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "bankhaul-cli: " + dir / "Bänke/Größe.v64" + ": Datei nicht gefunden.\n");
}

}  // namespace
}  // namespace bh::test
