/*
 * Lists the sequence banks that ROM images hold, or copies each one out to a file of its own. Both
 * entry points go through the images one after another on the calling thread and take the banks
 * from the core's search through a callback. An Error from one image goes to ReportError and turns
 * the exit code into kExitFailed, while the next image is still handled; exceptions of other types
 * leave the function. Listing prints as it searches, whereas ripping first searches every image
 * and only then writes. Both gather one JSON entry per image and hand the list to the document as
 * their last step.
 */
#include "cli/cli.h"
#include "common/error.h"
#include "rom/rip.h"
#include "rom/seq_search.h"

namespace bh::cli {

namespace {

// The line is the bank's 0-based place in its image's list, which is the number --line takes.
// Ripping adds an "sbk" key to this object; a plain listing leaves it as it is.
Json SeqBankJson(const FoundSeqBank& bank, std::size_t line) {
    return {
        {"line", line}, {"offset", bank.Offset}, {"count", bank.Count}, {"length", bank.Length}};
}

std::string SeqLine(const FoundSeqBank& bank) {
    return FoundSeqLine(bank.Offset, bank.Count, bank.Length);
}

// The document's entries go in last, so that a usage error found on the way leaves a document
// with nothing but the error.
void PutImages(Output& out, Json list) {
    // The image entries are built by the same ImageJson as those of the sound-bank commands, which
    // do not set this key, so it tells a reader of the document which kind of bank the entries
    // hold.
    out.Doc()["sequences"] = true;
    out.Doc()["images"] = std::move(list);
}

}  // namespace

// The caller decides named, because a folder given with --recursive needs the path prefix even
// when it holds a single file. The unreadable list runs parallel to images and may be shorter or
// empty: an image past its end, or with a null pointer there, is searched normally.
int SearchSequences(const std::vector<std::string>& images, bool named, Output& out,
                    const std::vector<std::exception_ptr>& unreadable) {
    int code = kExitOk;
    Json list = Json::array();
    for (std::size_t k = 0; k < images.size(); ++k) {
        const std::string& image = images[k];
        const std::string prefix = named ? image + ": " : "";
        Json entry = ImageJson(image);
        // The callback appends through this reference, so entry has to stay where it is until the
        // search is over; it is moved into the list only at the end of the pass.
        Json& banks = entry["banks"];
        int32_t mode = 0;
        try {
            // Rethrown inside the try so that a folder that could not be walked reaches the same
            // handler as a failed search, and keeps its place in the order of the output.
            if (k < unreadable.size() && unreadable[k]) std::rethrow_exception(unreadable[k]);
            // Nothing found is no failure; stdout keeps to found-sequence lines for scripts.
            const int32_t found = FindSeqBanks(
                image,
                [&](const FoundSeqBank& bank) {
                    // Printed as soon as the bank is found, so lines already out stay on stdout
                    // when the search of this image fails later.
                    out.Line(prefix + SeqLine(bank));
                    if (out.json()) banks.push_back(SeqBankJson(bank, banks.size()));
                },
                &mode);
            // A search that throws never gets here, so a failed image is reported by its error
            // alone and not also as holding no bank.
            if (found == 0) out.Note(prefix + kNoSeqBankFound);
        } catch (const Error&) {
            // The entry is passed even without JSON output; it is then a local that is dropped at
            // the end of the pass.
            ReportError(std::current_exception(), out, &entry);
            code = kExitFailed;
        }
        // Set after the handler so that a failed image carries a byte order too: it remains 0 if
        // the error came before the search was called.
        entry["byteOrder"] = mode;
        if (out.json()) list.push_back(std::move(entry));
    }
    PutImages(out, std::move(list));
    return code;
}

// An empty chosen set means every bank, and no folder means that the name from RipFileName is used
// as it stands. Rip calls this only after it has refused images whose files would share names, so
// that check is not repeated here.
int RipSequences(const std::vector<std::string>& images, const std::set<uint64_t>& chosen,
                 const std::optional<std::string>& folder, Output& out) {
    const bool named = images.size() > 1;
    struct Searched {
        int32_t byteOrder = 0;
        std::vector<FoundSeqBank> banks;
        bool failed = false;
    };
    // Every image is searched before anything is written, so that a line one of them lacks is
    // a usage error with no file made.
    std::vector<Searched> searched(images.size());
    // With JSON output the first pass adds exactly one entry per image, failed ones included, so
    // list[k] belongs to images[k] in the second pass. The list no longer grows by then, which
    // keeps the pointers into it valid.
    Json list = Json::array();
    int code = kExitOk;
    for (std::size_t k = 0; k < images.size(); ++k) {
        Json entry = ImageJson(images[k]);
        try {
            // The byte order is stored with the banks because the copy in the second pass needs
            // it.
            FindSeqBanks(
                images[k], [&](const FoundSeqBank& bank) { searched[k].banks.push_back(bank); },
                &searched[k].byteOrder);
        } catch (const Error&) {
            ReportError(std::current_exception(), out, &entry);
            // Banks found before the failure stay in the list and show up in the JSON entry, but
            // the flag keeps the second pass from writing any of them.
            searched[k].failed = true;
            code = kExitFailed;
        }
        const std::size_t count = searched[k].banks.size();
        for (uint64_t index : chosen) {
            if (searched[k].failed || count == 0 || index < count) continue;
            throw UsageError("--line " + std::to_string(index) + " is not a found-sequence line (" +
                             std::to_string(count) + " found" + (named ? " in " + images[k] : "") +
                             ")");
        }
        if (out.json()) {
            entry["byteOrder"] = searched[k].byteOrder;
            for (std::size_t i = 0; i < count; ++i) {
                Json b = SeqBankJson(searched[k].banks[i], i);
                // Replaced by the file's name once the bank has been copied. A null left at the
                // end marks a bank that was not written, whether it was not chosen, its image
                // failed or its copy did.
                b["sbk"] = nullptr;
                entry["banks"].push_back(std::move(b));
            }
            list.push_back(std::move(entry));
        }
    }
    for (std::size_t k = 0; k < images.size(); ++k) {
        const Searched& s = searched[k];
        Json* entry = out.json() ? &list[k] : nullptr;
        if (s.failed) continue;
        if (s.banks.empty()) {
            out.Note((named ? images[k] + ": " : "") + kNoSeqBankFound);
            continue;
        }
        // The try encloses the image's whole loop, so the first copy that fails ends this image.
        // Files written before it remain, with their names printed and in the entry, and the next
        // image is still ripped.
        try {
            for (std::size_t i = 0; i < s.banks.size(); ++i) {
                if (!chosen.empty() && chosen.count(i) == 0) continue;
                const FoundSeqBank& bank = s.banks[i];
                // Going through uint32_t keeps the low 32 bits of the index, so the number wraps
                // modulo 2^32 for larger ones.
                const auto number = static_cast<int32_t>(static_cast<uint32_t>(i));
                std::string sbk = RipFileName(number, images[k], "sbk");
                if (folder) sbk = IntoFolder(*folder, sbk);
                CopyRomStretch(images[k], sbk, bank.Offset, bank.Length, s.byteOrder);
                // The name is printed and entered only after the copy has returned, so a file that
                // failed is not announced as written.
                out.Line(sbk);
                if (entry != nullptr) (*entry)["banks"][i]["sbk"] = sbk;
            }
        } catch (const Error&) {
            ReportError(std::current_exception(), out, entry);
            code = kExitFailed;
        }
    }
    PutImages(out, std::move(list));
    return code;
}

}  // namespace bh::cli
