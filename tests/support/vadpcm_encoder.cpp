#include "support/vadpcm_encoder.h"

#include <cmath>
#include <limits>

namespace bh::test {

namespace {

void PutBE32(ByteVec& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Division by 2048 rounding toward minus infinity, written without relying on shifts.
int64_t FloorDiv2048(int64_t v) {
    return v >= 0 ? v / 2048 : -((-v + 2047) / 2048);
}

int64_t Saturate(int64_t v) {
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

struct HalfResult {
    std::array<int, 8> residuals{};
    std::array<int32_t, 8> out{};
    int64_t error = 0;
};

// Picks the residuals of one half greedily, sample by sample, and models what they give.
HalfResult EncodeHalf(const BookSpec& book, int p, int scale, const std::array<int32_t, 8>& prev,
                      const int16_t* target) {
    HalfResult h;
    const int order = book.order;
    auto coef = [&](int k, int i) -> int64_t {
        return book.coefs[static_cast<std::size_t>((p * order + k) * 8 + i)];
    };
    std::array<int64_t, 8> scaled{};
    for (int i = 0; i < 8; ++i) {
        int64_t predicted = 0;
        for (int k = 0; k < order; ++k) predicted += coef(k, i) * prev[8 - order + k];
        for (int j = 0; j < i; ++j) predicted += scaled[j] * coef(order - 1, i - j - 1);
        const double want = (target[i] * 2048.0 - static_cast<double>(predicted)) /
                            (2048.0 * static_cast<double>(1 << scale));
        int residual = static_cast<int>(std::lround(want));
        residual = residual < -8 ? -8 : residual > 7 ? 7 : residual;
        h.residuals[i] = residual;
        scaled[i] = int64_t{residual} * (int64_t{1} << scale);
        const int64_t sample = Saturate(FloorDiv2048(predicted + scaled[i] * 2048));
        h.out[i] = static_cast<int32_t>(sample);
        h.error += (sample - target[i]) * (sample - target[i]);
    }
    return h;
}

}  // namespace

ByteVec CodebookRecord(int32_t order, int32_t predictors, const std::vector<int16_t>& coefs) {
    ByteVec out;
    PutBE32(out, static_cast<uint32_t>(order));
    PutBE32(out, static_cast<uint32_t>(predictors));
    for (int16_t c : coefs) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

ByteVec CodebookRecord(const BookSpec& book) {
    return CodebookRecord(book.order, book.predictors, book.coefs);
}

ByteVec LoopRecordBytes(uint32_t start, uint32_t end, uint32_t count) {
    ByteVec out;
    PutBE32(out, start);
    PutBE32(out, end);
    PutBE32(out, count);
    out.resize(out.size() + 32, 0);
    return out;
}

ByteVec PackFrame(int scale, int predictor, const std::array<int, 16>& residuals) {
    ByteVec out;
    out.push_back(static_cast<uint8_t>((scale << 4) | predictor));
    for (int n = 0; n < 16; n += 2) {
        out.push_back(
            static_cast<uint8_t>(((residuals[n] & 0x0F) << 4) | (residuals[n + 1] & 0x0F)));
    }
    return out;
}

EncodedAdpcm EncodeAdpcm(const std::vector<int16_t>& samples, const BookSpec& book) {
    std::vector<int16_t> input = samples;
    input.resize((input.size() + 15) / 16 * 16, 0);
    EncodedAdpcm enc;
    std::array<int32_t, 8> prev{};
    for (std::size_t at = 0; at < input.size(); at += 16) {
        int64_t bestError = std::numeric_limits<int64_t>::max();
        int bestP = 0, bestScale = 0;
        HalfResult bestFirst, bestSecond;
        for (int p = 0; p < book.predictors; ++p) {
            for (int scale = 0; scale <= 12; ++scale) {
                HalfResult first = EncodeHalf(book, p, scale, prev, &input[at]);
                HalfResult second = EncodeHalf(book, p, scale, first.out, &input[at + 8]);
                if (first.error + second.error < bestError) {
                    bestError = first.error + second.error;
                    bestP = p, bestScale = scale;
                    bestFirst = first, bestSecond = second;
                }
            }
        }
        std::array<int, 16> residuals{};
        for (int i = 0; i < 8; ++i) {
            residuals[i] = bestFirst.residuals[i];
            residuals[8 + i] = bestSecond.residuals[i];
        }
        ByteVec frame = PackFrame(bestScale, bestP, residuals);
        enc.frames.insert(enc.frames.end(), frame.begin(), frame.end());
        for (int32_t s : bestFirst.out) enc.decoded.push_back(static_cast<int16_t>(s));
        for (int32_t s : bestSecond.out) enc.decoded.push_back(static_cast<int16_t>(s));
        prev = bestSecond.out;
    }
    return enc;
}

ByteVec Raw16Bytes(const std::vector<int16_t>& samples) {
    ByteVec out;
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        out.push_back(static_cast<uint8_t>(s));
    }
    return out;
}

}  // namespace bh::test
