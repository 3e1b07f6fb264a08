// The images and banks that several benchmarks measure, written from the test support's builders
// and bank compiler.
#include <algorithm>
#include <cstring>
#include <memory>

#include "bank/session.h"
#include "bench.h"
#include "common/file.h"
#include "rom/exact.h"
#include "rom/search.h"

namespace bh::bench {

namespace {

// Writes the part of stretch that falls into the chunk [at, at + chunk.size()).
void Overlay(ByteVec& chunk, int64_t at, int64_t offset, const uint8_t* bytes, int64_t n) {
    // Clamping both ends keeps a stretch that crosses a chunk border in step: each chunk copies
    // its own share. With at = 4194304, offset = 4194300 and n = 16, from is 4194304 and to is
    // 4194316, so bytes[4..15] land in chunk[0..11], and the chunk before took the first four.
    // Without an overlap from is not below to, and nothing is written.
    int64_t from = std::max(at, offset);
    int64_t to = std::min(at + static_cast<int64_t>(chunk.size()), offset + n);
    for (int64_t q = from; q < to; ++q) chunk[static_cast<std::size_t>(q - at)] = bytes[q - offset];
}

// A dense filler candidate: "B1", then either a BankCount other than 1, or BankCount 1 with a
// first bank offset that lies outside CtlImage.
ByteVec DenseCandidate(int64_t k) {
    // Even k gives an even count from 2 to 60 (k = 62 gives 4). Odd k gives count 1 with a first
    // offset of at least 64001, so the two kinds of candidate alternate along the image.
    const auto count = static_cast<uint16_t>((k & 1) == 0 ? 2 + k % 60 : 1);
    const auto first = static_cast<uint32_t>((k & 1) == 0 ? 16 : 64000 + k % 100000);
    return bh::test::BankHeader(count, first);
}

// Keeps filler candidates 64 bytes clear of each bank on both sides, so that no false header
// touches a real one. For a bank of 100 bytes at 4096, offsets 4033 to 4259 are refused.
bool NearBank(const ImageSpec& plan, int64_t offset) {
    for (const Placement& b : plan.banks) {
        if (offset + 64 > b.offset && offset < b.offset + static_cast<int64_t>(b.bytes.size()) + 64)
            return true;
    }
    return false;
}

}  // namespace

// Builds the image one chunk at a time, so memory stays at one chunk whatever the size. The layers
// go on in a fixed order: random bytes, header, dense candidates, banks, then the byte order.
// Later layers overwrite earlier ones, and a bank that runs past plan.size is cut there.
void WriteImage(const std::string& path, const ImageSpec& plan) {
    constexpr int64_t kChunk = 4 * kMiB;  // a multiple of four: chunks convert on their own
    constexpr int64_t kDenseStep = 4096;
    constexpr int64_t kDenseShift = 7;  // off the groups of four, as real banks often are
    // One generator runs through the whole image, so the same plan and seed give the same bytes.
    Rng rng(plan.seed);
    bh::File out = bh::File::Create(path);
    for (int64_t at = 0; at < plan.size; at += kChunk) {
        ByteVec chunk(static_cast<std::size_t>(std::min(kChunk, plan.size - at)));
        for (std::size_t q = 0; q < chunk.size(); q += 8) {
            uint64_t r = rng.Next();
            std::memcpy(chunk.data() + q, &r, std::min<std::size_t>(8, chunk.size() - q));
        }
        if (at == 0) {
            // Stored in the image's byte order, 0x80 lands at the position that tells that mode.
            const uint8_t header[8] = {0x80, 0x37, 0x12, 0x40, 0x0F, 0x00, 0x00, 0x00};
            Overlay(chunk, at, 0, header, 8);
        }
        if (plan.filler == Filler::Dense) {
            // Starting at k = 1 leaves the header at offset 0 alone: the first candidate sits at
            // 4103. Later chunks start one step early (k = 1023 for the chunk at 4 MiB), so a
            // candidate that reached over the border would be completed; Overlay drops whatever
            // lies before the chunk.
            for (int64_t k = std::max<int64_t>(1, (at - 8) / kDenseStep);
                 k * kDenseStep < at + static_cast<int64_t>(chunk.size()); ++k) {
                int64_t where = k * kDenseStep + kDenseShift;
                if (NearBank(plan, where)) continue;
                const ByteVec cand = DenseCandidate(k);
                Overlay(chunk, at, where, cand.data(), static_cast<int64_t>(cand.size()));
            }
        }
        for (const Placement& b : plan.banks) {
            Overlay(chunk, at, b.offset, b.bytes.data(), static_cast<int64_t>(b.bytes.size()));
        }
        // Conversion has to come last: header, candidates and banks are all laid down in plain
        // order at plain offsets.
        chunk = bh::test::ToByteOrder(std::move(chunk), plan.mode);
        out.Write(chunk.data(), static_cast<int32_t>(chunk.size()));
    }
    out.Close();
}

// Repeats the first 8 bytes of one header, so each multiple of 8 starts a candidate. A size that
// is a multiple of 8 can be written repeatedly without a break at the seam, as BenchPattern does
// with its 4 MiB chunk.
ByteVec PatternBytes(std::size_t size) {
    const ByteVec unit = bh::test::BankHeader(1, 128);
    ByteVec pattern(size);
    for (std::size_t q = 0; q < pattern.size(); ++q) pattern[q] = unit[q % 8];
    return pattern;
}

// Places copies of one bank, built once, at even distances. For 1 MiB and two banks the offsets
// are 4096 and 524288 + 4096 + 13 = 528397. The caller picks a count that leaves room for the bank
// in each step.
std::vector<Placement> SpreadBanks(int64_t size, int count) {
    const ByteVec bank = bh::test::BuildBank(bh::test::DemoBankSpec()).Stretch();
    std::vector<Placement> banks;
    for (int k = 0; k < count; ++k) {
        banks.push_back({k * (size / count) + 0x1000 + 13 * k, bank});
    }
    return banks;
}

// Varies the plan by k so that the banks differ: k = 7 gives 5120 samples, no percussion and no
// loops.
bh::test::CompilerPlan TenBanksPlan(int k) {
    return bh::test::SimplePlan({.instruments = 16,
                                 .sounds = 2,
                                 .percussion = k % 2 == 0,
                                 .loops = k != 7,
                                 .waveSamples = 4000 + 160 * k,
                                 .seed = static_cast<uint32_t>(k + 1)});
}

std::vector<Placement> CompiledBanks(int64_t size, bool far) {
    using namespace bh::test;
    std::vector<Placement> banks;
    const int64_t step = size / 10 / kSegmentAlign * kSegmentAlign;
    for (int k = 0; k < 10; ++k) {
        const CompiledBank bank = CompileBank(TenBanksPlan(k));
        const int64_t at = 0x100000 + k * step;
        // Rounds up to a multiple of 16, where the second half starts: 100 bytes become 112, 96
        // stay 96. The gap keeps the image's filler.
        const auto ctlSize = static_cast<int64_t>(bank.ctl.size() + 15) / 16 * 16;
        const auto tblSize = static_cast<int64_t>(bank.tbl.size() + 15) / 16 * 16;
        // Tested before the k % 3 case, so with far set bank 3 has its control part first and its
        // table half a step away, rather than the table in front.
        if (far && (k == 3 || k == 7)) {
            banks.push_back({at, bank.ctl});
            banks.push_back({at + step / 2, bank.tbl});
        } else if (k % 3 == 0) {
            banks.push_back({at, bank.tbl});
            banks.push_back({at + tblSize, bank.ctl});
        } else {
            banks.push_back({at, bank.ctl});
            banks.push_back({at + ctlSize, bank.tbl});
        }
    }
    return banks;
}

ManySounds CompileManySounds(int instruments, int sounds, int32_t sampleBytes, bool adpcm) {
    using namespace bh::test;
    CompilerPlan plan;
    plan.keymaps.push_back({});
    if (adpcm) plan.books.push_back(RealisticBook(2));
    plan.banks.push_back({});
    // An ADPCM frame holds 16 samples in 9 bytes; a raw sample takes 2.
    const int32_t samples = adpcm ? sampleBytes / 9 * 16 : sampleBytes / 2;
    for (int i = 0; i < instruments; ++i) {
        InstrumentPlan inst;
        for (int j = 0; j < sounds; ++j) {
            // Wave and sound are pushed together, so k is the index of both, counted across all
            // instruments. ManySounds::Name relies on this numbering.
            const auto k = static_cast<int32_t>(plan.waves.size());
            WavePlan wave;
            wave.adpcm = adpcm;
            wave.samples = Tone(samples, 40 + k % 97, 12000, static_cast<uint32_t>(k + 1));
            plan.waves.push_back(std::move(wave));
            plan.sounds.push_back({.envelope = kNoRecord, .keymap = 0, .wave = k});
            inst.sounds.push_back(k);
        }
        plan.banks[0].instruments.push_back(static_cast<int32_t>(plan.instruments.size()));
        plan.instruments.push_back(std::move(inst));
    }
    return {CompileBank(plan), sounds};
}

// Turns the running index into one-based instrument and sound numbers: with 125 sounds each, k =
// 130 gives Sound_2_6. The field sounds must not be zero, as it is the divisor.
std::string ManySounds::Name(std::size_t k) const {
    const auto per = static_cast<std::size_t>(sounds);
    return "Sound_" + std::to_string(k / per + 1) + "_" + std::to_string(k % per + 1);
}

int64_t PlainRead(const std::string& path) {
    // Static, so that repeated timed runs don't pay for the allocation again; calls therefore
    // share the buffer and must not overlap.
    static std::vector<uint8_t> block(kReadBlock);
    bh::File file = bh::File::OpenRead(path);
    int64_t total = 0;
    int32_t got = 0;
    do {
        got = file.Read(block.data(), kReadBlock);
        total += got;
    } while (got == kReadBlock);
    file.Close();
    return total;
}

// A new session for each call keeps one run's results out of the next. The lines are discarded and
// only the count comes back, which BenchSearch checks against the banks it placed.
int32_t Search(const std::string& path) {
    auto session = std::make_unique<bh::Session>();
    return bh::SearchImage(*session, path, [](const std::string&) {});
}

// BenchHostile reports this one as the default measure and Search as the fixed one.
int32_t SearchExact(const std::string& path) {
    auto session = std::make_unique<bh::Session>();
    return bh::SearchImageExact(*session, path, [](const std::string&) {});
}

}  // namespace bh::bench
