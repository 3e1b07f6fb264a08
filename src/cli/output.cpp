#include "cli/output.h"

#include <iostream>
#include <new>

#include "common/error.h"

namespace bh::cli {

namespace {

// The file an error is about, or nothing.
std::string PathOf(const std::exception& e) {
    const auto* error = dynamic_cast<const Error*>(&e);
    return error != nullptr ? error->path() : std::string();
}

// Out of memory reads as the window's own message, whatever the library's text.
std::string Message(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "Speicher reicht nicht aus.";
    return ErrorBoxText(e);
}

}  // namespace

std::string ErrorLine(const std::exception& e) {
    std::string line = "bankhaul-cli: ";
    if (const std::string path = PathOf(e); !path.empty()) line += path + ": ";
    return line + Message(e);
}

Json ErrorJson(const std::exception& e) {
    Json error;
    error["message"] = Message(e);
    const auto* io = dynamic_cast<const IoError*>(&e);
    const std::string path = PathOf(e);
    error["code"] = io != nullptr ? Json(io->code()) : Json(nullptr);
    error["path"] = path.empty() ? Json(nullptr) : Json(path);
    error["kind"] = io != nullptr ? "io" : "error";
    return error;
}

Output::Output(const std::string& command, bool json) : json_(json) {
    doc_["schema"] = kJsonSchema;
    doc_["command"] = command;
}

void Output::Line(const std::string& text) {
    if (!json_) std::cout << text << '\n';
}

void Output::Note(const std::string& text) {
    std::cout.flush();
    std::cerr << text << '\n';
}

void Output::Fail(const std::exception& e) {
    Note(ErrorLine(e));
    if (json_) doc_["error"] = ErrorJson(e);
}

void Output::FailUsage(const std::string& line, const std::string& message) {
    Note(line);
    if (json_) {
        doc_["error"] = {
            {"message", message}, {"code", nullptr}, {"path", nullptr}, {"kind", "usage"}};
    }
}

void Output::Finish() {
    // A path that is not UTF-8 cannot go into JSON as it is; its bad bytes become U+FFFD.
    if (json_) std::cout << doc_.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace bh::cli
