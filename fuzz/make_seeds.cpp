// Writes the seed corpora of the fuzz targets from the fixture builders:
// make_seeds DIR writes DIR/<target>/<n> for every target.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bank_compiler.h"
#include "support/builders.h"
#include "support/seq_builder.h"

namespace fs = std::filesystem;
using namespace bh::test;

namespace {

void Put(const fs::path& dir, const std::string& target, int n, const ByteVec& bytes) {
    fs::create_directories(dir / target);
    WriteFile((dir / target / ("seed" + std::to_string(n))).string(), bytes);
}

ByteVec Text(const std::string& s) {
    return ByteVec(s.begin(), s.end());
}

void AppendBE(ByteVec& out, uint32_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The demo bank with sounds that decode: an ADPCM sound with a book of 16 predictors, so that
// every header byte of the builder's pattern names one, and a loop; then a raw 16-bit sound.
BuiltBank DecodableBank() {
    BankSpec plan = DemoBankSpec();
    plan.instruments[0].sounds[0].length = 45;
    plan.instruments[0].sounds[1].typ = 1;
    const auto at = static_cast<int32_t>(BuildBank(plan).ctl.size());
    ByteVec records;
    AppendBE(records, 2, 4);
    AppendBE(records, 16, 4);
    for (uint32_t n = 0; n < 2 * 16 * 8; ++n) AppendBE(records, (n * 2654435761u) >> 20, 2);
    plan.instruments[0].sounds[0].book = at;
    plan.instruments[0].sounds[0].loop = at + static_cast<int32_t>(records.size());
    for (uint32_t v : {3u, 70u, 2u}) AppendBE(records, v, 4);
    records.resize(records.size() + 32);
    BuiltBank bank = BuildBank(plan);
    bank.ctl.insert(bank.ctl.end(), records.begin(), records.end());
    return bank;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_seeds DIR\n");
        return 2;
    }
    const fs::path dir(argv[1]);

    BuiltBank demo = BuildBank(DemoBankSpec());
    BankSpec wide = DemoBankSpec();
    wide.percussion = 16;
    for (int i = 0; i < 6; ++i) wide.instruments.push_back(wide.instruments[0]);
    wide.instruments[1].sounds = {};
    wide.instruments[1].present = true;
    wide.instruments[2].soundPresent = {false, true};
    BuiltBank many = BuildBank(wide);
    BuiltBank decodable = DecodableBank();

    const CompiledBank compiled =
        CompileBank(SimplePlan({.instruments = 2, .sounds = 2, .percussion = true}));
    int n = 0;
    for (const BuiltBank* bank : {&demo, &many}) {
        Put(dir, "measure", n, bank->ctl);
        Put(dir, "listing", n, bank->ctl);
        ++n;
    }
    // Codebooks and loops, and a compiled bank's shared records and drums.
    Put(dir, "listing", n++, decodable.ctl);
    Put(dir, "listing", n++, compiled.ctl);

    // Compiled banks laid out as ROMs hold them: the table after and before the control data,
    // each file padded to 16.
    for (const SimpleBank& plan :
         {SimpleBank{.instruments = 2, .percussion = true},
          SimpleBank{.instruments = 1, .loops = false, .waveSamples = 64}}) {
        const CompiledBank bank = CompileBank(SimplePlan(plan));
        for (bool after : {true, false}) {
            ByteVec first = after ? bank.ctl : bank.tbl;
            const ByteVec& second = after ? bank.tbl : bank.ctl;
            first.resize((first.size() + 15) / 16 * 16);
            first.insert(first.end(), second.begin(), second.end());
            Put(dir, "measure", n++, first);
        }
    }

    // Tables the locator has to look for: far from their control data, before it with filler
    // between, and raw waves, which no decoding proves; a bank of several instruments and drums.
    {
        const CompiledBank drums = CompileBank(
            SimplePlan({.instruments = 3, .sounds = 2, .percussion = true, .predictors = 4}));
        const CompiledBank raw = CompileBank(SimplePlan({.instruments = 1, .raw = true}));
        RomLayout far(0x40);
        far.Add(drums.ctl);
        far.Skip(0x2000);
        far.Add(drums.tbl);
        Put(dir, "measure", n++, far.Build(0, 0));
        RomLayout before(0x40);
        before.Add(raw.tbl);
        before.Skip(0x100);
        before.Add(raw.ctl);
        Put(dir, "measure", n++, before.Build(0, 0));
    }

    ByteVec stretch = demo.Stretch();
    n = 0;
    for (int mode = 0; mode <= 4; ++mode) {
        Put(dir, "search", n++, BuildImage(4096, {{1024, stretch}}, mode));
        Put(dir, "search", n++, BuildImage(2048, {{1027, stretch}}, mode));
        // Across the first block's end, and a last, partial group holding "B".
        Put(dir, "search", n++, BuildImage(64003, {{63999, stretch}, {64002, {0x42}}}, mode));
        // Once round the ring of two blocks: across the second block's end as well.
        Put(dir, "search", n++,
            BuildImage(136000, {{1000, stretch}, {127990, stretch}, {135000, {0x42, 0x31}}}, mode));
    }

    n = 0;
    for (const char* line : {"Found : $00001000  Ctl : $02D4  Tbl : $0000B1",
                             "Found : $00001000  Ctl : $12D40  Tbl : $0000B1", "$7FFFFFFF",
                             "-2147483648", "  +12", "$abcdef"}) {
        Put(dir, "text", n++, Text(line));
    }

    // The bank targets' input: flags, the control file's length, the two files.
    auto bankInput = [](uint8_t flags, const ByteVec& ctl, const ByteVec& tbl) {
        ByteVec input = {flags, static_cast<uint8_t>(ctl.size() >> 8),
                         static_cast<uint8_t>(ctl.size())};
        input.insert(input.end(), ctl.begin(), ctl.end());
        input.insert(input.end(), tbl.begin(), tbl.end());
        return input;
    };
    n = 0;
    for (const BuiltBank* bank : {&demo, &many, &decodable}) {
        for (uint8_t flags : {0x00, 0x01, 0x02, 0x10, 0x30, 0x40, 0x70}) {
            Put(dir, "extract", n++, bankInput(flags, bank->ctl, bank->tbl));
        }
    }
    // Decoded with drums and loops, into folders.
    for (uint8_t flags : {0x40, 0x70}) {
        Put(dir, "extract", n++, bankInput(flags, compiled.ctl, compiled.tbl));
    }

    n = 0;
    for (const BuiltBank* bank : {&demo, &many, &decodable}) {
        for (uint8_t flags : {0x00, 0x01, 0x02}) {
            Put(dir, "sf2", n++, bankInput(flags, bank->ctl, bank->tbl));
        }
    }
    for (uint8_t flags : {0x00, 0x03}) {
        Put(dir, "sf2", n++, bankInput(flags, compiled.ctl, compiled.tbl));
    }

    // Songs for the sequence side: compressed with and without running status and patterns,
    // a damaged one, a bank of them and an image holding the bank.
    SongTrack lead{0, {}, 0}, bass{5, {}, 0};
    lead.events = {
        {0, {0xFF, 0x51, 0x07, 0xA1, 0x20}}, {0, {0xC0, 0x05}}, {0, {0xFF, 0x2E, 0, 0xFF}}};
    for (uint8_t k = 0; k < 16; ++k) {
        const uint64_t t = 48u * k;
        lead.events.push_back({t, {0x90, static_cast<uint8_t>(60 + k % 5), 100}});
        lead.events.push_back({t + 40, {0x80, static_cast<uint8_t>(60 + k % 5), 0}});
        bass.events.push_back({t, {0xB1, 0x07, static_cast<uint8_t>(k * 8)}});
        bass.events.push_back({t, {0xE1, 0x00, static_cast<uint8_t>(k * 8)}});
        bass.events.push_back({t, {0x91, 36, 90}});
        bass.events.push_back({t + 48, {0x81, 36, 0}});
    }
    lead.events.push_back({800, {0xFF, 0x2D, 0, 0xFF, 0, 0, 0, 0}});
    lead.end = 800;
    bass.end = 800;
    const Song song{96, {lead, bass}};
    std::vector<ByteVec> entries;
    for (bool running : {false, true}) {
        for (bool patterns : {false, true})
            entries.push_back(CompressSong(song, {running, patterns}));
    }
    ByteVec damaged = entries.back();
    damaged.resize(damaged.size() - 3);
    const ByteVec bank = BuildSeqBank({entries[0], TinyMidiFile(), {}, damaged, entries[3]});
    n = 0;
    auto put = [&](uint8_t kind, const ByteVec& bytes) {
        ByteVec input = {kind};
        input.insert(input.end(), bytes.begin(), bytes.end());
        Put(dir, "midi", n++, input);
    };
    for (const ByteVec& entry : entries) put(0, entry);
    put(0, damaged);
    put(1, bank);
    for (int mode : {0, 2, 4}) put(2, BuildImage(8192, {{1024, bank}, {5001, bank}}, mode));
    // A bank across the search's first block end.
    put(2, BuildImage(70000, {{63990, bank}}, 1));
    // The bank's bounds: entries that name the same bytes until the files would outgrow the
    // bank, and entries lying over one another, each of another length. Small songs, so that
    // the fuzzer's many variations of them stay quick.
    const ByteVec repeating = RepeatingEntry(40);
    put(1, SharingBank(repeating, 128));
    ByteVec overlapping = SharingBank(repeating, 8);
    for (std::size_t k = 0; k < 8; ++k) {
        const auto length = static_cast<uint32_t>(repeating.size() + 4 * k);
        for (std::size_t b = 0; b < 4; ++b) {
            overlapping[8 + 8 * k + b] = static_cast<uint8_t>(length >> (24 - 8 * b));
        }
    }
    overlapping.resize(overlapping.size() + 32);
    put(1, overlapping);
    // The decoder's expansion bound: every track starts at the one stream. (Its bound on events
    // wants a million of them, which the fuzzer would then vary at a second an input.)
    put(0, repeating);
    ByteVec everyTrack = repeating;
    for (std::size_t t = 1; t < 16; ++t) everyTrack[4 * t + 3] = 68;
    put(0, everyTrack);

    // The player: a bank that decodes, each song, with the options' bits.
    n = 0;
    std::vector<ByteVec> songs = entries;
    songs.push_back(TinyMidiFile());
    // Six instruments, so that the songs' program 5 plays too.
    const CompiledBank six = CompileBank(SimplePlan({.instruments = 6, .waveSamples = 200}));
    const std::pair<const ByteVec*, const ByteVec*> players[] = {{&six.ctl, &six.tbl},
                                                                 {&decodable.ctl, &decodable.tbl}};
    for (const auto& [ctl, tbl] : players) {
        for (const ByteVec& s : songs) {
            for (uint8_t flags : {0x00, 0x01, 0x03}) {
                ByteVec input = {flags, static_cast<uint8_t>(ctl->size() >> 8),
                                 static_cast<uint8_t>(ctl->size())};
                input.insert(input.end(), ctl->begin(), ctl->end());
                input.push_back(static_cast<uint8_t>(s.size() >> 8));
                input.push_back(static_cast<uint8_t>(s.size()));
                input.insert(input.end(), s.begin(), s.end());
                input.insert(input.end(), tbl->begin(), tbl->end());
                Put(dir, "render", n++, input);
            }
        }
    }
    return 0;
}
