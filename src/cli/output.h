// Where a command's results go. Commands hand over values; the text face prints them as the
// window's lines as soon as they come, the JSON face (--json) gathers them into one document
// that is printed when the command ends, after an error too.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/instruments.h"
#include "export/render.h"
#include "rom/batch.h"

namespace bh::cli {

using Json = nlohmann::ordered_json;

// The version of the documents' layout; docs/json.md describes it.
constexpr int kJsonSchema = 1;

class Output {
  public:
    // json: the command was given --json.
    Output(const std::string& command, bool json);

    bool json() const { return json_; }
    void SetJson(bool json) { json_ = json; }

    // The text face: one line on stdout (nothing with --json, whose document has the same
    // facts), or on stderr after what stdout has so far (with --json too: stderr is the same
    // either way).
    void Line(const std::string& text);
    void Note(const std::string& text);

    // The JSON face: the document, with "schema" and "command" set.
    Json& Doc() { return doc_; }

    // An error that ends the command: its line on stderr, and in the document an "error" object.
    void Fail(const std::exception& e);
    // A usage error: its line (with the hint) on stderr, and the "error" object.
    void FailUsage(const std::string& line, const std::string& message);

    // Prints the document (JSON face only).
    void Finish();

  private:
    bool json_;
    Json doc_;
};

// Where a command's events go: one face of the output, text or JSON. Neither copied nor moved.
class Report {
  public:
    explicit Report(Output& out) : out_(out) {}
    virtual ~Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // "bankhaul-cli: PATH: warning: not a bank file ..." on stderr when the control file at path
    // does not begin with the bank file's Revision; the command then goes on as it would.
    void WarnUnlessBankFile(const std::string& path);

  protected:
    Output& out_;
};

// What search and rip report of their images, image by image: each found line, each file
// written, and each image's end. The text face prints the window's lines (each naming its image
// when the batch is named); the JSON face gathers them as the document's "images". Both put an
// image's error, and the note that an image holds nothing, on stderr.
class ImageReport : public Report {
  public:
    enum class Command { Search, Rip };
    ImageReport(Output& out, const BatchImages& images, Command command, bool sequences);

    // Found line number Count(k) of image k.
    void Bank(std::size_t k, const FoundBank& bank);
    void SeqBank(std::size_t k, const FoundSeqBank& bank);
    // A file of found line `line` of image k is in place.
    virtual void Written(std::size_t k, uint64_t line, RipPart part, const std::string& path) = 0;
    // Image k has ended: its byte order, and the error that ended it or null.
    void End(std::size_t k, int32_t byteOrder, std::exception_ptr error);
    // Once every image has ended.
    virtual void Finish() {}

    // How many lines image k has had so far.
    uint64_t Count(std::size_t k) const { return counts_[k]; }

  protected:
    virtual void BankFound(std::size_t k, uint64_t line, const FoundBank& bank) = 0;
    virtual void SeqBankFound(std::size_t k, uint64_t line, const FoundSeqBank& bank) = 0;
    virtual void Ended(std::size_t k, int32_t byteOrder, const std::exception* error) = 0;
    // text, after the image's path and ": " when the batch is named.
    std::string Named(std::size_t k, const std::string& text) const;
    // The note that image k holds nothing of what was looked for.
    std::string NothingFound(std::size_t k) const;

    const BatchImages& images_;
    const Command command_;
    const bool sequences_;

  private:
    std::vector<uint64_t> counts_;
};

// What sf2 and sfz report: each preset once its file is in place, each part left out. The text
// face prints the presets' lines; the JSON face lists them as the document's "presets" and
// "leftOut". Both put a part left out on stderr.
class InstrumentReport : public Report {
  public:
    using Report::Report;

    // The core's sinks, each feeding one event.
    InstrumentSinks Sinks();

  protected:
    virtual void Preset(const SamplerPreset& preset, const std::string& file) = 0;
    virtual void LeftOut(const std::string& name, const std::string& reason) = 0;
};

// What extract and midi report of each file: the core's line for it, written (stdout) or passed
// over (stderr, with --json too), then its entry, which the JSON face adds to its list.
class FileReport : public Report {
  public:
    using Report::Report;

    virtual void Written(const std::string& line) = 0;
    void Skipped(const std::string& line) { out_.Note(line); }
    // Made only where the document is.
    virtual void Entry(const std::function<Json()>& entry) = 0;
};

// What render reports: each pairing of an image's sequence bank with the sound bank its songs
// play through, each song's file written or passed over with its causes, and the run's end. The
// text face prints the lines; the JSON face gathers the songs as the document's "songs", or, for
// an image, each pairing with its songs as "pairs", a pairing once all its songs are done. Both
// put the programs a pairing lacks, and each song passed over, on stderr.
class RenderReport : public Report {
  public:
    using Report::Report;

    // Songs at seqOffset (found line seqLine) play through the bank at bankOffset (bankLine),
    // which has no instrument for the programs lacks.
    void Pair(uint64_t seqLine, int64_t seqOffset, uint64_t bankLine, int64_t bankOffset,
              const std::vector<uint8_t>& lacks);
    // The songs of the latest pairing are done.
    virtual void PairDone() {}
    // The core's sinks, but for progress; beforeLine runs before each line.
    RenderSinks Sinks(const std::function<void()>& beforeLine);
    virtual void End(int32_t passedOver) = 0;

  protected:
    virtual void Paired(Json pair) = 0;
    virtual void Song(const RenderedSong& song) = 0;
};

// What info shows of a control file: the text face its record tree as lines (with exact, the
// lengths the exact measure gives), the JSON face its model as the document's "model" (with
// exact, the lengths as "extent").
class InfoReport : public Report {
  public:
    using Report::Report;
    virtual void Show(const std::string& path, bool exact) = 0;
};

// The faces out asks for; list: the document's list of entries.
std::unique_ptr<FileReport> MakeFileReport(Output& out, Json& list);
std::unique_ptr<InstrumentReport> MakeInstrumentReport(Output& out);
std::unique_ptr<InfoReport> MakeInfoReport(Output& out);
// pairs: the songs come in pairings (an image).
std::unique_ptr<RenderReport> MakeRenderReport(Output& out, bool pairs);
std::unique_ptr<ImageReport> MakeImageReport(Output& out, const BatchImages& images,
                                             ImageReport::Command command, bool sequences);

// The error line: "bankhaul-cli: ", the file where it is known and ": ", then the message as the
// window shows it.
std::string ErrorLine(const std::exception& e);
// The "error" object: message (as the window shows it), code (the I/O code, or null), path
// (or null) and kind ("io", "usage" or "error").
Json ErrorJson(const std::exception& e);

}  // namespace bh::cli
