// Where a command's results go. Commands hand over values; the text face prints them as the
// window's lines as soon as they come, the JSON face (--json) gathers them into one document
// that is printed when the command ends, after an error too.
#pragma once

#include <exception>
#include <string>

#include <nlohmann/json.hpp>

namespace bh::cli {

using Json = nlohmann::ordered_json;

// The version of the documents' layout; docs/json.md describes it.
constexpr int kJsonSchema = 1;

class Output {
  public:
    // json: the command was given --json.
    Output(const std::string& command, bool json);

    bool json() const { return json_; }
    void SetJson(bool json) { json_ = json; }

    // The text face: one line on stdout (nothing with --json, whose document has the same
    // facts), or on stderr after what stdout has so far (with --json too: stderr is the same
    // either way).
    void Line(const std::string& text);
    void Note(const std::string& text);

    // The JSON face: the document, with "schema" and "command" set.
    Json& Doc() { return doc_; }

    // An error that ends the command: its line on stderr, and in the document an "error" object.
    void Fail(const std::exception& e);
    // A usage error: its line (with the hint) on stderr, and the "error" object.
    void FailUsage(const std::string& line, const std::string& message);

    // Prints the document (JSON face only).
    void Finish();

  private:
    bool json_;
    Json doc_;
};

// The error line: "bankhaul-cli: ", the file where it is known and ": ", then the message as the
// window shows it.
std::string ErrorLine(const std::exception& e);
// The "error" object: message (as the window shows it), code (the I/O code, or null), path
// (or null) and kind ("io", "usage" or "error").
Json ErrorJson(const std::exception& e);

}  // namespace bh::cli
