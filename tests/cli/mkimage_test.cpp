#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/platform.h"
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

// The quick start's demo: the tones image's bank, once ripped, decodes to the chord's notes,
// so the codebooks lie where the rip takes them along. The exact rip of the same image (the
// default) finds the table where this layout puts it (behind the fixed amounts' control length,
// off any 16-byte segment) and decodes to the same files.
TEST(MkImage, TonesRipAndDecodeToTheNotesOfTheChord) {
    TempDir dir;
    ASSERT_EQ(MkImage({dir / "demo.v64", "--order", "2", "--bank", "0x1000", "--tones"}).exitCode,
              0);
    const struct {
        std::vector<std::string> rip;
        std::string folder;
    } modes[] = {{{"rip", "--fixed-lengths", "demo.v64", "--out", "plain"}, "plain"},
                 {{"rip", "--exact", "demo.v64", "--out", "exact"}, "exact"},
                 {{"rip", "demo.v64", "--out", "default"}, "default"}};
    for (const auto& mode : modes) {
        std::filesystem::create_directory(FsPath(dir / mode.folder));
        ProcessResult rip = RunCli(mode.rip, dir.path());
        ASSERT_EQ(rip.exitCode, 0) << rip.err;
        ProcessResult extract =
            RunCli({"extract", "demo[00].ctl", "demo[00].tbl", "--decode"}, dir / mode.folder);
        EXPECT_EQ(extract.exitCode, 0);
        EXPECT_EQ(extract.err, "");
    }

    const struct {
        const char* file;
        double hz;
    } notes[] = {{"Sound_1_1.wav", 261.63}, {"Sound_1_2.wav", 329.63}, {"Sound_3_1.wav", 392.0}};
    for (const auto& note : notes) {
        SCOPED_TRACE(note.file);
        const ByteVec wav = ReadFile(dir / ("plain/" + std::string(note.file)));
        EXPECT_EQ(ReadFile(dir / ("exact/" + std::string(note.file))), wav);
        EXPECT_EQ(ReadFile(dir / ("default/" + std::string(note.file))), wav);
        ASSERT_GE(wav.size(), 44u + 44);
        // The head, the samples, the smpl chunk with the unity note.
        const std::size_t count = (wav.size() - 44 - 44) / 2;
        ASSERT_EQ(count, 17648u);  // 0.8 s at 22050 Hz, in whole frames of 16
        int peak = 0, rises = 0, last = 0;
        for (std::size_t n = 0; n < count; ++n) {
            const int s = static_cast<int16_t>(wav[44 + 2 * n] | wav[45 + 2 * n] << 8);
            peak = std::max(peak, std::abs(s));
            if (last < 0 && s >= 0) ++rises;
            last = s;
        }
        EXPECT_NEAR(rises / 0.8, note.hz, 0.02 * note.hz);
        EXPECT_NEAR(peak, 12000, 600);
    }
}

}  // namespace
}  // namespace bh::test
