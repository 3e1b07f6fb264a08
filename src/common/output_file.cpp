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

// A name of its own beside the final one, no longer than it when that is 15 bytes or more (and
// 15 at most when it is shorter), so that it fits wherever the final name fits. Random enough
// that two runs writing into one folder at once pick different names; the exclusive create
// settles the rare clash, and the counter keeps one process's names apart even where
// random_device gives the same numbers in every process.
std::string TempName(const std::string& name) {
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
    constexpr std::size_t kFrame = 7;  // "~bh" and ".tmp"
    const std::size_t digits =
        std::clamp<std::size_t>(name.size() > kFrame ? name.size() - kFrame : 0, 8, 16);
    const std::string hex =
        Hex(static_cast<uint32_t>(r >> 32), 8) + Hex(static_cast<uint32_t>(r), 8);
    return "~bh" + hex.substr(0, digits) + ".tmp";
}

}  // namespace

namespace temporaries {
namespace {

// A slot goes Free -> Filling -> Kept, and back to Free when its OutputFile is done with it;
// a handler takes Kept to Taken, which nothing leaves again, as the process is ending.
enum State : int { kFree, kFilling, kKept, kTaken };

// A temporary file's name (POSIX keeps the folder's handle beside it) or a path of MAX_PATH
// characters in UTF-8 (Windows), and its final zero.
constexpr std::size_t kPathBytes = 800;

struct Slot {
    std::atomic<int> state{kFree};
    intptr_t folder = -1;
    std::array<char, kPathBytes> path{};
};

static_assert(std::atomic<int>::is_always_lock_free, "a handler may not wait for a lock");

// Far more than a command keeps open at once, a batch's waiting files included; an output that
// finds them all taken only misses the handler.
std::array<Slot, 96> slots;

}  // namespace

int Add(intptr_t folder, const std::string& path) noexcept {
    if (path.size() >= kPathBytes) return -1;
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
        Slot& slot = slots[static_cast<std::size_t>(i)];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
            continue;
        }
        slot.folder = folder;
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

void TakeAll(void (*remove)(intptr_t folder, const char* path)) noexcept {
    for (Slot& slot : slots) {
        int expected = kKept;
        if (slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
            remove(slot.folder, slot.path.data());
        }
    }
}

}  // namespace temporaries

OutputFile::OutputFile(File file, const Folder& folder, std::string name, std::string temp,
                       bool replacing)
    : file_(std::move(file)),
      folder_(folder),
      name_(std::move(name)),
      temp_(std::move(temp)),
      replacing_(replacing),
      slot_(KeepForSignals(folder_, temp_)) {}

void OutputFile::Refuse(const std::optional<Older>& older, const std::string& shownAs,
                        std::span<const FileId> inputs) {
    if (!older) return;
    if (older->id && std::find(inputs.begin(), inputs.end(), *older->id) != inputs.end()) {
        throw Error(msg::kOutputIsInput, shownAs);
    }
    if (!older->link && older->links > 1) throw Error(msg::kOutputHasLinks, shownAs);
}

void RefuseInput(const std::string& path, std::span<const FileId> inputs) {
    OutputFile::Refuse(OutputFile::Look(nullptr, path), path, inputs);
}

OutputFile OutputFile::Create(const OutputPath& path, std::span<const FileId> inputs) {
    const std::string shown = path.Shown();
    std::optional<Folder> opened;
    std::string name = path.name;
    if (!path.folder) {
        const std::size_t cut = NameStart(name);
        try {
            opened = Folder::Open(name.substr(0, cut));
        } catch (const IoError& e) {
            throw IoError(e.code(), shown);  // the user named the file, not its folder
        }
        name.erase(0, cut);
    }
    const Folder& folder = path.folder ? *path.folder : *opened;
    const std::optional<Older> older = Look(&folder, name);
    Refuse(older, shown, inputs);
    // The rename would replace a read-only file that no write could change.
    if (older && !older->writable) throw IoError(io::kAccessDenied, shown);
    const bool replacing = older && (older->id || older->link);
    for (int attempt = 0;; ++attempt) {
        std::string temp = TempName(name);
        const temporaries::HoldSignals held;
        if (std::optional<File> file = CreateNew(folder, temp, older, shown)) {
            return OutputFile(std::move(*file), folder, std::move(name), std::move(temp),
                              replacing);
        }
        // Something of that name exists: another run's file, or a link planted in its place.
        if (attempt == 100) throw IoError(io::kAccessDenied, shown);
    }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temp_(std::move(other.temp_)),
      replacing_(other.replacing_),
      slot_(other.slot_),
      written_(other.written_) {
    other.temp_.clear();
    other.slot_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Discard();
        file_ = std::move(other.file_);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        temp_ = std::move(other.temp_);
        replacing_ = other.replacing_;
        slot_ = other.slot_;
        written_ = other.written_;
        other.temp_.clear();
        other.slot_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    Discard();
}

namespace {
thread_local OutputBatch* currentBatch = nullptr;
}  // namespace

void OutputFile::Commit() {
    if (replacing_ && currentBatch) {
        currentBatch->Add(std::move(*this));
        return;
    }
    if (replacing_) file_.Flush();
    Rename();
}

void OutputFile::Rename() {
    file_.Close();
    // Forgotten only after the rename, without holding the signals: a handler in between
    // removes a name that is no longer there, and on a failed rename the temporary file is
    // still ours to remove.
    Replace(folder_, temp_, name_, folder_.PathOf(name_));
    Forget();
    temp_.clear();
}

void OutputFile::Discard() noexcept {
    if (temp_.empty()) return;
    const temporaries::HoldSignals held;
    Forget();
    file_ = File();  // closed unchecked: an error is already on its way
    Remove(folder_, temp_);
    temp_.clear();
}

void OutputFile::Forget() noexcept {
    temporaries::Drop(slot_);
    slot_ = -1;
}

OutputBatch::OutputBatch() : outer_(currentBatch) {
    currentBatch = this;
}

OutputBatch::~OutputBatch() {
    currentBatch = outer_;
    if (waiting_.empty()) return;
    // An error is on its way: what is whole and safely on the disk takes its name, as a file
    // written before the error would have; on any further failure the older files stay.
    try {
        Settle();
    } catch (...) {
        waiting_.clear();
    }
}

void OutputBatch::Finish() {
    if (currentBatch == this) currentBatch = outer_;
    Settle();
}

void OutputBatch::Add(OutputFile file) {
    waiting_.push_back(std::move(file));
    if (waiting_.size() >= kMostWaiting) Settle();
}

void OutputBatch::Settle() {
    if (waiting_.empty()) return;
    OutputFile::FlushAll(waiting_);
    for (OutputFile& file : waiting_) file.Rename();
    waiting_.clear();
}

}  // namespace bh
