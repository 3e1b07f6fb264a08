#include "support/instrument_bank.h"

#include <cmath>
#include <numbers>

#include "support/vadpcm_encoder.h"

namespace bh::test {
namespace {

std::vector<int16_t> Tone(std::size_t n, double period, double amplitude) {
    std::vector<int16_t> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = static_cast<int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(k) / period)));
    }
    return out;
}

// Records go one after the other from offset 0x400 on, which leaves room for a header of 128
// bank entries.
class Layout {
  public:
    Bytes b;
    uint32_t Take(uint32_t size) {
        const uint32_t at = next_;
        next_ += (size + 7) / 8 * 8;
        b.Resize(next_);
        return at;
    }
    void Copy(uint32_t at, const ByteVec& bytes) {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            b.U8(at + static_cast<uint32_t>(k), bytes[k]);
    }

  private:
    uint32_t next_ = 0x400;
};

struct Keys {
    uint8_t velMin, velMax, keyMin, keyMax, keyBase;
    int8_t detune;
};

struct Env {
    int32_t attack, decay, release;
    uint8_t attackVolume, decayVolume;
};

}  // namespace

InstrumentBank BuildInstrumentBank() {
    InstrumentBank out;
    out.sine = Tone(4410, 50, 12000);  // 441 Hz at 22050 Hz
    out.drum = Tone(2205, 25, 16000);
    out.other = Tone(1000, 100, 9000);

    BookSpec book;
    book.order = 2;
    book.predictors = 1;
    book.coefs.assign(16, 0);
    // Predicts a slow sine from its two last samples: x[n] = 2 cos(w) x[n-1] - x[n-2].
    book.coefs[0] = -2048;
    book.coefs[8] =
        static_cast<int16_t>(std::lround(2048 * 2 * std::cos(2 * std::numbers::pi / 40)));
    for (int i = 1; i < 8; ++i) book.coefs[static_cast<std::size_t>(8 + i)] = 0;
    const EncodedAdpcm adpcm = EncodeAdpcm(Tone(1600, 40, 10000), book);
    out.loop = adpcm.decoded;
    out.loopStart = 400;
    out.loopEnd = 1600;

    ByteVec& tbl = out.tbl;
    auto putRaw = [&](const std::vector<int16_t>& s) {
        const auto base = static_cast<int32_t>(tbl.size());
        const ByteVec bytes = Raw16Bytes(s);
        tbl.insert(tbl.end(), bytes.begin(), bytes.end());
        return base;
    };
    const int32_t sineBase = putRaw(out.sine);
    const auto adpcmBase = static_cast<int32_t>(tbl.size());
    tbl.insert(tbl.end(), adpcm.frames.begin(), adpcm.frames.end());
    const int32_t drumBase = putRaw(out.drum);
    const int32_t otherBase = putRaw(out.other);

    Layout L;
    Bytes& b = L.b;
    b.BE16(0, 0x4231);
    b.BE16(2, 2);

    auto keymap = [&](const Keys& k) {
        const uint32_t at = L.Take(8);
        b.U8(at, k.velMin);
        b.U8(at + 1, k.velMax);
        b.U8(at + 2, k.keyMin);
        b.U8(at + 3, k.keyMax);
        b.U8(at + 4, k.keyBase);
        b.U8(at + 5, static_cast<uint8_t>(k.detune));
        return at;
    };
    auto envelope = [&](const Env& e) {
        const uint32_t at = L.Take(16);
        b.BE32(at, static_cast<uint32_t>(e.attack));
        b.BE32(at + 4, static_cast<uint32_t>(e.decay));
        b.BE32(at + 8, static_cast<uint32_t>(e.release));
        b.U8(at + 12, e.attackVolume);
        b.U8(at + 13, e.decayVolume);
        return at;
    };
    auto wave = [&](int32_t base, std::size_t len, uint8_t typ, uint32_t loop, uint32_t bookAt) {
        const uint32_t at = L.Take(24);
        b.BE32(at, static_cast<uint32_t>(base));
        b.BE32(at + 4, static_cast<uint32_t>(len));
        b.U8(at + 8, typ);
        b.BE32(at + 12, loop);
        b.BE32(at + 16, bookAt);
        return at;
    };
    auto loopRecord = [&](uint32_t start, uint32_t end, uint32_t count, uint8_t typ) {
        const ByteVec rec = LoopRecordBytes(start, end, count);
        const uint32_t at = L.Take(static_cast<uint32_t>(rec.size()));
        L.Copy(at, typ == 0 ? rec : ByteVec(rec.begin(), rec.begin() + 12));
        return at;
    };
    auto sound = [&](uint32_t env, uint32_t keys, uint32_t waveAt, uint8_t pan, uint8_t volume) {
        const uint32_t at = L.Take(16);
        b.BE32(at, env);
        b.BE32(at + 4, keys);
        b.BE32(at + 8, waveAt);
        b.U8(at + 12, pan);
        b.U8(at + 13, volume);
        return at;
    };
    auto instrument = [&](uint8_t volume, uint8_t pan, const std::vector<uint32_t>& sounds) {
        const uint32_t at = L.Take(16 + 4 * static_cast<uint32_t>(sounds.size()));
        b.U8(at, volume);
        b.U8(at + 1, pan);
        b.BE16(at + 12, 200);
        b.BE16(at + 14, static_cast<uint16_t>(sounds.size()));
        for (std::size_t j = 0; j < sounds.size(); ++j) {
            b.BE32(at + 16 + 4 * static_cast<uint32_t>(j), sounds[j]);
        }
        return at;
    };
    auto bank = [&](uint32_t entry, int32_t rate, uint32_t percussion,
                    const std::vector<uint32_t>& instruments) {
        const uint32_t at = L.Take(12 + 4 * static_cast<uint32_t>(instruments.size()) + 4);
        b.BE32(4 * entry, at);
        b.BE16(at, static_cast<uint16_t>(instruments.size()));
        b.BE32(at + 4, static_cast<uint32_t>(rate));
        b.BE32(at + 8, percussion);
        for (std::size_t i = 0; i < instruments.size(); ++i) {
            b.BE32(at + 12 + 4 * static_cast<uint32_t>(i), instruments[i]);
        }
    };

    const ByteVec bookBytes = CodebookRecord(book);
    const uint32_t bookAt = L.Take(static_cast<uint32_t>(bookBytes.size()));
    L.Copy(bookAt, bookBytes);

    const uint32_t sineWave = wave(sineBase, 2 * out.sine.size(), 1, 0, 0);
    const uint32_t loopWave = wave(adpcmBase, adpcm.frames.size(), 0,
                                   loopRecord(out.loopStart, out.loopEnd, 0xFFFFFFFF, 0), bookAt);
    const uint32_t s1 = sound(0, keymap({0, 127, 48, 72, 60, 0}), sineWave, 64, 127);
    const uint32_t s2 = sound(envelope({10000, 500000, 200000, 120, 60}),
                              keymap({0, 127, 73, 90, 80, 120}), loopWave, 100, 90);
    const uint32_t s3 = sound(envelope({0, -1, 100000, 127, 0}),
                              keymap({200, 255, 91, 95, 200, -30}), sineWave, 64, 127);
    const uint32_t s4 = sound(0, keymap({0, 127, 80, 70, 60, 0}), sineWave, 64, 127);
    const uint32_t s5 = sound(0, keymap({0, 127, 0, 127, 60, 0}), wave(0, 64, 9, 0, 0), 64, 127);
    const uint32_t inst1 = instrument(100, 40, {s1, s2, s3, s4, s5});
    const uint32_t drums =
        instrument(127, 64,
                   {sound(0, keymap({0, 127, 35, 40, 36, 0}),
                          wave(drumBase, 2 * out.drum.size(), 1, 0, 0), 64, 127)});
    bank(1, 22050, drums, {inst1, 0});

    const uint32_t otherWave =
        wave(otherBase, 2 * out.other.size(), 1, loopRecord(100, 900, 0xFFFFFFFF, 1), 0);
    bank(2, 0, 0,
         {instrument(127, 64, {sound(0, keymap({0, 127, 0, 127, 69, 0}), otherWave, 64, 127)})});
    out.ctl = std::move(b.data);
    return out;
}

}  // namespace bh::test
