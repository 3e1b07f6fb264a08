// Writes the seed corpora of the fuzz targets from the fixture builders:
// make_seeds DIR writes DIR/<target>/<n> for every target.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/builders.h"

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

    int n = 0;
    for (const BuiltBank* bank : {&demo, &many}) {
        Put(dir, "measure", n, bank->ctl);
        Put(dir, "listing", n, bank->ctl);
        ++n;
    }

    ByteVec stretch = demo.Stretch();
    n = 0;
    for (int mode = 0; mode <= 4; ++mode) {
        Put(dir, "search", n++, BuildImage(4096, {{1024, stretch}}, mode));
        Put(dir, "search", n++, BuildImage(2048, {{1027, stretch}}, mode));
        // Across the first block's end, and a last, partial group holding "B".
        Put(dir, "search", n++, BuildImage(64003, {{63999, stretch}, {64002, {0x42}}}, mode));
    }

    n = 0;
    for (const char* line : {"Found : $00001000  Ctl : $02D4  Tbl : $0000B1",
                             "Found : $00001000  Ctl : $12D40  Tbl : $0000B1", "$7FFFFFFF",
                             "-2147483648", "  +12", "$abcdef"}) {
        Put(dir, "text", n++, Text(line));
    }

    n = 0;
    for (const BuiltBank* bank : {&demo, &many, &decodable}) {
        for (uint8_t flags : {0x00, 0x01, 0x02, 0x10, 0x30, 0x40, 0x70}) {
            ByteVec input = {flags, static_cast<uint8_t>(bank->ctl.size() >> 8),
                             static_cast<uint8_t>(bank->ctl.size())};
            input.insert(input.end(), bank->ctl.begin(), bank->ctl.end());
            input.insert(input.end(), bank->tbl.begin(), bank->tbl.end());
            Put(dir, "extract", n++, input);
        }
    }

    n = 0;
    for (const BuiltBank* bank : {&demo, &many, &decodable}) {
        for (uint8_t flags : {0x00, 0x01, 0x02}) {
            ByteVec input = {flags, static_cast<uint8_t>(bank->ctl.size() >> 8),
                             static_cast<uint8_t>(bank->ctl.size())};
            input.insert(input.end(), bank->ctl.begin(), bank->ctl.end());
            input.insert(input.end(), bank->tbl.begin(), bank->tbl.end());
            Put(dir, "sf2", n++, input);
        }
    }
    return 0;
}
