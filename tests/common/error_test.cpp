#include "common/error.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

TEST(IoError, MessageFollowsTheCode) {
    struct Case {
        int code;
        const char* message;
    } cases[] = {
        {2, "Datei nicht gefunden"},
        {3, "Ungültiger Dateiname"},
        {4, "Zu viele Dateien geöffnet"},
        {5, "Dateizugriff verweigert"},
        {100, "Lesen nach Dateiende (EOF)"},
        {101, "Kapazität der Diskette/Festplatte erschöpft"},
        {1, "I/O-Fehler 1"},
        {21, "I/O-Fehler 21"},
        {102, "I/O-Fehler 102"},
        {0, "I/O-Fehler 0"},
    };
    for (const Case& c : cases) {
        IoError e(c.code);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(ErrorBoxText(e), std::string(c.message) + ".");
    }
}

TEST(ErrorBox, TextAddsTheFinalDotToEveryError) {
    EXPECT_EQ(ErrorBoxText(Error("'x' ist kein gültiger Integerwert")),
              "'x' ist kein gültiger Integerwert.");
    try {
        ThrowOutOfMemory();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(ErrorBoxText(e), "Speicher reicht nicht aus.");
    }
    // A message that already ends in "." still gets one.
    EXPECT_EQ(ErrorBoxText(Error("Ende.")), "Ende..");
}

TEST(ErrorBox, TitleIsTheExecutablesNameInLowerCaseAfterItsFirstLetter) {
    struct Case {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/BANKHAUL.EXE", "Bankhaul"},
        {"C:\\Tools\\BankHaul.exe", "Bankhaul"},
        {"D:BANKHAUL.EXE", "Bankhaul"},
        {"/opt/bh/bankhaul", "bankhaul"},
        {"bankhaul.tar.gz", "bankhaul"},     // from the first "." on
        {"/home/u.v/BANKHAUL", "Bankhaul"},  // a "." in a folder does not count
        {"./BH-Tool", "Bh-tool"},
        {"/usr/bin/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorBoxTitle(c.path), c.title) << c.path;
}

}  // namespace
}  // namespace bh
