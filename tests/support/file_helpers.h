#pragma once

// Whole files as bytes, for fixtures and for checking what was written.
#include <fstream>
#include <sstream>
#include <string>

namespace qv::testing {

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The whole content of `path`; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace qv::testing
