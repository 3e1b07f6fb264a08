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

[[noreturn]] void FailDir(const std::string& dir, const std::error_code& ec) {
    if (ec == std::errc::permission_denied) throw IoError(io::kAccessDenied, dir);
    throw IoError(ec.value(), dir);
}

// The regular files below dir, in the order of their paths, so that a run's output does not
// depend on the order the file system lists them in. Links to folders are not followed.
void AddFilesBelow(const std::string& dir, std::vector<std::string>& images) {
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(FsPath(dir), ec);
    if (ec) FailDir(dir, ec);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) FailDir(dir, ec);
        std::error_code typeEc;
        if (it->is_regular_file(typeEc)) found.push_back(Utf8(it->path()));
    }
    if (ec) FailDir(dir, ec);
    std::sort(found.begin(), found.end());
    images.insert(images.end(), found.begin(), found.end());
}

bool IsDir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(FsPath(path), ec);
}

ImageSearch SearchOne(const std::string& path) {
    // Nothing may leave a search thread: every failure is the image's own result.
    ImageSearch r;
    Session session;
    try {
        r.path = path;
        FindBanks(session, path, [&](const FoundBank& bank) { r.banks.push_back(bank); });
    } catch (...) {
        r.error = std::current_exception();
    }
    r.byteOrder = session.ByteOrderMode;
    return r;
}

}  // namespace

void SearchImages(const std::vector<std::string>& images,
                  const std::function<void(const ImageSearch&)>& done) {
    const std::size_t workers =
        std::min<std::size_t>(images.size(), std::max(1u, std::thread::hardware_concurrency()));
    if (workers <= 1) {
        for (const std::string& image : images) done(SearchOne(image));
        return;
    }
    std::vector<ImageSearch> results(images.size());
    std::vector<bool> ready(images.size(), false);
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < images.size(); k = next++) {
            ImageSearch r = SearchOne(images[k]);
            std::lock_guard<std::mutex> lock(mutex);
            results[k] = std::move(r);
            ready[k] = true;
            readyChanged.notify_all();
        }
    };
    std::vector<std::thread> threads;
    // Nothing leaves here before every thread is joined, whatever done or the system throws.
    try {
        for (std::size_t w = 0; w < workers; ++w) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                // Fewer threads than cores still search every image.
                if (threads.empty()) throw;
                break;
            }
        }
        for (std::size_t k = 0; k < images.size(); ++k) {
            ImageSearch r;
            {
                std::unique_lock<std::mutex> lock(mutex);
                readyChanged.wait(lock, [&] { return ready[k]; });
                r = std::move(results[k]);
            }
            done(r);
        }
    } catch (...) {
        next = images.size();
        for (std::thread& t : threads) t.join();
        throw;
    }
    for (std::thread& t : threads) t.join();
}

namespace {

std::vector<std::string> ImageOperands(const Parsed& args, bool& named) {
    std::vector<std::string> images;
    named = args.operands.size() > 1;
    for (const std::string& operand : args.operands) {
        if (args.Has("recursive") && IsDir(operand)) {
            named = true;
            AddFilesBelow(operand, images);
        } else {
            images.push_back(operand);
        }
    }
    return images;
}

}  // namespace

Json FoundBankJson(const FoundBank& bank, std::size_t line) {
    return {{"line", line},
            {"offset", bank.Offset},
            {"ctlLength", bank.CtlLength},
            {"tblLength", bank.TblLength}};
}

int Search(const Parsed& args, Output& out) {
    bool named = false;
    const std::vector<std::string> images = ImageOperands(args, named);
    int code = kExitOk;
    Json list = Json::array();
    SearchImages(images, [&](const ImageSearch& r) {
        const std::string prefix = named ? r.path + ": " : "";
        Json entry{{"path", r.path}, {"byteOrder", r.byteOrder}, {"banks", Json::array()}};
        for (std::size_t k = 0; k < r.banks.size(); ++k) {
            const FoundBank& b = r.banks[k];
            entry["banks"].push_back(FoundBankJson(b, k));
            out.Line(prefix + FoundBankLine(b.Offset, b.CtlLength, b.TblLength));
        }
        if (r.error) {
            code = kExitFailed;
            try {
                std::rethrow_exception(r.error);
            } catch (const std::exception& e) {
                out.Note(ErrorLine(e));
                entry["error"] = ErrorJson(e);
            }
        } else if (r.banks.empty()) {
            out.Line(prefix + kNoBankFound);
        }
        list.push_back(std::move(entry));
    });
    out.Doc()["images"] = std::move(list);
    return code;
}

}  // namespace bh::cli
