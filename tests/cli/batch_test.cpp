// Several images in one run: search side by side, rip one after another, extract into a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/cli_test.h"
#include "common/file.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// A folder of images in every byte order, some in a folder below, each with its own number of
// banks at its own offsets; every image's own search, run alone, is what a batch must print.
class CliBatch : public ::testing::Test {
  protected:
    TempDir dir;
    std::string roms = dir / "roms";
    BuiltBank bank = BuildBank(DemoBankSpec());
    std::vector<std::string> images;   // in the order of their paths
    std::map<std::string, int> banks;  // how many each image holds

    // The images holding n banks, in path order.
    std::vector<std::string> WithBanks(int n) {
        std::vector<std::string> some;
        for (const std::string& image : images) {
            if (banks[image] == n) some.push_back(image);
        }
        return some;
    }

    void SetUp() override {
        fs::create_directories(FsPath(roms + "/more"));
        const ByteVec stretch = bank.Stretch();
        for (int k = 0; k < 12; ++k) {
            const std::string name =
                (k % 3 == 2 ? std::string("more") + kSeparator : std::string()) + "game" +
                char('a' + k) + ".v64";
            std::vector<Placement> at;
            for (int b = 0; b <= k % 3; ++b) at.push_back({1000 + 70001 * b + 4 * k, stretch});
            // Sizes vary, so that the searches end at different times.
            // Named as the walk of the folder names them, with the system's separator.
            WriteFile(roms + kSeparator + name,
                      BuildImage(static_cast<std::size_t>(240000 + 90000 * (k % 4)), at, k % 5,
                                 static_cast<uint32_t>(k + 1)));
            images.push_back(roms + kSeparator + name);
            banks[images.back()] = k % 3 + 1;
        }
        std::sort(images.begin(), images.end());
    }

    // What the image's search prints alone, each line prefixed with its path.
    std::string Alone(const std::string& image) {
        ProcessResult r = RunCli({"search", image});
        EXPECT_EQ(r.exitCode, 0) << image;
        std::string text;
        for (const std::string& line : Lines(r.out)) text += image + ": " + line + "\n";
        return text;
    }
};

TEST_F(CliBatch, SearchesAFolderBelowInPathOrder) {
    std::string expected;
    for (const std::string& image : images) expected += Alone(image);
    ProcessResult r = RunCli({"search", "-r", roms});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
    // Every image found its banks, in every byte order.
    EXPECT_EQ(Lines(r.out).size(), 4u * 1 + 4u * 2 + 4u * 3);

    // Without -r a folder is a file that cannot be read.
    ProcessResult flat = RunCli({"search", roms});
    EXPECT_EQ(flat.exitCode, 1);
    EXPECT_EQ(flat.err.rfind("bankhaul-cli: " + roms + ": ", 0), 0u) << flat.err;
}

#ifdef DENY_OPEN_PATH
// A folder and an image below may not be read (the preloaded library refuses their opens, which
// holds for root too, whom mode bits do not stop), and beside them lie a dangling link, a link
// to itself and a FIFO. Each is one error line at its place in path order, and every readable
// image is still searched, for sound banks and for sequence banks alike.
TEST_F(CliBatch, AFileOrFolderThatCannotBeReadIsOneLineAndTheWalkGoesOn) {
    const std::string sep(1, kSeparator);
    const std::string locked = roms + sep + "locked";
    fs::create_directories(FsPath(locked + sep + "deep"));
    WriteFile(locked + sep + "deep" + sep + "hidden.v64",
              BuildImage(70000, {{64, bank.Stretch()}}, 0));
    const std::string secret = roms + sep + "more" + sep + "secret.v64";
    WriteFile(secret, BuildImage(70000, {{64, bank.Stretch()}}, 0));
    const std::string dangling = roms + sep + "dangling.v64";
    fs::create_symlink("nowhere.v64", FsPath(dangling));
    const std::string loop = roms + sep + "loop.v64";
    fs::create_symlink("loop.v64", FsPath(loop));
    const std::string fifo = roms + sep + "more" + sep + "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::vector<std::string> deny = {"BANKHAUL_TEST_DENY=" + locked + ":" + secret};

    // Every entry of the walk in path order, with the error line of those that cannot be read.
    std::vector<std::pair<std::string, std::string>> walk = {{dangling, "Datei nicht gefunden"},
                                                             {locked, "Dateizugriff verweigert"},
                                                             {loop, "I/O-Fehler 40"},  // ELOOP
                                                             {fifo, "Keine reguläre Datei"},
                                                             {secret, "Dateizugriff verweigert"}};
    for (const std::string& image : images) walk.emplace_back(image, "");
    std::sort(walk.begin(), walk.end());

    ProcessResult r =
        RunProcessWithPreload(BANKHAUL_CLI_PATH, {"search", "-r", roms}, "", DENY_OPEN_PATH, deny);
    EXPECT_EQ(r.exitCode, 1);
    std::string out;
    std::vector<std::string> errors;
    for (const auto& [path, error] : walk) {
        if (error.empty()) {
            out += Alone(path);
        } else {
            errors.push_back("bankhaul-cli: " + path + ": " + error + ".");
        }
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(Lines(r.err), errors);

    ProcessResult seq = RunProcessWithPreload(
        BANKHAUL_CLI_PATH, {"search", "--sequences", "-r", roms}, "", DENY_OPEN_PATH, deny);
    EXPECT_EQ(seq.exitCode, 1);
    EXPECT_EQ(seq.out, "");
    std::vector<std::string> notes;
    for (const auto& [path, error] : walk) {
        notes.push_back(error.empty() ? path + ": No sequence bank was found !"
                                      : "bankhaul-cli: " + path + ": " + error + ".");
    }
    EXPECT_EQ(Lines(seq.err), notes);

    // The folder given is itself unreadable: its line, and the other operand is searched.
    ProcessResult top = RunProcessWithPreload(
        BANKHAUL_CLI_PATH, {"search", "-r", locked, images[0]}, "", DENY_OPEN_PATH, deny);
    EXPECT_EQ(top.exitCode, 1);
    EXPECT_EQ(top.out, Alone(images[0]));
    EXPECT_EQ(top.err, "bankhaul-cli: " + locked + ": Dateizugriff verweigert.\n");
}
#endif

TEST_F(CliBatch, KeepsTheOrderGivenAndGoesOnPastAFailure) {
    const std::string missing = dir / "none.v64";
    const std::string tiny = dir / "tiny.v64";
    WriteFile(tiny, {0x80, 0x37});
    const std::string empty = dir / "empty.v64";
    WriteFile(empty, BuildImage(70000, {}, 3));
    const std::vector<std::string> order = {images[5], missing, images[0], empty, tiny, images[9]};

    ProcessResult r =
        RunCli({"search", order[0], order[1], order[2], order[3], order[4], order[5]});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, Alone(images[5]) + Alone(images[0]) + empty + ": No sound bank was found !\n" +
                         Alone(images[9]));
    EXPECT_EQ(r.err, "bankhaul-cli: " + missing + ": Datei nicht gefunden.\nbankhaul-cli: " + tiny +
                         ": Lesen nach Dateiende (EOF).\n");
}

TEST_F(CliBatch, RipsEachImageInTurn) {
    const std::string out = dir / "out";
    fs::create_directories(FsPath(out));
    const std::string missing = dir / "none.v64";
    const std::string two = WithBanks(2)[0];
    const std::string three = WithBanks(3)[1];
    const std::string one = WithBanks(1)[0];
    ProcessResult r =
        RunCli({"rip", two, missing, three, "--fixed-lengths", "--out", out, "--line", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bankhaul-cli: " + missing + ": Datei nicht gefunden.\n");
    const auto stem = [&](const std::string& image, const char* ext) {
        return out + kSeparator + fs::path(FsPath(image)).stem().string() + "[01]." + ext;
    };
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{stem(two, "ctl"), stem(two, "tbl"),
                                                      stem(three, "ctl"), stem(three, "tbl")}));
    EXPECT_EQ(ReadFile(stem(three, "ctl")), bank.ctl);
    EXPECT_EQ(ReadFile(stem(three, "tbl")), bank.tbl);

    // A line that one of the images lacks is refused before anything is written.
    const std::string fresh = dir / "fresh";
    fs::create_directories(FsPath(fresh));
    ProcessResult lacking = RunCli({"rip", three, one, "-o", fresh, "--line", "1"});
    EXPECT_TRUE(
        IsUsageError(lacking, "rip", "--line 1 is not a found-bank line (1 found in " + one + ")"));
    EXPECT_TRUE(fs::is_empty(FsPath(fresh)));
}

TEST_F(CliBatch, ExtractWritesIntoTheFolderOfOut) {
    const std::string ctl = dir / "game.ctl";
    const std::string tbl = dir / "game.tbl";
    WriteFile(ctl, bank.ctl);
    WriteFile(tbl, bank.tbl);
    const std::string out = dir / "out";
    const std::string work = dir / "work";
    fs::create_directories(FsPath(out));
    fs::create_directories(FsPath(work));

    ProcessResult flat = RunCli({"extract", ctl, tbl, "--raw", "--out", out}, work);
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    const std::string in = out + kSeparator;
    EXPECT_EQ(Lines(flat.out), (std::vector<std::string>{in + "Sound_1_1.raw", in + "Sound_1_2.raw",
                                                         in + "Sound_3_1.raw"}));
    for (const std::string& file : Lines(flat.out)) EXPECT_TRUE(FileExists(file)) << file;

    // With --make-dirs the bank folder goes into it, named from the table file's name alone; a
    // relative folder is taken from the current one.
    ProcessResult dirs = RunCli({"extract", ctl, tbl, "--make-dirs", "-o", "../out"}, work);
    EXPECT_EQ(dirs.exitCode, 0) << dirs.err;
    EXPECT_EQ(Lines(dirs.out).front(),
              std::string("../out") + kSeparator + "game_Bank/Inst_1/Sound_1_1.wav");
    EXPECT_TRUE(FileExists(out + "/game_Bank/Inst_3/Sound_3_1.wav"));
    EXPECT_TRUE(fs::is_empty(FsPath(work)));

    ProcessResult gone = RunCli({"extract", ctl, tbl, "--out", dir / "gone"}, work);
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.out, "");
    EXPECT_EQ(gone.err, "bankhaul-cli: " + dir / "gone" + ": Ungültiger Dateiname.\n");
}

}  // namespace
}  // namespace bh::test
