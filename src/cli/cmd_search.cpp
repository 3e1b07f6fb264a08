#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/cli.h"
#include "common/error.h"
#include "rom/exact.h"
#include "rom/search.h"

namespace bh::cli {

namespace {

namespace fs = std::filesystem;

// The core's paths are UTF-8; std::filesystem's narrow strings are not on Windows.
fs::path FsPath(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::exception_ptr DirError(const std::string& dir, const std::error_code& ec) {
    if (ec == std::errc::permission_denied) {
        return std::make_exception_ptr(IoError(io::kAccessDenied, dir));
    }
    return std::make_exception_ptr(IoError(ec.value(), dir));
}

// The files below dir in the order of their paths, so that a run's output does not depend on
// the order the file system lists them in; links to folders are not followed. Every other
// entry that is no folder goes in, so that one that cannot be read as an image (a FIFO, a
// dangling link, a file that may not be read) is reported by the search like an image named
// on its own. A folder that cannot be read goes in at its place with its error, and the walk
// goes on beside it.
void AddFilesBelow(const std::string& dir, std::vector<std::string>& images,
                   std::vector<std::exception_ptr>& unreadable) {
    std::vector<std::pair<std::string, std::exception_ptr>> found;
    std::vector<fs::path> folders = {FsPath(dir)};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code typeEc;
            if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) {
                folders.push_back(it->path());
            } else if (!it->is_directory(typeEc)) {
                found.emplace_back(Utf8(it->path()), nullptr);
            }
        }
        if (ec) found.emplace_back(Utf8(folder), DirError(Utf8(folder), ec));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    unreadable.resize(images.size());
    for (auto& [path, error] : found) {
        images.push_back(std::move(path));
        unreadable.push_back(std::move(error));
    }
}

bool IsDir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(FsPath(path), ec);
}

// Thrown through the core's search to end it once an image's events have failed.
struct SearchStopped {};

// One image's state, shared by its search thread and whoever is handing events over.
struct ImageState {
    bool streaming = false;          // its turn has come: found banks go straight to the events
    std::vector<FoundBank> pending;  // found before its turn
    bool searched = false;
    int32_t byteOrder = 0;
    std::exception_ptr error;  // of the search, or of the events' found
};

}  // namespace

void SearchImages(const std::vector<std::string>& images, const ImageEvents& events, bool exact,
                  const std::vector<std::exception_ptr>& unreadable) {
    const std::size_t n = images.size();
    std::vector<ImageState> state(n);
    std::mutex mutex;  // guards state and serializes the events
    std::condition_variable searched;

    // Under the lock. A found that throws ends the image's events: its error is kept and the
    // rest of its banks are dropped.
    auto hand = [&](ImageState& s, std::size_t k, const FoundBank& bank) {
        if (s.error) return;
        try {
            events.found(k, s.byteOrder, bank);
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
            if (k < unreadable.size() && unreadable[k]) std::rethrow_exception(unreadable[k]);
            const FoundBankSink sink = [&](const FoundBank& bank) {
                std::lock_guard<std::mutex> lock(mutex);
                s.byteOrder = mode;
                if (s.streaming) {
                    hand(s, k, bank);
                } else if (!s.error) {
                    s.pending.push_back(bank);
                }
                // The image's events have failed: its search has nothing more to give.
                if (s.error) throw SearchStopped();
            };
            if (exact) {
                FindBanksExact(images[k], sink, &mode);
            } else {
                FindBanks(session, images[k], sink, &mode);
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
            for (const FoundBank& bank : s.pending) hand(s, k, bank);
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

namespace {

// unreadable: for each image, the error of a folder that could not be walked, or null.
std::vector<std::string> ImageOperands(const Parsed& args, bool& named,
                                       std::vector<std::exception_ptr>& unreadable) {
    std::vector<std::string> images;
    named = args.operands.size() > 1;
    for (const std::string& operand : args.operands) {
        if (args.Has("recursive") && IsDir(operand)) {
            named = true;
            AddFilesBelow(operand, images, unreadable);
        } else {
            images.push_back(operand);
        }
    }
    unreadable.resize(images.size());
    return images;
}

}  // namespace

bool ExactMeasure(const Parsed& args) {
    if (args.Has("fixed-lengths")) {
        if (args.Has("exact")) throw UsageError("--fixed-lengths does not take --exact");
        if (args.Has("sequences")) throw UsageError("--sequences does not take --fixed-lengths");
        return false;
    }
    if (args.Has("sequences") && args.Has("exact")) {
        throw UsageError("--sequences does not take --exact");
    }
    return true;
}

Json FoundBankJson(const FoundBank& bank, std::size_t line) {
    Json json = {{"line", line},
                 {"offset", bank.Offset},
                 {"ctlLength", bank.CtlLength},
                 {"tblLength", bank.TblLength}};
    if (bank.TableAt) {
        json["tableAt"] = *bank.TableAt;
        json["tableAssumed"] = bank.TableAssumed;
        if (bank.TableAssumed && !bank.TableReason.empty()) json["tableReason"] = bank.TableReason;
        if (bank.TableSet) json["tableSet"] = true;
    }
    return json;
}

void ReportError(std::exception_ptr error, Output& out, Json* entry) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        out.Note(ErrorLine(e));
        if (entry != nullptr) (*entry)["error"] = ErrorJson(e);
    }
}

Json ImageJson(const std::string& path) {
    return {{"path", path}, {"byteOrder", 0}, {"banks", Json::array()}};
}

int Search(const Parsed& args, Output& out) {
    bool named = false;
    const bool exact = ExactMeasure(args);
    std::vector<std::exception_ptr> unreadable;
    const std::vector<std::string> images = ImageOperands(args, named, unreadable);
    if (args.Has("sequences")) return SearchSequences(images, named, out, unreadable);
    int code = kExitOk;
    // The document's entries, only with --json: a single image's banks otherwise take no
    // memory at all.
    Json list = Json::array();
    auto entry = [&](std::size_t k) -> Json& {
        while (list.size() <= k) list.push_back(ImageJson(images[list.size()]));
        return list[k];
    };
    std::size_t line = 0;  // the found-bank line of the image now handed over
    SearchImages(images,
                 {[&](std::size_t k, int32_t, const FoundBank& b) {
                      const std::string prefix = named ? images[k] + ": " : "";
                      out.Line(prefix + BankLine(b));
                      if (out.json()) entry(k)["banks"].push_back(FoundBankJson(b, line));
                      ++line;
                  },
                  [&](std::size_t k, int32_t byteOrder, std::exception_ptr error) {
                      Json* e = out.json() ? &entry(k) : nullptr;
                      if (e != nullptr) (*e)["byteOrder"] = byteOrder;
                      if (error) {
                          code = kExitFailed;
                          ReportError(error, out, e);
                      } else if (line == 0) {
                          out.Line((named ? images[k] + ": " : "") + kNoBankFound);
                      }
                      line = 0;
                  }},
                 exact, unreadable);
    out.Doc()["images"] = std::move(list);
    return code;
}

}  // namespace bh::cli
