// The bank model as JSON: each record under its fields' own names, the tree's links as indices
// into the model's lists (null where a slot names no record).
#include "cli/cli.h"

namespace bh::cli {

namespace {

// The kNone sentinel turns into null here, so a reader of the JSON need not know its value. Other
// numbers pass through without a range check.
Json Index(int32_t index) {
    return index == kNone ? Json(nullptr) : Json(index);
}

// Slots count from 1: element 0 of the array is left out, and the upper bound is included. If
// EntriesUsed gives 3, the list holds array[1], array[2] and array[3] at positions 0 to 2; if it
// gives 0, the list is empty, not null.
Json Entries(const EntryArray& array, int32_t count) {
    Json list = Json::array();
    for (int32_t k = 1; k <= EntriesUsed(count); ++k)
        list.push_back(array[static_cast<std::size_t>(k)]);
    return list;
}

// An unused slot stays in the list as null, so positions still match the slots: {4, kNone, 7}
// gives [4, null, 7]. Dropping it would shift the later links.
Json Indices(const std::vector<int32_t>& indices) {
    Json list = Json::array();
    for (int32_t index : indices) list.push_back(Index(index));
    return list;
}

// The RecordJson overloads write a record's values as stored. Each inner pair starts with a
// string, which is what makes the braces an object and not an array.
Json RecordJson(const BankFile& r) {
    return {{"Revision", r.Revision},
            {"BankCount", r.BankCount},
            {"BankArray", Entries(r.BankArray, r.BankCount)}};
}

Json RecordJson(const Bank& r) {
    return {{"InstCount", r.InstCount},
            {"Flags", r.Flags},
            {"Pad", r.Pad},
            {"SampleRate", r.SampleRate},
            {"Percussion", r.Percussion},
            {"InstArray", Entries(r.InstArray, r.InstCount)}};
}

Json RecordJson(const Instrument& r) {
    return {{"Volume", r.Volume},
            {"Pan", r.Pan},
            {"Spare", r.Spare},
            {"Flags", r.Flags},
            {"TremType", r.TremType},
            {"TremRate", r.TremRate},
            {"TremDepth", r.TremDepth},
            {"TremDelay", r.TremDelay},
            {"VibType", r.VibType},
            {"VibRate", r.VibRate},
            {"VibDepth", r.VibDepth},
            {"VibDelay", r.VibDelay},
            {"BendRange", r.BendRange},
            {"SoundCount", r.SoundCount},
            {"SoundArray", Entries(r.SoundArray, r.SoundCount)}};
}

// Envelope, KeyMap and Wavetable are the record's raw values; the matching list indices are
// written beside the record by BankModelJson.
Json RecordJson(const Sound& r) {
    return {{"Envelope", r.Envelope},         {"KeyMap", r.KeyMap},
            {"Wavetable", r.Wavetable},       {"SamplePan", r.SamplePan},
            {"SampleVolume", r.SampleVolume}, {"Flags", r.Flags}};
}

Json RecordJson(const Envelope& r) {
    return {{"AttackTime", r.AttackTime},
            {"DecayTime", r.DecayTime},
            {"ReleaseTime", r.ReleaseTime},
            {"AttackVolume", r.AttackVolume},
            {"DecayVolume", r.DecayVolume}};
}

Json RecordJson(const Keymap& r) {
    return {{"VelocityMin", r.VelocityMin}, {"VelocityMax", r.VelocityMax}, {"KeyMin", r.KeyMin},
            {"KeyMax", r.KeyMax},           {"KeyBase", r.KeyBase},         {"Detune", r.Detune}};
}

Json RecordJson(const WaveTable& r) {
    return {{"Base", r.Base}, {"Len", r.Len},   {"Typ", r.Typ},    {"Flags", r.Flags},
            {"Loop", r.Loop}, {"Book", r.Book}, {"Loop2", r.Loop2}};
}

// "book" and "loop" start as null and are filled when the wave has them, so a reader finds both
// keys either way.
Json WaveJson(const WaveNode& w) {
    Json wave{
        {"offset", w.offset}, {"record", RecordJson(w.rec)}, {"book", nullptr}, {"loop", nullptr}};
    if (w.book) {
        // The coefficients are written even when "valid" is false, so a bad book can still be
        // looked at.
        wave["book"] = {{"order", w.book->order},
                        {"predictors", w.book->predictors},
                        {"valid", IsValid(*w.book)},
                        {"coefs", w.book->coefs}};
    }
    if (w.loop) {
        wave["loop"] = LoopJson(*w.loop);
        // The state sits inside the loop object, so it is written only together with a loop.
        // Without one the key is missing, not null.
        if (w.loopState) wave["loop"]["state"] = *w.loopState;
    }
    return wave;
}

}  // namespace

// "endless" spares the reader from knowing kEndlessLoop; the raw count is kept beside it.
Json LoopJson(const LoopRecord& loop) {
    return {{"start", loop.start},
            {"end", loop.end},
            {"count", loop.count},
            {"endless", loop.count == kEndlessLoop}};
}

// The lists keep the model's order and length, because the links are positions in them: a 2 in an
// instrument's "sounds" means doc["sounds"][2]. Sorting or skipping nodes here would break those
// links.
Json BankModelJson(const BankModel& m) {
    Json doc;
    doc["dataSize"] = m.dataSize;
    doc["ctlEnd"] = m.ctlEnd;
    doc["tblEnd"] = m.tblEnd;
    doc["header"] = RecordJson(m.header);
    // Assigning an array first makes a list without nodes come out as [] and not null. Each such
    // reference is used up before the next key is added, since an object that keeps insertion
    // order may move its members when it grows.
    Json& banks = doc["banks"] = Json::array();
    for (const BankNode& b : m.banks) {
        banks.push_back({{"number", b.number},
                         {"offset", b.offset},
                         {"record", RecordJson(b.rec)},
                         {"instruments", Indices(b.instruments)},
                         {"percussion", Index(b.percussion)}});
    }
    Json& instruments = doc["instruments"] = Json::array();
    for (const InstrumentNode& i : m.instruments) {
        instruments.push_back(
            {{"offset", i.offset}, {"record", RecordJson(i.rec)}, {"sounds", Indices(i.sounds)}});
    }
    Json& sounds = doc["sounds"] = Json::array();
    for (const SoundNode& s : m.sounds) {
        sounds.push_back({{"offset", s.offset},
                          {"record", RecordJson(s.rec)},
                          {"envelope", Index(s.envelope)},
                          {"keymap", Index(s.keymap)},
                          {"wave", Index(s.wave)}});
    }
    Json& envelopes = doc["envelopes"] = Json::array();
    for (const EnvelopeNode& e : m.envelopes) {
        envelopes.push_back({{"offset", e.offset}, {"record", RecordJson(e.rec)}});
    }
    Json& keymaps = doc["keymaps"] = Json::array();
    for (const KeymapNode& k : m.keymaps) {
        keymaps.push_back({{"offset", k.offset}, {"record", RecordJson(k.rec)}});
    }
    Json& waves = doc["waves"] = Json::array();
    for (const WaveNode& w : m.waves) waves.push_back(WaveJson(w));
    Json& problems = doc["problems"] = Json::array();
    for (const ModelProblem& p : m.problems) {
        problems.push_back({{"kind", KindName(p.kind)}, {"offset", p.offset}, {"where", p.where}});
    }
    return doc;
}

}  // namespace bh::cli
