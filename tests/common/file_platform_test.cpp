// What the file layer's two backends do differently: the system's own error codes, share
// modes, the separator, and names beyond ASCII, which are UTF-8 on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "common/error.h"
#include "common/file.h"
#include "support/builders.h"
#include "support/platform.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// The code each system gives for the same failure.
int OnPlatform(int posix, int windows) {
    return kWindows ? windows : posix;
}

int CodeOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const IoError& e) {
        return e.code();
    }
    return 0;
}

std::string NameOf(const fs::path& path) {
    return PathText(path.filename());
}

struct CodeCase {
    const char* what;
    std::function<void(const TempDir&)> op;
    int posix;
    int windows;
};

// A map shows the file's bytes; pages let go of read the same again, and a file with nothing to
// map gives none, so that the caller reads instead.
TEST(FilePlatform, AMapShowsTheFilesBytesBeforeAndAfterARelease) {
    TempDir dir;
    ByteVec bytes(3 * 65536 + 123);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 251);
    WriteFile(dir / "image.bin", bytes);
    File file = File::OpenRead(dir / "image.bin");
    std::optional<FileMap> map = FileMap::Map(file);
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->size(), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), map->data()));
    map->Release(1000, 2 * 65536);
    map->Release(0, map->size() + 4096);  // past the end is cut to it
    FileMap moved = std::move(*map);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), moved.data()));

    WriteFile(dir / "empty.bin", {});
    File empty = File::OpenRead(dir / "empty.bin");
    EXPECT_FALSE(FileMap::Map(empty).has_value());
}

TEST(FilePlatform, FailuresCarryTheSystemsOwnCodes) {
    const std::vector<CodeCase> cases = {
        {"open a missing file", [](const TempDir& d) { File::OpenRead(d / "none.bin"); }, 2, 2},
        {"open in a missing folder", [](const TempDir& d) { File::OpenRead(d / "no/x.bin"); }, 3,
         3},
        {"create in a missing folder", [](const TempDir& d) { File::Create(d / "no/x.bin"); }, 3,
         3},
        {"create below a file", [](const TempDir& d) { File::Create(d / "file.bin/x"); }, 3, 3},
        // Linux opens a directory and only its read fails; Windows refuses the open itself.
        {"open a directory", [](const TempDir& d) { File::OpenRead(d / "sub"); }, EISDIR,
         5 /* ERROR_ACCESS_DENIED */},
        {"create over a directory", [](const TempDir& d) { File::Create(d / "sub"); }, EISDIR,
         5 /* ERROR_ACCESS_DENIED */},
        // "?" is an ordinary character of a Linux file name.
        {"open a name with a wildcard", [](const TempDir& d) { File::OpenRead(d / "a?b"); }, 2,
         123 /* ERROR_INVALID_NAME */},
        {"seek before the start", [](const TempDir& d) { File::OpenRead(d / "file.bin").Seek(-1); },
         EINVAL, 131 /* ERROR_NEGATIVE_SEEK */},
        // Windows says ERROR_FILE_NOT_FOUND and ERROR_DIRECTORY; both are a bad name here.
        {"change into a missing directory", [](const TempDir& d) { ChangeDir(d / "no"); }, 3, 3},
        {"change into a file", [](const TempDir& d) { ChangeDir(d / "file.bin"); }, 3, 3},
    };
    for (const CodeCase& c : cases) {
        TempDir dir;
        WriteFile(dir / "file.bin", {1, 2, 3});
        ASSERT_TRUE(MakeDir(dir / "sub"));
        EXPECT_EQ(CodeOf([&] { c.op(dir); }), OnPlatform(c.posix, c.windows)) << c.what;
    }
}

TEST(FilePlatform, WriteToAFullDiskIsCode101) {
    std::string full = "/dev/full";
#ifdef _WIN32
    // Windows has no always-full device; Wine shows the Unix one on drive Z: and reports its
    // ENOSPC as ERROR_DISK_FULL, which is what a full disk gives on Windows.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
        GTEST_SKIP() << "no always-full device on Windows outside Wine";
    }
    full = "Z:\\dev\\full";
#endif
    File out;
    try {
        out = File::Create(full);
    } catch (const IoError& e) {
        GTEST_SKIP() << "no " << full << " here: " << e.what();
    }
    const char bytes[16] = {};
    EXPECT_EQ(CodeOf([&] { out.Write(bytes, sizeof bytes); }), io::kDiskFull);
}

// Other programs may read a file the program holds open, but not write it.
TEST(FilePlatform, OpenFilesShareReadingOnly) {
    if (!kWindows) GTEST_SKIP() << "POSIX has no share modes: other programs may always write";
    TempDir dir;
    const std::string path = dir / "held.bin";
    WriteFile(path, {1, 2, 3, 4});
    for (bool created : {false, true}) {
        File held = created ? File::Create(path) : File::OpenRead(path);
        std::ifstream reader(FsPath(path), std::ios::binary);
        EXPECT_TRUE(reader.is_open()) << created;
        EXPECT_EQ(CodeOf([&] { File::Create(path); }), 32 /* ERROR_SHARING_VIOLATION */) << created;
    }
}

// The one policy of files read whole, on sparse files around the sizes where 32-bit counts wrap:
// at most the kind's limit is read, anything larger is refused with its whole size, before a
// byte is read or allocated.
TEST(FilePlatform, WholeFilesAreReadUpToTheirKindsLimit) {
    const int64_t limit = WholeFileLimit(WholeFile::Control);
    EXPECT_EQ(WholeFileLimit(WholeFile::SequenceBank), limit);
    EXPECT_EQ(limit, int64_t{8} << 20);
    const struct {
        int64_t size;
        bool read;
    } cases[] = {
        {0, true},
        {1, true},
        {limit, true},
        {limit + 1, false},
        {(int64_t{1} << 31) - 1, false},
        {int64_t{1} << 31, false},
        {(int64_t{1} << 31) + 1, false},
        {(int64_t{1} << 32) - 1, false},
        {int64_t{1} << 32, false},
        {(int64_t{1} << 32) + 1, false},
    };
    TempDir dir;
    const std::string path = dir / "sparse.ctl";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        WriteFile(path, {1, 2, 3});
        std::error_code ec;
        fs::resize_file(FsPath(path), static_cast<std::uintmax_t>(c.size), ec);
        if (ec) GTEST_SKIP() << "no sparse file of " << c.size << " bytes: " << ec.message();
        for (WholeFile kind : {WholeFile::Control, WholeFile::SequenceBank}) {
            FileId id;
            try {
                const std::vector<uint8_t> bytes = ReadWholeFile(path, kind, &id);
                EXPECT_TRUE(c.read);
                ASSERT_EQ(static_cast<int64_t>(bytes.size()), c.size);
                if (c.size > 3) {
                    EXPECT_EQ(bytes[2], 3);
                    EXPECT_EQ(bytes.back(), 0);
                }
                EXPECT_EQ(IdOf(path), id);
            } catch (const Error& e) {
                EXPECT_FALSE(c.read) << e.what();
                EXPECT_EQ(std::string(e.what()), "Datei ist zu groß (" + std::to_string(c.size) +
                                                     " Bytes, höchstens 8388608)");
                EXPECT_EQ(e.path(), path);
            }
        }
    }
}

// Buffers of any size go through File and OutputFile in one call; the backends' pieces are the
// layer's business.
TEST(FilePlatform, WholeBuffersAreWrittenAndReadInOneCall) {
    TempDir dir;
    std::vector<uint8_t> bytes((std::size_t{3} << 20) + 5);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    OutputFile out = OutputFile::Create(dir / "big.bin");
    out.Write(bytes);
    out.Write("xy", 2);
    EXPECT_EQ(out.Written(), static_cast<int64_t>(bytes.size()) + 2);
    out.Commit();
    File in = File::OpenRead(dir / "big.bin");
    EXPECT_EQ(in.Size(), static_cast<int64_t>(bytes.size()) + 2);
    std::vector<uint8_t> back(bytes.size());
    in.ReadAll(back);
    EXPECT_EQ(back, bytes);
    std::vector<uint8_t> past(3);
    EXPECT_EQ(CodeOf([&] { in.ReadAll(past); }), io::kReadPastEof);
}

// A folder the run holds keeps its files, whatever is done to its name: on POSIX the files are
// made relative to its handle, so a rename and a link in its place lead them nowhere else; on
// Windows the handle shares no deletion, so the folder cannot be renamed at all meanwhile.
TEST(FilePlatform, AHeldFolderCannotBeRedirected) {
    TempDir dir;
    const Folder top = Folder::Open(dir.path());
    const Folder held = top.Sub("Inst_1");
    ASSERT_TRUE(MakeDir(dir / "elsewhere"));
    std::error_code ec;
    fs::rename(FsPath(dir / "Inst_1"), FsPath(dir / "moved"), ec);
    const bool moved = !ec;
    EXPECT_EQ(moved, !kWindows) << ec.message();
    if (moved) fs::create_directory_symlink(FsPath(dir / "elsewhere"), FsPath(dir / "Inst_1"), ec);
    OutputFile out = OutputFile::Create({held, "a.bin"});
    out.Write("a", 1);
    out.Commit();
    EXPECT_TRUE(fs::is_regular_file(FsPath(dir / (moved ? "moved/a.bin" : "Inst_1/a.bin"))));
    EXPECT_TRUE(fs::is_empty(FsPath(dir / "elsewhere")));
    EXPECT_EQ(held.PathOf("a.bin"), top.PathOf("Inst_1") + "/a.bin");
}

TEST(FilePlatform, SeparatorIsTheSystems) {
    EXPECT_EQ(PathSeparator(), kWindows ? '\\' : '/');
    TempDir dir;
    ASSERT_TRUE(MakeDir(dir / "sub"));
    const std::string path = dir.path() + PathSeparator() + "sub" + PathSeparator() + "x.bin";
    File::Create(path).Close();
    EXPECT_TRUE(FileExists(dir / "sub/x.bin"));
}

// The names are UTF-8 inside the program; on disk they must be the same letters, not the bytes
// of UTF-8 read in some code page.
TEST(FilePlatform, NamesWithUmlautsAreTheirOwnLetters) {
    TempDir dir;
    CurrentDirGuard guard;
    const std::string folder = "Bänke für Öl";
    const std::string name = "Größe_ü.ctl";
    ASSERT_TRUE(MakeDir(dir / folder));
    ChangeDir(dir / folder);
    EXPECT_EQ(NameOf(FsPath(CurrentDir())), folder);

    File out = File::Create(name);
    out.Write("abc", 3);
    out.Close();
    EXPECT_TRUE(FileExists(dir / folder + "/" + name));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FsPath(dir / folder))) {
        names.push_back(NameOf(entry.path()));
    }
    EXPECT_EQ(names, std::vector<std::string>{name});

    File in = File::OpenRead(dir / folder + "/" + name);
    EXPECT_EQ(in.Size(), 3);
    char back[4] = {};
    EXPECT_EQ(in.Read(back, 4), 3);
    EXPECT_EQ(std::string(back), "abc");
}

}  // namespace
}  // namespace bh::test
