// mkimage: writes a ROM image holding demo banks at given offsets in any byte order, for the
// demo and for checking a rip against the bytes the image was built from.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "support/builders.h"
#include "support/seq_builder.h"

namespace {

const char kUsage[] =
    "Usage: mkimage OUTPUT [--size BYTES] [--order MODE] [--bank OFFSET]... [--seed N]\n"
    "               [--ctl-out PATH] [--tbl-out PATH] [--seq OFFSET]... [--sbk-out PATH]\n"
    "\n"
    "Writes a ROM image of BYTES bytes (default 1048576) in byte order MODE (0 to 4,\n"
    "default 1: big-endian) with the demo bank at each OFFSET (default 0x1000); numbers\n"
    "may be decimal or 0x-hexadecimal. --ctl-out and --tbl-out write the demo bank's\n"
    "control and table data as a rip of it should give them. --seq places the demo\n"
    "sequence bank (a compressed song and a MIDI file) at OFFSET; --sbk-out writes it.\n";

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

}  // namespace

int main(int argc, char** argv) {
    using namespace bh::test;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string output, ctlOut, tblOut, sbkOut;
    long long size = 1 << 20;
    int mode = 1;
    unsigned seed = 1;
    std::vector<long long> offsets, seqOffsets;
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

    BuiltBank bank = BuildBank(DemoBankSpec());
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
