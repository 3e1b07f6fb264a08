#include "common/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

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
        EXPECT_EQ(ErrorText(e), std::string(c.message) + ".");
    }
}

struct Unknown {};

// Every kind of error gets its text from one function, which both faces show: the message and
// the final ".", out of memory as the window's own message whoever threw it.
TEST(ErrorText, GivesEveryKindOfErrorItsText) {
    struct Case {
        const char* what;
        std::exception_ptr error;
        const char* text;
        const char* path;
    } cases[] = {
        {"Error", std::make_exception_ptr(Error(NotAnInteger("x"))),
         "'x' ist kein gültiger Integerwert.", ""},
        {"Error with a path", std::make_exception_ptr(Error(FileTooLarge(9, 8), "a.ctl")),
         "Datei ist zu groß (9 Bytes, höchstens 8).", "a.ctl"},
        {"IoError", std::make_exception_ptr(IoError(io::kReadPastEof, "b.tbl")),
         "Lesen nach Dateiende (EOF).", "b.tbl"},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), "Speicher reicht nicht aus.", ""},
        {"ThrowOutOfMemory",
         [] {
             try {
                 ThrowOutOfMemory();
             } catch (...) {
                 return std::current_exception();
             }
         }(),
         "Speicher reicht nicht aus.", ""},
        {"length_error", std::make_exception_ptr(std::length_error("vector::reserve")),
         "Speicher reicht nicht aus.", ""},
        {"another std::exception", std::make_exception_ptr(std::out_of_range("map::at")),
         "map::at.", ""},
        {"no std::exception", std::make_exception_ptr(Unknown{}), "Unbekannter Fehler.", ""},
        // A message that already ends in "." still gets one.
        {"a final dot", std::make_exception_ptr(Error("Ende.")), "Ende..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorText(c.error), c.text);
        EXPECT_EQ(ErrorPath(c.error), c.path);
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(ErrorText(e), c.text);
            EXPECT_EQ(ErrorPath(e), c.path);
        } catch (...) {
        }
    }
}

// The messages with figures: each a sentence of the list with its figures in brackets behind it.
TEST(ErrorText, MessagesWithFigures) {
    const struct {
        std::string message;
        const char* expected;
    } cases[] = {
        {NotAnInteger("12 bytes"), "'12 bytes' ist kein gültiger Integerwert"},
        {IoErrorMessage(21), "I/O-Fehler 21"},
        {FileTooLarge(int64_t{3} << 30, int64_t{8} << 20),
         "Datei ist zu groß (3221225472 Bytes, höchstens 8388608)"},
        {OutputTooLarge(25165824, 19922944),
         "Ausgabe ist zu groß (mindestens 25165824 Bytes, höchstens 19922944)"},
        {EntriesOverlap(400, 100),
         "Einträge der Sequenzbank überlappen zu stark (zusammen 400 "
         "Bytes, die Bank 100)"},
        {StretchPastImage(true, 0x2801, 2048, 12288),
         "Tabelle reicht über das Abbild hinaus ($00002801, 2048 Bytes, das Abbild 12288 Bytes)"},
        {StretchPastImage(false, 0x123456789, 256, 12288),
         "Kontrolldaten reichen über das Abbild hinaus ($123456789, 256 Bytes, das Abbild 12288 "
         "Bytes)"},
        {Fill(msg::kSeqBankCount, 0),
         "Anzahl der Einträge der Sequenzbank liegt nicht zwischen 1 und 1024 (0)"},
        {NoSuchSong(3, 2), "Sequenzbank hat dieses Lied nicht (Lied 3, sie hat 2)"},
        {NoSuchBankLine(4, 1), "Abbild hat diese Bankzeile nicht (Zeile 4, es hat 1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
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
