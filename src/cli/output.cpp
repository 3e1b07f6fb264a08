#include "cli/output.h"

#include <iostream>

#include "common/error.h"

namespace bh::cli {

std::string ErrorLine(const std::exception& e) {
    std::string line = "bankhaul-cli: ";
    if (const std::string path = ErrorPath(e); !path.empty()) line += path + ": ";
    return line + ErrorText(e);
}

Json ErrorJson(const std::exception& e) {
    Json error;
    error["message"] = ErrorText(e);
    const auto* io = dynamic_cast<const IoError*>(&e);
    const std::string path = ErrorPath(e);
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
