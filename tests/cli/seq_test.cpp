/*
 * Follows sequence banks through the command line: search lists them, rip copies them out as .sbk
 * files, and midi turns their entries into MIDI files. The fixture's image holds two banks with
 * different numbers of songs, so mixing them up would show. Entries come in two kinds, a plain
 * MIDI file, which must come out unchanged, and a compressed song, which is checked by its notes
 * after conversion. The remaining tests cover damaged entries, input that is no bank, output that
 * would grow too large, and wrong options.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/seq_builder.h"

namespace bh::test {
namespace {

// A song of one track with a program change and a single note: key 60 at velocity 100, on at tick
// 0 and off at tick 96. The conversion test expects exactly this note back.
ByteVec Song1() {
    SongTrack t{0, {{0, {0xC0, 5}}, {0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}}, 96};
    return CompressSong(Song{96, {t}});
}

struct Fixture {
    TempDir dir;
    // One entry of each kind, so the same bank exercises both the copying and the converting path
    // of midi.
    ByteVec first = BuildSeqBank({TinyMidiFile(), Song1()});
    ByteVec second = BuildSeqBank({Song1()});
    std::string Image(int mode) {
        const std::string path = dir / "game.v64";
        // 0x4000 is a multiple of four and 90001 is one past such a multiple, so the second bank
        // is out of step with the groups of four.
        WriteFile(path, BuildImage(150000, {{0x4000, first}, {90001, second}}, mode));
        return path;
    }
};

TEST(CliSeq, SearchRipAndConvertTheSongsOfAnImage) {
    Fixture f;
    const std::string image = f.Image(4);
    char one[64], two[64];
    // The fields are offset, number of songs and length in bytes. The second bank gives "Found :
    // $00015F91  Seq : $0001" and its length. A line takes 45 characters, well within the 64 of
    // the buffer.
    std::snprintf(one, sizeof one, "Found : $%08X  Seq : $%04X  Len : $%06X", 0x4000u, 2u,
                  static_cast<unsigned>(f.first.size()));
    std::snprintf(two, sizeof two, "Found : $%08X  Seq : $%04X  Len : $%06X", 90001u, 1u,
                  static_cast<unsigned>(f.second.size()));
    // The option may stand before or after the image, with the same result.
    for (const auto& args : {std::vector<std::string>{"search", "--sequences", image},
                             std::vector<std::string>{"search", image, "--sequences"}}) {
        ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{one, two}));
    }
    // Several images: each line begins with its image's path.
    const std::string empty = f.dir / "empty.v64";
    WriteFile(empty, BuildImage(4096, {}, 1));
    ProcessResult both = RunCli({"search", "--sequences", image, empty});
    EXPECT_EQ(both.exitCode, 0);
    // With one image the lines carry no path, as checked above; with two they need it to tell the
    // images apart. The image without a bank adds only a notice on stderr and does not change the
    // exit code.
    EXPECT_EQ(Lines(both.out), (std::vector<std::string>{image + ": " + one, image + ": " + two}));
    EXPECT_EQ(both.err, empty + ": No sequence bank was found !\n");

    const std::string out = f.dir / "out";
    std::filesystem::create_directory(out);
    ProcessResult rip = RunCli({"rip", "--sequences", image, "--out", out});
    EXPECT_EQ(rip.exitCode, 0) << rip.err;
    const std::string stem = out + kSeparator + "game";
    EXPECT_EQ(Lines(rip.out), (std::vector<std::string>{stem + "[00].sbk", stem + "[01].sbk"}));
    EXPECT_EQ(ReadFile(stem + "[00].sbk"), f.first);
    EXPECT_EQ(ReadFile(stem + "[01].sbk"), f.second);

    // Beside the image under the default name, one line only.
    ProcessResult line = RunCli({"rip", image, "--sequences", "--line", "1"});
    EXPECT_EQ(line.exitCode, 0);
    EXPECT_EQ(line.out, f.dir / "game[01].sbk\n");
    EXPECT_EQ(ReadFile(f.dir / "game[01].sbk"), f.second);

    // Into the current folder by default.
    ProcessResult midi = RunCli({"midi", stem + "[00].sbk"}, out);
    EXPECT_EQ(midi.exitCode, 0) << midi.err;
    EXPECT_EQ(midi.err, "");
    EXPECT_EQ(Lines(midi.out), (std::vector<std::string>{"Seq_1.mid", "Seq_2.mid"}));
    EXPECT_EQ(ReadFile(out + "/Seq_1.mid"), TinyMidiFile());
    const MidiFile song = ReadMidiFile(ReadFile(out + "/Seq_2.mid"));
    // The converted file has one track more than the song, placed first, so the song's only track
    // is at index 1. The check must stop the test, as the next line indexes the track.
    ASSERT_EQ(song.tracks.size(), 2u);
    EXPECT_EQ(PairNotes(song.tracks[1], 1), (std::vector<Note>{{1, 0, 60, 100, 0, 96}}));
}

// The way a user goes: mkimage's demo image, its sequence bank ripped, its songs converted.
TEST(CliSeq, TheDemoImageGivesUpItsSongs) {
    TempDir dir;
    const std::string image = dir / "demo.v64";
    // mkimage also saves the bank it put into the image, which gives the rip something to be
    // compared with that did not pass through the search.
    ProcessResult made = RunProcess(MKIMAGE_PATH, {image, "--order", "3", "--seq", "0x80002",
                                                   "--sbk-out", dir / "expected.sbk"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ProcessResult rip = RunCli({"rip", "--sequences", image});
    ASSERT_EQ(rip.exitCode, 0) << rip.err;
    EXPECT_EQ(rip.out, dir / "demo[00].sbk\n");
    EXPECT_EQ(ReadFile(dir / "demo[00].sbk"), ReadFile(dir / "expected.sbk"));

    ProcessResult midi = RunCli({"midi", dir / "demo[00].sbk", "--out", dir.path()});
    ASSERT_EQ(midi.exitCode, 0) << midi.err;
    const MidiFile song = ReadMidiFile(ReadFile(dir / "Seq_1.mid"));
    // The song is built again here as the reference, so the converted file is measured against the
    // source and not against another output.
    const Song source = DemoSong();
    ASSERT_EQ(song.tracks.size(), source.tracks.size() + 1);
    for (std::size_t k = 0; k < source.tracks.size(); ++k) {
        // Notes are compared after pairing their on and off events, so the converter may encode
        // the events differently. Both sides pass the same second argument, and index k + 1 skips
        // the extra first track.
        EXPECT_EQ(PairNotes(song.tracks[k + 1], 0),
                  PairNotes(SongTrackEvents(source.tracks[k]), 0));
    }
    EXPECT_EQ(ReadFile(dir / "Seq_2.mid"), TinyMidiFile());
}

TEST(CliSeq, DamagedEntriesAreNamedAndTheOthersWritten) {
    TempDir dir;
    ByteVec cut = Song1();
    // Losing its last three bytes costs the track its end event, so the reader runs into the end
    // of the entry.
    cut.resize(cut.size() - 3);
    // The sound song sits between two damaged ones, which shows that midi goes on after a failure
    // and still reports the later one.
    WriteFile(dir / "songs.sbk", BuildSeqBank({cut, Song1(), ByteVec(70, 0)}));
    const std::string out = dir / "midi";
    std::filesystem::create_directory(out);
    ProcessResult r = RunCli({"midi", dir / "songs.sbk", "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    // The file keeps its entry's number: the only song written is Seq_2, not Seq_1. The exit code
    // is 1 all the same, because some entries failed.
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{out + kSeparator + "Seq_2.mid"});
    EXPECT_EQ(Lines(r.err),
              (std::vector<std::string>{
                  "Seq_1: track 1 has no end: it runs to the entry's end",
                  "Seq_3: the entry is neither a MIDI file nor a compressed sequence: it has no "
                  "track"}));
}

TEST(CliSeq, NothingFoundAndWrongInput) {
    TempDir dir;
    // An image without any bank serves twice: as a search that finds nothing, which succeeds, and
    // as input to midi, which fails because the file does not begin like a bank.
    WriteFile(dir / "none.v64", BuildImage(70000, {}, 2));
    for (const char* command : {"search", "rip"}) {
        ProcessResult r = RunCli({command, "--sequences", dir / "none.v64"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_EQ(r.err, "No sequence bank was found !\n") << command;
    }
    ProcessResult notABank = RunCli({"midi", dir / "none.v64"});
    EXPECT_EQ(notABank.exitCode, 1);
    EXPECT_EQ(notABank.err, "bankhaul-cli: " + dir / "none.v64" +
                                ": Datei ist keine Sequenzbank (beginnt nicht mit \"S1\").\n");
    EXPECT_EQ(RunCli({"midi", dir / "missing.sbk"}).err,
              "bankhaul-cli: " + dir / "missing.sbk" + ": Datei nicht gefunden.\n");

    // A small bank of many entries that share their bytes would write some 150 times its size.
    WriteFile(dir / "many.sbk", SharingBank(RepeatingEntry(400), 1024));
    ProcessResult many = RunCli({"midi", "many.sbk"}, dir.path());
    EXPECT_EQ(many.exitCode, 1);
    EXPECT_EQ(many.out, "");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // sizes that follow open.
    EXPECT_EQ(many.err.rfind("bankhaul-cli: many.sbk: Ausgabe ist zu groß (mindestens ", 0), 0u)
        << many.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "Seq_1.mid"));

    // A bank named as its first song's output is refused, and stays as it was.
    const ByteVec bank = BuildSeqBank({TinyMidiFile()});
    // The input is known by its content, so a bank may bear a .mid name. Its first song would go
    // to Seq_1.mid in the current folder, which is the bank itself.
    WriteFile(dir / "Seq_1.mid", bank);
    ProcessResult self = RunCli({"midi", "Seq_1.mid"}, dir.path());
    EXPECT_EQ(self.exitCode, 1);
    EXPECT_EQ(self.err, "bankhaul-cli: Seq_1.mid: Ausgabedatei ist eine Eingabedatei.\n");
    EXPECT_EQ(ReadFile(dir / "Seq_1.mid"), bank);
    for (const auto& args :
         {std::vector<std::string>{"midi"}, std::vector<std::string>{"midi", "a.sbk", "b.sbk"},
          std::vector<std::string>{"midi", "a.sbk", "--out"},
          std::vector<std::string>{"search", "--sequences"},
          // The sequence side knows no exact measure.
          std::vector<std::string>{"search", "--sequences", "--exact", dir / "none.v64"},
          std::vector<std::string>{"rip", "--sequences", "--exact", dir / "none.v64"}}) {
        // The named banks need not exist: a wrong command line ends with 2 before any file is
        // opened. The argument count in the message tells apart cases that share a command.
        EXPECT_EQ(RunCli(args).exitCode, 2) << args[0] << " " << args.size();
    }
}

}  // namespace
}  // namespace bh::test
