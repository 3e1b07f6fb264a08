// The file layer: the system's error numbers as the codes of the message table.
#include "common/file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/error.h"
#include "support/builders.h"
#include "support/platform.h"

namespace bh {
namespace {

using test::TempDir;
using test::WriteFile;

// The code and path of the IoError that op throws, or -1 when it throws none.
std::pair<int, std::string> FailureOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const IoError& e) {
        return {e.code(), e.path()};
    }
    return {-1, ""};
}

int CodeOf(const std::function<void()>& op) {
    return FailureOf(op).first;
}

TEST(File, SystemErrorsBecomeTheTablesCodes) {
    TempDir dir;
    const std::string file = dir / "file.bin";
    WriteFile(file, {1, 2, 3});
    struct Case {
        const char* what;
        std::function<void()> op;
        int code;
        std::string path;  // the error names the file it was about
    } cases[] = {
        {"missing file", [&] { File::OpenRead(dir / "none.bin"); }, 2, dir / "none.bin"},
        {"missing folder", [&] { File::OpenRead(dir / "none/x.bin"); }, 3, dir / "none/x.bin"},
        {"path through a file", [&] { File::OpenRead(file + "/x.bin"); }, 3, file + "/x.bin"},
        {"directory as a file", [&] { File::OpenRead(dir.path()); }, test::kDirectoryAsFileCode,
         dir.path()},
        {"create in a missing folder", [&] { File::Create(dir / "none/x.bin"); }, 3,
         dir / "none/x.bin"},
        {"create through a file", [&] { File::Create(file + "/x.bin"); }, 3, file + "/x.bin"},
        {"create over a directory", [&] { File::Create(dir.path()); }, test::kDirectoryAsFileCode,
         dir.path()},
        {"change into a missing folder", [&] { ChangeDir(dir / "none"); }, 3, dir / "none"},
        {"change into a file", [&] { ChangeDir(file); }, 3, file},
        {"read past the end",
         [&] {
             File f = File::OpenRead(file);
             uint8_t buf[4];
             f.ReadExact(buf, 4);
         },
         100, file},
        {"negative seek", [&] { File::OpenRead(file).Seek(-1); }, test::kNegativeSeekCode, file},
#ifndef _WIN32
        // Windows has no always-full device; FilePlatform.WriteToAFullDiskIsCode101 has its form.
        {"write to a full disk",
         [&] {
             File f = File::Create("/dev/full");
             uint8_t byte = 0;
             f.Write(&byte, 1);
         },
         101, "/dev/full"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf(c.op), std::make_pair(c.code, c.path)) << c.what;

    try {
        File::OpenRead(dir.path());
    } catch (const IoError& e) {
        // The message stays the window's own; the path travels beside it.
        EXPECT_STREQ(e.what(), test::kWindows ? "Dateizugriff verweigert" : "I/O-Fehler 21");
    }
}

TEST(File, ReadsCountWritesAndSeeks) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    {
        File out = File::Create(path);
        const uint8_t bytes[] = {10, 20, 30, 40, 50};
        out.Write(bytes, 5);
        out.Close();
        EXPECT_FALSE(out.IsOpen());
    }
    File in = File::OpenRead(path);
    EXPECT_EQ(in.Size(), 5);
    uint8_t buf[8] = {};
    in.ReadExact(buf, 2);
    EXPECT_EQ(buf[1], 20);
    EXPECT_EQ(in.Read(buf, 8), 3);  // the rest, fewer than asked, is no error
    EXPECT_EQ(buf[0], 30);
    EXPECT_EQ(in.Read(buf, 8), 0);
    in.Seek(1);
    in.ReadExact(buf, 1);
    EXPECT_EQ(buf[0], 20);
    in.Seek(1000);  // past the end: allowed, a read there gets nothing
    EXPECT_EQ(in.Read(buf, 8), 0);
    in.Close();

    // Create empties an existing file.
    File::Create(path).Close();
    EXPECT_EQ(File::OpenRead(path).Size(), 0);
}

TEST(File, OpensReadOnlyFilesForReading) {
    TempDir dir;
    const std::string path = dir / "ro.ctl";
    WriteFile(path, {7});
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    uint8_t byte = 0;
    File::OpenRead(path).ReadExact(&byte, 1);
    EXPECT_EQ(byte, 7);
}

TEST(File, UnreadableFileIsAccessDenied) {
    TempDir dir;
    const std::string path = dir / "locked.bin";
    WriteFile(path, {1});
    std::filesystem::permissions(path, std::filesystem::perms::none);
#ifdef _WIN32
    // Windows has no unreadable files, only read-only ones: reading works, writing is denied.
    EXPECT_EQ(CodeOf([&] { File::OpenRead(path); }), -1);
    const int code = CodeOf([&] { File::Create(path); });
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    if (code == -1) GTEST_SKIP() << "this user writes read-only files (Wine run as root)";
    EXPECT_EQ(code, 5);
    return;
#endif
    if (CodeOf([&] { File::OpenRead(path); }) == -1) {
        GTEST_SKIP() << "this user reads files without permission";
    }
    EXPECT_EQ(CodeOf([&] { File::OpenRead(path); }), 5);
    EXPECT_EQ(CodeOf([&] { File::Create(path); }), 5);
}

TEST(File, TooManyOpenFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no per-process limit of open files to lower; the code is "
                    "ERROR_TOO_MANY_OPEN_FILES, 4, passed on unchanged";
#elif defined(__SANITIZE_ADDRESS__)
    // UBSan's type check opens a pipe of its own to probe memory; with every descriptor in use
    // it reports the exception object as invalid. The plain build runs this case.
    GTEST_SKIP() << "the sanitizer runtime needs free file descriptors";
#else
    TempDir dir;
    const std::string path = dir / "f.bin";
    WriteFile(path, {1});
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<File> open;
    int code = -1;
    for (int k = 0; k < 100 && code == -1; ++k) {
        code = CodeOf([&] { open.push_back(File::OpenRead(path)); });
    }
    open.clear();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(code, 4);
#endif
}

TEST(File, MakeDirIsUncheckedAndLeavesNothingPending) {
    TempDir dir;
    test::CurrentDirGuard guard;
    const std::string sub = dir / "sub";
    EXPECT_TRUE(MakeDir(sub));
    EXPECT_FALSE(MakeDir(sub));
    EXPECT_FALSE(MakeDir(dir / "none/deeper"));
    // The next checked operations succeed: no failure was left behind.
    ChangeDir(sub);
    EXPECT_EQ(std::filesystem::canonical(CurrentDir()), std::filesystem::canonical(sub));
    File::Create("here.bin").Close();
    EXPECT_TRUE(FileExists(sub + "/here.bin"));
    EXPECT_FALSE(FileExists(sub + "/gone.bin"));
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(dir))) {
        names.push_back(test::PathText(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, AppearsWholeOnCommitAndNotAtAllWithout) {
    TempDir dir;
    const std::string path = dir / "out.bin";
    WriteFile(path, {9, 9});
    {
        OutputFile out = OutputFile::Create(path);
        out.Write("abc", 3);
        EXPECT_EQ(test::ReadFile(path), test::ByteVec({9, 9}));  // not yet
        EXPECT_EQ(Names(dir.path()).size(), 2u);
    }  // an error unwinding, say
    EXPECT_EQ(test::ReadFile(path), test::ByteVec({9, 9}));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.bin"});

    OutputFile out = OutputFile::Create(path);
    out.Write("abc", 3);
    OutputFile moved = std::move(out);
    moved.Commit();
    EXPECT_EQ(test::ReadFile(path), test::ByteVec({'a', 'b', 'c'}));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.bin"});

    // A new name, and the codes of the old Create for a bad one.
    OutputFile::Create(dir / "new.bin").Commit();
    EXPECT_EQ(test::ReadFile(dir / "new.bin"), test::ByteVec{});
    EXPECT_EQ(CodeOf([&] { OutputFile::Create(dir / "none/x.bin"); }), 3);
    EXPECT_EQ(CodeOf([&] { OutputFile::Create(dir.path()).Commit(); }),
              test::kWindows ? 5 : test::kDirectoryAsFileCode);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"new.bin", "out.bin"}));
}

// As File::Create refused to empty it, so OutputFile refuses to replace it.
TEST(OutputFile, KeepsAReadOnlyOlderFile) {
    TempDir dir;
    const std::string path = dir / "ro.bin";
    WriteFile(path, {5});
    std::filesystem::permissions(test::FsPath(path), std::filesystem::perms::owner_read);
    const int code = CodeOf([&] { OutputFile::Create(path).Commit(); });
    std::filesystem::permissions(test::FsPath(path), std::filesystem::perms::owner_all);
    if (code == -1) GTEST_SKIP() << "this user writes read-only files";
    EXPECT_EQ(code, 5);
    EXPECT_EQ(test::ReadFile(path), test::ByteVec{5});
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ro.bin"});
}

TEST(OutputFile, RefusesEveryNameOfAnInput) {
    TempDir dir;
    const std::string input = dir / "in.bin";
    WriteFile(input, {1, 2, 3});
    const FileId id = File::OpenRead(input).Id();
    EXPECT_EQ(IdOf(input), id);
    EXPECT_FALSE(IdOf(dir / "none.bin").has_value());
    std::vector<std::string> names = {input};
    std::error_code ec;
    std::filesystem::create_hard_link(test::FsPath(input), test::FsPath(dir / "hard.bin"), ec);
    if (!ec) names.push_back(dir / "hard.bin");
    std::filesystem::create_symlink(test::FsPath(input), test::FsPath(dir / "soft.bin"), ec);
    if (!ec) names.push_back(dir / "soft.bin");
    for (const std::string& name : names) {
        try {
            OutputFile::Create(name, std::span(&id, 1));
            ADD_FAILURE() << name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Ausgabedatei ist eine Eingabedatei") << name;
        }
    }
    EXPECT_EQ(test::ReadFile(input), test::ByteVec({1, 2, 3}));
    // Without the input's id a link is no input: it is replaced, and what it led to is kept.
    if (names.back() == dir / "soft.bin") {
        OutputFile out = OutputFile::Create(dir / "soft.bin");
        out.Write("x", 1);
        out.Commit();
        EXPECT_FALSE(std::filesystem::is_symlink(test::FsPath(dir / "soft.bin")));
        EXPECT_EQ(test::ReadFile(input), test::ByteVec({1, 2, 3}));
    }
}

TEST(Folder, SubMakesOrFindsADirectoryOfItsOwn) {
    TempDir dir;
    const Folder top = Folder::Open(dir.path());
    top.Sub("made");
    top.Sub("made");  // there already
    EXPECT_TRUE(std::filesystem::is_directory(test::FsPath(dir / "made")));
    WriteFile(dir / "file", {1});
    EXPECT_EQ(CodeOf([&] { top.Sub("file"); }), 3);
    EXPECT_EQ(CodeOf([&] { Folder::Open(dir / "none"); }), 3);
    EXPECT_EQ(CodeOf([&] { Folder::Open(dir / "file"); }), 3);
    std::error_code ec;
    std::filesystem::create_directory_symlink(test::FsPath(dir / "made"),
                                              test::FsPath(dir / "link"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    try {
        top.Sub("link");
        ADD_FAILURE() << "a link was taken for a directory";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Ordner ist eine symbolische Verknüpfung");
        EXPECT_EQ(e.path(), top.PathOf("link"));
    }
    // A link the user names is what they asked for.
    const Folder named = Folder::Open(dir / "link");
    OutputFile out = OutputFile::Create({named, "x.bin"});
    out.Commit();
    EXPECT_TRUE(std::filesystem::is_regular_file(test::FsPath(dir / "made/x.bin")));
}

// The files of a batch that replace older ones wait for its one flush and are renamed after it;
// a new name appears at once, as nothing older can be lost there.
TEST(OutputBatch, ReplacementsWaitForTheBatchsFlush) {
    TempDir dir;
    const Folder folder = Folder::Open(dir.path());
    WriteFile(dir / "old.bin", {1});
    const auto write = [&](const std::string& name, char byte) {
        OutputFile out = OutputFile::Create({folder, name});
        out.Write(&byte, 1);
        out.Commit();
    };
    {
        OutputBatch batch;
        write("old.bin", 'a');
        write("new.bin", 'b');
        EXPECT_EQ(test::ReadFile(dir / "old.bin"), test::ByteVec{1});
        EXPECT_EQ(test::ReadFile(dir / "new.bin"), test::ByteVec{'b'});
        batch.Finish();
        EXPECT_EQ(test::ReadFile(dir / "old.bin"), test::ByteVec{'a'});
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"new.bin", "old.bin"}));
    }
    // An error ending the run: the files that were whole take their names, as files written
    // before an error stay; the one being written is gone, its older file kept.
    WriteFile(dir / "third.bin", {3});
    try {
        OutputBatch batch;
        write("old.bin", 'c');
        OutputFile half = OutputFile::Create({folder, "third.bin"});
        half.Write("x", 1);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(test::ReadFile(dir / "old.bin"), test::ByteVec{'c'});
    EXPECT_EQ(test::ReadFile(dir / "third.bin"), test::ByteVec{3});
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"new.bin", "old.bin", "third.bin"}));
    // More files than a batch keeps waiting: all of them arrive.
    {
        OutputBatch batch;
        for (int k = 0; k < 150; ++k) write("old.bin", static_cast<char>(k));
        batch.Finish();
    }
    EXPECT_EQ(test::ReadFile(dir / "old.bin"), test::ByteVec{149});
    EXPECT_EQ(Names(dir.path()).size(), 3u);
}

// A replaced file keeps its permission bits; a file of several names is refused untouched.
TEST(OutputFile, KeepsWhatTheReplacedFileWas) {
    TempDir dir;
    const std::string path = dir / "out.bin";
    WriteFile(path, {1});
    std::filesystem::permissions(test::FsPath(path), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write |
                                                         std::filesystem::perms::group_read);
    OutputFile out = OutputFile::Create(path);
    out.Write("ab", 2);
    out.Commit();
    if (!test::kWindows) {
        EXPECT_EQ(std::filesystem::status(test::FsPath(path)).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read);
    }
    std::error_code ec;
    std::filesystem::create_hard_link(test::FsPath(path), test::FsPath(dir / "other.bin"), ec);
    if (ec) GTEST_SKIP() << "no hard links here";
    for (const std::string& name : {path, dir / "other.bin"}) {
        try {
            OutputFile::Create(name);
            ADD_FAILURE() << name;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Ausgabedatei hat mehrere feste Verknüpfungen");
            EXPECT_EQ(e.path(), name);
        }
        EXPECT_THROW(RefuseInput(name, {}), Error);
    }
    EXPECT_EQ(test::ReadFile(path), test::ByteVec({'a', 'b'}));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"other.bin", "out.bin"}));
}

// The temporary file's name fits wherever the final one does: the longest name a folder
// holds, 255 bytes, is written.
TEST(OutputFile, TheLongestNameIsWritten) {
    TempDir dir;
    // Windows counts the whole path against MAX_PATH.
    const std::size_t longest = test::kWindows ? 250 - dir.path().size() : 255;
    for (const std::size_t length : {std::size_t{1}, std::size_t{14}, longest - 20, longest}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        for (int pass = 0; pass < 2; ++pass) {  // new, then replacing
            OutputFile out = OutputFile::Create(dir / name);
            out.Write("z", 1);
            out.Commit();
        }
        EXPECT_EQ(test::ReadFile(dir / name), test::ByteVec{'z'});
        std::filesystem::remove(test::FsPath(dir / name));
    }
}

}  // namespace
}  // namespace bh
