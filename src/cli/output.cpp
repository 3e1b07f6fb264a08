#include "cli/output.h"

#include <iostream>

namespace bh::cli {

void Output::Line(const std::string& text) {
    std::cout << text << '\n';
}

void Output::Note(const std::string& text) {
    std::cout.flush();
    std::cerr << text << '\n';
}

}  // namespace bh::cli
