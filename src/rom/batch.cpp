#include "rom/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "bank/session.h"
#include "common/error.h"
#include "common/file.h"
#include "common/path.h"
#include "common/text.h"
#include "rom/exact.h"
#include "rom/search.h"

namespace bh {

namespace {

void AddFilesBelow(const std::string& dir, BatchImages& images) {
    std::vector<std::pair<std::string, std::exception_ptr>> found;
    std::vector<std::string> folders = {dir};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        try {
            for (const FolderEntry& entry : ListFolder(folder)) {
                const std::string path = IntoFolder(folder, entry.name);
                if (!entry.folder) {
                    found.emplace_back(path, nullptr);
                } else if (!entry.link) {
                    folders.push_back(path);
                }
            }
        } catch (const Error&) {
            found.emplace_back(folder, std::current_exception());
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [path, error] : found) {
        images.paths.push_back(std::move(path));
        images.unreadable.push_back(std::move(error));
    }
}

// Thrown through the core's search to end it once an image's events have failed.
struct SearchStopped {};

using Found = std::variant<FoundBank, FoundSeqBank>;

// One image's state, shared by its search thread and whoever is handing events over.
struct ImageState {
    bool streaming = false;      // its turn has come: found banks go straight to the events
    std::vector<Found> pending;  // found before its turn
    bool searched = false;
    int32_t byteOrder = 0;
    std::exception_ptr error;  // of the search, or of the events' found
};

}  // namespace

BatchImages CollectImages(const std::vector<std::string>& operands, bool recursive) {
    BatchImages images;
    images.named = operands.size() > 1;
    for (const std::string& operand : operands) {
        if (recursive && IsFolder(operand)) {
            images.named = true;
            AddFilesBelow(operand, images);
        } else {
            images.paths.push_back(operand);
            images.unreadable.emplace_back();
        }
    }
    return images;
}

void SearchImages(const BatchImages& images, BatchFind find, const ImageEvents& events) {
    const std::size_t n = images.paths.size();
    std::vector<ImageState> state(n);
    std::mutex mutex;  // guards state and serializes the events
    std::condition_variable searched;

    // Under the lock. A found that throws ends the image's events: its error is kept and the
    // rest of its banks are dropped.
    auto hand = [&](ImageState& s, std::size_t k, const Found& found) {
        if (s.error) return;
        try {
            if (const auto* bank = std::get_if<FoundBank>(&found)) {
                events.found(k, s.byteOrder, *bank);
            } else {
                events.foundSeq(k, s.byteOrder, std::get<FoundSeqBank>(found));
            }
        } catch (...) {
            s.error = std::current_exception();
        }
    };
    auto search = [&](std::size_t k) {
        ImageState& s = state[k];
        Session session;
        int32_t mode = 0;
        std::exception_ptr error;
        try {
            if (k < images.unreadable.size() && images.unreadable[k]) {
                std::rethrow_exception(images.unreadable[k]);
            }
            auto sink = [&](Found found) {
                std::lock_guard<std::mutex> lock(mutex);
                s.byteOrder = mode;
                if (s.streaming) {
                    hand(s, k, found);
                } else if (!s.error) {
                    s.pending.push_back(std::move(found));
                }
                // The image's events have failed: its search has nothing more to give.
                if (s.error) throw SearchStopped();
            };
            const std::string& image = images.paths[k];
            switch (find) {
                case BatchFind::Banks:
                    FindBanks(session, image, sink, &mode);
                    break;
                case BatchFind::ExactBanks:
                    FindBanksExact(image, sink, &mode);
                    break;
                case BatchFind::Sequences:
                    FindSeqBanks(image, sink, &mode);
                    break;
            }
        } catch (const SearchStopped&) {
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (!s.error) s.error = error;
        s.byteOrder = mode;
        s.searched = true;
        searched.notify_all();
    };

    const std::size_t workers =
        std::min<std::size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < n; k = next++) search(k);
    };
    std::vector<std::thread> threads;
    auto stop = [&] {
        next = n;
        for (std::thread& t : threads) t.join();
    };
    // Nothing leaves here before every thread is joined, whatever the events or the system
    // throw.
    try {
        if (workers > 1) {
            for (std::size_t w = 0; w < workers; ++w) {
                try {
                    threads.emplace_back(work);
                } catch (const std::system_error&) {
                    // Fewer threads than cores, or none, still search every image.
                    break;
                }
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            ImageState& s = state[k];
            std::unique_lock<std::mutex> lock(mutex);
            for (const Found& found : s.pending) hand(s, k, found);
            s.pending = {};
            s.streaming = true;
            if (threads.empty()) {
                // One image, or no thread to be had: each is searched here in turn, streaming
                // from the start.
                lock.unlock();
                search(k);
                lock.lock();
            }
            searched.wait(lock, [&] { return s.searched; });
            events.end(k, s.byteOrder, s.error);
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

std::string RipPlan::Target(const std::string& defaultName) const {
    return folder ? IntoFolder(*folder, defaultName) : defaultName;
}

void RefuseCollidingImages(const RipPlan& plan, const std::vector<std::string>& paths) {
    std::map<std::string, std::string> seen;  // the files' common name, less "[NN].ext"
    for (const std::string& image : paths) {
        const std::string stem = plan.Target(StripExtension(image));
        const auto [it, added] = seen.emplace(stem, image);
        if (!added) {
            throw Error(ImagesCollide(it->second, image, stem + "[NN].*"));
        }
    }
}

namespace {

// Writes found line index of the image as its files, each named to the events once written.
void RipLine(const RipPlan& plan, const std::string& image, std::size_t k, int32_t byteOrder,
             uint64_t index, const Found& found, const RipEvents& events) {
    // RipFileName takes the index modulo 2^32 as the window's does; all its digits are shown.
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(index));
    if (const auto* seq = std::get_if<FoundSeqBank>(&found)) {
        const std::string sbk = plan.Target(RipFileName(number, image, "sbk"));
        CopyRomStretch(image, sbk, seq->Offset, seq->Length, byteOrder);
        events.written(k, index, RipPart::Sbk, sbk);
        return;
    }
    const FoundBank& bank = std::get<FoundBank>(found);
    const std::string ctl = plan.Target(RipFileName(number, image, "ctl"));
    const std::string tbl = plan.Target(RipFileName(number, image, "tbl"));
    // A table placed where it cannot be copied whole leaves no control file without its table.
    CheckBankStretches(image, bank);
    // Both names are checked before either is written, so that a table name that leads to the
    // image leaves no control file of the pair behind.
    if (const std::optional<FileId> source = IdOf(image)) {
        RefuseInput(ctl, std::span(&*source, 1));
        RefuseInput(tbl, std::span(&*source, 1));
    }
    CopyRomStretch(image, ctl, bank.Offset, bank.CtlLength, byteOrder);
    events.written(k, index, RipPart::Ctl, ctl);
    CopyRomStretch(image, tbl, TableOffset(bank), bank.TblLength, byteOrder);
    events.written(k, index, RipPart::Tbl, tbl);
}

// What one image left for the rip after its search: the lines chosen and how the search ended.
struct Searched {
    uint64_t count = 0;
    int32_t byteOrder = 0;
    std::vector<std::pair<uint64_t, Found>> chosen;
    std::exception_ptr error;
};

}  // namespace

void RipImages(const BatchImages& images, BatchFind find, const RipPlan& plan,
               const RipEvents& events) {
    const std::vector<std::string>& paths = images.paths;
    std::vector<Searched> searched(paths.size());
    // Takes image k's next line, ripping it at once when every line is ripped.
    auto take = [&](std::size_t k, int32_t byteOrder, Found found) {
        Searched& s = searched[k];
        const uint64_t index = s.count++;
        if (auto* bank = std::get_if<FoundBank>(&found)) {
            if (plan.tableAt && plan.lines.count(index) != 0) {
                bank->TableAt = *plan.tableAt;
                bank->TableSet = true;
                bank->TableAssumed = false;
                bank->TableReason.clear();
            }
            events.found(k, index, *bank);
        } else {
            events.foundSeq(k, index, std::get<FoundSeqBank>(found));
        }
        if (plan.lines.empty()) {
            RipLine(plan, paths[k], k, byteOrder, index, found, events);
        } else if (plan.lines.count(index) != 0) {
            s.chosen.emplace_back(index, std::move(found));
        }
    };
    SearchImages(
        images, find,
        {[&](std::size_t k, int32_t byteOrder, const FoundBank& bank) { take(k, byteOrder, bank); },
         [&](std::size_t k, int32_t byteOrder, const FoundSeqBank& bank) {
             take(k, byteOrder, bank);
         },
         [&](std::size_t k, int32_t byteOrder, std::exception_ptr error) {
             Searched& s = searched[k];
             s.byteOrder = byteOrder;
             if (plan.lines.empty()) {
                 events.end(k, byteOrder, s.count, error);
             } else {
                 s.error = error;
             }
         }});
    if (plan.lines.empty()) return;

    for (std::size_t k = 0; k < paths.size(); ++k) {
        const Searched& s = searched[k];
        if (s.error || s.count == 0) continue;
        for (uint64_t index : plan.lines) {
            if (index >= s.count) throw MissingLine(k, index, s.count);
        }
    }
    // Like the window's selection, the chosen lines are ripped once each, in list order.
    for (std::size_t k = 0; k < paths.size(); ++k) {
        Searched& s = searched[k];
        if (!s.error) {
            try {
                for (const auto& [index, found] : s.chosen) {
                    RipLine(plan, paths[k], k, s.byteOrder, index, found, events);
                }
            } catch (...) {
                s.error = std::current_exception();
            }
        }
        events.end(k, s.byteOrder, s.count, s.error);
    }
}

}  // namespace bh
