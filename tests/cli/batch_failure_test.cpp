// Both sides of a batch, sound banks and sequence banks, end an image alone whatever fails in it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/builders.h"
#include "support/process.h"
#include "support/seq_builder.h"

namespace bh::test {
namespace {

#ifdef FAIL_NEW_PATH
// The sequence search's block buffer: 64000 bytes and the four it looks ahead.
constexpr const char* kSeqBlockBytes = "64004";

// Runs the command line program on two images with a preloaded library that is told the first
// image's path and the size 64004. The first image must fail for lack of memory, and the second,
// which comes later in the arguments, must still give its full result.
TEST(CliBatchFailure, MemoryRunningOutInOneImageOfTheSequenceSideEndsThatImageAlone) {
    TempDir dir;
    const ByteVec songs = DemoSeqBank();
    const std::string first = dir / "first.v64";
    const std::string second = dir / "second.v64";
    // The songs lie at different offsets in the two images, so the $00002000 in the output can
    // only come from the second.
    WriteFile(first, BuildImage(0x40000, {{0x1000, songs}}, 1));
    WriteFile(second, BuildImage(0x40000, {{0x2000, songs}}, 2));
    const std::vector<std::string> env = {"BANKHAUL_TEST_FAIL_AFTER=" + first,
                                          std::string("BANKHAUL_TEST_FAIL_SIZE=") + kSeqBlockBytes};
    auto run = [&](std::vector<std::string> args) {
        args.push_back(first);
        args.push_back(second);
        return RunProcessWithPreload(BANKHAUL_CLI_PATH, args, dir.path(), FAIL_NEW_PATH, env);
    };
    const std::string failed = "bankhaul-cli: Speicher reicht nicht aus.\n";

    const ProcessResult search = run({"search", "--sequences"});
    // One failed image is enough for exit code 1, although the other succeeded.
    EXPECT_EQ(search.exitCode, 1);
    EXPECT_EQ(search.err, failed);
    ASSERT_EQ(Lines(search.out).size(), 1u) << search.out;
    EXPECT_EQ(Lines(search.out)[0].rfind(second + ": Found : $00002000", 0), 0u) << search.out;

    const ProcessResult json = run({"search", "--sequences", "--json"});
    EXPECT_EQ(json.exitCode, 1);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    // The failure belongs to the entry of its image, not to the document as a whole.
    EXPECT_FALSE(doc.contains("error"));
    EXPECT_EQ(doc["images"][0]["error"]["message"], "Speicher reicht nicht aus.");
    EXPECT_EQ(doc["images"][1]["banks"].size(), 1u);

    const ProcessResult rip = run({"rip", "--sequences"});
    EXPECT_EQ(rip.exitCode, 1);
    EXPECT_EQ(rip.err, failed);
    EXPECT_EQ(rip.out, dir / "second[00].sbk" + "\n");
    // The ripped file must match the songs byte for byte.
    EXPECT_EQ(ReadFile(dir / "second[00].sbk"), songs);
}
#endif

}  // namespace
}  // namespace bh::test
