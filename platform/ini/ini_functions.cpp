#include "platform/ini/ini_functions.h"

#include <optional>
#include <utility>

#include "platform/ini/ini_file.h"

namespace qv {

std::string GetIniString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue) {
    // The original asks GetPrivateProfileStringA and takes the default back
    // whenever the platform reports no characters: a missing file, section or
    // key and an empty value all end there.
    if (std::optional<IniFile> file = IniFile::load(path)) {
        std::optional<std::string> value = file->value(section, key);
        if (value && !value->empty()) return std::move(*value);
    }
    return std::string(defaultValue);
}

std::string GetIniSectionNames(const std::string& path) {
    std::string out;
    if (std::optional<IniFile> file = IniFile::load(path)) {
        for (const std::string& name : file->sectionNames()) {
            out += name;
            out += '+';
        }
    }
    return out;
}

std::vector<std::string> GetIniSection(const std::string& path, std::string_view section) {
    if (std::optional<IniFile> file = IniFile::load(path)) {
        if (auto lines = file->sectionLines(section)) return std::move(*lines);
    }
    return {};
}

}  // namespace qv
