#include "support/decode_bank.h"

namespace bh::test {

namespace {

uint32_t BE32At(const ByteVec& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

void PutLE(ByteVec& out, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Byte by byte: GCC 12 at -O2 warns falsely about a range insert into an empty vector.
void PutTag(ByteVec& out, const char* tag) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(tag[k]));
}

}  // namespace

BuiltBank BuildDecodeBank(BankSpec plan, const std::vector<SoundData>& sounds) {
    std::vector<SoundSpec*> walk;
    for (InstrumentSpec& inst : plan.instruments) {
        if (!inst.present) continue;
        for (std::size_t j = 0; j < inst.sounds.size(); ++j) {
            if (j >= inst.soundPresent.size() || inst.soundPresent[j]) {
                walk.push_back(&inst.sounds[j]);
            }
        }
    }
    for (std::size_t k = 0; k < sounds.size() && k < walk.size(); ++k) {
        walk[k]->length = static_cast<int32_t>(sounds[k].stretch.size());
    }
    // Offsets and lengths of the records do not change the layout, so the records can go
    // after the control data of a first build.
    ByteVec tail;
    const std::size_t ctlSize = BuildBank(plan).ctl.size();
    auto append = [&](const ByteVec& record, int32_t& offset) {
        if (record.empty()) return;
        offset = static_cast<int32_t>(ctlSize + tail.size());
        tail.insert(tail.end(), record.begin(), record.end());
    };
    for (std::size_t k = 0; k < sounds.size() && k < walk.size(); ++k) {
        append(sounds[k].book, walk[k]->book);
        append(sounds[k].loop, walk[k]->loop);
    }
    BuiltBank bank = BuildBank(plan);
    bank.ctl.insert(bank.ctl.end(), tail.begin(), tail.end());
    for (std::size_t k = 0; k < sounds.size() && k < bank.sounds.size(); ++k) {
        const ByteVec& s = sounds[k].stretch;
        std::copy(s.begin(), s.end(), bank.tbl.begin() + bank.sounds[k].base);
    }
    return bank;
}

std::size_t WaveTableOffset(const BuiltBank& bank, int i, int j) {
    // The bank at 16: InstArray from 28; an instrument's SoundArray from its offset 16.
    const std::size_t instAt = BE32At(bank.ctl, 24 + 4 * static_cast<std::size_t>(i));
    const std::size_t soundAt = BE32At(bank.ctl, instAt + 12 + 4 * static_cast<std::size_t>(j));
    return BE32At(bank.ctl, soundAt + 8);
}

ByteVec PcmWavFile(uint32_t rate, const std::vector<int16_t>& samples,
                   const std::optional<WavLoop>& loop, uint32_t note) {
    const auto dataSize = static_cast<uint32_t>(2 * samples.size());
    ByteVec out;
    PutTag(out, "RIFF");
    PutLE(out, 36 + dataSize + (loop ? 68 : 44), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    for (uint32_t v : {16u, 1u | 1u << 16, rate, 2 * rate, 2u | 16u << 16}) PutLE(out, v, 4);
    PutTag(out, "data");
    PutLE(out, dataSize, 4);
    for (int16_t s : samples) PutLE(out, static_cast<uint16_t>(s), 2);
    if (!loop) {
        PutTag(out, "smpl");
        for (uint32_t v : {36u, 0u, 0u, 1000000000 / rate, note, 0u, 0u, 0u, 0u, 0u})
            PutLE(out, v, 4);
    } else {
        PutTag(out, "smpl");
        for (uint32_t v : {60u, 0u, 0u, 1000000000 / rate, loop->note, 0u, 0u, 0u, 1u, 0u, 0u, 0u,
                           loop->start, loop->end - 1, 0u, loop->playCount}) {
            PutLE(out, v, 4);
        }
    }
    return out;
}

}  // namespace bh::test
