#include "rom/image_banks.h"

#include <algorithm>
#include <utility>

#include "rom/exact.h"

namespace bh {

std::vector<ImageSoundBank> ReadImageSoundBanks(ByteView image) {
    std::vector<ImageSoundBank> banks;
    FindBanksExact(image, [&](const ExactBank& b) {
        ImageSoundBank s;
        s.found = AsFoundBank(b);
        const auto at = static_cast<std::size_t>(b.offset);
        const std::size_t len =
            std::min<std::size_t>(static_cast<std::size_t>(s.found.CtlLength), image.size() - at);
        s.model = ReadBankModel(image.subspan(at, len));
        s.programs.assign(128, false);
        if (!s.model.banks.empty()) {
            const BankNode& first = s.model.banks[0];
            for (std::size_t p = 0; p < first.instruments.size() && p < 128; ++p) {
                s.programs[p] = first.instruments[p] != kNone;
            }
        }
        banks.push_back(std::move(s));
    });
    return banks;
}

ByteView TableBytes(ByteView image, const FoundBank& bank) {
    const int64_t tblAt = TableOffset(bank);
    const auto from =
        static_cast<std::size_t>(std::clamp<int64_t>(tblAt, 0, static_cast<int64_t>(image.size())));
    return image.subspan(
        from, std::min<std::size_t>(static_cast<std::size_t>(std::max(bank.TblLength, 0)),
                                    image.size() - from));
}

std::vector<uint8_t> MissingPrograms(const ImageSoundBank& bank, std::span<const uint8_t> used) {
    std::vector<uint8_t> m;
    for (uint8_t p : used) {
        if (p >= 128 || !bank.programs[p]) m.push_back(p);
    }
    return m;
}

std::size_t PairSoundBank(std::span<const ImageSoundBank* const> banks, int64_t seqOffset,
                          std::span<const uint8_t> used) {
    auto key = [&](std::size_t b) {
        const int64_t d = banks[b]->found.Offset - seqOffset;
        return std::pair{MissingPrograms(*banks[b], used).size(), d < 0 ? -d : d};
    };
    std::size_t pick = 0;
    for (std::size_t b = 1; b < banks.size(); ++b) {
        if (key(b) < key(pick)) pick = b;
    }
    return pick;
}

}  // namespace bh
