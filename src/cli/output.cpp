/*
 * Turns what the commands find, write and fail at into either lines of text or one JSON document.
 * Text goes to stdout as it comes; in JSON mode the reports fill the document held by Output, and
 * Output::Finish prints it at the end. Notes and error lines go to stderr in both modes. The
 * report base classes do the shared counting and wording, then call virtual methods that the text
 * and JSON subclasses fill in. The mode must be settled before a report is made, because the Make
 * functions look at it just then.
 */
#include "cli/output.h"

#include <iostream>

#include "bank/extent.h"
#include "bank/listing.h"
#include "bank/records.h"
#include "bank/session.h"
#include "cli/cli.h"
#include "common/error.h"
#include "common/file.h"
#include "rom/exact.h"
#include "rom/search.h"

namespace bh::cli {

// The path part appears only when the error carries one: "bankhaul-cli: PATH: text", otherwise
// "bankhaul-cli: text".
std::string ErrorLine(const std::exception& e) {
    std::string line = "bankhaul-cli: ";
    if (const std::string path = ErrorPath(e); !path.empty()) line += path + ": ";
    return line + ErrorText(e);
}

// The cast looks at the object's real type, so the exception must arrive by reference; a copy
// sliced to std::exception would lose its code and "io" kind. Code and path are null when there is
// none, so the four keys are there either way.
Json ErrorJson(const std::exception& e) {
    Json error;
    error["message"] = ErrorText(e);
    const auto* io = dynamic_cast<const IoError*>(&e);
    const std::string path = ErrorPath(e);
    error["code"] = io != nullptr ? Json(io->code()) : Json(nullptr);
    error["path"] = path.empty() ? Json(nullptr) : Json(path);
    error["kind"] = io != nullptr ? "io" : "error";
    return error;
}

// The mode given here may be provisional: RunCommand passes a guess and corrects it with SetJson
// after parsing. The two keys are therefore set in either mode, and also stand in a document that
// holds nothing else but an error.
Output::Output(const std::string& command, bool json) : json_(json) {
    doc_["schema"] = kJsonSchema;
    doc_["command"] = command;
}

// Dropped in JSON mode, where stdout must hold nothing but the document.
void Output::Line(const std::string& text) {
    if (!json_) std::cout << text << '\n';
}

// Flushing stdout first keeps lines and notes in the order they were made when both streams go to
// the same terminal.
void Output::Note(const std::string& text) {
    std::cout.flush();
    std::cerr << text << '\n';
}

// Only reports: the exit code is the caller's to set, and whatever the document already holds
// stays beside the error.
void Output::Fail(const std::exception& e) {
    Note(ErrorLine(e));
    if (json_) doc_["error"] = ErrorJson(e);
}

// The line is the full text for stderr, with program name and help hint; the message is the bare
// reason for the document. The keys match those of ErrorJson, so a reader handles both alike.
void Output::FailUsage(const std::string& line, const std::string& message) {
    Note(line);
    if (json_) {
        doc_["error"] = {
            {"message", message}, {"code", nullptr}, {"path", nullptr}, {"kind", "usage"}};
    }
}

// Call it once, after the last change to the document. It does not check the stream; main flushes
// stdout and tests it.
void Output::Finish() {
    // A path that is not UTF-8 cannot go into JSON as it is; its bad bytes become U+FFFD.
    if (json_) std::cout << doc_.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

void Report::WarnUnlessBankFile(const std::string& path) {
    if (!IsBankFileAt(path)) out_.Note("bankhaul-cli: " + path + ": " + kNotBankFileWarning);
}

// One counter per image, starting at zero. The k passed to the other methods is an index into
// images.paths and must stay below its size.
ImageReport::ImageReport(Output& out, const BatchImages& images, Command command, bool sequences)
    : Report(out),
      images_(images),
      command_(command),
      sequences_(sequences),
      counts_(images.paths.size()) {}

void ImageReport::Bank(std::size_t k, const FoundBank& bank) {
    BankFound(k, counts_[k]++, bank);
}

void ImageReport::SeqBank(std::size_t k, const FoundSeqBank& bank) {
    SeqBankFound(k, counts_[k]++, bank);
}

// A null error means the image was gone through to the end. A failed image gets its error line
// only, without a note that nothing was found.
void ImageReport::End(std::size_t k, int32_t byteOrder, std::exception_ptr error) {
    if (error) {
        try {
            // An exception_ptr cannot be read directly; throwing it again gives access to the
            // exception. The pointer handed to Ended is good only during that call.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            out_.Note(ErrorLine(e));
            Ended(k, byteOrder, &e);
        } catch (...) {
            // Something thrown that is not a std::exception is replaced by a general error, so
            // Ended still gets a non-null pointer and can tell failure from success.
            const Error unknown(msg::kUnknownError);
            out_.Note(ErrorLine(unknown));
            Ended(k, byteOrder, &unknown);
        }
        return;
    }
    // The search's note of no bank is its one line on stdout; the others keep stdout to
    // found lines and files for scripts.
    if (counts_[k] == 0 && (command_ == Command::Rip || sequences_)) out_.Note(NothingFound(k));
    Ended(k, byteOrder, nullptr);
}

std::string ImageReport::Named(std::size_t k, const std::string& text) const {
    return images_.named ? images_.paths[k] + ": " + text : text;
}

std::string ImageReport::NothingFound(std::size_t k) const {
    return Named(k, sequences_ ? kNoSeqBankFound : kNoBankFound);
}

namespace {

class TextImageReport : public ImageReport {
  public:
    using ImageReport::ImageReport;

    void Written(std::size_t, uint64_t, RipPart, const std::string& path) override {
        out_.Line(path);
    }

  protected:
    void BankFound(std::size_t k, uint64_t, const FoundBank& bank) override {
        if (command_ == Command::Search) out_.Line(Named(k, BankLine(bank)));
    }
    void SeqBankFound(std::size_t k, uint64_t, const FoundSeqBank& bank) override {
        if (command_ == Command::Search) {
            out_.Line(Named(k, FoundSeqLine(bank.Offset, bank.Count, bank.Length)));
        }
    }
    // This condition and the one in End exclude each other, so an empty image is not reported
    // twice.
    void Ended(std::size_t k, int32_t, const std::exception* error) override {
        if (error == nullptr && Count(k) == 0 && command_ == Command::Search && !sequences_) {
            out_.Line(NothingFound(k));
        }
    }
};

// Gathers the images in a list of its own, which reaches the document in Finish; that call must
// come before Output::Finish.
class JsonImageReport : public ImageReport {
  public:
    using ImageReport::ImageReport;

    void Written(std::size_t k, uint64_t line, RipPart part, const std::string& path) override {
        const char* key = part == RipPart::Ctl ? "ctl" : part == RipPart::Tbl ? "tbl" : "sbk";
        Entry(k)["banks"][static_cast<std::size_t>(line)][key] = path;
    }
    // The document's entries go in last, so that a usage error found on the way leaves a
    // document with nothing but the error.
    void Finish() override {
        if (sequences_) out_.Doc()["sequences"] = true;
        // The list is moved out, so this works once, after the last image.
        out_.Doc()["images"] = std::move(list_);
    }

  protected:
    void BankFound(std::size_t k, uint64_t line, const FoundBank& bank) override {
        Json json = {{"line", line},
                     {"offset", bank.Offset},
                     {"ctlLength", bank.CtlLength},
                     {"tblLength", bank.TblLength}};
        // The table keys are left out when no table position is known, so a reader must test for
        // them.
        if (bank.TableAt) {
            json["tableAt"] = *bank.TableAt;
            json["tableAssumed"] = bank.TableAssumed;
            if (bank.TableAssumed && !bank.TableReason.empty()) {
                json["tableReason"] = bank.TableReason;
            }
            if (bank.TableSet) json["tableSet"] = true;
        }
        // Null stands for a file not written; Written replaces it with the path.
        if (command_ == Command::Rip) {
            json["ctl"] = nullptr;
            json["tbl"] = nullptr;
        }
        Entry(k)["banks"].push_back(std::move(json));
    }
    void SeqBankFound(std::size_t k, uint64_t line, const FoundSeqBank& bank) override {
        Json json = {{"line", line},
                     {"offset", bank.Offset},
                     {"count", bank.Count},
                     {"length", bank.Length}};
        if (command_ == Command::Rip) json["sbk"] = nullptr;
        Entry(k)["banks"].push_back(std::move(json));
    }
    // Going through Entry gives an image without banks its place in the list too. On failure,
    // banks found earlier stay beside the error.
    void Ended(std::size_t k, int32_t byteOrder, const std::exception* error) override {
        Json& entry = Entry(k);
        entry["byteOrder"] = byteOrder;
        if (error != nullptr) entry["error"] = ErrorJson(*error);
    }

  private:
    // Fills the list up to k, so that a position equals the image's index even if earlier images
    // have reported nothing: on an empty list, k = 2 makes entries 0, 1 and 2. The reference may
    // go stale once a later call adds entries.
    Json& Entry(std::size_t k) {
        while (list_.size() <= k) {
            list_.push_back({{"path", images_.paths[list_.size()]},
                             {"byteOrder", 0},
                             {"banks", Json::array()}});
        }
        return list_[k];
    }

    Json list_ = Json::array();
};

}  // namespace

// The functions capture this, so the report must outlive the sinks. What is left out is noted on
// stderr here for both forms, which is why the text form's LeftOut is empty.
InstrumentSinks InstrumentReport::Sinks() {
    InstrumentSinks sinks;
    sinks.written = [this](const SamplerPreset& p, const std::string& file) { Preset(p, file); };
    sinks.leftOut = [this](const std::string& name, const std::string& reason) {
        out_.Note(LeftOutLine(name, reason));
        LeftOut(name, reason);
    };
    return sinks;
}

namespace {

class TextInstrumentReport : public InstrumentReport {
  public:
    using InstrumentReport::InstrumentReport;

  protected:
    void Preset(const SamplerPreset& preset, const std::string&) override {
        out_.Line(PresetLine(preset));
    }
    void LeftOut(const std::string&, const std::string&) override {}
};

class JsonInstrumentReport : public InstrumentReport {
  public:
    // Both lists are made at once, so they are present, though empty, when no preset comes.
    explicit JsonInstrumentReport(Output& out) : InstrumentReport(out) {
        out.Doc()["presets"] = Json::array();
        out.Doc()["leftOut"] = Json::array();
    }

  protected:
    void Preset(const SamplerPreset& p, const std::string& file) override {
        out_.Doc()["presets"].push_back({{"name", p.name},
                                         {"path", p.path},
                                         {"bank", p.bank},
                                         {"program", p.program},
                                         {"zones", p.zones.size()},
                                         {"file", file}});
    }
    void LeftOut(const std::string& name, const std::string& reason) override {
        out_.Doc()["leftOut"].push_back({{"name", name}, {"reason", reason}});
    }
};

}  // namespace

namespace {

class TextFileReport : public FileReport {
  public:
    using FileReport::FileReport;
    void Written(const std::string& line) override { out_.Line(line); }
    // The function is not called, so text mode skips the work of building the entry; it must not
    // do anything else the command needs.
    void Entry(const std::function<Json()>&) override {}
};

class JsonFileReport : public FileReport {
  public:
    JsonFileReport(Output& out, Json& list) : FileReport(out), list_(list) {}
    void Written(const std::string&) override {}
    void Entry(const std::function<Json()>& entry) override { list_.push_back(entry()); }

  private:
    // Refers to the caller's list, which must outlive this report.
    Json& list_;
};

}  // namespace

namespace {

std::string Programs(const std::vector<uint8_t>& programs) {
    std::string s;
    for (uint8_t p : programs) s += (s.empty() ? "" : ", ") + Dec(p);
    return s;
}

}  // namespace

// Starts a pair: prints it, notes the programs the bank lacks, then hands the numbers to Paired
// with an empty song list for Song to fill.
void RenderReport::Pair(uint64_t seqLine, int64_t seqOffset, uint64_t bankLine, int64_t bankOffset,
                        const std::vector<uint8_t>& lacks) {
    const std::string songs = "Songs at $" + Hex(static_cast<int32_t>(seqOffset), 8);
    out_.Line(songs + " (line " + Dec(static_cast<int64_t>(seqLine)) +
              ") play through the bank at $" + Hex(static_cast<int32_t>(bankOffset), 8) +
              " (line " + Dec(static_cast<int64_t>(bankLine)) + ")");
    if (!lacks.empty()) {
        out_.Note(songs + ": the bank has no " +
                  (lacks.size() == 1 ? "instrument for program " : "instruments for programs ") +
                  Programs(lacks) + "; their notes are silent");
    }
    Paired({{"seqLine", seqLine},
            {"seqOffset", seqOffset},
            {"bankLine", bankLine},
            {"bankOffset", bankOffset},
            {"missingPrograms", lacks},
            {"songs", Json::array()}});
}

// beforeLine runs ahead of written and skipped lines, even where JSON mode then drops the line. It
// is copied into the functions, so the caller's own may go away; the report may not.
RenderSinks RenderReport::Sinks(const std::function<void()>& beforeLine) {
    RenderSinks sinks;
    sinks.written = [this, beforeLine](const std::string& l) {
        beforeLine();
        out_.Line(l);
    };
    sinks.skipped = [this, beforeLine](const std::string& l) {
        beforeLine();
        out_.Note(l);
    };
    sinks.song = [this](const RenderedSong& s) { Song(s); };
    return sinks;
}

namespace {

class TextRenderReport : public RenderReport {
  public:
    using RenderReport::RenderReport;
    void End(int32_t) override {}

  protected:
    void Paired(Json) override {}
    void Song(const RenderedSong&) override {}
};

// With pairs, songs are nested in the pair they belong to, and the calls must run Pair, Song for
// its songs, then PairDone. Without, they go straight into a flat "songs" list.
class JsonRenderReport : public RenderReport {
  public:
    JsonRenderReport(Output& out, bool pairs) : RenderReport(out), pairs_(pairs) {
        out.Doc()[pairs ? "pairs" : "songs"] = Json::array();
    }
    // Moves the pair out, so the next Pair must come before further songs.
    void PairDone() override { out_.Doc()["pairs"].push_back(std::move(pair_)); }
    void End(int32_t passedOver) override { out_.Doc()["passedOver"] = passedOver; }

  protected:
    void Paired(Json pair) override { pair_ = std::move(pair); }
    // A written song has a null reason; one not written has null seconds, frames and peak instead.
    // The peak is scaled so that 32767 gives 1.0 and 16384 about 0.5.
    void Song(const RenderedSong& s) override {
        (pairs_ ? pair_["songs"] : out_.Doc()["songs"])
            .push_back({{"entry", s.number},
                        {"path", s.path},
                        {"written", s.written},
                        {"reason", s.written ? Json(nullptr) : Json(s.reason)},
                        {"seconds", s.written ? Json(s.seconds) : Json(nullptr)},
                        {"frames", s.written ? Json(s.frames) : Json(nullptr)},
                        {"fades", s.fades},
                        {"peak", s.written ? Json(s.peak / 32767.0) : Json(nullptr)},
                        {"skipped", s.skipped}});
    }

  private:
    const bool pairs_;
    Json pair_;
};

}  // namespace

namespace {

class TextInfoReport : public InfoReport {
  public:
    using InfoReport::InfoReport;
    void Show(const std::string& path, bool exact) override {
        const LineSink line = [this](const std::string& text) { out_.Line(text); };
        if (exact) {
            ListExtent(path, line);
            return;
        }
        Session session;
        ListControlFile(session, path, line);
    }
};

class JsonInfoReport : public InfoReport {
  public:
    using InfoReport::InfoReport;
    // The path goes in before the file is read, so it stands beside the error if reading throws.
    // Unlike the text form, exact adds the extent to the model and does not replace it.
    void Show(const std::string& path, bool exact) override {
        Json& doc = out_.Doc();
        doc["path"] = path;
        const BankModel model = ReadBankModel(ReadWholeFile(path, WholeFile::Control));
        if (exact) {
            const BankExtent extent = MeasureExact(model);
            doc["extent"] = {{"ctlLength", extent.ctlLength}, {"tblLength", extent.tblLength}};
        }
        doc["model"] = BankModelJson(model);
    }
};

}  // namespace

std::unique_ptr<InfoReport> MakeInfoReport(Output& out) {
    if (out.json()) return std::make_unique<JsonInfoReport>(out);
    return std::make_unique<TextInfoReport>(out);
}

// The list is used by the JSON form only.
std::unique_ptr<FileReport> MakeFileReport(Output& out, Json& list) {
    if (out.json()) return std::make_unique<JsonFileReport>(out, list);
    return std::make_unique<TextFileReport>(out);
}

std::unique_ptr<InstrumentReport> MakeInstrumentReport(Output& out) {
    if (out.json()) return std::make_unique<JsonInstrumentReport>(out);
    return std::make_unique<TextInstrumentReport>(out);
}

std::unique_ptr<RenderReport> MakeRenderReport(Output& out, bool pairs) {
    if (out.json()) return std::make_unique<JsonRenderReport>(out, pairs);
    return std::make_unique<TextRenderReport>(out);
}

std::unique_ptr<ImageReport> MakeImageReport(Output& out, const BatchImages& images,
                                             ImageReport::Command command, bool sequences) {
    if (out.json()) return std::make_unique<JsonImageReport>(out, images, command, sequences);
    return std::make_unique<TextImageReport>(out, images, command, sequences);
}

}  // namespace bh::cli
