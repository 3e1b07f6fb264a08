// Nothing lost, whatever the paths: outputs that lead to an input, kills in the middle of a
// write, links where the run makes its folders, inputs that are no files, images past 4 GiB.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#endif

#include "cli/cli_test.h"
#include "common/text.h"
#include "rom/search.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

const std::string kOutputIsInput = "Ausgabedatei ist eine Eingabedatei.";

// A bank as control and table file, the same bank in an image, and a folder "work" to run in.
class Safety : public CliBank {
  protected:
    Safety() : CliBank({"g.v64", "b.ctl", "b.tbl"}) {}

    // Every file below the test's folder, links followed, with its bytes.
    std::map<std::string, ByteVec> Snapshot() {
        std::map<std::string, ByteVec> files;
        for (const auto& entry : fs::recursive_directory_iterator(FsPath(dir.path()))) {
            if (entry.is_regular_file()) {
                files[PathText(entry.path())] = ReadFile(PathText(entry.path()));
            }
        }
        return files;
    }

    // The names of what a run leaves beside its outputs: temporary files and nothing else.
    std::vector<std::string> Temporaries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(FsPath(dir.path()))) {
            if (PathText(entry.path()).ends_with(".tmp")) names.push_back(PathText(entry.path()));
        }
        return names;
    }
};

enum class Link { Same, Hard, Symbolic };

// A name that leads to an existing file; false where the system cannot make such a link.
bool MakeLink(Link kind, const std::string& target, const std::string& name) {
    std::error_code ec;
    fs::create_directories(FsPath(name).parent_path(), ec);
    if (kind == Link::Hard) fs::create_hard_link(FsPath(target), FsPath(name), ec);
    if (kind == Link::Symbolic) fs::create_symlink(FsPath(target), FsPath(name), ec);
    return !ec;
}

TEST_F(Safety, NoOutputIsAnInput) {
    struct Case {
        const char* what;
        Link link;
        std::string name;    // where an output will go, below the test's folder
        std::string target;  // the input that name leads to: image, ctl or tbl
        std::vector<std::string> args;
        int written;  // outputs that come before the one that clashes: none, as all are checked
                      // first
    };
    const Case cases[] = {
        {"rip: a link named like the control file",
         Link::Symbolic,
         "g[00].ctl",
         "image",
         {"rip", "{image}"},
         0},
        // Both names of a pair are checked first: the control file is not written either.
        {"rip: a hard link named like the table file",
         Link::Hard,
         "g[00].tbl",
         "image",
         {"rip", "{image}"},
         0},
        {"rip into the image's folder, a link there",
         Link::Symbolic,
         "work/g[00].ctl",
         "image",
         {"rip", "{image}", "--out", "{work}"},
         0},
        {"extract: the table file has the output's name",
         Link::Same,
         "work/Sound_1_1.raw",
         "tbl",
         {"extract", "{ctl}", "{name}", "--raw"},
         0},
        {"extract: the control file has the output's name",
         Link::Same,
         "work/Sound_1_1.wav",
         "ctl",
         {"extract", "{name}", "{tbl}"},
         0},
        {"extract: a hard link to the control file",
         Link::Hard,
         "work/Sound_1_1.aifc",
         "ctl",
         {"extract", "{ctl}", "{tbl}", "--aifc"},
         0},
        {"extract: a link to the table file",
         Link::Symbolic,
         "work/Sound_3_1.wav",
         "tbl",
         {"extract", "{ctl}", "{tbl}"},
         0},
        {"extract --make-dirs: a link in the instrument folder",
         Link::Symbolic,
         "b_Bank/Inst_1/Sound_1_2.raw",
         "ctl",
         {"extract", "{ctl}", "{tbl}", "--raw", "--make-dirs"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        fs::remove_all(FsPath(dir.path()));
        fs::create_directories(FsPath(dir.path()));
        SetUp();
        const std::map<std::string, std::string> inputs = {
            {"image", image}, {"ctl", ctl}, {"tbl", tbl}};
        const std::string name = dir / c.name;
        if (c.link == Link::Same) {
            WriteFile(name, ReadFile(inputs.at(c.target)));
        } else if (!MakeLink(c.link, inputs.at(c.target), name)) {
            std::cout << "skipped: this system makes no such link\n";
            continue;
        }
        std::vector<std::string> args;
        for (std::string a : c.args) {
            for (const auto& [key, path] : std::map<std::string, std::string>{{"{image}", image},
                                                                              {"{ctl}", ctl},
                                                                              {"{tbl}", tbl},
                                                                              {"{work}", work},
                                                                              {"{name}", name}}) {
                if (a == key) a = path;
            }
            args.push_back(a);
        }
        const ByteVec input = ReadFile(name);
        const auto before = Snapshot();

        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(IsErrorLine(r.err, kOutputIsInput));
        EXPECT_EQ(Lines(r.out).size(), static_cast<std::size_t>(c.written));
        EXPECT_EQ(ReadFile(name), input);
        // Every file there was is as it was; only the outputs before the clash are new.
        const auto after = Snapshot();
        for (const auto& [path, bytes] : before) EXPECT_EQ(after.at(path), bytes) << path;
        EXPECT_EQ(after.size(), before.size() + static_cast<std::size_t>(c.written));
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

// The child is killed by the system in the middle of a write, once its file reaches 200 bytes:
// a signal no handler answers.
TEST_F(Safety, AKillDuringAWriteLeavesTheOlderFile) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a limit on file sizes that kills the process";
#else
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        {{"rip", image, "--out", work}, work + "/g[00].ctl"},
        {{"extract", ctl, tbl, "--aifc"}, work + "/Sound_1_1.aifc"},
        {{"extract", ctl, tbl, "--make-dirs"}, dir / "b_Bank/Inst_1/Sound_1_1.wav"},
    };
    // The demo bank's first WAV file is 76 bytes.
    const std::string smaller = dir / "b_Bank/Inst_1/Sound_1_1.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ByteVec older = {1, 2, 3, 4, 5};
        fs::create_directories(FsPath(c.output).parent_path());
        WriteFile(c.output, older);
        const int64_t limit = c.output == smaller ? 60 : 200;
        ProcessResult r = RunProcessWithFileLimit(BANKHAUL_CLI_PATH, c.args, work, limit, true);
        EXPECT_EQ(r.signal, SIGXFSZ) << r.err;
        EXPECT_EQ(ReadFile(c.output), older);
        // A kill leaves the temporary file: beside the final name, a short name of its own.
        const std::vector<std::string> left = Temporaries();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(std::regex_match(left[0], std::regex(R"(.*/~bh[0-9A-F]{8,16}\.tmp)")))
            << left[0];
        EXPECT_TRUE(left[0].starts_with(FsPath(c.output).parent_path().string())) << left[0];
        fs::remove(FsPath(left[0]));
    }
#endif
}

// Ctrl-C, a TERM or a hang-up in the middle of a write: the child is held in the flush before
// its rename, with its temporary file there, when the signal comes.
TEST_F(Safety, ASignalDuringAWriteRemovesTheTemporaryFile) {
#ifndef HOLD_FSYNC_PATH
    GTEST_SKIP() << "needs signals and a library loaded into the child";
#else
    struct Case {
        std::vector<std::string> args;
        std::string output;
        int signal;
    };
    const Case cases[] = {
        {{"rip", image, "--out", work}, work + "/g[00].ctl", SIGINT},
        {{"extract", ctl, tbl, "--aifc"}, work + "/Sound_1_1.aifc", SIGTERM},
        {{"extract", ctl, tbl, "--make-dirs"}, dir / "b_Bank/Inst_1/Sound_1_1.wav", SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ByteVec older = {1, 2, 3, 4, 5};
        fs::create_directories(FsPath(c.output).parent_path());
        WriteFile(c.output, older);
        ProcessResult r = RunProcessAndSignal(
            BANKHAUL_CLI_PATH, c.args, work, HOLD_FSYNC_PATH,
            [&] { return !Temporaries().empty(); }, c.signal);
        EXPECT_EQ(r.signal, c.signal) << r.err;
        EXPECT_EQ(ReadFile(c.output), older);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
        EXPECT_EQ(r.out, "");
    }
#endif
}

TEST_F(Safety, ALinkAsABankDirectoryIsRefused) {
    const std::string elsewhere = dir / "elsewhere";
    fs::create_directories(FsPath(elsewhere));
    const struct {
        const char* what;
        std::string link;
        std::size_t written;
    } cases[] = {
        {"the bank directory", dir / "b_Bank", 0},
        {"an instrument directory", dir / "b_Bank/Inst_3", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(FsPath(dir / "b_Bank"));
        if (!MakeLink(Link::Symbolic, elsewhere, c.link)) GTEST_SKIP() << "no symbolic links";
        ProcessResult r = Cli({"extract", ctl, tbl, "--raw", "--make-dirs"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(IsErrorLine(r.err, "Ordner ist eine symbolische Verknüpfung."));
        EXPECT_TRUE(fs::is_empty(FsPath(elsewhere)));
        // Every name on stdout is where its file is, below the bank directory itself.
        const std::vector<std::string> lines = Lines(r.out);
        EXPECT_EQ(lines.size(), c.written);
        for (const std::string& line : lines) {
            EXPECT_TRUE(line.starts_with(dir / "b_Bank/Inst_1/")) << line;
            EXPECT_TRUE(fs::is_regular_file(FsPath(line))) << line;
        }
    }
}

TEST_F(Safety, InputsThatAreNoFilesFailAtOnce) {
#ifdef _WIN32
    // The null device opens like a file and reads nothing.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"search", "NUL"}, {"info", "NUL"}, {"extract", ctl, "NUL"}}) {
        SCOPED_TRACE(args[0]);
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "bankhaul-cli: NUL: Keine reguläre Datei.\n");
    }
#else
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A socket cannot be opened at all, which is a different failure of the same kind.
    const std::string socketPath = dir / "sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"search", fifo},
        {"search", "/dev/zero"},
        {"search", socketPath},
        {"rip", fifo},
        {"info", fifo},
        {"info", "/dev/zero"},
        {"extract", ctl, fifo},
        {"extract", fifo, tbl},
        {"extract", "/dev/zero", tbl},
        {"extract", ctl, "/dev/null"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(IsErrorLine(r.err, "Keine reguläre Datei."));
        EXPECT_EQ(r.out, "");
    }
    ::close(sock);
#endif
}

// A sparse image: holes read as zeros and take no room on disk.
TEST_F(Safety, BanksPast2And4GiBAreListedAndRippedFromTheirOffsets) {
    const std::string big = dir / "big.v64";
    const int64_t size = int64_t{5} << 30;
    const int64_t offsets[] = {0x90000000, 0x100002000};
    const ByteVec stretch = bank.Stretch();
    try {
        std::ofstream out(FsPath(big), std::ios::binary);
        const char header[4] = {'\x80', 0x37, 0x12, 0x40};  // mode 1
        out.write(header, 4);
        for (int64_t at : offsets) {
            out.seekp(at);
            out.write(reinterpret_cast<const char*>(stretch.data()),
                      static_cast<std::streamsize>(stretch.size()));
        }
        out.close();
        if (!out) throw std::runtime_error("write failed");
        fs::resize_file(FsPath(big), static_cast<std::uintmax_t>(size));
    } catch (const std::exception& e) {
        GTEST_SKIP() << "the file system holds no sparse image of 5 GiB: " << e.what();
    }
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    if (int64_t{st.st_blocks} * 512 > (int64_t{64} << 20)) {
        GTEST_SKIP() << "the file system stores the holes of a sparse file";
    }
#endif
    const auto ctlLength = static_cast<int32_t>(bank.ctl.size());
    const auto tblLength = static_cast<int32_t>(bank.tbl.size());
    ProcessResult s = Cli({"search", "--fixed-lengths", big});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(Lines(s.out),
              (std::vector<std::string>{FoundBankLine(offsets[0], ctlLength, tblLength),
                                        FoundBankLine(offsets[1], ctlLength, tblLength)}));
    EXPECT_EQ(Lines(s.out)[1],
              "Found : $100002000  Ctl : $" + Hex(ctlLength, 4) + "  Tbl : $" + Hex(tblLength, 6));

    // The default search reads the image in place, a stretch at a time, and lists the same
    // offsets.
    ProcessResult exact = Cli({"search", big});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    ASSERT_EQ(Lines(exact.out).size(), 2u);
    EXPECT_EQ(Lines(exact.out)[0].substr(0, 17), "Found : $90000000");
    EXPECT_EQ(Lines(exact.out)[1].substr(0, 18), "Found : $100002000");

    ProcessResult r = Cli({"rip", big, "--fixed-lengths", "--out", work});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* index : {"00", "01"}) {
        EXPECT_EQ(ReadFile(work + "/big[" + index + "].ctl"), bank.ctl) << index;
        EXPECT_EQ(ReadFile(work + "/big[" + index + "].tbl"), bank.tbl) << index;
    }
}

TEST_F(Safety, AFolderThatMayNotBeWrittenIsAccessDenied) {
    const std::string locked = dir / "locked";
    fs::create_directories(FsPath(locked));
    WriteFile(locked + "/b.tbl", bank.tbl);
    fs::permissions(FsPath(locked), fs::perms::owner_read | fs::perms::owner_exec);
    const bool writable = [&] {
        std::ofstream probe(FsPath(locked + "/probe"));
        return probe.is_open();
    }();
    if (writable) {
        fs::remove(FsPath(locked + "/probe"));
        fs::permissions(FsPath(locked), fs::perms::owner_all);
        GTEST_SKIP() << "this user writes into folders without permission";
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"extract", ctl, locked + "/b.tbl", "--make-dirs"}, {"rip", image, "--out", locked}}) {
        SCOPED_TRACE(args[0]);
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(IsErrorLine(r.err, "Dateizugriff verweigert."));
    }
    fs::permissions(FsPath(locked), fs::perms::owner_all);
}

}  // namespace
}  // namespace bh::test
