// The system-independent part of OutputFile: the check against the command's inputs, the
// temporary name and the order of flush, close and rename.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

#include "common/error.h"
#include "common/file.h"
#include "common/temporaries.h"
#include "common/text.h"

namespace bh {
namespace {

// Random enough that two runs writing into one folder at once pick different names; the
// exclusive create settles the rare clash, and the counter keeps one process's names apart even
// where random_device gives the same numbers in every process.
std::string TempName(const std::string& path) {
    static std::mt19937_64 rng = [] {
        std::random_device device;
        auto now =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seq{device(), device(), static_cast<uint32_t>(now),
                          static_cast<uint32_t>(now >> 32)};
        return std::mt19937_64(seq);
    }();
    static uint32_t counter = 0;
    const uint64_t r = rng() + ++counter;
    return path + "." + Hex(static_cast<uint32_t>(r >> 32), 8) + Hex(static_cast<uint32_t>(r), 8) +
           ".tmp";
}

}  // namespace

namespace temporaries {
namespace {

// A slot goes Free -> Filling -> Kept, and back to Free when its OutputFile is done with it;
// a handler takes Kept to Taken, which nothing leaves again, as the process is ending.
enum State : int { kFree, kFilling, kKept, kTaken };

// A path as long as the systems allow (PATH_MAX, MAX_PATH in UTF-8), and its final zero.
constexpr std::size_t kPathBytes = 4096;

struct Slot {
    std::atomic<int> state{kFree};
    std::array<char, kPathBytes> path{};
};

static_assert(std::atomic<int>::is_always_lock_free, "a handler may not wait for a lock");

// Far more than a command keeps open at once; an output that finds them all taken only misses
// the handler.
std::array<Slot, 16> slots;

}  // namespace

int Add(const std::string& path) noexcept {
    if (path.size() >= kPathBytes) return -1;
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
        Slot& slot = slots[static_cast<std::size_t>(i)];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
            continue;
        }
        std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
        slot.state.store(kKept, std::memory_order_release);
        return i;
    }
    return -1;
}

void Drop(int slot) noexcept {
    if (slot < 0) return;
    int expected = kKept;
    slots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, kFree,
                                                                        std::memory_order_release);
}

void TakeAll(void (*remove)(const char* path)) noexcept {
    for (Slot& slot : slots) {
        int expected = kKept;
        if (slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
            remove(slot.path.data());
        }
    }
}

}  // namespace temporaries

OutputFile::OutputFile(File file, std::string path, std::string temp, bool replacing)
    : file_(std::move(file)),
      path_(std::move(path)),
      temp_(std::move(temp)),
      replacing_(replacing),
      slot_(temporaries::Add(temp_)) {}

void RefuseInput(const std::string& path, std::span<const FileId> inputs) {
    const std::optional<FileId> id = IdOf(path);
    if (id && std::find(inputs.begin(), inputs.end(), *id) != inputs.end()) {
        throw Error(msg::kOutputIsInput, path);
    }
}

OutputFile OutputFile::Create(const std::string& path, std::span<const FileId> inputs) {
    RefuseInput(path, inputs);
    const std::optional<FileId> id = IdOf(path);
    // The rename would replace a read-only file that no write could change.
    if (id && !Writable(path)) throw IoError(io::kAccessDenied, path);
    for (int attempt = 0;; ++attempt) {
        std::string temp = TempName(path);
        const temporaries::HoldSignals held;
        if (std::optional<File> file = CreateNew(temp, path)) {
            return OutputFile(std::move(*file), path, std::move(temp), id.has_value());
        }
        // Something of that name exists: another run's file, or a link planted in its place.
        if (attempt == 100) throw IoError(io::kAccessDenied, path);
    }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      replacing_(other.replacing_),
      slot_(other.slot_) {
    other.temp_.clear();
    other.slot_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Discard();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        temp_ = std::move(other.temp_);
        replacing_ = other.replacing_;
        slot_ = other.slot_;
        other.temp_.clear();
        other.slot_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Commit() {
    if (replacing_) file_.Flush();
    file_.Close();
    // Forgotten before the rename, so that a handler never removes a name that may no longer be
    // ours; a signal meanwhile waits until the name is gone.
    const temporaries::HoldSignals held;
    Forget();
    Replace(temp_, path_);
    temp_.clear();
}

void OutputFile::Discard() noexcept {
    if (temp_.empty()) return;
    const temporaries::HoldSignals held;
    Forget();
    file_ = File();  // closed unchecked: an error is already on its way
    Remove(temp_);
    temp_.clear();
}

void OutputFile::Forget() noexcept {
    temporaries::Drop(slot_);
    slot_ = -1;
}

}  // namespace bh
