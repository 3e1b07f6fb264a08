// mkimage: writes a ROM image holding demo banks at given offsets in any byte order, for the
// demo and for checking a rip against the bytes the image was built from.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/builders.h"
#include "support/decode_bank.h"
#include "support/seq_builder.h"
#include "support/vadpcm_encoder.h"

namespace {

const char kUsage[] =
    "Usage: mkimage OUTPUT [--size BYTES] [--order MODE] [--bank OFFSET]... [--seed N]\n"
    "               [--tones] [--ctl-out PATH] [--tbl-out PATH] [--seq OFFSET]...\n"
    "               [--sbk-out PATH]\n"
    "\n"
    "Writes a ROM image of BYTES bytes (default 1048576) in byte order MODE (0 to 4,\n"
    "default 1: big-endian) with the demo bank at each OFFSET (default 0x1000); numbers\n"
    "may be decimal or 0x-hexadecimal. With --tones the bank's three sounds are the notes\n"
    "of a C major chord, ADPCM-encoded with codebooks, so that they decode to WAV files\n"
    "one can listen to. --ctl-out and --tbl-out write the demo bank's control and table\n"
    "data as a rip of it should give them. --seq places the demo sequence bank (a\n"
    "compressed song and a MIDI file) at OFFSET; --sbk-out writes it.\n";

long long Number(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 0);
    // strtoll clamps a number beyond 64 bits to the largest one; that is no number given.
    if (text.empty() || *end != '\0' || value < 0 || errno == ERANGE) {
        std::cerr << "mkimage: not a number: " << text << "\n" << kUsage;
        std::exit(2);
    }
    return value;
}

// A codebook with two predictors: none at all, for the onset, and the recursion that a decaying
// sine of w radians per sample follows, x[n] = 2r cos(w) x[n-1] - r^2 x[n-2]. Entry i of a
// state's vector is what that state (x[-2], then x[-1]) contributes to sample i of a half frame.
bh::test::BookSpec ToneBook(double w, double r) {
    const double a1 = 2 * r * std::cos(w), a2 = -r * r;
    bh::test::BookSpec book;
    book.order = 2;
    book.predictors = 2;
    book.coefs.assign(16, 0);
    for (double older : {1.0, 0.0}) {
        double newer = 1 - older;  // x[-2] and x[-1] as parts of the state
        for (int i = 0; i < 8; ++i) {
            const double next = a1 * newer + a2 * older;
            older = newer;
            newer = next;
            book.coefs.push_back(static_cast<int16_t>(std::lround(next * 2048)));
        }
    }
    return book;
}

// The demo bank with a chord's notes for sounds. Their codebooks go into the unused end of the
// control stretch that the bank's measure takes in, so that a rip keeps them.
bh::test::BuiltBank TonesBank() {
    using namespace bh::test;
    constexpr double kRate = 22050;  // the demo bank's rate
    constexpr double kSeconds = 0.8, kDecayPerSecond = 3;
    std::vector<SoundData> sounds;
    std::vector<ByteVec> books;
    for (double hz : {261.63, 329.63, 392.0}) {
        const double w = 2 * std::numbers::pi * hz / kRate;
        const double r = std::exp(-kDecayPerSecond / kRate);
        std::vector<int16_t> samples(static_cast<std::size_t>(kRate * kSeconds));
        for (std::size_t n = 0; n < samples.size(); ++n) {
            const double t = static_cast<double>(n);
            samples[n] =
                static_cast<int16_t>(std::lround(12000 * std::pow(r, t) * std::sin(w * t)));
        }
        const BookSpec book = ToneBook(w, r);
        sounds.push_back({EncodeAdpcm(samples, book).frames, {}, {}});
        books.push_back(CodebookRecord(book));
    }

    BankSpec plan = DemoBankSpec();
    const BuiltBank layout = BuildBank(plan);
    std::size_t at = 0;
    for (const SoundPlace& place : layout.sounds) {
        at = std::max(at, WaveTableOffset(layout, place.instrument, place.sound) + 28);
    }
    std::vector<std::size_t> bookAt;
    for (InstrumentSpec& inst : plan.instruments) {
        if (!inst.present) continue;
        for (SoundSpec& sound : inst.sounds) {
            at = (at + 7) / 8 * 8;
            sound.book = static_cast<int32_t>(at);
            bookAt.push_back(at);
            at += books[bookAt.size() - 1].size();
        }
    }
    if (bookAt.size() != books.size() || at > layout.ctl.size()) {
        throw std::logic_error("the tones' codebooks do not fit the demo bank");
    }
    BuiltBank bank = BuildDecodeBank(plan, sounds);
    for (std::size_t k = 0; k < books.size(); ++k) {
        std::copy(books[k].begin(), books[k].end(), bank.ctl.begin() + bookAt[k]);
    }
    return bank;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bh::test;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string output, ctlOut, tblOut, sbkOut;
    long long size = 1 << 20;
    int mode = 1;
    unsigned seed = 1;
    std::vector<long long> offsets, seqOffsets;
    bool tones = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                std::cerr << "mkimage: " << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--size") {
            size = Number(value());
        } else if (a == "--order") {
            long long order = Number(value());
            // Out of range before the narrowing, which would keep only the low bits.
            mode = order > 4 ? -1 : static_cast<int>(order);
        } else if (a == "--bank") {
            offsets.push_back(Number(value()));
        } else if (a == "--seq") {
            seqOffsets.push_back(Number(value()));
        } else if (a == "--sbk-out") {
            sbkOut = value();
        } else if (a == "--seed") {
            seed = static_cast<unsigned>(Number(value()));
        } else if (a == "--tones") {
            tones = true;
        } else if (a == "--ctl-out") {
            ctlOut = value();
        } else if (a == "--tbl-out") {
            tblOut = value();
        } else if (!a.empty() && a[0] != '-' && output.empty()) {
            output = a;
        } else {
            std::cerr << "mkimage: unexpected argument " << a << "\n" << kUsage;
            return 2;
        }
    }
    if (output.empty() || mode < 0 || mode > 4) {
        std::cerr << kUsage;
        return 2;
    }
    if (offsets.empty()) offsets.push_back(0x1000);

    BuiltBank bank = tones ? TonesBank() : BuildBank(DemoBankSpec());
    ByteVec stretch = bank.Stretch();
    std::vector<Placement> placements;
    for (long long offset : offsets) {
        // Compared without the sum, which overflows for an offset near the largest number.
        if (offset > size - static_cast<long long>(stretch.size())) {
            std::cerr << "mkimage: a bank at " << offset << " does not fit in " << size
                      << " bytes\n";
            return 2;
        }
        placements.push_back({offset, stretch});
    }
    const ByteVec songs = DemoSeqBank();
    for (long long offset : seqOffsets) {
        if (offset > size - static_cast<long long>(songs.size())) {
            std::cerr << "mkimage: a sequence bank at " << offset << " does not fit in " << size
                      << " bytes\n";
            return 2;
        }
        placements.push_back({offset, songs});
    }
    try {
        WriteFile(output, BuildImage(static_cast<std::size_t>(size), placements, mode, seed));
        if (!ctlOut.empty()) WriteFile(ctlOut, bank.ctl);
        if (!tblOut.empty()) WriteFile(tblOut, bank.tbl);
        if (!sbkOut.empty()) WriteFile(sbkOut, songs);
    } catch (const std::exception& e) {
        std::cerr << "mkimage: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
