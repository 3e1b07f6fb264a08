// The player over an arbitrary bank and song: whatever the records and events say, the render
// ends, within its bounds, with exactly the frames it announced. Input: one byte of options, two
// bytes of control file length, the control file, two bytes of song length, the song (a
// compressed sequence or a MIDI file), then the table file's bytes.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "bank/model.h"
#include "common/error.h"
#include "export/render.h"
#include "fuzz_support.h"
#include "seq/compressed.h"
#include "seq/seq_bank.h"
#include "seq/smf.h"
#include "synth/synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::BankInput in;
    if (!bh::fuzz::SplitBankInput(data, size, in)) return 0;
    if (in.tblSize < 2) return 0;
    const std::size_t songSize = std::min<std::size_t>(in.tbl[0] << 8 | in.tbl[1], in.tblSize - 2);
    const std::span<const uint8_t> entry(in.tbl + 2, songSize);
    const std::span<const uint8_t> table(in.tbl + 2 + songSize, in.tblSize - 2 - songSize);

    bh::CompressedSeq song;
    try {
        switch (bh::SeqEntryKind(entry, static_cast<uint32_t>(entry.size()))) {
            case bh::SeqKind::Compressed:
                song = bh::DecodeCompressedSeq(entry);
                break;
            case bh::SeqKind::Midi:
                song = bh::DecodeMidiFile(entry);
                break;
            default:
                return 0;
        }
    } catch (const bh::SeqError&) {
        return 0;
    }
    const bh::BankModel model = bh::ReadBankModel({in.ctl, in.ctlSize});
    if (model.banks.empty()) return 0;
    bh::SynthBank bank;
    bank.model = &model;
    bank.bank = (in.flags >> 4) % model.banks.size();
    bank.waves = bh::DecodeSynthWaves(model, table);

    bh::RenderOptions options;
    options.rate = 8000;
    options.loops = 1 + (in.flags >> 1) % 3;
    options.fade = 0.5;
    options.modulation = (in.flags & 1) != 0;
    options.maxSeconds = 4;
    options.maxEvents = 1 << 16;
    try {
        bh::SongRenderer r(bank, std::move(song), options);
        if (r.Frames() > options.maxSeconds * options.rate) std::abort();
        std::vector<int16_t> buffer(2 * 1000);
        uint64_t frames = 0;
        while (std::size_t n = r.Render(buffer)) frames += n;
        if (frames != r.Frames() || r.Position() != frames || r.Peak() > 32767) std::abort();
    } catch (const bh::SongTooLong&) {
    } catch (const bh::SeqError&) {
    }
    return 0;
}
