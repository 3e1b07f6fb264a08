#include "export/decode.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

#include "common/error.h"
#include "common/text.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"

namespace bh {

namespace {

template <typename T>
void ResizeOrThrow(std::vector<T>& v, std::size_t n) {
    try {
        v.assign(n, T{});
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    } catch (const std::length_error&) {
        ThrowOutOfMemory();
    }
}

}  // namespace

SkipReason DecodeAdpcm(std::span<const uint8_t> stretch, const Codebook& book,
                       std::vector<int16_t>& samples) {
    const std::size_t frames = stretch.size() / kFrameBytes;
    // Every header is checked before the output buffer is taken, so that a sound that is
    // passed over costs no memory.
    for (std::size_t f = 0; f < frames; ++f) {
        const int32_t predictor = stretch[f * kFrameBytes] & 0x0F;
        if (predictor >= book.predictors) {
            return "frame " + Dec(static_cast<int64_t>(f + 1)) + " uses predictor " +
                   Dec(predictor) + " of " + Dec(book.predictors);
        }
    }
    ResizeOrThrow(samples, frames * kFrameSamples);

    std::array<int32_t, 8> prev{};  // the clamped output of the previous half
    int16_t* out = samples.data();
    for (std::size_t f = 0; f < frames; ++f) {
        const uint8_t* frame = &stretch[f * kFrameBytes];
        DecodeAdpcmHalf(frame, 0, book, prev, out);
        DecodeAdpcmHalf(frame, 1, book, prev, out + 8);
        out += kFrameSamples;
    }
    return {};
}

std::vector<int16_t> DecodeRaw16(std::span<const uint8_t> stretch) {
    std::vector<int16_t> samples;
    ResizeOrThrow(samples, stretch.size() / 2);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] =
            static_cast<int16_t>(static_cast<uint16_t>((stretch[2 * n] << 8) | stretch[2 * n + 1]));
    }
    return samples;
}

bool LoopWritten(const LoopRecord& loop, uint64_t sampleCount) {
    return loop.count != 0 && loop.start < loop.end && loop.end <= sampleCount;
}

uint64_t DecodedSampleCount(uint8_t Typ, int32_t len) {
    if (len <= 0) return 0;
    const auto bytes = static_cast<uint64_t>(len);
    switch (Typ) {
        case kTypAdpcm:
            return bytes / kFrameBytes * kFrameSamples;
        case kTypRaw16:
            return bytes / 2;
        default:
            return 0;
    }
}

namespace {

// The checks of a plan in their order; the book and the loop are read only when needed, from
// CtlImage or from the model.
template <typename BookFn, typename LoopFn>
SkipReason Plan(const WaveTable& wave, BookFn book, LoopFn loop, DecodePlan& plan) {
    plan = DecodePlan{};
    plan.Typ = wave.Typ;
    if (wave.Typ != kTypAdpcm && wave.Typ != kTypRaw16) {
        return "unknown sample type " + Dec(wave.Typ);
    }
    if (wave.Typ == kTypAdpcm) {
        if (wave.Book == 0) return "no codebook";
        plan.book = book();
        if (!IsValid(plan.book)) {
            return "invalid codebook (order " + Dec(plan.book.order) + ", " +
                   Dec(plan.book.predictors) +
                   (plan.book.predictors == 1 ? " predictor)" : " predictors)");
        }
    }
    plan.sampleCount = DecodedSampleCount(wave.Typ, wave.Len);
    if (wave.Loop != 0) {
        const LoopRecord record = loop();
        if (LoopWritten(record, plan.sampleCount)) plan.loop = record;
    }
    if (PcmWavFileSize(plan.sampleCount, plan.loop.has_value()) > kMaxPcmWavFileSize) {
        return "decoded file would exceed 4 GiB";
    }
    return {};
}

}  // namespace

SkipReason PlanDecode(ByteView image, const WaveTable& wave, DecodePlan& plan) {
    return Plan(
        wave, [&] { return ReadCodebook(image, wave.Book); },
        [&] { return ReadLoop(image, wave.Loop); }, plan);
}

SkipReason PlanDecode(const WaveNode& wave, DecodePlan& plan) {
    // A book or loop the model could not reach reads as the zeros CtlImage holds past its end.
    return Plan(
        wave.rec, [&] { return wave.book.value_or(Codebook{}); },
        [&] { return wave.loop.value_or(LoopRecord{}); }, plan);
}

SkipReason DecodeStretch(const DecodePlan& plan, std::span<const uint8_t> stretch,
                         std::vector<int16_t>& samples) {
    if (plan.Typ == kTypRaw16) {
        samples = DecodeRaw16(stretch);
        return {};
    }
    return DecodeAdpcm(stretch, plan.book, samples);
}

SkipReason DecodeWave(const WaveNode& wave, TableFile& table, DecodedWave& out) {
    out = DecodedWave{};
    if (SkipReason reason = PlanDecode(wave, out.plan); !reason.empty()) return reason;
    if (!table.Holds(wave.rec)) {
        return "stretch outside the table file (Base " + Dec(wave.rec.Base) + ", Len " +
               Dec(wave.rec.Len) + ")";
    }
    const std::vector<uint8_t> stretch = table.Read(wave.rec);
    return DecodeStretch(out.plan, stretch, out.samples);
}

SkipReason DecodeWave(const WaveNode& wave, std::span<const uint8_t> table, DecodedWave& out) {
    out = DecodedWave{};
    if (SkipReason reason = PlanDecode(wave, out.plan); !reason.empty()) return reason;
    const WaveTable& w = wave.rec;
    if (w.Base < 0 || w.Len < 0 ||
        static_cast<uint64_t>(w.Base) + static_cast<uint64_t>(w.Len) > table.size()) {
        return "stretch outside the table (Base " + Dec(w.Base) + ", Len " + Dec(w.Len) + ")";
    }
    return DecodeStretch(
        out.plan, table.subspan(static_cast<std::size_t>(w.Base), static_cast<std::size_t>(w.Len)),
        out.samples);
}

}  // namespace bh
