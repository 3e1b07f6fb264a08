/*
 * Checks the way from a control image and a stretch of sample bytes to 16-bit samples. Small
 * builders make the input: Image places records at offsets, Book lays out coefficient rows, and
 * Res with PackFrame makes frames. The decoder is tested against samples worked out by hand and
 * then against the model inside the test encoder. The last tests cover the plan, which is made
 * from a wave table before decoding and tells DecodeStretch what to do. An empty string as the
 * result means success; other text is the reason for refusing.
 */
#include "export/decode.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "support/builders.h"
#include "support/vadpcm_encoder.h"

namespace bh {
namespace {

using test::BookSpec;
using test::ByteVec;

// A control image with records placed at chosen offsets; bytes past its end are dropped.
struct Image {
    // make_unique value-initialises the image, and each test owns its own, so records put by one
    // test cannot reach another.
    std::unique_ptr<CtlBytes> bytes = std::make_unique<CtlBytes>();
    void Put(int32_t at, const ByteVec& b) {
        for (std::size_t k = 0; k < b.size() && at + k < bytes->size(); ++k) {
            (*bytes)[at + k] = b[k];
        }
    }
    CtlView View() const { return CtlView(*bytes); }
};

// The tests describe a book once as a BookSpec, which also feeds the encoder and the record
// builder. Only the decoder needs it as a Codebook.
Codebook MakeBook(const BookSpec& plan) {
    return Codebook{plan.order, plan.predictors, plan.coefs};
}

// Row k of predictor p as the tests write them: rows[p * order + k].
BookSpec Book(int32_t order, const std::vector<std::array<int16_t, 8>>& rows) {
    BookSpec plan;
    plan.order = order;
    // The number of rows must be a multiple of the order, since the division drops a remainder: 32
    // rows of order 2 make 16 predictors.
    plan.predictors = static_cast<int32_t>(rows.size()) / order;
    for (const auto& row : rows) plan.coefs.insert(plan.coefs.end(), row.begin(), row.end());
    return plan;
}

ByteVec Concat(const std::vector<ByteVec>& parts) {
    ByteVec out;
    for (const ByteVec& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Residuals that are not listed are 0. The list may hold at most 16, because the copy does not
// check the size of the array.
std::array<int, 16> Res(std::initializer_list<int> first) {
    std::array<int, 16> r{};
    std::copy(first.begin(), first.end(), r.begin());
    return r;
}

std::vector<int16_t> Decode(const ByteVec& stretch, const BookSpec& plan) {
    std::vector<int16_t> samples;
    // This has to be EXPECT_EQ: the ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failure the caller still gets whatever samples there are.
    EXPECT_EQ(DecodeAdpcm(stretch, MakeBook(plan), samples), "");
    return samples;
}

// A row without prediction. A book made of such rows decodes each sample to its scaled residual
// alone.
const std::array<int16_t, 8> kZero{};

TEST(ReadCodebook, ReadsSignedCoefficientsAndZerosPastTheImage) {
    Image image;
    image.Put(100, test::CodebookRecord(2, 1,
                                        {1, -2, 32767, -32768, 0, 5, 6, 7,  //
                                         8, 9, 10, 11, 12, 13, 14, -15}));
    Codebook book = ReadCodebook(image.View(), 100);
    EXPECT_EQ(book.order, 2);
    EXPECT_EQ(book.predictors, 1);
    ASSERT_EQ(book.coefs.size(), 16u);
    // Coef takes predictor, row and column. Row 1, column 7 is the last of the 16 values, so a
    // mix-up of rows and columns would show here.
    EXPECT_EQ(book.Coef(0, 0, 1), -2);
    EXPECT_EQ(book.Coef(0, 0, 3), -32768);
    EXPECT_EQ(book.Coef(0, 1, 7), -15);

    // A book whose coefficients run past the image keeps the two bytes inside it.
    image.Put(kCtlImageSize - 10, test::CodebookRecord(1, 1, {-3, 4}));
    // Order and predictor count take 8 of the 10 bytes left, so only the first coefficient, -3,
    // lies inside. The 4 after it was dropped by Put and must read as 0, like the rest of the row.
    Codebook cut = ReadCodebook(image.View(), kCtlImageSize - 10);
    ASSERT_EQ(cut.coefs.size(), 8u);
    EXPECT_EQ(cut.coefs[0], -3);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(cut.coefs[i], 0);
}

TEST(ReadCodebook, ValidOnlyForOrderOneToEightAndOneToSixteenPredictors) {
    struct Case {
        int32_t order, predictors;
        bool valid;
    } cases[] = {{1, 1, true},  {8, 16, true},  {0, 1, false},  {9, 1, false},
                 {1, 0, false}, {1, 17, false}, {-1, 1, false}, {1, -1, false}};
    for (const Case& c : cases) {
        Image image;
        image.Put(64, test::CodebookRecord(c.order, c.predictors, {}));
        Codebook book = ReadCodebook(image.View(), 64);
        EXPECT_EQ(IsValid(book), c.valid) << c.order << " " << c.predictors;
        // A refused book keeps its order and count for the message but holds no coefficients, so
        // nothing is sized from a negative or oversized product. The largest valid book holds 8 x
        // 16 x 8 = 1024.
        EXPECT_EQ(book.coefs.size(), c.valid ? std::size_t(c.order * c.predictors * 8) : 0u);
    }
}

struct FrameCase {
    const char* name;
    BookSpec book;
    ByteVec stretch;
    std::vector<int16_t> expected;
};

// Joins the parts once each, in order. Nothing is repeated unless the caller lists it again.
std::vector<int16_t> Repeat(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A coefficient of 2048 stands for 1. Each frame is decoded in two halves of eight: a sample is
// its scaled residual plus the floor of the weighted sum over the last samples of the previous
// half and the earlier residuals of this half, which are weighted by the predictor's last row. In
// "triangular and floor", sample 1 is 2 + 2048 x 1 / 2048 = 3, and sample 4 is (1024 x 1 - 2048 x
// 2) / 2048 = -1.5, floored to -2. Sample 8 comes from samples 6 and 7: -1 + 3 = 2.
std::vector<FrameCase> HandWorkedFrames() {
    std::vector<FrameCase> cases;
    const BookSpec zero = Book(2, {kZero, kZero});

    // Residuals high nibble first, as signed 4-bit values; no prediction.
    cases.push_back({"nibbles",
                     zero,
                     {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
                     {0, 1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1}});

    // Scales above 12 shift by 12 only.
    for (int scale : {11, 12, 13, 14, 15}) {
        // From scale 12 on the factor stays 4096, so residual 7 gives 28672 and -8 gives exactly
        // -32768, which still fits 16 bits. At scale 11 they give 14336 and -16384.
        const int16_t shift = static_cast<int16_t>(1 << std::min(scale, 12));
        cases.push_back(
            {"scale", zero, test::PackFrame(scale, 0, Res({1, -8, 7, 0, 0, 0, 0, 0, -1})),
             Repeat({{shift, static_cast<int16_t>(-8 * shift), static_cast<int16_t>(7 * shift), 0,
                      0, 0, 0, 0, static_cast<int16_t>(-shift), 0, 0, 0, 0, 0, 0, 0}})});
    }

    // The triangular term over earlier residuals and the floor of negative sums; the second
    // half predicts from samples 6 and 7 of the first.
    cases.push_back({"triangular and floor",
                     Book(2, {{2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048},
                              {2048, 4096, -2048, 1024, -1, 0, 6144, 32767}}),
                     test::PackFrame(0, 0, Res({1, 2})),
                     {1, 3, 4, 3, -2, 0, -1, 3, 2, 5, -4, 0, -2, -1, 8, 46}});

    // Sums past 16 bits clamp, and the clamped samples are what the next half predicts from:
    // an unclamped -43008 would give 31744 where 16384 is right.
    cases.push_back({"clamp and clamped state",
                     Book(2, {{-3072, -3072, -3072, -3072, -3072, -3072, -3072, -3072}, kZero}),
                     Concat({test::PackFrame(12, 0, Res({0, 0, 0, 0, 0, 0, 7})),
                             test::PackFrame(12, 0, Res({-8}))}),
                     Repeat({{0, 0, 0, 0, 0, 0, 28672, 0},
                             std::vector<int16_t>(8, -32768),
                             {16384, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
                             std::vector<int16_t>(8, -32768)})});

    // Order 1 predicts from the last sample alone.
    cases.push_back({"order 1", Book(1, {{2048, 1024, 512, 256, 128, 64, 32, 16}}),
                     Concat({test::PackFrame(6, 0, Res({0, 0, 0, 0, 0, 0, 0, 1})),
                             test::PackFrame(0, 0, Res({1}))}),
                     Repeat({{0, 0, 0, 0, 0, 0, 0, 64},
                             {64, 32, 16, 8, 4, 2, 1, 0},
                             {1, 1, 0, 0, 0, 0, 0, 0},
                             std::vector<int16_t>(8, 0)})});

    // Order 8 over all eight samples of the previous half: this book plays it backwards, and
    // its last row adds the residual before each one.
    {
        std::vector<std::array<int16_t, 8>> rows(8);
        // Row k weighs sample k of the previous half and puts it at position 7 - k, which reverses
        // the half. Row 7 is also the last row, so its 2048 in column 0 adds the residual just
        // before: sample 1 is 2 + 1 = 3, and sample 7 is -8 + 7 = -1.
        for (int k = 0; k < 8; ++k) rows[k][7 - k] = 2048;
        cases.push_back({"order 8", Book(8, rows),
                         Concat({test::PackFrame(0, 0, Res({1, 2, 3, 4, 5, 6, 7, -8})),
                                 test::PackFrame(0, 0, Res({}))}),
                         Repeat({{1, 3, 5, 7, 9, 11, 13, -1},
                                 {-1, 13, 11, 9, 7, 5, 3, 1},
                                 {1, 3, 5, 7, 9, 11, 13, -1},
                                 {-1, 13, 11, 9, 7, 5, 3, 1}})});
    }

    // Sixteen predictors, each frame using its own: predictor p answers residual 1 with p.
    {
        std::vector<std::array<int16_t, 8>> rows;
        ByteVec frames;
        std::vector<int16_t> expected;
        for (int p = 0; p < 16; ++p) {
            std::array<int16_t, 8> row1{};
            // The largest value, 2048 x 15 = 30720, still fits 16 bits. Samples 6 and 7 of each
            // half are 0, so nothing carries over into the next frame, and each frame shows its
            // own predictor only.
            row1[0] = static_cast<int16_t>(2048 * p);
            rows.push_back(kZero);
            rows.push_back(row1);
            ByteVec frame = test::PackFrame(0, p, Res({1}));
            frames.insert(frames.end(), frame.begin(), frame.end());
            std::vector<int16_t> samples(16, 0);
            samples[0] = 1;
            samples[1] = static_cast<int16_t>(p);
            expected.insert(expected.end(), samples.begin(), samples.end());
        }
        cases.push_back({"16 predictors", Book(2, rows), frames, expected});
    }
    return cases;
}

TEST(DecodeAdpcm, HandWorkedFrames) {
    for (const FrameCase& c : HandWorkedFrames()) {
        EXPECT_EQ(Decode(c.stretch, c.book), c.expected) << c.name;
    }
}

TEST(DecodeAdpcm, IgnoresBytesAfterTheLastWholeFrame) {
    const BookSpec book = Book(2, {kZero, kZero});
    const ByteVec frames = Concat({test::PackFrame(0, 0, Res({1, 2, 3})),
                                   test::PackFrame(3, 0, Res({-1, 0, 0, 0, 0, 0, 0, 0, 7}))});
    const std::vector<int16_t> expected = Decode(frames, book);
    ASSERT_EQ(expected.size(), 32u);
    // Nine bytes would make another frame, so 8 is the longest tail that must be ignored.
    for (std::size_t extra = 1; extra <= 8; ++extra) {
        // 0xFF would name predictor 15 of a book that holds one.
        ByteVec stretch = frames;
        stretch.insert(stretch.end(), extra, 0xFF);
        EXPECT_EQ(Decode(stretch, book), expected) << extra;
    }
    // A stretch shorter than one frame is no error: it gives no samples and, through Decode, an
    // empty reason.
    EXPECT_TRUE(Decode(ByteVec(8, 0xFF), book).empty());
    EXPECT_TRUE(Decode({}, book).empty());
}

TEST(DecodeAdpcm, PassesOverAPredictorTheBookDoesNotHold) {
    // Four rows of order 1 give predictors 0 to 3. The good frames use 3, the highest valid one,
    // and the case with 4 tests the first number past it.
    const BookSpec book = Book(1, {kZero, kZero, kZero, kZero});
    struct Case {
        std::size_t frame;  // 0-based
        int predictor;
        const char* reason;
    } cases[] = {{11, 5, "frame 12 uses predictor 5 of 4"},
                 {0, 4, "frame 1 uses predictor 4 of 4"},
                 {2, 15, "frame 3 uses predictor 15 of 4"}};
    // The reason counts frames from 1, so index 11 is reported as frame 12. Only the reason is
    // compared here, not the samples.
    for (const Case& c : cases) {
        ByteVec stretch;
        for (std::size_t f = 0; f < 12; ++f) {
            ByteVec frame = test::PackFrame(1, f == c.frame ? c.predictor : 3, Res({1}));
            stretch.insert(stretch.end(), frame.begin(), frame.end());
        }
        std::vector<int16_t> samples;
        EXPECT_EQ(DecodeAdpcm(stretch, MakeBook(book), samples), c.reason);
    }
}

TEST(DecodeAdpcm, MatchesTheEncodersModelOverRandomBooks) {
    // The fixed seed gives the same books and signals in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int32_t order = 1; order <= 8; ++order) {
        for (int32_t predictors : {1, 3, 16}) {
            BookSpec book;
            book.order = order;
            book.predictors = predictors;
            // Full-range coefficients drive many sums past 16 bits.
            for (int32_t n = 0; n < order * predictors * 8; ++n) {
                book.coefs.push_back(static_cast<int16_t>(rng()));
            }
            std::vector<int16_t> signal(16 * 40);
            for (std::size_t n = 0; n < signal.size(); ++n) {
                // The sine stays within 12000 and the noise within 2000, so the sum fits 16 bits.
                // The random value is cast to signed before 2000 is taken off, as an unsigned
                // subtraction would wrap.
                signal[n] = static_cast<int16_t>(
                    12000 * std::sin(0.05 * static_cast<double>(n)) +
                    static_cast<double>(static_cast<int32_t>(rng() % 4001) - 2000));
            }
            test::EncodedAdpcm enc = test::EncodeAdpcm(signal, book);
            // Compared with what the encoder expects a decoder to produce, not with the signal,
            // because the coding loses detail. Both sides must agree on every floor and clamp,
            // since each half predicts from the one before.
            EXPECT_EQ(Decode(enc.frames, book), enc.decoded) << order << " " << predictors;

            // Scale nibbles 13 to 15 decode as 12 does.
            ByteVec raised = enc.frames;
            for (std::size_t f = 0; f < raised.size(); f += kFrameBytes) {
                if ((raised[f] >> 4) == 12) {
                    raised[f] = static_cast<uint8_t>(((13 + f % 3) << 4) | (raised[f] & 0x0F));
                }
            }
            EXPECT_EQ(Decode(raised, book), enc.decoded) << order << " " << predictors;
        }
    }
}

TEST(DecodeRaw16, BigEndianPairsWithAnOddByteDropped) {
    // Seven bytes hold three pairs, and the last byte, 0x7F, has no partner.
    EXPECT_EQ(DecodeRaw16(ByteVec{0x12, 0x34, 0xFF, 0xFE, 0x80, 0x00, 0x7F}),
              (std::vector<int16_t>{0x1234, -2, -32768}));
    EXPECT_EQ(DecodeRaw16(ByteVec{0x7F, 0xFF}), (std::vector<int16_t>{32767}));
    EXPECT_TRUE(DecodeRaw16(ByteVec{0x01}).empty());
    EXPECT_TRUE(DecodeRaw16(ByteVec{}).empty());
}

TEST(LoopWritten, OnlyALoopThatPlaysAndLiesWithinTheSamples) {
    struct Case {
        uint32_t start, end, count;
        uint64_t samples;
        bool written;
    } cases[] = {
        {0, 16, 1, 16, true},
        {15, 16, kEndlessLoop, 16, true},
        {0, 1, 7, 1, true},
        {0, 16, 0, 16, false},
        {5, 5, 1, 16, false},
        {6, 5, 1, 16, false},
        {0, 17, 1, 16, false},
        {0, 1, 1, 0, false},
        {0xFFFFFFFE, 0xFFFFFFFF, 1, 0xFFFFFFFF, true},
    };
    // A loop is written when its count is not 0 and start < end <= samples. The end is exclusive:
    // 16 is fine for 16 samples and 17 is not. The last row needs unsigned comparison, as its
    // values lie above the signed 32-bit range.
    for (const Case& c : cases) {
        EXPECT_EQ(LoopWritten({c.start, c.end, c.count}, c.samples), c.written)
            << c.start << " " << c.end << " " << c.count << " " << c.samples;
    }
}

// Nine ADPCM bytes give 16 samples, so 26 bytes are two frames and a tail of 8, or 32 samples. The
// largest length gives 3817748704, which needs an unsigned type. A negative length counts as 0.
TEST(DecodedSampleCount, WholeFramesOrWholePairs) {
    EXPECT_EQ(DecodedSampleCount(kTypAdpcm, 0), 0u);
    EXPECT_EQ(DecodedSampleCount(kTypAdpcm, 8), 0u);
    EXPECT_EQ(DecodedSampleCount(kTypAdpcm, 9), 16u);
    EXPECT_EQ(DecodedSampleCount(kTypAdpcm, 26), 32u);
    EXPECT_EQ(DecodedSampleCount(kTypAdpcm, 2147483647), 238609294u * 16);
    EXPECT_EQ(DecodedSampleCount(kTypRaw16, 7), 3u);
    EXPECT_EQ(DecodedSampleCount(kTypRaw16, -2), 0u);
}

// Wave tables for PlanDecode: a valid book at 200 and a loop record at 300.
struct PlanCase {
    const char* name;
    uint8_t typ;
    int32_t len;
    int32_t book;
    int32_t loop;
    const char* reason;
    bool hasLoop;
};

// The first reason found wins, and the rows fix the order: sample type, missing book, invalid
// book, then size. A loop that cannot be used is not a reason to skip; the plan merely comes back
// without it. Raw samples pass without any book.
TEST(PlanDecode, SkipReasonsInTheirOrder) {
    Image image;
    // This record takes 8 + 16 x 2 = 40 bytes, so it ends exactly where the next one starts, at
    // 240.
    image.Put(200, test::CodebookRecord(2, 1, std::vector<int16_t>(16, 100)));
    image.Put(240, test::CodebookRecord(9, 2, {}));
    image.Put(260, test::CodebookRecord(1, 17, {}));
    image.Put(280, test::CodebookRecord(-1, 1, {}));
    image.Put(300, test::LoopRecordBytes(0, 16, 1));
    image.Put(400, test::LoopRecordBytes(0, 16, 0));
    // At offset 0 lie bytes that would make a valid loop: 0 still means none.
    image.Put(0, test::LoopRecordBytes(0, 16, 1));

    const int32_t fits = 134217725 * 9;  // 44 + 2 x 16 x 134217725 + 44 (the smpl chunk) bytes
    const PlanCase cases[] = {
        {"ADPCM", 0, 18, 200, 0, "", false},
        {"raw needs no book", 1, 18, 0, 0, "", false},
        {"loop", 0, 18, 200, 300, "", true},
        {"loop 0 is none", 0, 18, 200, 0, "", false},
        {"loop that never plays", 0, 18, 200, 400, "", false},
        {"loop ending with the samples", 0, 9, 200, 300, "", true},
        {"loop past the samples", 0, 8, 200, 300, "", false},
        {"raw loop", 1, 32, 0, 300, "", true},
        {"type 2", 2, 18, 200, 0, "unknown sample type 2", false},
        {"type 255 before the book", 255, 18, 0, 0, "unknown sample type 255", false},
        {"no book", 0, 18, 0, 0, "no codebook", false},
        {"order 9", 0, 18, 240, 0, "invalid codebook (order 9, 2 predictors)", false},
        {"17 predictors", 0, 18, 260, 0, "invalid codebook (order 1, 17 predictors)", false},
        {"negative order", 0, 18, 280, 0, "invalid codebook (order -1, 1 predictor)", false},
        {"book outside the image", 0, 18, 70000, 0, "invalid codebook (order 0, 0 predictors)",
         false},
        {"book at a negative offset", 0, 18, -8, 0, "invalid codebook (order 0, 0 predictors)",
         false},
        {"book before size", 0, 2147483647, 0, 0, "no codebook", false},
        {"largest file", 0, fits + 8, 200, 0, "", false},
        {"one frame more", 0, fits + 9, 200, 0, "decoded file would exceed 4 GiB", false},
        {"largest with a loop", 0, fits - 9, 200, 300, "", true},
        {"loop passes the limit", 0, fits, 200, 300, "decoded file would exceed 4 GiB", false},
        {"dropped loop adds nothing", 0, fits, 200, 400, "", false},
        {"raw never passes", 1, 2147483647, 0, 300, "", true},
    };
    for (const PlanCase& c : cases) {
        WaveTable wave;
        wave.Typ = c.typ;
        wave.Len = c.len;
        wave.Book = c.book;
        wave.Loop = c.loop;
        DecodePlan plan;
        EXPECT_EQ(PlanDecode(image.View(), wave, plan), c.reason) << c.name;
        // The plan is looked at only when the wave is accepted. Its sample count must agree with
        // DecodedSampleCount, even where the loop was left out.
        if (*c.reason == '\0') {
            EXPECT_EQ(plan.loop.has_value(), c.hasLoop) << c.name;
            EXPECT_EQ(plan.sampleCount, DecodedSampleCount(c.typ, c.len)) << c.name;
            if (c.hasLoop) {
                EXPECT_EQ(plan.loop->start, 0u);
                EXPECT_EQ(plan.loop->end, 16u);
                EXPECT_EQ(plan.loop->count, 1u);
            }
        }
    }
}

TEST(DecodeStretch, FollowsThePlan) {
    Image image;
    const BookSpec book = Book(1, {{1024, 0, 0, 0, 0, 0, 0, 0}});
    image.Put(200, test::CodebookRecord(book));
    // Scale 4 turns the residuals 1 and -1 into 16 and -16. The coefficient 1024 is one half, so
    // sample 1 is 8, and sample 8 is half of sample 7, -8.
    const ByteVec frames = test::PackFrame(4, 0, Res({1, 0, 0, 0, 0, 0, 0, -1}));

    WaveTable wave;
    wave.Typ = kTypAdpcm;
    wave.Len = static_cast<int32_t>(frames.size());
    wave.Book = 200;
    DecodePlan plan;
    ASSERT_EQ(PlanDecode(image.View(), wave, plan), "");
    std::vector<int16_t> samples;
    ASSERT_EQ(DecodeStretch(plan, frames, samples), "");
    EXPECT_EQ(samples, (std::vector<int16_t>{16, 8, 0, 0, 0, 0, 0, -16, -8, 0, 0, 0, 0, 0, 0, 0}));

    // The same nine bytes are now planned as raw, which gives four samples. They must replace the
    // 16 from before, not follow them, for the comparison to hold.
    wave.Typ = kTypRaw16;
    ASSERT_EQ(PlanDecode(image.View(), wave, plan), "");
    ASSERT_EQ(DecodeStretch(plan, frames, samples), "");
    EXPECT_EQ(samples, DecodeRaw16(frames));
}

}  // namespace
}  // namespace bh
