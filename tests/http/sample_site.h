#pragma once

// The sample site copied for a test that serves it: its database built from
// its SQL, and test pages from tests/http/pages beside its own.
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace qv::testing {

inline std::filesystem::path copySampleSite(const std::filesystem::path& site, std::initializer_list<const char*> pages) {
    namespace fs = std::filesystem;
    const char* source = std::getenv("QV_SOURCE_DIR");
    fs::copy(fs::path(source) / "site", site, fs::copy_options::recursive);
    fs::remove(site / "data" / "menu.db");
    std::string sql = "sqlite3 '" + (site / "data" / "menu.db").string() + "' < '" +
                      (site / "data" / "menu.sql").string() + "'";
    if (std::system(sql.c_str()) != 0) throw std::runtime_error("sqlite3 failed: " + sql);
    for (const char* page : pages) fs::copy_file(fs::path("pages") / page, site / page);
    return site;
}

}  // namespace qv::testing
