// Work over many ROM images at once: the images below folders, the search of them side by side,
// and the rip of their banks. The faces only present what these hand over.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rom/rip.h"
#include "rom/seq_search.h"

namespace bh {

// The images of one batch, in the order given.
struct BatchImages {
    std::vector<std::string> paths;
    // For each image, an error that ends it before it is searched (a folder that could not be
    // walked), or null; as many as paths.
    std::vector<std::exception_ptr> unreadable;
    // Whether the images' lines name their image: several were named, or a folder was walked.
    bool named = false;
};

// The images as named. With recursive, a folder among them stands for the files below it in the
// order of their paths, so that a run's output does not depend on the order the file system
// lists them in; links to folders are not followed. Every other entry that is no folder goes in,
// so that one that cannot be read as an image (a FIFO, a dangling link, a file that may not be
// read) is reported by the search like an image named on its own. A folder that cannot be read
// goes in at its place with its error, and the walk goes on beside it.
BatchImages CollectImages(const std::vector<std::string>& operands, bool recursive);

// What a batch looks for: the sound banks by the search's fixed measure or by the exact one, or
// the sequence banks.
enum class BatchFind { Banks, ExactBanks, Sequences };

// What the search of several images hands over, image by image in the order given: every found
// bank of image k (found for sound banks, foundSeq for sequence banks), then its end (its byte
// order, and the error that ended it or null), before anything of image k + 1. Calls never
// overlap; they may come from any thread. An exception thrown by found ends that image as its
// error, and the other images go on.
struct ImageEvents {
    std::function<void(std::size_t k, int32_t byteOrder, const FoundBank& bank)> found;
    std::function<void(std::size_t k, int32_t byteOrder, const FoundSeqBank& bank)> foundSeq;
    std::function<void(std::size_t k, int32_t byteOrder, std::exception_ptr error)> end;
};

// Searches the images side by side, one per core. The first image not yet ended streams its
// banks as they are found; those after it are held until their turn, so that a single image
// takes no memory for its banks. Whatever fails in one image, the others go on.
void SearchImages(const BatchImages& images, BatchFind find, const ImageEvents& events);

struct RipPlan {
    std::set<uint64_t> lines;           // the 0-based found lines to rip; empty: every one
    std::optional<std::string> folder;  // where the files go; beside the image otherwise
    std::optional<int64_t> tableAt;     // the table's place for the chosen line, set by hand

    // Where the rip's file of that default name goes.
    std::string Target(const std::string& defaultName) const;
};

// A chosen line that an image lacks: nothing has been written when it is thrown.
struct MissingLine : std::exception {
    MissingLine(std::size_t k, uint64_t index, uint64_t found)
        : image(k), line(index), count(found) {}
    const char* what() const noexcept override { return "not a found line"; }
    std::size_t image;
    uint64_t line;
    uint64_t count;  // how many lines the image has
};

// The files of a bank's line.
enum class RipPart { Ctl, Tbl, Sbk };

// What the rip hands over, image by image: each found line (a table set by hand already
// placed), each file once it is written, and the image's end with how many lines it had and
// the error that ended it (of its search or of a file), or null.
struct RipEvents {
    std::function<void(std::size_t k, uint64_t line, const FoundBank& bank)> found;
    std::function<void(std::size_t k, uint64_t line, const FoundSeqBank& bank)> foundSeq;
    std::function<void(std::size_t k, uint64_t line, RipPart part, const std::string& path)>
        written;
    std::function<void(std::size_t k, int32_t byteOrder, uint64_t count, std::exception_ptr error)>
        end;
};

// Two images whose files would take the same names (one stem, in one folder) would overwrite
// each other's banks: the run is refused with an Error before either is searched.
void RefuseCollidingImages(const RipPlan& plan, const std::vector<std::string>& paths);

// Rips the banks the images hold as the window's rip writes them, RipFileName's names, each line
// checked (CheckBankStretches) and its names refused when they lead to the image before either
// file is written. Without chosen lines every bank is ripped as soon as the search finds it, so
// that memory stays flat however many banks an image holds; chosen lines are kept until every
// image has been searched, so that a line one of them lacks is MissingLine before anything is
// written. A search that failed gave an incomplete list: nothing of it is ripped.
void RipImages(const BatchImages& images, BatchFind find, const RipPlan& plan,
               const RipEvents& events);

}  // namespace bh
