#include "fuzz_support.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace bh::fuzz {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::random_device seed;
        fs::path path = fs::temp_directory_path() /
                        ("bankhaul-fuzz-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path);
        return path.string();
    }();
    return dir;
}

std::string WriteScratch(const std::string& name, const uint8_t* data, std::size_t size) {
    std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void ClearScratch() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ScratchDir(), ec))
        fs::remove_all(entry.path(), ec);
}

}  // namespace bh::fuzz
