#include "host/config_file.h"

#include <unordered_set>

#include "platform/automation/text_case.h"
#include "platform/ini/ini_file.h"

namespace qv {

std::vector<ConfigEntry> readConfigSection(const std::string& path, const std::string& section) {
    const std::string file = "the configuration file '" + path + "'";
    std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) throw ConfigFileError("The configuration file '" + path + "' cannot be read.");
    for (const std::string& name : ini->sectionNames())
        if (!equalsNoCase(name, section))
            throw ConfigFileError("The section [" + name + "] of " + file + " is unknown: only [" + section +
                                  "] is read.");
    std::optional<std::vector<std::string>> lines = ini->sectionLines(section);
    if (!lines) throw ConfigFileError("The configuration file '" + path + "' has no [" + section + "] section.");
    std::vector<ConfigEntry> entries;
    entries.reserve(lines->size());
    std::unordered_set<std::string> seen;
    for (const std::string& line : *lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            throw ConfigFileError("The line '" + line + "' of " + file + " is not KEY = VALUE.");
        std::string key = line.substr(0, eq);
        if (!seen.insert(toLowerAscii(key)).second)
            throw ConfigFileError("The key " + key + " is given twice in " + file +
                                  ": give several values as one comma-separated list.");
        entries.push_back({key, ini->value(section, key).value_or("")});
    }
    return entries;
}

}  // namespace qv
