#include "support/bank_compiler.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "bank/wave.h"
#include "export/decode.h"

namespace bh::test {

namespace {

int64_t Align(int64_t n, int64_t to) {
    return (n + to - 1) / to * to;
}

// The control file as it grows: each record starts at a multiple of 8.
class CtlWriter {
  public:
    Bytes bytes;

    int32_t Start() {
        const auto at = static_cast<int32_t>(Align(static_cast<int64_t>(bytes.data.size()), 8));
        bytes.Resize(static_cast<std::size_t>(at));
        return at;
    }
    void Append(const ByteVec& record) {
        bytes.data.insert(bytes.data.end(), record.begin(), record.end());
    }
};

std::size_t Index(int32_t i, std::size_t size, const char* what) {
    if (i < 0 || static_cast<std::size_t>(i) >= size) {
        throw std::invalid_argument(std::string("bank compiler: no ") + what + " " +
                                    std::to_string(i));
    }
    return static_cast<std::size_t>(i);
}

class Compiler {
  public:
    explicit Compiler(const CompilerPlan& plan) : plan_(plan) {
        out_.bankAt.assign(plan.banks.size(), -1);
        out_.instrumentAt.assign(plan.instruments.size(), -1);
        out_.soundAt.assign(plan.sounds.size(), -1);
        out_.envelopeAt.assign(plan.envelopes.size(), -1);
        out_.keymapAt.assign(plan.keymaps.size(), -1);
        out_.waveAt.assign(plan.waves.size(), -1);
        out_.bookAt.assign(plan.books.size(), -1);
        out_.loopAt.assign(plan.waves.size(), -1);
        out_.waveBase.assign(plan.waves.size(), -1);
        out_.waveLen.assign(plan.waves.size(), 0);
        out_.decoded.assign(plan.waves.size(), {});
    }

    CompiledBank Run() {
        const auto count = static_cast<uint32_t>(plan_.banks.size());
        ctl_.bytes.BE16(0, 0x4231);  // "B1"
        ctl_.bytes.BE16(2, static_cast<uint16_t>(count));
        ctl_.bytes.Resize(static_cast<std::size_t>(4 + 4 * count));
        for (std::size_t b = 0; b < plan_.banks.size(); ++b) {
            const int32_t at = WriteBank(plan_.banks[b]);
            out_.bankAt[b] = at;
            ctl_.bytes.BE32(4 + 4 * b, static_cast<uint32_t>(at));
        }
        ctl_.Start();
        table_.Resize(static_cast<std::size_t>(Align(static_cast<int64_t>(table_.data.size()), 8)));
        out_.ctl = std::move(ctl_.bytes.data);
        out_.tbl = std::move(table_.data);
        return std::move(out_);
    }

  private:
    int32_t WriteBank(const BankPlan& bank) {
        std::vector<int32_t> slots;
        for (int32_t i : bank.instruments) slots.push_back(i == kNoRecord ? 0 : Instrument(i));
        const int32_t percussion = bank.percussion == kNoRecord ? 0 : Instrument(bank.percussion);
        const int32_t at = ctl_.Start();
        Bytes r;
        r.BE16(0, static_cast<uint16_t>(slots.size()));
        r.U8(2, bank.flags);
        r.U8(3, bank.pad);
        r.BE32(4, static_cast<uint32_t>(bank.sampleRate));
        r.BE32(8, static_cast<uint32_t>(percussion));
        for (std::size_t k = 0; k < slots.size(); ++k) {
            r.BE32(12 + 4 * k, static_cast<uint32_t>(slots[k]));
        }
        r.BE32(12 + 4 * slots.size(), 0);  // the zero word behind every bank record
        ctl_.Append(r.data);
        return at;
    }

    int32_t Instrument(int32_t index) {
        const std::size_t i = Index(index, plan_.instruments.size(), "instrument");
        if (out_.instrumentAt[i] >= 0) return out_.instrumentAt[i];
        const InstrumentPlan& inst = plan_.instruments[i];
        std::vector<int32_t> sounds;
        for (int32_t s : inst.sounds) sounds.push_back(s == kNoRecord ? 0 : Sound(s));
        const int32_t at = ctl_.Start();
        Bytes r;
        r.U8(0, inst.volume);
        r.U8(1, inst.pan);
        r.U8(2, 0);
        r.U8(3, inst.flags);
        r.U8(4, 0);    // TremType
        r.U8(5, 0);    // TremRate
        r.U8(6, 0);    // TremDepth
        r.U8(7, 0);    // TremDelay
        r.U8(8, 1);    // VibType
        r.U8(9, 40);   // VibRate
        r.U8(10, 8);   // VibDepth
        r.U8(11, 20);  // VibDelay
        r.BE16(12, inst.bendRange);
        r.BE16(14, static_cast<uint16_t>(sounds.size()));
        for (std::size_t k = 0; k < sounds.size(); ++k) {
            r.BE32(16 + 4 * k, static_cast<uint32_t>(sounds[k]));
        }
        r.Resize(16 + 4 * sounds.size());
        ctl_.Append(r.data);
        return out_.instrumentAt[i] = at;
    }

    int32_t Sound(int32_t index) {
        const std::size_t i = Index(index, plan_.sounds.size(), "sound");
        if (out_.soundAt[i] >= 0) return out_.soundAt[i];
        const SoundPlan& s = plan_.sounds[i];
        const int32_t env = s.envelope == kNoRecord ? 0 : Envelope(s.envelope);
        const int32_t key = s.keymap == kNoRecord ? 0 : Keymap(s.keymap);
        const int32_t wave = s.wave == kNoRecord ? 0 : Wave(s.wave);
        const int32_t at = ctl_.Start();
        Bytes r;
        r.BE32(0, static_cast<uint32_t>(env));
        r.BE32(4, static_cast<uint32_t>(key));
        r.BE32(8, static_cast<uint32_t>(wave));
        r.U8(12, s.pan);
        r.U8(13, s.volume);
        r.U8(14, s.flags);
        r.U8(15, 0);
        ctl_.Append(r.data);
        return out_.soundAt[i] = at;
    }

    int32_t Envelope(int32_t index) {
        const std::size_t i = Index(index, plan_.envelopes.size(), "envelope");
        if (out_.envelopeAt[i] >= 0) return out_.envelopeAt[i];
        const EnvelopePlan& e = plan_.envelopes[i];
        const int32_t at = ctl_.Start();
        Bytes r;
        r.BE32(0, static_cast<uint32_t>(e.attackTime));
        r.BE32(4, static_cast<uint32_t>(e.decayTime));
        r.BE32(8, static_cast<uint32_t>(e.releaseTime));
        r.U8(12, e.attackVolume);
        r.U8(13, e.decayVolume);
        r.BE16(14, 0);
        ctl_.Append(r.data);
        return out_.envelopeAt[i] = at;
    }

    int32_t Keymap(int32_t index) {
        const std::size_t i = Index(index, plan_.keymaps.size(), "keymap");
        if (out_.keymapAt[i] >= 0) return out_.keymapAt[i];
        const KeymapPlan& k = plan_.keymaps[i];
        const int32_t at = ctl_.Start();
        ctl_.Append({k.velocityMin, k.velocityMax, k.keyMin, k.keyMax, k.keyBase,
                     static_cast<uint8_t>(k.detune)});
        return out_.keymapAt[i] = at;
    }

    int32_t Book(int32_t index) {
        const std::size_t i = Index(index, plan_.books.size(), "book");
        if (out_.bookAt[i] >= 0) return out_.bookAt[i];
        const int32_t at = ctl_.Start();
        ctl_.Append(CodebookRecord(plan_.books[i]));
        return out_.bookAt[i] = at;
    }

    int32_t Wave(int32_t index) {
        const std::size_t i = Index(index, plan_.waves.size(), "wave");
        if (out_.waveAt[i] >= 0) return out_.waveAt[i];
        const WavePlan& w = plan_.waves[i];

        // The sample bytes, and what the decoder makes of them.
        ByteVec data;
        int32_t book = 0;
        LoopState state{};
        if (w.adpcm) {
            const BookSpec& bookPlan = plan_.books[Index(w.book, plan_.books.size(), "book")];
            data = EncodeAdpcm(w.samples, bookPlan).frames;
            const ByteVec record = CodebookRecord(bookPlan);
            const Codebook decoderBook = ReadCodebook(record, 0);
            if (!DecodeAdpcm(data, decoderBook, out_.decoded[i]).empty()) {
                throw std::logic_error("bank compiler: the encoder wrote an undecodable frame");
            }
            book = Book(w.book);
            if (w.loop) {
                // The decoder's state at the loop start: the samples of the frame holding it.
                const std::size_t first = w.loop->start / 16 * 16;
                for (std::size_t n = 0; n < 16 && first + n < out_.decoded[i].size(); ++n) {
                    state[n] = out_.decoded[i][first + n];
                }
            }
        } else {
            data = Raw16Bytes(w.samples);
            out_.decoded[i] = DecodeRaw16(data);
        }

        int32_t loop = 0;
        if (w.loop) {
            loop = ctl_.Start();
            Bytes r;
            r.BE32(0, w.loop->start);
            r.BE32(4, w.loop->end);
            r.BE32(8, w.loop->count);
            if (w.adpcm) {
                for (std::size_t n = 0; n < 16; ++n) {
                    r.BE16(12 + 2 * n, static_cast<uint16_t>(state[n]));
                }
            }
            ctl_.Append(r.data);
            out_.loopAt[i] = loop;
        }

        const auto base =
            static_cast<int32_t>(Align(static_cast<int64_t>(table_.data.size()), kTableAlign));
        table_.Resize(static_cast<std::size_t>(base));
        table_.data.insert(table_.data.end(), data.begin(), data.end());
        out_.waveBase[i] = base;
        out_.waveLen[i] = static_cast<int32_t>(data.size());

        const int32_t at = ctl_.Start();
        Bytes r;
        r.BE32(0, static_cast<uint32_t>(base));
        r.BE32(4, static_cast<uint32_t>(data.size()));
        r.U8(8, w.adpcm ? kTypAdpcm : kTypRaw16);
        r.U8(9, w.flags);
        r.BE16(10, 0);
        r.BE32(12, static_cast<uint32_t>(loop));
        r.BE32(16, static_cast<uint32_t>(book));
        ctl_.Append(r.data);
        return out_.waveAt[i] = at;
    }

    const CompilerPlan& plan_;
    CompiledBank out_;
    CtlWriter ctl_;
    Bytes table_;
};

// The impulse responses of a two-pole filter x[n] = a1 x[n-1] + a2 x[n-2], in Q11: vector 0
// answers the sample two back, vector 1 the one before.
void AddPredictor(BookSpec& book, double a1, double a2) {
    for (int k = 0; k < 2; ++k) {
        double back2 = k == 0 ? 1.0 : 0.0;
        double back1 = k == 0 ? 0.0 : 1.0;
        for (int i = 0; i < 8; ++i) {
            const double y = a1 * back1 + a2 * back2;
            back2 = back1;
            back1 = y;
            const double q = std::clamp(std::round(y * 2048.0), -32768.0, 32767.0);
            book.coefs.push_back(static_cast<int16_t>(q));
        }
    }
}

}  // namespace

CompiledBank CompileBank(const CompilerPlan& plan) {
    return Compiler(plan).Run();
}

BookSpec RealisticBook(int32_t predictors) {
    static const double kPoles[4][2] = {{1.62, -0.81}, {0.95, 0.0}, {1.2, -0.5}, {0.4, 0.2}};
    BookSpec book;
    book.order = 2;
    book.predictors = std::clamp(predictors, 1, 4);
    book.coefs.clear();
    for (int32_t p = 0; p < book.predictors; ++p) AddPredictor(book, kPoles[p][0], kPoles[p][1]);
    return book;
}

std::vector<int16_t> Tone(int32_t samples, int32_t period, int32_t amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-amplitude / 40 - 1, amplitude / 40 + 1);
    std::vector<int16_t> out(static_cast<std::size_t>(std::max(samples, 0)));
    const double pi = std::acos(-1.0);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double decay = std::exp(-3.0 * static_cast<double>(n) / static_cast<double>(samples));
        const double v =
            amplitude * decay * std::sin(2 * pi * static_cast<double>(n) / std::max(period, 2)) +
            noise(rng);
        out[n] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

CompilerPlan SimplePlan(const SimpleBank& simple) {
    CompilerPlan plan;
    plan.books.push_back(RealisticBook(simple.predictors));
    plan.envelopes = {EnvelopePlan{}, EnvelopePlan{500, 10000, 2000, 120, 90}};
    plan.keymaps = {KeymapPlan{}, KeymapPlan{0, 127, 0, 59, 48, -5},
                    KeymapPlan{0, 127, 60, 127, 72, 3}};
    uint32_t seed = simple.seed;
    auto addWave = [&](int32_t samples, int32_t period, bool loop) {
        WavePlan w;
        w.adpcm = !simple.raw;
        w.samples = Tone(samples, period, 12000 + static_cast<int32_t>(seed % 7) * 2000, seed);
        ++seed;
        if (loop) {
            w.loop = LoopRecord{static_cast<uint32_t>(samples / 3),
                                static_cast<uint32_t>(samples - samples % 16), kEndlessLoop};
        }
        plan.waves.push_back(w);
        return static_cast<int32_t>(plan.waves.size() - 1);
    };

    // At most four distinct instruments; the rest reuse them, as banks reuse their samples.
    const int32_t distinct = std::min(simple.instruments, 4);
    for (int32_t i = 0; i < distinct; ++i) {
        InstrumentPlan inst;
        for (int32_t j = 0; j < simple.sounds; ++j) {
            SoundPlan s;
            s.envelope = (i + j) % 2;
            s.keymap = simple.sounds == 1 ? 0 : 1 + j % 2;
            s.wave = addWave(simple.waveSamples + 48 * (i * simple.sounds + j), 20 + 7 * i + 3 * j,
                             simple.loops && (i + j) % 2 == 0);
            plan.sounds.push_back(s);
            inst.sounds.push_back(static_cast<int32_t>(plan.sounds.size() - 1));
        }
        plan.instruments.push_back(inst);
    }
    BankPlan bank;
    for (int32_t i = 0; i < simple.instruments; ++i) bank.instruments.push_back(i % distinct);

    if (simple.percussion) {
        InstrumentPlan drums;
        const int32_t kick = addWave(simple.waveSamples / 2 + 64, 90, false);
        const int32_t hat = addWave(simple.waveSamples / 2 + 160, 5, simple.loops);
        for (int32_t w : {kick, hat, kick}) {
            // Two keys share the kick's wave table, each with a sound of its own.
            SoundPlan s;
            s.envelope = 1;
            s.keymap = 0;
            s.wave = w;
            s.pan = static_cast<uint8_t>(32 + 16 * plan.sounds.size() % 64);
            plan.sounds.push_back(s);
            drums.sounds.push_back(static_cast<int32_t>(plan.sounds.size() - 1));
        }
        plan.instruments.push_back(drums);
        bank.percussion = static_cast<int32_t>(plan.instruments.size() - 1);
    }
    plan.banks.push_back(bank);
    return plan;
}

RomLayout::RomLayout(int64_t start) : next_(Align(start, kSegmentAlign)) {}

int64_t RomLayout::Add(const ByteVec& file) {
    return AddAt(next_, file);
}

int64_t RomLayout::AddAt(int64_t offset, const ByteVec& file) {
    const int64_t at = Align(offset, kSegmentAlign);
    ByteVec padded = file;
    padded.resize(static_cast<std::size_t>(Align(static_cast<int64_t>(file.size()), kSegmentAlign)),
                  0);
    next_ = at + static_cast<int64_t>(padded.size());
    segments_.push_back({at, std::move(padded)});
    return at;
}

PlacedBank RomLayout::AddBank(const CompiledBank& bank, TablePlace place) {
    PlacedBank at;
    if (place == TablePlace::After) {
        at.ctl = Add(bank.ctl);
        at.tbl = Add(bank.tbl);
    } else {
        at.tbl = Add(bank.tbl);
        at.ctl = Add(bank.ctl);
    }
    return at;
}

void RomLayout::Skip(int64_t bytes) {
    next_ = Align(next_ + bytes, kSegmentAlign);
}

ByteVec RomLayout::Build(std::size_t size, int mode, uint32_t seed) const {
    if (size == 0) size = static_cast<std::size_t>(next_ + kSegmentAlign);
    return BuildImage(size, segments_, mode, seed);
}

}  // namespace bh::test
