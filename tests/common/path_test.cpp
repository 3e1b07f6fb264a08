/*
 * Checks the text rules for paths: splitting off name and folder, moving a file name into another
 * folder, making a path absolute and matching an extension. Expected values are built from
 * PathSeparator(), so the same tests run on Windows and elsewhere. The first test is text only,
 * while the second changes the current folder and holds a guard for it.
 */
#include "common/path.h"

#include <gtest/gtest.h>

#include "common/file.h"
#include "support/builders.h"

namespace bh::test {
namespace {

TEST(PathText, NameFolderAndJoin) {
    const bool windows = PathSeparator() == '\\';
    const struct {
        std::string path, name, folder;
    } cases[] = {
        {"/a/b/c.ctl", "c.ctl", "/a/b"},
        {"/c.ctl", "c.ctl", "/"},
        {"c.ctl", "c.ctl", ""},
        {"a/", "", "a"},
        // A backslash is a folder separator on Windows only.
        {"a\\b.ctl", windows ? "b.ctl" : "a\\b.ctl", windows ? "a" : ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameOf(c.path), c.name);
        EXPECT_EQ(FolderOf(c.path), c.folder);
    }
    const std::string sep(1, PathSeparator());
    EXPECT_EQ(IntoFolder("/out", "/in/game[00].ctl"), "/out" + sep + "game[00].ctl");
    EXPECT_EQ(IntoFolder("/out/", "x.tbl"), "/out/x.tbl");
    if (windows) {
        EXPECT_EQ(FolderOf("C:\\x.ctl"), "C:\\");
        EXPECT_EQ(IntoFolder("C:\\out", "D:\\in\\x.tbl"), "C:\\out\\x.tbl");
    }
}

TEST(PathText, AbsoluteAgainstTheCurrentFolderAndExtensions) {
    CurrentDirGuard keep;
    TempDir dir;
    ChangeDir(dir.path());
    // Read back after the change instead of using dir.path(), so the test does not need both to
    // spell the folder alike.
    const std::string here = CurrentDir();
    const std::string sep(1, PathSeparator());
    EXPECT_EQ(AbsolutePath("game.v64"), here + sep + "game.v64");
    EXPECT_EQ(AbsolutePath("./b.ctl"), here + sep + "b.ctl");
    EXPECT_EQ(AbsolutePath(here + sep + "b.ctl"), here + sep + "b.ctl");
    EXPECT_EQ(AbsolutePath(""), "");

    EXPECT_TRUE(HasExtension("b.CTL", "ctl"));
    EXPECT_TRUE(HasExtension("/x.y/b.ctl", "ctl"));
    EXPECT_FALSE(HasExtension("b.ctlx", "ctl"));
    EXPECT_FALSE(HasExtension("ctl", "ctl"));
    EXPECT_FALSE(HasExtension("/x.ctl/b", "ctl"));
}

}  // namespace
}  // namespace bh::test
