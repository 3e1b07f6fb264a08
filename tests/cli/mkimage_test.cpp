#include <gtest/gtest.h>

#include "support/builders.h"
#include "support/process.h"

namespace bh::test {
namespace {

ProcessResult MkImage(const std::vector<std::string>& args) {
    return RunProcess(MKIMAGE_PATH, args);
}

// Numbers that do not fit what they stand for are refused, not wrapped into a different image.
TEST(MkImage, RefusesNumbersOutOfRange) {
    TempDir dir;
    const std::string image = dir / "out.v64";
    const std::vector<std::vector<std::string>> cases = {
        {"--bank", "9223372036854775807"},   // offset + bank length would overflow
        {"--bank", "99999999999999999999"},  // beyond 64 bits
        {"--order", "4294967297"},           // not a mode, whatever its low bits
        {"--seq", "9223372036854775807"},    // the same for a sequence bank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        std::vector<std::string> args = {image, "--size", "300000"};
        args.insert(args.end(), c.begin(), c.end());
        ProcessResult r = MkImage(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

}  // namespace
}  // namespace bh::test
