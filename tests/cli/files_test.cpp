// What the file layer promises every command: folders that cannot be swapped under a run, one
// rule for links as output folders, replaced files that keep what they were, inputs too large
// to be what they claim refused before they are read, long names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/seq_builder.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

class Files : public CliBank {
  protected:
    Files() : CliBank({"g.v64", "b.ctl", "b.tbl"}) {}
    std::string sbk = dir / "s.sbk";

    void SetUp() override {
        CliBank::SetUp();
        WriteFile(sbk, DemoSeqBank());
    }

    bool Link(const std::string& target, const std::string& name) {
        std::error_code ec;
        fs::create_directory_symlink(FsPath(target), FsPath(name), ec);
        return !ec;
    }
};

// Every command that writes into a folder: the folder named on the command line is followed when
// it is a link (it is what the user asked for); a link the run meets below it is refused.
TEST_F(Files, ALinkNamedIsFollowedALinkMetInsideIsRefused) {
    const std::string real = dir / "real";
    const std::string named = dir / "named";
    fs::create_directories(FsPath(real));
    if (!Link(real, named)) GTEST_SKIP() << "no symbolic links";
    struct Case {
        std::vector<std::string> args;
        std::string written;  // below real
    };
    const Case followed[] = {
        {{"extract", ctl, tbl, "-o", named}, "Sound_1_1.wav"},
        {{"extract", ctl, tbl, "-o", named, "--make-dirs"}, "b_Bank/Inst_1/Sound_1_1.wav"},
        {{"midi", sbk, "-o", named}, "Seq_1.mid"},
        {{"sf2", ctl, tbl, named + "/b.sf2"}, "b.sf2"},
        {{"sfz", ctl, tbl, named}, "Inst_1.sfz"},
        {{"rip", image, "-o", named}, "g[00].ctl"},
    };
    for (const Case& c : followed) {
        SCOPED_TRACE(c.args[0] + " " + c.written);
        ProcessResult r = Cli(c.args);
        EXPECT_NE(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.find("Verknüpfung"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_regular_file(FsPath(real + "/" + c.written)));
    }

    // Inside the tree being written: the samples folder of sfz, the bank and instrument folders
    // of extract --make-dirs.
    const std::string elsewhere = dir / "elsewhere";
    fs::create_directories(FsPath(elsewhere));
    fs::create_directories(FsPath(dir / "kit"));
    ASSERT_TRUE(Link(elsewhere, dir / "kit/samples"));
    ProcessResult r = Cli({"sfz", ctl, tbl, dir / "kit"});
    EXPECT_EQ(r.exitCode, 1);
    // The sounds the demo bank cannot decode are told first, each on a line of its own.
    EXPECT_TRUE(r.err.ends_with("\nbankhaul-cli: " + dir / "kit/samples" +
                                ": Ordner ist eine symbolische Verknüpfung.\n"))
        << r.err;
    EXPECT_TRUE(fs::is_empty(FsPath(elsewhere)));
}

// The run creates its files relative to folders it holds open: a folder swapped for a link to
// elsewhere after the run made it, just before its first file, does not lead the files there.
TEST_F(Files, AFolderSwappedForALinkMidRunDoesNotRedirectIt) {
#ifndef SWAP_FOLDER_PATH
    GTEST_SKIP() << "needs a library loaded into the child";
#else
    const std::string elsewhere = dir / "elsewhere";
    fs::create_directories(FsPath(elsewhere));
    const std::string folder = dir / "b_Bank/Inst_1";
    // A sanitized child would refuse a library loaded before its runtime.
    const char* sanitizers = std::getenv("ASAN_OPTIONS");
    const std::string saved = sanitizers ? sanitizers : "";
    ::setenv("ASAN_OPTIONS",
             (saved + (saved.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    ::setenv("LD_PRELOAD", SWAP_FOLDER_PATH, 1);
    ::setenv("BANKHAUL_SWAP_FOLDER", folder.c_str(), 1);
    ::setenv("BANKHAUL_SWAP_TARGET", elsewhere.c_str(), 1);
    ProcessResult r = Cli({"extract", ctl, tbl, "--raw", "--make-dirs"});
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("BANKHAUL_SWAP_FOLDER");
    ::unsetenv("BANKHAUL_SWAP_TARGET");
    if (sanitizers) {
        ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }
    ASSERT_NE(r.exitCode, 99) << "the swap itself failed";
    EXPECT_TRUE(fs::is_symlink(FsPath(folder)));
    EXPECT_TRUE(fs::is_empty(FsPath(elsewhere)));
    // The files went where the folder was when the run made it.
    EXPECT_TRUE(fs::is_regular_file(FsPath(folder + ".moved/Sound_1_1.raw")));
    EXPECT_TRUE(fs::is_regular_file(FsPath(folder + ".moved/Sound_1_2.raw")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
#endif
}

// A re-run replaces its older files with ones of the same permission bits (and owner, where the
// process may give it), and refuses a file of several names, whose other names would keep the
// old bytes.
TEST_F(Files, AReplacedFileKeepsWhatItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits and owners are POSIX's";
#else
    const std::string out = work + "/g[00].ctl";
    WriteFile(out, {1, 2, 3});
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(out.c_str(), 1234, 5678), 0);
    }
    ProcessResult r = Cli({"rip", "--fixed-lengths", image, "-o", work});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(out), bank.ctl);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }

    const std::string other = dir / "other.ctl";
    ASSERT_EQ(::link(out.c_str(), other.c_str()), 0);
    const auto files = [&] {
        std::map<std::string, ByteVec> all;
        for (const auto& e : fs::directory_iterator(FsPath(work))) {
            all[PathText(e.path())] = ReadFile(PathText(e.path()));
        }
        return all;
    };
    WriteFile(work + "/g[00].tbl", {7});
    const auto before = files();
    r = Cli({"rip", "--fixed-lengths", image, "-o", work});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bankhaul-cli: " + out + ": Ausgabedatei hat mehrere feste Verknüpfungen.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(ReadFile(other), bank.ctl);
#endif
}

// A control file or a sequence bank larger than any real one is refused by name and size before
// it is read: the same answer from every command that reads it whole, whatever its size.
TEST_F(Files, AnOversizedInputIsRefusedBeforeItIsRead) {
    struct Case {
        std::vector<std::string> args;
        const std::string* path;
    };
    for (const int64_t size : {(int64_t{8} << 20) + 1, int64_t{3} << 30, int64_t{5} << 30}) {
        SCOPED_TRACE(size);
        const std::string bigCtl = dir / "big.ctl";
        const std::string bigSbk = dir / "big.sbk";
        try {
            WriteFile(bigCtl, bank.ctl);
            fs::resize_file(FsPath(bigCtl), static_cast<std::uintmax_t>(size));
            WriteFile(bigSbk, DemoSeqBank());
            fs::resize_file(FsPath(bigSbk), static_cast<std::uintmax_t>(size));
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no sparse file of " << size << " bytes here: " << e.what();
        }
        const std::string message =
            ": Datei ist zu groß (" + std::to_string(size) + " Bytes, höchstens 8388608).\n";
        const Case cases[] = {
            {{"info", bigCtl, "--exact"}, &bigCtl},
            {{"info", bigCtl, "--exact", "--json"}, &bigCtl},
            {{"info", bigCtl, "--json"}, &bigCtl},
            {{"sf2", bigCtl, tbl, work + "/x.sf2"}, &bigCtl},
            {{"sfz", bigCtl, tbl, work + "/kit"}, &bigCtl},
            {{"midi", bigSbk}, &bigSbk},
            {{"midi", bigSbk, "--json"}, &bigSbk},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args[0] + " " + c.args.back());
            ProcessResult r = Cli(c.args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "bankhaul-cli: " + *c.path + message);
            if (c.args.back() == "--json") {
                const nlohmann::json error = nlohmann::json::parse(r.out)["error"];
                EXPECT_EQ(error["message"], message.substr(2, message.size() - 3));
                EXPECT_EQ(error["path"], *c.path);
                EXPECT_EQ(error["kind"], "error");
            }
        }
        EXPECT_TRUE(fs::is_empty(FsPath(work)));
        fs::remove(FsPath(bigCtl));
        fs::remove(FsPath(bigSbk));
    }
}

// sfz and midi check every name they will write before the first: an output that leads to an
// input stops them with nothing written (extract and rip: Safety.NoOutputIsAnInput).
TEST_F(Files, SfzAndMidiCheckEveryOutputBeforeTheFirst) {
    struct Case {
        std::vector<std::string> args;
        std::string link;  // the last output's name, a hard link to an input
        std::string target;
        std::string shown;  // as the command names it
    };
    const Case cases[] = {
        {{"sfz", ctl, tbl, work + "/kit"}, work + "/kit/Inst_3.sfz", tbl, work + "/kit/Inst_3.sfz"},
        {{"midi", sbk}, work + "/Seq_2.mid", sbk, "Seq_2.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        fs::remove_all(FsPath(work));
        fs::create_directories(FsPath(c.link).parent_path());
        std::error_code ec;
        fs::create_hard_link(FsPath(c.target), FsPath(c.link), ec);
        if (ec) GTEST_SKIP() << "no hard links here";
        const ByteVec input = ReadFile(c.target);
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(
            r.err.ends_with("bankhaul-cli: " + c.shown + ": Ausgabedatei ist eine Eingabedatei.\n"))
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(c.target), input);
        std::vector<fs::path> left;
        for (const auto& e : fs::recursive_directory_iterator(FsPath(work))) {
            if (!e.is_directory()) left.push_back(e.path());
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(fs::equivalent(left[0], FsPath(c.link)));
    }
}

// An output name as long as the system allows (255 bytes) is written: the temporary file beside
// it has a short name of its own.
TEST_F(Files, AnOutputNameOfTheLongestLengthIsWritten) {
    for (const std::size_t length : {234u, 235u, 250u, 255u}) {
        SCOPED_TRACE(length);
        // "[00].ctl" follows the image's name.
        const std::string stem(length - 8, 'n');
        const std::string longImage = dir / (stem + ".v64");
        fs::copy_file(FsPath(image), FsPath(longImage), fs::copy_options::overwrite_existing);
        ProcessResult r = Cli({"rip", "--fixed-lengths", longImage, "-o", work});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(work + "/" + stem + "[00].ctl"), bank.ctl);
        EXPECT_EQ(ReadFile(work + "/" + stem + "[00].tbl"), bank.tbl);
        fs::remove(FsPath(longImage));
    }
}

}  // namespace
}  // namespace bh::test
