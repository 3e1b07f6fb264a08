#include "export/extract.h"

#include <array>
#include <new>

#include "common/error.h"
#include "common/file.h"
#include "export/aifc.h"
#include "export/decode.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"
#include "export/wav.h"

namespace bh {
namespace {

// What the sounds of one run share.
struct Run {
    Session& session;
    TableFile& table;
    const ExtractOptions& options;
    const ExtractSinks& sinks;
    std::array<FileId, 2> inputs;  // the control file and the table file
    // Where the files go: empty for the current directory, or the bank directory formed from
    // the table path and "/". The paths are built rather than changed into, so that the names
    // on the written sink are where the files are.
    std::string bankDir;
    // Where the files go without makeDirs: empty for the current directory, or the folder of
    // options.outDir and its separator.
    std::string outDir{};
    int32_t skipped = 0;
};

const char* Extension(const ExtractOptions& options) {
    if (options.decode) return ".wav";
    switch (options.format) {
        case SampleFormat::Aifc:
            return ".aifc";
        case SampleFormat::Raw:
            return ".raw";
        case SampleFormat::Wav:
            break;
    }
    return ".wav";
}

// The name's last part, after the separators StripExtension knows.
std::string BaseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\:/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Emit(const LineSink& sink, const std::string& line) {
    if (sink) sink(line);
}

// The bytes go out as the table file holds them; the heads claim 16-bit mono at 44100 Hz.
void WriteAsIs(SampleFormat format, const std::vector<uint8_t>& bytes, const std::string& fileName,
               std::span<const FileId> inputs) {
    const auto length = static_cast<uint32_t>(bytes.size());
    switch (format) {
        case SampleFormat::Wav:
            WriteWav({.Data = bytes.data(),
                      .DataLen = length,
                      .Channels = 1,
                      .Bits = 16,
                      .FormatTag = 1,
                      .Rate = 44100},
                     fileName, inputs);
            return;
        case SampleFormat::Aifc:
            WriteAifc({.Data = bytes.data(), .DataLen = length, .Channels = 1, .RateExponent = 14},
                      fileName, inputs);
            return;
        case SampleFormat::Raw: {
            OutputFile file = OutputFile::Create(fileName, inputs);
            file.Write(bytes.data(), static_cast<int32_t>(length));
            file.Commit();
            return;
        }
    }
}

void ExportSound(Run& run, const std::string& slot, const std::string& slotDir, int32_t instrument,
                 int32_t number, int32_t soundAt) {
    const CtlView image = run.session.Image();
    Records& rec = run.session.current;
    ReadSound(image, rec.sound, soundAt);
    ReadWaveTable(image, rec.waveTable, rec.sound.Wavetable);
    const WaveTable wave = rec.waveTable;
    // Every way the stretch can be bad is settled before a byte is allocated for it.
    run.table.Check(wave);

    const std::string name = "Sound_" + slot + "_" + Dec(number);
    const std::string path =
        run.options.makeDirs ? run.bankDir + slotDir + "/" + name : run.outDir + name;
    const std::string fileName = path + Extension(run.options);
    ExtractedSound done;
    done.slot = slot;
    done.instrument = instrument;
    done.sound = number;
    done.path = fileName;
    done.wave = wave;
    if (wave.Loop != 0) {
        done.hasLoop = true;
        done.loop = ReadLoop(image, wave.Loop);
    }

    SoundJob job{run.session, path, [&run, wave] { return run.table.Read(wave); }, run.inputs};
    if (run.options.decode) {
        if (std::optional<std::string> reason = WriteDecodedSound(job)) {
            ++run.skipped;
            Emit(run.sinks.skipped, name + ": " + *reason);
            done.reason = *reason;
            if (run.sinks.sound) run.sinks.sound(done);
            return;
        }
        done.rate = PcmRate(rec.bank.SampleRate);
        DecodePlan plan;
        done.loopInFile = PlanDecode(image, wave, plan).empty() && plan.hasLoop;
    } else {
        WriteAsIs(run.options.format, job.readStretch(), fileName, run.inputs);
        done.rate = run.options.format == SampleFormat::Raw ? 0 : 44100;
    }
    Emit(run.sinks.written, fileName);
    if (run.sinks.sound) {
        done.fileSize = File::OpenRead(fileName).Size();
        run.sinks.sound(done);
    }
}

// One instrument slot; a zero offset still gets its directory and uses up its number.
void ExportSlot(Run& run, const std::string& slot, const std::string& slotDir, int32_t instrument,
                int32_t offset) {
    // Left over from an earlier run is fine; a link in its place is not followed.
    if (run.options.makeDirs) EnsureDir(run.bankDir + slotDir);
    if (offset != 0) {
        Instrument& inst = run.session.current.instrument;
        ReadInstrument(run.session.Image(), inst, offset);
        for (int32_t j = 1; j <= EntriesUsed(inst.SoundCount); ++j) {
            const int32_t soundAt = inst.SoundArray[static_cast<std::size_t>(j)];
            if (soundAt != 0) ExportSound(run, slot, slotDir, instrument, j, soundAt);
        }
    }
}

}  // namespace

int32_t ExtractSamples(Session& session, const std::string& ctlPath, const std::string& tblPath,
                       const ExtractOptions& options, const ExtractSinks& sinks) {
    const FileId control = LoadControlFile(session, ctlPath);
    TableFile table(tblPath);
    Run run{session, table, options, sinks, {control, table.Id()}, {}};

    Records& rec = session.current;
    ReadBankFile(session.Image(), rec.bankFile, 0);
    ReadBank(session.Image(), rec.bank, rec.bankFile.BankArray[1]);

    std::string bankDir = StripExtension(tblPath) + "_Bank";
    if (!options.outDir.empty()) {
        // A folder that is not there is a bad name for all the files at once.
        if (!FileExists(options.outDir)) throw IoError(io::kInvalidFileName, options.outDir);
        run.outDir = options.outDir;
        const char last = run.outDir.back();
        if (last != '/' && last != PathSeparator()) run.outDir += PathSeparator();
        bankDir = run.outDir + BaseName(bankDir);
    }
    if (options.makeDirs) {
        run.bankDir = bankDir;
        EnsureDir(run.bankDir);
        run.bankDir += "/";
    }
    for (int32_t i = 1; i <= EntriesUsed(rec.bank.InstCount); ++i) {
        ExportSlot(run, Dec(i), "Inst_" + Dec(i), i,
                   rec.bank.InstArray[static_cast<std::size_t>(i)]);
    }
    // Drum kits hang off the bank's Percussion offset, which the numbered walk never visits.
    if (options.percussion) ExportSlot(run, "P", "Perc", 0, rec.bank.Percussion);

    table.Close();
    return run.skipped;
}

}  // namespace bh
