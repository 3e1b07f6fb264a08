#include "support/sf2_reader.h"

#include <gtest/gtest.h>

#include <map>

namespace bh::test {

bool Sf2Zone::Has(uint16_t op) const {
    for (const Sf2Gen& g : gens) {
        if (g.op == op) return true;
    }
    return false;
}

Sf2Gen Sf2Zone::Get(uint16_t op) const {
    for (const Sf2Gen& g : gens) {
        if (g.op == op) return g;
    }
    ADD_FAILURE() << "zone without generator " << op;
    return {};
}

std::vector<int16_t> Sf2File::SampleData(std::size_t k) const {
    const Sf2Sample& s = samples.at(k);
    return std::vector<int16_t>(smpl.begin() + s.start, smpl.begin() + s.end);
}

namespace {

class Cursor {
  public:
    Cursor(const ByteVec& bytes, std::size_t from, std::size_t to)
        : b_(&bytes), at_(from), end_(to) {}
    bool Left(std::size_t n) const { return at_ + n <= end_; }
    std::size_t At() const { return at_; }
    uint8_t U8() { return (*b_)[at_++]; }
    uint16_t U16() {
        const uint16_t v = static_cast<uint16_t>((*b_)[at_] | (*b_)[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | static_cast<uint32_t>(U16()) << 16;
    }
    std::string Text(std::size_t n) {
        std::string s(reinterpret_cast<const char*>(b_->data() + at_), n);
        at_ += n;
        return s;
    }

  private:
    const ByteVec* b_;
    std::size_t at_, end_;
};

struct Chunk {
    std::string id;
    std::size_t data = 0, size = 0;
};

// The sub-chunks of [from, to); problems for any that runs past it.
std::vector<Chunk> Chunks(const ByteVec& b, std::size_t from, std::size_t to,
                          std::vector<std::string>& problems) {
    std::vector<Chunk> out;
    Cursor c(b, from, to);
    while (c.Left(8)) {
        Chunk ch;
        ch.id = c.Text(4);
        ch.size = c.U32();
        ch.data = c.At();
        if (ch.data + ch.size > to) {
            problems.push_back("chunk " + ch.id + " runs past its parent");
            return out;
        }
        out.push_back(ch);
        c = Cursor(b, ch.data + ch.size + (ch.size % 2), to);
    }
    if (c.At() != to) problems.push_back("bytes left over after the chunks");
    return out;
}

std::string Name(Cursor& c) {
    std::string raw = c.Text(20);
    return raw.substr(0, raw.find('\0'));
}

}  // namespace

Sf2File ReadSf2(const ByteVec& b) {
    Sf2File f;
    auto& problems = f.problems;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "sfbk") {
        problems.push_back("no RIFF sfbk");
        return f;
    }
    Cursor head(b, 4, 8);
    if (head.U32() + 8 != b.size()) problems.push_back("RIFF size is not the file's");
    std::map<std::string, Chunk> lists;
    std::vector<std::string> order;
    for (const Chunk& ch : Chunks(b, 12, b.size(), problems)) {
        if (ch.id != "LIST" || ch.size < 4) {
            problems.push_back("top-level chunk " + ch.id);
            continue;
        }
        const std::string kind(b.begin() + static_cast<std::ptrdiff_t>(ch.data),
                               b.begin() + static_cast<std::ptrdiff_t>(ch.data) + 4);
        lists[kind] = ch;
        order.push_back(kind);
    }
    if (order != std::vector<std::string>{"INFO", "sdta", "pdta"}) {
        problems.push_back("lists not INFO, sdta, pdta");
        return f;
    }
    auto sub = [&](const std::string& list) {
        std::map<std::string, Chunk> m;
        std::vector<std::string> ids;
        const Chunk& l = lists[list];
        for (const Chunk& ch : Chunks(b, l.data + 4, l.data + l.size, problems)) {
            m[ch.id] = ch;
            ids.push_back(ch.id);
        }
        return std::pair{m, ids};
    };

    auto [info, infoIds] = sub("INFO");
    if (infoIds.empty() || infoIds[0] != "ifil")
        problems.push_back("INFO does not begin with ifil");
    for (const char* id : {"ifil", "isng", "INAM"}) {
        if (!info.count(id)) problems.push_back(std::string("no ") + id);
    }
    if (info.count("ifil") && info["ifil"].size == 4) {
        Cursor c(b, info["ifil"].data, info["ifil"].data + 4);
        f.major = c.U16();
        f.minor = c.U16();
    }
    auto zstr = [&](const std::string& id) {
        if (!info.count(id)) return std::string();
        const Chunk& ch = info[id];
        std::string s(b.begin() + static_cast<std::ptrdiff_t>(ch.data),
                      b.begin() + static_cast<std::ptrdiff_t>(ch.data + ch.size));
        if (ch.size % 2 != 0 || s.empty() || s.back() != '\0') {
            problems.push_back(id + " is no even, zero-terminated text");
        }
        return s.substr(0, s.find('\0'));
    };
    f.isng = zstr("isng");
    f.inam = zstr("INAM");

    auto [sdta, sdtaIds] = sub("sdta");
    if (sdtaIds != std::vector<std::string>{"smpl"}) problems.push_back("sdta is not one smpl");
    if (sdta.count("smpl")) {
        Cursor c(b, sdta["smpl"].data, sdta["smpl"].data + sdta["smpl"].size);
        while (c.Left(2)) f.smpl.push_back(static_cast<int16_t>(c.U16()));
    }

    auto [pdta, pdtaIds] = sub("pdta");
    const std::vector<std::string> want = {"phdr", "pbag", "pmod", "pgen", "inst",
                                           "ibag", "imod", "igen", "shdr"};
    if (pdtaIds != want) {
        problems.push_back("pdta sub-chunks missing or out of order");
        return f;
    }
    const std::map<std::string, std::size_t> recordSize = {
        {"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4}, {"inst", 22},
        {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46}};
    std::map<std::string, std::size_t> count;
    for (const auto& [id, size] : recordSize) {
        if (pdta[id].size % size != 0 || pdta[id].size < size) {
            problems.push_back(id + " is no whole number of records with a terminal one");
            return f;
        }
        count[id] = pdta[id].size / size;
    }
    auto cursor = [&](const std::string& id) {
        return Cursor(b, pdta[id].data, pdta[id].data + pdta[id].size);
    };

    struct Bag {
        uint16_t gen, mod;
    };
    auto bags = [&](const std::string& id) {
        std::vector<Bag> out;
        Cursor c = cursor(id);
        for (std::size_t k = 0; k < count[id]; ++k) {
            const uint16_t g = c.U16();
            out.push_back({g, c.U16()});
        }
        return out;
    };
    auto gens = [&](const std::string& id) {
        std::vector<Sf2Gen> out;
        Cursor c = cursor(id);
        for (std::size_t k = 0; k < count[id]; ++k) {
            const uint16_t op = c.U16();
            out.push_back({op, c.U16()});
        }
        if (out.back().op != 0 || out.back().amount != 0)
            problems.push_back(id + " terminal not 0");
        return out;
    };
    auto mods = [&](const std::string& id) {
        Cursor c(b, pdta[id].data + pdta[id].size - 10, pdta[id].data + pdta[id].size);
        for (int k = 0; k < 10; ++k) {
            if (c.U8() != 0) {
                problems.push_back(id + " terminal not 0");
                break;
            }
        }
        return count[id];
    };

    // Zones of [first, next) over a bag list and its generator list.
    auto zones = [&](const std::vector<Bag>& bagList, const std::vector<Sf2Gen>& genList,
                     std::size_t modCount, std::size_t first, std::size_t next,
                     const std::string& what) {
        std::vector<Sf2Zone> out;
        if (first > next || next >= bagList.size()) {
            problems.push_back(what + ": bag index outside its list");
            return out;
        }
        for (std::size_t z = first; z < next; ++z) {
            const std::size_t g0 = bagList[z].gen, g1 = bagList[z + 1].gen;
            const std::size_t m0 = bagList[z].mod, m1 = bagList[z + 1].mod;
            if (g0 > g1 || g1 >= genList.size() || m0 > m1 || m1 >= modCount) {
                problems.push_back(what + ": zone's generators outside their list");
                continue;
            }
            Sf2Zone zone;
            zone.gens.assign(genList.begin() + static_cast<std::ptrdiff_t>(g0),
                             genList.begin() + static_cast<std::ptrdiff_t>(g1));
            zone.modulators = static_cast<int>(m1 - m0);
            out.push_back(zone);
        }
        return out;
    };
    // keyRange may only come first, velRange only after it, the terminal generator last.
    auto checkOrder = [&](const Sf2Zone& z, uint16_t last, const std::string& what) {
        for (std::size_t k = 0; k < z.gens.size(); ++k) {
            const uint16_t op = z.gens[k].op;
            if (op == 43 && k != 0) problems.push_back(what + ": keyRange not first");
            if (op == 44 && !(k == 0 || (k == 1 && z.gens[0].op == 43))) {
                problems.push_back(what + ": velRange out of place");
            }
            if (op == last && k + 1 != z.gens.size())
                problems.push_back(what + ": " + std::to_string(last) + " not last");
            if ((op == 43 || op == 44) && z.gens[k].Lo() > z.gens[k].Hi()) {
                problems.push_back(what + ": empty range");
            }
        }
        if (z.gens.empty() || z.gens.back().op != last) {
            problems.push_back(what + ": zone does not end with generator " + std::to_string(last));
        }
    };

    const std::vector<Bag> ibag = bags("ibag");
    const std::vector<Sf2Gen> igen = gens("igen");
    const std::size_t imod = mods("imod");
    {
        Cursor c = cursor("inst");
        std::vector<std::pair<std::string, uint16_t>> heads;
        for (std::size_t k = 0; k < count["inst"]; ++k) {
            std::string name = Name(c);
            heads.push_back({name, c.U16()});
        }
        if (heads.back().first != "EOI") problems.push_back("no EOI");
        for (std::size_t k = 0; k + 1 < heads.size(); ++k) {
            Sf2Instrument inst;
            inst.name = heads[k].first;
            inst.zones = zones(ibag, igen, imod, heads[k].second, heads[k + 1].second,
                               "instrument " + inst.name);
            for (const Sf2Zone& z : inst.zones) checkOrder(z, 53, "instrument " + inst.name);
            f.instruments.push_back(inst);
        }
        if (heads.back().second + 1u != ibag.size()) problems.push_back("EOI bag not the last");
    }

    const std::vector<Bag> pbag = bags("pbag");
    const std::vector<Sf2Gen> pgen = gens("pgen");
    const std::size_t pmod = mods("pmod");
    {
        Cursor c = cursor("phdr");
        struct Head {
            std::string name;
            uint16_t program, bank, bag;
        };
        std::vector<Head> heads;
        for (std::size_t k = 0; k < count["phdr"]; ++k) {
            Head h;
            h.name = Name(c);
            h.program = c.U16();
            h.bank = c.U16();
            h.bag = c.U16();
            c.Text(12);
            heads.push_back(h);
        }
        if (heads.back().name != "EOP") problems.push_back("no EOP");
        for (std::size_t k = 0; k + 1 < heads.size(); ++k) {
            Sf2Preset p;
            p.name = heads[k].name;
            p.program = heads[k].program;
            p.bank = heads[k].bank;
            p.zones = zones(pbag, pgen, pmod, heads[k].bag, heads[k + 1].bag, "preset " + p.name);
            for (const Sf2Zone& z : p.zones) {
                checkOrder(z, 41, "preset " + p.name);
                if (z.Has(41) && z.gens.back().amount >= f.instruments.size()) {
                    problems.push_back("preset " + p.name + ": instrument outside the list");
                }
            }
            f.presets.push_back(p);
        }
        if (heads.back().bag + 1u != pbag.size()) problems.push_back("EOP bag not the last");
    }

    {
        Cursor c = cursor("shdr");
        for (std::size_t k = 0; k < count["shdr"]; ++k) {
            Sf2Sample s;
            s.name = Name(c);
            s.start = c.U32();
            s.end = c.U32();
            s.loopStart = c.U32();
            s.loopEnd = c.U32();
            s.rate = c.U32();
            s.pitch = c.U8();
            s.correction = static_cast<int8_t>(c.U8());
            s.link = c.U16();
            s.type = c.U16();
            f.samples.push_back(s);
        }
        if (f.samples.back().name != "EOS") problems.push_back("no EOS");
        f.samples.pop_back();
        for (const Sf2Sample& s : f.samples) {
            const std::string what = "sample " + s.name;
            if (s.start > s.end || s.end + 46 > f.smpl.size()) {
                problems.push_back(what + " outside smpl or without its 46 zero samples");
                continue;
            }
            for (uint32_t k = s.end; k < s.end + 46; ++k) {
                if (f.smpl[k] != 0) {
                    problems.push_back(what + " not followed by 46 zero samples");
                    break;
                }
            }
            if (s.loopStart < s.start || s.loopStart > s.loopEnd || s.loopEnd > s.end) {
                problems.push_back(what + ": loop outside the sample");
            }
            if (s.type != 1 || s.link != 0) problems.push_back(what + " is not mono");
            if (s.rate == 0) problems.push_back(what + " has no rate");
        }
    }
    for (const Sf2Instrument& inst : f.instruments) {
        for (const Sf2Zone& z : inst.zones) {
            if (z.Has(53) && z.gens.back().amount >= f.samples.size()) {
                problems.push_back("instrument " + inst.name + ": sample outside the list");
            }
        }
    }
    return f;
}

}  // namespace bh::test
