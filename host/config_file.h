#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

// One KEY = VALUE line of a configuration file, the value unquoted as the
// INI reader does ("a b" and 'a b' give a b).
struct ConfigEntry {
    std::string key;
    std::string value;
};

// Reads the one section `section` of the INI file at `path` with the
// product's INI reader and returns its keys in file order. Raises
// ConfigFileError, whose text is one sentence naming the file, when the
// file cannot be read, has no such section, another one or the section
// twice, holds a line before the section (the INI reader never sees it) or
// one in it that is not KEY = VALUE, or gives a key twice (the INI reader
// would keep only the first). Whether a key is known is the caller's to
// decide.
struct ConfigFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
std::vector<ConfigEntry> readConfigSection(const std::string& path, const std::string& section);

}  // namespace qv
