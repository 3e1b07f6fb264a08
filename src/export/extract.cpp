#include "export/extract.h"

#include <array>
#include <functional>
#include <new>
#include <optional>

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
    // The folder the files go into (the current directory or the one of options.outDir), or
    // with makeDirs the folder the bank directory goes into. The paths it gives are the ones the
    // written sink names, relative where the user's were.
    Folder top;
    // The bank directory's name in top, with makeDirs.
    std::string bankName{};
    std::optional<Folder> bankDir{};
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

void Emit(const LineSink& sink, const std::string& line) {
    if (sink) sink(line);
}

// The bytes go out as the table file holds them; the heads claim 16-bit mono at 44100 Hz.
int64_t WriteAsIs(SampleFormat format, const std::vector<uint8_t>& bytes,
                  const OutputPath& fileName, std::span<const FileId> inputs) {
    const auto length = static_cast<uint32_t>(bytes.size());
    switch (format) {
        case SampleFormat::Wav:
            return WriteWav({.Data = bytes.data(),
                             .DataLen = length,
                             .Channels = 1,
                             .Bits = 16,
                             .FormatTag = 1,
                             .Rate = 44100},
                            fileName, inputs);
        case SampleFormat::Aifc:
            return WriteAifc(
                {.Data = bytes.data(), .DataLen = length, .Channels = 1, .RateExponent = 14},
                fileName, inputs);
        case SampleFormat::Raw:
            break;
    }
    OutputFile file = OutputFile::Create(fileName, inputs);
    file.Write(bytes);
    file.Commit();
    return file.Written();
}

// The walk of both passes: every slot of the bank in order, a zero offset included, and every
// sound of an instrument there. The instruments are read into the current records as they come.
struct Visit {
    std::function<void(const std::string& slot, const std::string& slotDir, int32_t instrument)>
        slot;
    std::function<void(const std::string& slot, int32_t instrument, int32_t number,
                       int32_t soundAt)>
        sound;
};

void VisitSlot(Run& run, const Visit& visit, const std::string& slot, const std::string& slotDir,
               int32_t instrument, int32_t offset) {
    visit.slot(slot, slotDir, instrument);
    if (offset == 0) return;
    Instrument& inst = run.session.current.instrument;
    ReadInstrument(run.session.Image(), inst, offset);
    for (int32_t j = 1; j <= EntriesUsed(inst.SoundCount); ++j) {
        const int32_t soundAt = inst.SoundArray[static_cast<std::size_t>(j)];
        if (soundAt != 0) visit.sound(slot, instrument, j, soundAt);
    }
}

void VisitBank(Run& run, const Visit& visit) {
    const Bank& bank = run.session.current.bank;
    for (int32_t i = 1; i <= EntriesUsed(bank.InstCount); ++i) {
        VisitSlot(run, visit, Dec(i), "Inst_" + Dec(i), i,
                  bank.InstArray[static_cast<std::size_t>(i)]);
    }
    // Drum kits hang off the bank's Percussion offset, which the numbered walk never visits.
    if (run.options.percussion) VisitSlot(run, visit, "P", "Perc", 0, bank.Percussion);
}

std::string SoundName(const std::string& slot, int32_t number) {
    return "Sound_" + slot + "_" + Dec(number);
}

void ExportSound(Run& run, const Folder& folder, const std::string& slot, int32_t instrument,
                 int32_t number, int32_t soundAt) {
    const CtlView image = run.session.Image();
    Records& rec = run.session.current;
    ReadSound(image, rec.sound, soundAt);
    ReadWaveTable(image, rec.waveTable, rec.sound.Wavetable);
    const WaveTable wave = rec.waveTable;
    // Every way the stretch can be bad is settled before a byte is allocated for it.
    run.table.Check(wave);

    const std::string name = SoundName(slot, number);
    const std::string fileName = folder.PathOf(name) + Extension(run.options);
    ExtractedSound done;
    done.slot = slot;
    done.instrument = instrument;
    done.sound = number;
    done.path = fileName;
    done.wave = wave;
    if (wave.Loop != 0) done.loop = ReadLoop(image, wave.Loop);

    SoundJob job{run.session, OutputPath(folder, name),
                 [&run, wave] { return run.table.Read(wave); }, run.inputs, &done.fileSize};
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
        done.loopInFile = PlanDecode(image, wave, plan).empty() && plan.loop.has_value();
    } else {
        done.fileSize = WriteAsIs(run.options.format, job.readStretch(),
                                  OutputPath(folder, name + Extension(run.options)), run.inputs);
        done.rate = run.options.format == SampleFormat::Raw ? 0 : 44100;
    }
    Emit(run.sinks.written, fileName);
    if (run.sinks.sound) run.sinks.sound(done);
}

}  // namespace

int32_t ExtractSamples(Session& session, const std::string& ctlPath, const std::string& tblPath,
                       const ExtractOptions& options, const ExtractSinks& sinks) {
    const FileId control = LoadControlFile(session, ctlPath);
    TableFile table(tblPath);
    // The folder named on the command line (or holding the table file the bank directory is
    // named from) is followed, a link or not; below it the run goes into no link it finds.
    std::string bankDir = StripExtension(tblPath) + "_Bank";
    const std::string topPath = !options.outDir.empty() ? options.outDir
                                : options.makeDirs      ? bankDir.substr(0, NameStart(bankDir))
                                                        : std::string();
    Run run{session, table, options, sinks, {control, table.Id()}, Folder::Open(topPath)};
    run.bankName = options.makeDirs ? bankDir.substr(NameStart(bankDir)) : std::string();

    Records& rec = session.current;
    ReadBankFile(session.Image(), rec.bankFile, 0);
    ReadBank(session.Image(), rec.bank, rec.bankFile.BankArray[1]);

    // Every name is checked before the first file is written.
    const std::string ext = Extension(options);
    std::string slotPrefix;
    VisitBank(run, {[&](const std::string&, const std::string& slotDir, int32_t) {
                        slotPrefix = options.makeDirs
                                         ? run.top.PathOf(run.bankName) + "/" + slotDir + "/"
                                         : run.top.PathOf("");
                    },
                    [&](const std::string& slot, int32_t, int32_t number, int32_t) {
                        RefuseInput(slotPrefix + SoundName(slot, number) + ext, run.inputs);
                    }});

    OutputBatch batch;
    if (options.makeDirs) run.bankDir = run.top.Sub(run.bankName);
    std::optional<Folder> slotFolder;
    VisitBank(run,
              {[&](const std::string&, const std::string& slotDir, int32_t) {
                   // Left over from an earlier run is fine; a link in its place is not
                   // followed.
                   if (options.makeDirs) slotFolder = run.bankDir->Sub(slotDir);
               },
               [&](const std::string& slot, int32_t instrument, int32_t number, int32_t soundAt) {
                   ExportSound(run, options.makeDirs ? *slotFolder : run.top, slot, instrument,
                               number, soundAt);
               }});
    batch.Finish();

    table.Close();
    return run.skipped;
}

}  // namespace bh
