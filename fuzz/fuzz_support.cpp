#include "fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "bank/records.h"

namespace bh::fuzz {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::random_device seed;
        // In memory where the system offers it: the targets write and remove a few files an
        // input, which on a disk's file system costs more than the code they try.
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
        fs::path path = base / ("bankhaul-fuzz-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path);
        return path.string();
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
        return true;
    }();
    (void)removedAtExit;
    return dir;
}

std::string WriteScratch(const std::string& name, const uint8_t* data, std::size_t size) {
    std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void ClearScratch() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ScratchDir(), ec))
        fs::remove_all(entry.path(), ec);
}

int32_t SoundsWalked(const uint8_t* ctl, std::size_t size) {
    static CtlBytes image;
    image.fill(0);
    // An empty input comes with no buffer at all, which memcpy may not be handed.
    if (size > 0) std::memcpy(image.data(), ctl, std::min<std::size_t>(size, image.size()));
    const CtlView view(image);
    Records rec;
    ReadBankFile(view, rec.bankFile, 0);
    ReadBank(view, rec.bank, rec.bankFile.BankArray[1]);
    int32_t sounds = 0;
    auto count = [&](int32_t instAt) {
        if (instAt == 0) return;
        ReadInstrument(view, rec.instrument, instAt);
        for (int32_t j = 1; j <= EntriesUsed(rec.instrument.SoundCount); ++j) {
            sounds += rec.instrument.SoundArray[static_cast<std::size_t>(j)] != 0;
        }
    };
    for (int32_t i = 1; i <= EntriesUsed(rec.bank.InstCount); ++i) {
        count(rec.bank.InstArray[static_cast<std::size_t>(i)]);
    }
    count(rec.bank.Percussion);
    return sounds;
}

bool SplitBankInput(const uint8_t* data, std::size_t size, BankInput& in) {
    if (size < 3) return false;
    in.flags = data[0];
    in.ctlSize = std::min<std::size_t>(static_cast<std::size_t>(data[1]) << 8 | data[2], size - 3);
    in.ctl = data + 3;
    in.tbl = in.ctl + in.ctlSize;
    in.tblSize = size - 3 - in.ctlSize;
    return true;
}

}  // namespace bh::fuzz
