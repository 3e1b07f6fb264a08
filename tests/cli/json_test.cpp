// --json, parsed back and held against the text of the same run: the same facts either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_test.h"
#include "rom/search.h"
#include "rom/seq_search.h"
#include "support/builders.h"
#include "support/instrument_bank.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/seq_builder.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A test runs the command as text first, then hands the same arguments and that result to
// Document, which runs them again with --json. Both runs write to the same places, so a command
// that writes files has to give them the same names the second time.
class CliJson : public CliBank {
  protected:
    // The same arguments with --json: one document on stdout, stderr and exit code as without.
    json Document(std::vector<std::string> args, const ProcessResult& text) {
        // The vector is a copy, so the caller's arguments stay without --json. args[0] must be the
        // command, since the document's "command" is held against it.
        args.push_back("--json");
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, text.exitCode);
        EXPECT_EQ(r.err, text.err);
        // parse throws on anything but one complete document, text after it included, and so ends
        // the test here.
        json doc = json::parse(r.out);
        EXPECT_EQ(doc["schema"], 1);
        EXPECT_EQ(doc["command"], args[0]);
        return doc;
    }

    // Writes an image with the fixture's bank at each given offset and returns its path. An empty
    // list gives an image without a bank; mode is the number a search reports back as byteOrder.
    std::string Image(const std::string& name, int mode, std::vector<int64_t> offsets) {
        std::vector<Placement> at;
        for (int64_t offset : offsets) at.push_back({offset, bank.Stretch()});
        WriteFile(dir / name, BuildImage(200000, at, mode));
        return dir / name;
    }
};

// The lines of the text face, rebuilt from the document.
std::string SearchText(const json& doc, bool named) {
    // The path stands in front of a line only when the run had several images, so named has to be
    // images.size() > 1. The document's own order is kept, so banks in a wrong order fail the
    // comparison too.
    std::string text;
    for (const json& image : doc["images"]) {
        const std::string prefix = named ? image["path"].get<std::string>() + ": " : "";
        // image is const, and operator[] on a const object needs the key to exist, so an image
        // that failed must carry a "banks" array as well.
        for (const json& b : image["banks"]) {
            text += prefix + FoundBankLine(b["offset"], b["ctlLength"], b["tblLength"]);
            if (b.contains("tableAt")) {
                text += "  Table at : $" + Hex(b["tableAt"].get<uint64_t>(), 8);
                if (b["tableAssumed"].get<bool>()) text += " (assumed)";
            }
            text += "\n";
        }
        // A searched image without banks gets the line that nothing was found. One with an error
        // gets no line, because its message belongs to stderr, which Document compares.
        if (image["banks"].empty() && !image.contains("error")) {
            text += prefix + kNoBankFound + "\n";
        }
    }
    return text;
}

TEST_F(CliJson, SearchListsTheBanksOfEveryImage) {
    const std::vector<std::string> cases[] = {
        {Image("one.v64", 2, {0x1000, 130001})},
        {Image("a.z64", 1, {0x1000}), Image("b.n64", 4, {7, 90000}), Image("c.v64", 3, {}),
         dir / "none.v64", Image("d.bin", 0, {65000})},
    };
    // One image, then five: the first case has lines without a path, the second with it. The
    // fourth image of the second case does not exist, so the search has to go on after a failure.
    for (const auto& images : cases) {
        std::vector<std::string> args = {"search"};
        args.insert(args.end(), images.begin(), images.end());
        ProcessResult text = Cli(args);
        json doc = Document(args, text);
        EXPECT_EQ(SearchText(doc, images.size() > 1), text.out);
        ASSERT_EQ(doc["images"].size(), images.size());
        for (std::size_t k = 0; k < images.size(); ++k) {
            EXPECT_EQ(doc["images"][k]["path"], images[k]);
            // Line numbers start again at 0 for each image: a line is the bank's index within its
            // own image, not within the run.
            for (std::size_t line = 0; line < doc["images"][k]["banks"].size(); ++line) {
                EXPECT_EQ(doc["images"][k]["banks"][line]["line"], line);
            }
        }
    }
    json missing = Document({"search", dir / "x.v64", dir / "none.v64"},
                            Cli({"search", dir / "x.v64", dir / "none.v64"}));
    EXPECT_EQ(missing["images"][1]["error"], json({{"message", "Datei nicht gefunden."},
                                                   {"code", 2},
                                                   {"path", dir / "none.v64"},
                                                   {"kind", "io"}}));
    EXPECT_EQ(
        json::parse(
            Cli({"search", "--json", Image("m.v64", 3, {0x1000})}).out)["images"][0]["byteOrder"],
        3);
}

TEST_F(CliJson, RipNamesEachFileWritten) {
    const std::string image = Image("game.v64", 4, {0x1000, 130001});
    const std::vector<std::string> args = {"rip", image, "--line", "1", "--out", work};
    ProcessResult text = Cli(args);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    json doc = Document(args, text);
    std::string names;
    for (const json& b : doc["images"][0]["banks"]) {
        for (const char* kind : {"ctl", "tbl"}) {
            if (!b[kind].is_null()) names += b[kind].get<std::string>() + "\n";
        }
    }
    EXPECT_EQ(names, text.out);
    EXPECT_TRUE(doc["images"][0]["banks"][0]["ctl"].is_null());
    EXPECT_EQ(doc["images"][0]["banks"][1]["offset"], 130001);
}

TEST_F(CliJson, ExtractDescribesEachSound) {
    // Only the first list spells out its type: the element type of the outer braces is deduced
    // from it, and the bare lists after it are converted to the same.
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{"--wav"}, {"--aifc", "--make-dirs"}, {"--raw"}, {"--decode"}}) {
        std::vector<std::string> args = {"extract", ctl, tbl};
        args.insert(args.end(), flags.begin(), flags.end());
        SCOPED_TRACE(flags[0]);
        ProcessResult text = Cli(args);
        json doc = Document(args, text);
        std::string written, skipped;
        ASSERT_EQ(doc["sounds"].size(), bank.sounds.size());
        for (std::size_t k = 0; k < bank.sounds.size(); ++k) {
            const json& s = doc["sounds"][k];
            const SoundPlace& place = bank.sounds[k];
            EXPECT_EQ(s["instrument"], place.instrument);
            EXPECT_EQ(s["sound"], place.sound);
            EXPECT_EQ(s["base"], place.base);
            EXPECT_EQ(s["length"], place.length);
            // substr(2) drops the two dashes, so "--aifc" expects "aifc"; "--decode" is the
            // exception, as its sounds come out as "wav".
            EXPECT_EQ(s["format"], flags[0].substr(2) == "decode" ? "wav" : flags[0].substr(2));
            if (s["written"]) {
                const std::string path = s["path"];
                written += path + "\n";
                // A relative path is resolved against work, not against the test's own working
                // folder, which file_size would otherwise use.
                std::string file = fs::path(FsPath(path)).is_absolute() ? path : work + "/" + path;
                EXPECT_EQ(s["fileSize"], fs::file_size(FsPath(file)));
                EXPECT_EQ(s["rate"], flags[0] == "--raw" ? json(nullptr) : json(44100));
            } else {
                // A sound that was not written is turned back into its stderr line, "Sound_1_2: "
                // and the reason for sound 2 of instrument 1.
                skipped += "Sound_" + std::to_string(place.instrument) + "_" +
                           std::to_string(place.sound) + ": " + s["reason"].get<std::string>() +
                           "\n";
            }
        }
        EXPECT_EQ(written, text.out);
        EXPECT_EQ(skipped, text.err);
        EXPECT_EQ(doc["skipped"], Lines(text.err).size());
    }
}

// "Name = 12;", "SampleRate = 22050 khz;", "Revision = 0x4231", "Percussion = Pointer 0x0;":
// the number of a listing line, or nothing for a name.
bool ListedNumber(std::string value, int64_t& number) {
    // "Pointer 0x0" loses its first eight characters and goes on as "0x0", which is read as hex
    // behind the prefix and gives 0. "22050 khz" is read up to the space. "NULL" starts with
    // neither a digit nor a minus and returns false.
    if (value.rfind("Pointer ", 0) == 0) value = value.substr(8);
    std::istringstream in(value);
    if (value.rfind("0x", 0) == 0) {
        in.ignore(2);
        in >> std::hex;
    } else if (value.empty() ||
               (value[0] != '-' && !std::isdigit(static_cast<unsigned char>(value[0])))) {
        return false;
    }
    return static_cast<bool>(in >> number);
}

TEST_F(CliJson, InfoHoldsEveryListedField) {
    ProcessResult text = Cli({"info", ctl});
    ASSERT_EQ(text.exitCode, 0);
    json doc = Document({"info", ctl}, text);
    // The model keeps its records in flat arrays joined by index: the bank lists instruments, an
    // instrument lists sounds, and a sound links its envelope, keymap and wave. record follows
    // that path from a block's name.
    const json& model = doc["model"];
    ASSERT_EQ(model["banks"].size(), 1u);
    const json& bank1 = model["banks"][0];

    // Each listed block's record in the model, found from the names the listing gives it.
    auto record = [&](const std::string& kind, const std::string& name) -> json {
        if (kind == "BankFile") return model["header"];
        if (kind == "Bank") return bank1["record"];
        int i = 0, j = 0;
        // The numbers behind the first underscore count from 1, the arrays from 0. A name ending
        // in _3_1 gives i = 3 and j = 1: entry 2 of the bank's instruments, entry 0 of that
        // instrument's sounds. With one number j stays 0, which does no harm for an instrument, as
        // it returns before j is used.
        std::sscanf(name.c_str() + name.find('_') + 1, "%d_%d", &i, &j);
        const json& inst = model["instruments"][bank1["instruments"][i - 1].get<int>()];
        if (kind == "Instrument") return inst["record"];
        const json& sound = model["sounds"][inst["sounds"][j - 1].get<int>()];
        if (kind == "Sound") return sound["record"];
        // The listing reads a record even at offset 0 (the header's bytes); the model names none
        // there.
        auto linked = [&](const char* list, const char* link) {
            // A null link gives a null record, and the loop below then passes over that block's
            // fields.
            return sound[link].is_null() ? json() : model[list][sound[link].get<int>()]["record"];
        };
        if (kind == "Envelope") return linked("envelopes", "envelope");
        if (kind == "Keymap") return linked("keymaps", "keymap");
        return linked("waves", "wave");
    };
    json current;
    bool seenLoop = false;
    int compared = 0;
    for (const std::string& line : Lines(text.out)) {
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            // Of the lines without " = ", one with a space is a block's heading, its kind and then
            // its name. "}" and the empty line have no space and change nothing.
            const std::size_t space = line.find(' ');
            if (space != std::string::npos) {
                current = record(line.substr(0, space), line.substr(space + 1));
                // The flag belongs to one block: cleared here, it lets the first "Loop" of the
                // next block keep its name.
                seenLoop = false;
            }
            continue;
        }
        // The name ends at the first space and the value starts after " = ", so the padding drops
        // out: "Detune      = -3;" gives "Detune" and, once the semicolon is gone, "-3".
        std::string field = line.substr(0, line.find(' '));
        // The listing calls the wave table's second loop offset "Loop" too.
        if (field == "Loop" && seenLoop) field = "Loop2";
        seenLoop = seenLoop || field == "Loop";
        std::string value = line.substr(eq + 3);
        if (!value.empty() && value.back() == ';') value.pop_back();
        int64_t number = 0;
        if (current.is_null() || field.find('[') != std::string::npos ||
            !ListedNumber(value, number)) {
            continue;
        }
        SCOPED_TRACE(line);
        ASSERT_TRUE(current.contains(field));
        EXPECT_EQ(current[field].get<int64_t>(), number);
        ++compared;
    }
    // Without this count the test would also pass if the parsing above matched no field at all.
    EXPECT_GT(compared, 60);
}

TEST_F(CliJson, FailuresAreAnErrorObject) {
    json missing = Document({"info", dir / "none.ctl"}, Cli({"info", dir / "none.ctl"}));
    EXPECT_EQ(missing["error"]["message"], "Datei nicht gefunden.");
    EXPECT_EQ(missing["error"]["code"], 2);
    EXPECT_EQ(missing["error"]["path"], dir / "none.ctl");

    const std::string shortTable = dir / "short.tbl";
    // The table is one byte short, so extraction fails partway. The document then holds the error
    // and still lists as many sounds as the text run printed.
    WriteFile(shortTable, ByteVec(bank.tbl.begin(), bank.tbl.end() - 1));
    ProcessResult cut = Cli({"extract", ctl, shortTable, "--raw"});
    json partial = Document({"extract", ctl, shortTable, "--raw"}, cut);
    EXPECT_EQ(partial["error"]["path"], shortTable);
    EXPECT_EQ(partial["error"]["message"], "Lesen nach Dateiende (EOF).");
    EXPECT_EQ(partial["sounds"].size(), Lines(cut.out).size());

    // --json stands before the wrong option, and the run still answers with a document. stderr
    // wraps the message in the program, the command and a hint; the document has it bare.
    ProcessResult usage = Cli({"rip", "--json", "--bogus", "x.v64"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err,
              "bankhaul-cli: rip: unknown option '--bogus'; try 'bankhaul-cli rip --help'\n");
    json doc = json::parse(usage.out);
    EXPECT_EQ(doc["error"]["kind"], "usage");
    EXPECT_EQ(doc["error"]["message"], "unknown option '--bogus'");
}

// One song of one note, compressed.
ByteVec OneNoteSong() {
    SongTrack t{0, {{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}}, 96};
    return CompressSong(Song{96, {t}});
}

TEST_F(CliJson, Sf2AndSfzNameEachPresetAndWhatTheyLeftOut) {
    const InstrumentBank instruments = BuildInstrumentBank();
    WriteFile(dir / "kit.ctl", instruments.ctl);
    WriteFile(dir / "kit.tbl", instruments.tbl);
    for (const char* command : {"sf2", "sfz"}) {
        SCOPED_TRACE(command);
        // sf2 writes one file that the presets share, sfz a folder with a file for each preset, so
        // the target's key and the expected file differ.
        const bool sf2 = std::string(command) == "sf2";
        const std::string target = sf2 ? dir / "kit.sf2" : dir / "kit";
        const std::vector<std::string> args = {command, dir / "kit.ctl", dir / "kit.tbl", target};
        ProcessResult text = Cli(args);
        EXPECT_EQ(text.exitCode, 1);
        json doc = Document(args, text);
        EXPECT_EQ(doc[sf2 ? "out" : "dir"], target);
        std::string lines, skips;
        for (const json& p : doc["presets"]) {
            const std::size_t zones = p["zones"];
            lines += p["path"].get<std::string>() + ": " + std::to_string(zones) +
                     (zones == 1 ? " zone\n" : " zones\n");
            const std::string file = p["file"];
            EXPECT_EQ(file, sf2 ? target : target + "/" + p["path"].get<std::string>() + ".sfz");
            EXPECT_TRUE(fs::is_regular_file(FsPath(file))) << file;
        }
        for (const json& left : doc["leftOut"]) {
            skips +=
                left["name"].get<std::string>() + ": " + left["reason"].get<std::string>() + "\n";
        }
        EXPECT_EQ(lines, text.out);
        EXPECT_EQ(skips, text.err);
        EXPECT_EQ(doc["skipped"], doc["leftOut"].size());
        ASSERT_EQ(doc["presets"].size(), 3u);
        // The drums are the drum bank's program of their bank; bank 2 is MIDI bank 1.
        EXPECT_EQ(doc["presets"][1]["name"], "Perc");
        // 128 is the bank number SoundFont uses for percussion.
        EXPECT_EQ(doc["presets"][1]["bank"], 128);
        EXPECT_EQ(doc["presets"][1]["program"], 0);
        EXPECT_EQ(doc["presets"][2]["bank"], 1);
    }
}

TEST_F(CliJson, MidiDescribesEachSong) {
    // The entries are a song cut short by three bytes, a whole one, a MIDI file, an empty entry
    // and 70 zero bytes. Numbers count from 1 and the empty entry keeps its own, so the last is 5.
    ByteVec cut = OneNoteSong();
    cut.resize(cut.size() - 3);
    WriteFile(dir / "songs.sbk",
              BuildSeqBank({cut, OneNoteSong(), TinyMidiFile(), {}, ByteVec(70, 0)}));
    const std::vector<std::string> args = {"midi", dir / "songs.sbk", "--out", work};
    ProcessResult text = Cli(args);
    EXPECT_EQ(text.exitCode, 1);
    json doc = Document(args, text);
    EXPECT_EQ(doc["sbk"], dir / "songs.sbk");
    EXPECT_EQ(doc["out"], work);
    std::string written, skipped;
    std::vector<std::pair<int, std::string>> kinds;
    for (const json& song : doc["songs"]) {
        const int entry = song["entry"];
        const std::string path = song["path"];
        kinds.emplace_back(entry, song["kind"]);
        // A song that was not written has a path too, the one its file would have had. The null
        // field tells the two cases apart: reason for a written song, fileSize for the other.
        EXPECT_EQ(path, work + kSeparator + "Seq_" + std::to_string(entry) + ".mid");
        if (song["written"]) {
            written += path + "\n";
            EXPECT_EQ(song["fileSize"], fs::file_size(FsPath(path)));
            EXPECT_TRUE(song["reason"].is_null());
        } else {
            skipped +=
                "Seq_" + std::to_string(entry) + ": " + song["reason"].get<std::string>() + "\n";
            EXPECT_TRUE(song["fileSize"].is_null());
        }
    }
    EXPECT_EQ(written, text.out);
    EXPECT_EQ(skipped, text.err);
    EXPECT_EQ(doc["skipped"], 2);
    // The empty entry gives no file and no line, and no entry either.
    EXPECT_EQ(kinds, (std::vector<std::pair<int, std::string>>{
                         {1, "compressed"}, {2, "compressed"}, {3, "midi"}, {5, "unknown"}}));
    // An entry that already is a MIDI file comes out byte for byte.
    EXPECT_EQ(ReadFile(work + "/Seq_3.mid"), TinyMidiFile());
}

TEST_F(CliJson, SequenceSearchAndRipListTheBanks) {
    const ByteVec first = BuildSeqBank({TinyMidiFile(), OneNoteSong()});
    const ByteVec second = BuildSeqBank({OneNoteSong()});
    WriteFile(dir / "songs.v64", BuildImage(150000, {{0x4000, first}, {90001, second}}, 3));
    WriteFile(dir / "quiet.n64", BuildImage(4096, {}, 4));
    const std::vector<std::string> images = {dir / "songs.v64", dir / "quiet.n64",
                                             dir / "none.v64"};

    std::vector<std::string> args = {"search", "--sequences"};
    args.insert(args.end(), images.begin(), images.end());
    ProcessResult text = Cli(args);
    EXPECT_EQ(text.exitCode, 1);
    json doc = Document(args, text);
    EXPECT_EQ(doc["sequences"], true);
    std::string lines;
    ASSERT_EQ(doc["images"].size(), images.size());
    for (std::size_t k = 0; k < images.size(); ++k) {
        const json& image = doc["images"][k];
        EXPECT_EQ(image["path"], images[k]);
        for (std::size_t line = 0; line < image["banks"].size(); ++line) {
            const json& b = image["banks"][line];
            EXPECT_EQ(b["line"], line);
            // With three images each line has its path in front. An image without a sequence bank
            // adds nothing to the expected text, unlike in SearchText.
            lines += images[k] + ": " + FoundSeqLine(b["offset"], b["count"], b["length"]) + "\n";
        }
    }
    EXPECT_EQ(lines, text.out);
    EXPECT_EQ(doc["images"][0]["byteOrder"], 3);
    EXPECT_EQ(doc["images"][0]["banks"][1]["offset"], 90001);
    EXPECT_EQ(doc["images"][0]["banks"][1]["length"], second.size());
    EXPECT_EQ(doc["images"][1]["byteOrder"], 4);
    EXPECT_EQ(doc["images"][1]["banks"], json::array());
    EXPECT_FALSE(doc["images"][1].contains("error"));
    EXPECT_EQ(doc["images"][2]["error"]["path"], dir / "none.v64");

    args = {"rip", "--sequences", images[0], "--line", "1", "--out", work};
    text = Cli(args);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    doc = Document(args, text);
    // banks refers into doc, so doc must not be assigned again before the last check.
    const json& banks = doc["images"][0]["banks"];
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_TRUE(banks[0]["sbk"].is_null());
    EXPECT_EQ(banks[1]["sbk"].get<std::string>() + "\n", text.out);
    // The image is stored in byte order 3, yet the ripped file has to equal the bank as it was
    // built.
    EXPECT_EQ(ReadFile(banks[1]["sbk"]), second);
}

TEST_F(CliJson, TheExportsFailWithAnErrorObject) {
    WriteFile(dir / "plain.sbk", ByteVec(64, 7));
    const std::vector<std::string> args = {"midi", dir / "plain.sbk"};
    json doc = Document(args, Cli(args));
    EXPECT_EQ(doc["error"]["message"], "Datei ist keine Sequenzbank (beginnt nicht mit \"S1\").");
    EXPECT_EQ(doc["error"]["path"], dir / "plain.sbk");
    EXPECT_EQ(doc["error"]["kind"], "error");
    // A failure before the first song leaves "songs" in place but empty, and gives no "skipped"
    // count.
    EXPECT_EQ(doc["songs"], json::array());
    EXPECT_FALSE(doc.contains("skipped"));

    const std::vector<std::string> sf2 = {"sf2", ctl, dir / "none.tbl", dir / "x.sf2"};
    doc = Document(sf2, Cli(sf2));
    EXPECT_EQ(doc["error"], json({{"message", "Datei nicht gefunden."},
                                  {"code", 2},
                                  {"path", dir / "none.tbl"},
                                  {"kind", "io"}}));
    EXPECT_EQ(doc["presets"], json::array());

    // A line no image has is a usage error before anything is written.
    WriteFile(dir / "songs.v64", BuildImage(8192, {{64, BuildSeqBank({TinyMidiFile()})}}, 1));
    ProcessResult usage = Cli({"rip", "--sequences", "--json", "--line", "4", dir / "songs.v64"});
    EXPECT_EQ(usage.exitCode, 2);
    doc = json::parse(usage.out);
    // Comparing the whole document shows that a usage error has no "images", and that code and
    // path are null, not absent.
    EXPECT_EQ(doc, json({{"schema", 1},
                         {"command", "rip"},
                         {"error",
                          {{"message", "--line 4 is not a found-sequence line (1 found)"},
                           {"code", nullptr},
                           {"path", nullptr},
                           {"kind", "usage"}}}}));
    EXPECT_FALSE(FileExists(dir / "songs[00].sbk"));
}

}  // namespace
}  // namespace bh::test
