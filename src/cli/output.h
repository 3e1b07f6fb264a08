// Where a command's results go. Commands hand over values; the text face prints them as the
// window's lines, one per line, as soon as they come.
#pragma once

#include <string>

namespace bh::cli {

class Output {
  public:
    void Line(const std::string& text);  // one line on stdout
    void Note(const std::string& text);  // one line on stderr, after what stdout has so far
};

}  // namespace bh::cli
