#include "bank/wave.h"

namespace bh {

Codebook ReadCodebook(ByteView image, int32_t offset) {
    Codebook book;
    book.order = ReadBE32(image, offset);
    book.predictors = ReadBE32(image, WrapAdd(offset, 4));
    if (!IsValid(book)) return book;
    book.coefs.resize(static_cast<std::size_t>(book.predictors * book.order * 8));
    for (std::size_t n = 0; n < book.coefs.size(); ++n) {
        const int32_t at = WrapAdd(offset, kBookHeadSize + 2 * static_cast<int32_t>(n));
        book.coefs[n] = static_cast<int16_t>(static_cast<uint16_t>(ReadBE16(image, at)));
    }
    return book;
}

bool IsValid(const Codebook& book) {
    return book.order >= 1 && book.order <= kMaxOrder && book.predictors >= 1 &&
           book.predictors <= kMaxPredictors;
}

int32_t CodebookSize(const Codebook& book) {
    return IsValid(book) ? kBookHeadSize + 16 * book.order * book.predictors : kBookHeadSize;
}

LoopRecord ReadLoop(ByteView image, int32_t offset) {
    LoopRecord loop;
    loop.start = static_cast<uint32_t>(ReadBE32(image, offset));
    loop.end = static_cast<uint32_t>(ReadBE32(image, WrapAdd(offset, 4)));
    loop.count = static_cast<uint32_t>(ReadBE32(image, WrapAdd(offset, 8)));
    return loop;
}

LoopState ReadLoopState(ByteView image, int32_t offset) {
    LoopState state{};
    for (int32_t n = 0; n < kLoopStateSamples; ++n) {
        const int32_t at = WrapAdd(offset, kLoopHeadSize + 2 * n);
        state[static_cast<std::size_t>(n)] =
            static_cast<int16_t>(static_cast<uint16_t>(ReadBE16(image, at)));
    }
    return state;
}

int32_t LoopSize(uint8_t Typ) {
    return Typ == kTypAdpcm ? kAdpcmLoopSize : kLoopHeadSize;
}

}  // namespace bh
