// What every CLI test shares: running bankhaul-cli, the demo bank's files to run it on, and what
// every test checks the same way.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {

// bankhaul-cli run with args in the folder cwd (the current one when empty).
inline ProcessResult RunCli(const std::vector<std::string>& args, const std::string& cwd = "") {
    return RunProcess(BANKHAUL_CLI_PATH, args, cwd);
}

// The names CliFiles gives its files inside its folder.
struct CliBankNames {
    std::string image = "game.v64";
    std::string ctl = "game.ctl";
    std::string tbl = "game.tbl";
};

// A fresh folder with the paths of an image, a control file and a table file in it (written by
// WriteBank and the tests), and an empty folder "work" that Cli runs in.
class CliFiles : public ::testing::Test {
  protected:
    explicit CliFiles(const CliBankNames& names = {})
        : image(dir / names.image), ctl(dir / names.ctl), tbl(dir / names.tbl) {}

    void SetUp() override { std::filesystem::create_directories(FsPath(work)); }

    void WriteBank(const ByteVec& ctlBytes, const ByteVec& tblBytes) {
        WriteFile(ctl, ctlBytes);
        WriteFile(tbl, tblBytes);
    }

    ProcessResult Cli(const std::vector<std::string>& args) { return RunCli(args, work); }

    TempDir dir;
    std::string image;
    std::string ctl;
    std::string tbl;
    std::string work = dir / "work";
};

// The demo bank as the control file and the table file, and in the image (byte order 2, at
// 0x1000).
class CliBank : public CliFiles {
  protected:
    using CliFiles::CliFiles;

    void SetUp() override {
        CliFiles::SetUp();
        WriteFile(image, BuildImage(200000, {{0x1000, bank.Stretch()}}, 2));
        WriteBank(bank.ctl, bank.tbl);
    }

    // Padded to the fixed measure's lengths: `rip --fixed-lengths` gives it back as built.
    BuiltBank bank = BuildBank(DemoBankSpec());
};

// A missing input: exit 1, nothing on stdout, and the one error line that names the file.
inline ::testing::AssertionResult IsMissingFile(const ProcessResult& r, const std::string& path) {
    const std::string line = "bankhaul-cli: " + path + ": Datei nicht gefunden.\n";
    if (r.exitCode != 1) return ::testing::AssertionFailure() << "exit " << r.exitCode;
    if (!r.out.empty()) return ::testing::AssertionFailure() << "stdout: " << r.out;
    if (r.err != line) return ::testing::AssertionFailure() << "stderr: " << r.err;
    return ::testing::AssertionSuccess();
}

// A usage error: nothing on stdout, exit 2, and one line on stderr that names the command,
// begins its message with start, and ends with where to read more.
inline ::testing::AssertionResult IsUsageError(const ProcessResult& r, const std::string& command,
                                               const std::string& start = "") {
    const std::string head = "bankhaul-cli: " + command + ": " + start;
    const std::string hint = "; try 'bankhaul-cli " + command + " --help'\n";
    if (r.exitCode != 2) return ::testing::AssertionFailure() << "exit " << r.exitCode;
    if (!r.out.empty()) return ::testing::AssertionFailure() << "stdout: " << r.out;
    if (r.err.rfind(head, 0) != 0 || r.err.size() < head.size() + hint.size() ||
        r.err.compare(r.err.size() - hint.size(), hint.size(), hint) != 0 ||
        r.err.find('\n') != r.err.size() - 1) {
        return ::testing::AssertionFailure() << "stderr: " << r.err;
    }
    return ::testing::AssertionSuccess();
}

// A failure's one stderr line: "bankhaul-cli: ", the failing file's path and ": " where the
// command knows it, then the system's own message (its final "." included in message).
inline ::testing::AssertionResult IsErrorLine(const std::string& err, const std::string& message) {
    const std::string head = "bankhaul-cli: ";
    const std::string tail = message + "\n";
    if (err.rfind(head, 0) != 0 || err.size() < head.size() + tail.size() ||
        err.compare(err.size() - tail.size(), tail.size(), tail) != 0 ||
        err.find('\n') != err.size() - 1) {
        return ::testing::AssertionFailure() << "stderr: " << err;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace bh::test
