// What every CLI test checks the same way.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace bh::test {

// A usage error: nothing on stdout, exit 2, and one line on stderr that names the command,
// begins its message with start, and ends with where to read more.
inline ::testing::AssertionResult IsUsageError(const ProcessResult& r, const std::string& command,
                                               const std::string& start = "") {
    const std::string head = "bankhaul-cli: " + command + ": " + start;
    const std::string hint = "; try 'bankhaul-cli " + command + " --help'\n";
    if (r.exitCode != 2) return ::testing::AssertionFailure() << "exit " << r.exitCode;
    if (!r.out.empty()) return ::testing::AssertionFailure() << "stdout: " << r.out;
    if (r.err.rfind(head, 0) != 0 || r.err.size() < head.size() + hint.size() ||
        r.err.compare(r.err.size() - hint.size(), hint.size(), hint) != 0 ||
        r.err.find('\n') != r.err.size() - 1) {
        return ::testing::AssertionFailure() << "stderr: " << r.err;
    }
    return ::testing::AssertionSuccess();
}

// A failure's one stderr line: "bankhaul-cli: ", the failing file's path and ": " where the
// command knows it, then the system's own message (its final "." included in message).
inline ::testing::AssertionResult IsErrorLine(const std::string& err, const std::string& message) {
    const std::string head = "bankhaul-cli: ";
    const std::string tail = message + "\n";
    if (err.rfind(head, 0) != 0 || err.size() < head.size() + tail.size() ||
        err.compare(err.size() - tail.size(), tail.size(), tail) != 0 ||
        err.find('\n') != err.size() - 1) {
        return ::testing::AssertionFailure() << "stderr: " << err;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace bh::test
