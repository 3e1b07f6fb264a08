// The search written the plain way, to hold the real one against: the whole image read through
// ImageReader at once, a byte loop for "B1", and each candidate copied out of that one buffer.
// Shared by the search's tests and its fuzz target.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "bank/records.h"

namespace bh::test {

// Everything a search leaves behind that anyone can see.
struct SearchOutcome {
    std::vector<std::string> lines;
    int32_t found = -1;
    int32_t byteOrderMode = -1;
    CtlBytes ctlImage{};
    bool failed = false;
    std::string error;  // what() of the error that ended it
    int errorCode = 0;  // its code, for an IoError

    bool operator==(const SearchOutcome&) const = default;
};

// How the reference measures a candidate: with MeasureBank, the plain walk over every entry of
// every array, or with MeasureExtent, which the search itself uses. MeasureBank costs up to
// 128 x 128 sounds a candidate; the fuzz target over the search takes MeasureExtent, since its
// twin over CtlImages holds the two measures against each other on every input.
enum class ReferenceMeasure { Plain, Extent };

// The reference, from a CtlImage and a byte order that held these before. Images above
// maxSize are not searched (failed with error "too large"), nor images with more candidates
// than maxCandidates that a bank is measured at (failed with error "too many candidates").
SearchOutcome ReferenceSearch(const std::string& path, const CtlBytes& before, int32_t modeBefore,
                              int64_t maxSize = int64_t{1} << 26,
                              ReferenceMeasure measure = ReferenceMeasure::Plain,
                              int32_t maxCandidates = INT32_MAX);

// SearchImage from the same state.
SearchOutcome RealSearch(const std::string& path, const CtlBytes& before, int32_t modeBefore);

// The exact search's lines (each with its evidence and reason, or one "error: " line) over the
// image read whole into memory and searched as bytes at hand: the reference for the search
// over the file, which reads it a stretch at a time.
std::vector<std::string> ReferenceExactLines(const std::string& path,
                                             int64_t maxSize = int64_t{1} << 26);
// The same lines from the search over the file, mapped or read in stretches of window bytes.
std::vector<std::string> RealExactLines(const std::string& path, bool map = true,
                                        int64_t window = int64_t{4} << 20);

// Where the two differ first, in words; empty when they are equal.
std::string Difference(const SearchOutcome& real, const SearchOutcome& reference);

}  // namespace bh::test
