#pragma once

// A fresh folder for one test, removed with everything in it when the test
// ends: under TMPDIR when it is set, otherwise beside the build's binaries
// (QV_BIN_DIR/../test-tmp), so tests never depend on a fixed system folder.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::testing {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "qv-test") {
        namespace fs = std::filesystem;
        fs::path base;
        if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
            base = tmp;
        } else if (const char* bin = std::getenv("QV_BIN_DIR"); bin && *bin) {
            base = fs::path(bin).parent_path() / "test-tmp";
        } else {
            base = fs::temp_directory_path();
        }
        fs::create_directories(base);
        std::string pattern = (base / (prefix + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace qv::testing
