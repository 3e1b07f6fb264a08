#include "support/builders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "support/platform.h"

namespace bh::test {

namespace fs = std::filesystem;

void Bytes::U8(std::size_t offset, uint8_t v) {
    if (data.size() < offset + 1) data.resize(offset + 1);
    data[offset] = v;
}

void Bytes::BE16(std::size_t offset, uint16_t v) {
    U8(offset, static_cast<uint8_t>(v >> 8));
    U8(offset + 1, static_cast<uint8_t>(v));
}

void Bytes::BE32(std::size_t offset, uint32_t v) {
    BE16(offset, static_cast<uint16_t>(v >> 16));
    BE16(offset + 2, static_cast<uint16_t>(v));
}

ByteVec BuiltBank::Stretch() const {
    ByteVec bytes = ctl;
    bytes.insert(bytes.end(), tbl.begin(), tbl.end());
    return bytes;
}

BuiltBank BuildBank(const BankSpec& plan) {
    Bytes ctl;
    BuiltBank out;
    ctl.BE16(0, 0x4231);  // "B1"
    ctl.BE16(2, 1);
    const uint32_t bankAt = 16;
    ctl.BE32(4, bankAt);
    std::size_t extent = bankAt + 528;

    const auto instCount = static_cast<uint32_t>(plan.instruments.size());
    ctl.BE16(bankAt, static_cast<uint16_t>(instCount));
    ctl.U8(bankAt + 2, plan.flags);
    ctl.U8(bankAt + 3, plan.pad);
    ctl.BE32(bankAt + 4, static_cast<uint32_t>(plan.sampleRate));
    ctl.BE32(bankAt + 8, static_cast<uint32_t>(plan.percussion));
    std::size_t next = bankAt + 12 + 4 * instCount;

    Bytes tbl;
    for (uint32_t i = 0; i < instCount; ++i) {
        const InstrumentSpec& inst = plan.instruments[i];
        if (!inst.present) {
            ctl.BE32(bankAt + 12 + 4 * i, 0);
            continue;
        }
        const std::size_t instAt = next;
        ctl.BE32(bankAt + 12 + 4 * i, static_cast<uint32_t>(instAt));
        const auto soundCount = static_cast<uint32_t>(inst.sounds.size());
        ctl.U8(instAt + 0, inst.volume);
        ctl.U8(instAt + 1, inst.pan);
        ctl.U8(instAt + 3, inst.flags);
        for (uint32_t k = 4; k < 12; ++k) ctl.U8(instAt + k, static_cast<uint8_t>(k));
        ctl.BE16(instAt + 12, inst.bendRange);
        ctl.BE16(instAt + 14, static_cast<uint16_t>(soundCount));
        extent = std::max(extent, instAt + 532);
        next = instAt + 16 + 4 * soundCount;
        for (uint32_t j = 0; j < soundCount; ++j) {
            const SoundSpec& s = inst.sounds[j];
            bool present = j >= inst.soundPresent.size() || inst.soundPresent[j];
            if (!present) {
                ctl.BE32(instAt + 16 + 4 * j, 0);
                continue;
            }
            const std::size_t soundAt = next;
            const std::size_t envAt = soundAt + 16;
            const std::size_t keyAt = envAt + 16;
            const std::size_t waveAt = keyAt + 8;
            next = waveAt + 24;
            ctl.BE32(instAt + 16 + 4 * j, static_cast<uint32_t>(soundAt));
            ctl.BE32(soundAt, s.envelope ? static_cast<uint32_t>(envAt) : 0);
            ctl.BE32(soundAt + 4, static_cast<uint32_t>(keyAt));
            ctl.BE32(soundAt + 8, static_cast<uint32_t>(waveAt));
            ctl.U8(soundAt + 12, s.pan);
            ctl.U8(soundAt + 13, s.volume);
            ctl.U8(soundAt + 14, s.flags);
            ctl.U8(soundAt + 15, 0);
            ctl.BE32(envAt, static_cast<uint32_t>(s.env.attackTime));
            ctl.BE32(envAt + 4, static_cast<uint32_t>(s.env.decayTime));
            ctl.BE32(envAt + 8, static_cast<uint32_t>(s.env.releaseTime));
            ctl.U8(envAt + 12, s.env.attackVolume);
            ctl.U8(envAt + 13, s.env.decayVolume);
            ctl.BE16(envAt + 14, 0);
            ctl.U8(keyAt, s.keymap.velocityMin);
            ctl.U8(keyAt + 1, s.keymap.velocityMax);
            ctl.U8(keyAt + 2, s.keymap.keyMin);
            ctl.U8(keyAt + 3, s.keymap.keyMax);
            ctl.U8(keyAt + 4, s.keymap.keyBase);
            ctl.U8(keyAt + 5, static_cast<uint8_t>(s.keymap.detune));
            ctl.BE16(keyAt + 6, 0);
            const auto base = static_cast<uint32_t>(tbl.data.size());
            ctl.BE32(waveAt, base);
            ctl.BE32(waveAt + 4, static_cast<uint32_t>(s.length));
            ctl.U8(waveAt + 8, s.typ);
            ctl.U8(waveAt + 9, s.waveFlags);
            ctl.BE16(waveAt + 10, 0);
            ctl.BE32(waveAt + 12, static_cast<uint32_t>(s.loop));
            ctl.BE32(waveAt + 16, static_cast<uint32_t>(s.book));
            ctl.BE32(waveAt + 20, static_cast<uint32_t>(s.loop2));
            for (int32_t b = 0; b < s.length; ++b) {
                tbl.U8(base + static_cast<uint32_t>(b),
                       static_cast<uint8_t>((i + 1) * 37 + (j + 1) * 11 + b * 7));
            }
            out.sounds.push_back({static_cast<int>(i + 1), static_cast<int>(j + 1),
                                  static_cast<int32_t>(base), s.length});
            extent = std::max({extent, soundAt + 16, envAt + 16, keyAt + 6, waveAt + 28});
        }
    }
    ctl.Resize(std::max(extent, ctl.data.size()));
    out.ctl = std::move(ctl.data);
    out.tbl = std::move(tbl.data);
    return out;
}

BankSpec DemoBankSpec() {
    BankSpec plan;
    InstrumentSpec first;
    first.sounds = {SoundSpec{}, SoundSpec{}};
    first.sounds[1].length = 45;
    first.sounds[1].keymap.detune = -3;
    InstrumentSpec empty;
    empty.present = false;
    InstrumentSpec third;
    third.sounds = {SoundSpec{}};
    third.sounds[0].length = 100;
    third.sounds[0].envelope = false;
    plan.instruments = {first, empty, third};
    return plan;
}

ByteVec BankHeader(uint16_t bankCount, uint32_t firstBank) {
    Bytes b;
    // Sized first: growing a fresh vector byte by byte draws a false overflow warning from
    // GCC 12's optimiser in release builds.
    b.data.resize(8);
    b.BE16(0, 0x4231);  // "B1"
    b.BE16(2, bankCount);
    b.BE32(4, firstBank);
    return b.data;
}

ByteVec ToByteOrder(ByteVec bytes, int mode) {
    for (std::size_t g = 0; g + 4 <= bytes.size(); g += 4) {
        uint8_t* b = bytes.data() + g;
        switch (mode) {
            case 2:
                std::swap(b[0], b[1]), std::swap(b[2], b[3]);
                break;
            case 3:
                std::swap(b[0], b[2]), std::swap(b[1], b[3]);
                break;
            case 4:
                std::swap(b[0], b[3]), std::swap(b[1], b[2]);
                break;
            default:
                break;
        }
    }
    // A trailing partial group keeps only the bytes whose place exists in the file.
    std::size_t whole = bytes.size() & ~std::size_t{3};
    if (whole < bytes.size() && mode >= 2 && mode <= 4) {
        uint8_t group[4] = {0, 0, 0, 0};
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), group);
        uint8_t stored[4];
        for (int k = 0; k < 4; ++k) {
            int from = mode == 2 ? (k ^ 1) : mode == 3 ? (k ^ 2) : 3 - k;
            stored[k] = group[from];
        }
        std::copy(stored, stored + (bytes.size() - whole),
                  bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    return bytes;
}

ByteVec BuildImage(std::size_t size, const std::vector<Placement>& placements, int mode,
                   uint32_t seed) {
    ByteVec image(size);
    std::mt19937 rng(seed);
    for (auto& b : image) {
        b = static_cast<uint8_t>(rng());
        if (b == 0x42) b = 0x43;  // no accidental "B1"
        if (b == 0x80) b = 0x81;  // no stray 0x80 in the header either
    }
    const uint8_t header[4] = {mode == 0 ? uint8_t{0x37} : uint8_t{0x80}, 0x37, 0x12, 0x40};
    for (std::size_t k = 0; k < 4 && k < size; ++k) image[k] = header[k];
    for (const Placement& p : placements) {
        for (std::size_t k = 0; k < p.bytes.size(); ++k) {
            std::size_t at = static_cast<std::size_t>(p.offset) + k;
            if (at < size) image[at] = p.bytes[k];
        }
    }
    return ToByteOrder(std::move(image), mode);
}

void WriteFile(const std::string& path, const ByteVec& bytes) {
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

ByteVec ReadFile(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
    static std::mt19937_64 rng(std::random_device{}());
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("bankhaul-test-" + std::to_string(rng()));
        if (fs::create_directory(candidate)) {
            path_ = PathText(candidate);
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Windows removes no read-only file, and tests make some: they go too.
    for (auto it = fs::recursive_directory_iterator(FsPath(path_), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
    }
    ec.clear();
    fs::remove_all(FsPath(path_), ec);
}

CurrentDirGuard::CurrentDirGuard() : saved_(PathText(fs::current_path())) {}
CurrentDirGuard::~CurrentDirGuard() {
    std::error_code ec;
    fs::current_path(FsPath(saved_), ec);
}

}  // namespace bh::test
