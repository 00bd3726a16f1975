/*
 * Turns an INI file that may hold just one section into a list of keys and values, and refuses
 * what the INI reader would pass over in silence. The raw text is checked for stray lines before
 * it is parsed, then come the section names, then the lines of the section. A failed check raises
 * ConfigFileError, so a caller gets the complete list or nothing.
 */
#include "host/config_file.h"

#include <unordered_set>

#include "platform/automation/error.h"
#include "platform/automation/text_blanks.h"
#include "platform/automation/text_case.h"
#include "platform/file/file_system.h"
#include "platform/ini/ini_file.h"
#include "platform/services.h"

namespace qv {
namespace {

// The first line before the first section header that is neither blank nor
// a comment: the INI reader never sees such a line, so a key put there
// would be lost without a word.
std::optional<std::string_view> lineBeforeFirstHeader(std::string_view text) {
    // Skips a UTF-8 byte order mark, which would otherwise make a header on the first line look
    // like a stray line.
    size_t from = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (from < text.size()) {
        size_t end = std::min(text.find_first_of("\r\n", from), text.size());
        std::string_view line = trimmed<isProfileBlank>(text.substr(from, end - from));
        // A CR LF pair ends two lines here; the second is empty and is skipped below.
        from = end + 1;
        if (line.empty() || line.front() == ';') continue;
        // A [ without a ] is no header, so such a line is returned as stray.
        if (line.front() == '[' && line.find(']') != std::string_view::npos) return std::nullopt;
        return line;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ConfigEntry> readConfigSection(const std::string& path, const std::string& section) {
    const std::string file = "the configuration file '" + path + "'";
    const std::string unreadable = "The configuration file '" + path + "' cannot be read.";
    const std::shared_ptr<FileSystem> files = currentFileSystem();
    if (!files->isRegularFile(path)) throw ConfigFileError(unreadable);
    std::string text;
    try {
        text = files->readWhole(path);
    } catch (const Error&) {
        throw ConfigFileError(unreadable);
    }
    if (std::optional<std::string_view> stray = lineBeforeFirstHeader(text))
        throw ConfigFileError("The line '" + std::string(*stray) + "' of " + file + " comes before the [" + section +
                              "] section.");
    const IniFile ini = IniFile::parse(text);
    // The INI reader searches only the first of two equal sections.
    bool haveSection = false;
    // Once this loop is passed, the file has either no section or just the wanted one, in whatever
    // letter case.
    for (const std::string& name : ini.sectionNames()) {
        if (!equalsNoCase(name, section))
            throw ConfigFileError("The section [" + name + "] of " + file + " is unknown: only [" + section +
                                  "] is read.");
        if (haveSection)
            throw ConfigFileError("The section [" + name + "] is given twice in " + file + ": put its keys in one.");
        haveSection = true;
    }
    std::optional<std::vector<std::string>> lines = ini.sectionLines(section);
    if (!lines) throw ConfigFileError("The configuration file '" + path + "' has no [" + section + "] section.");
    std::vector<ConfigEntry> entries;
    entries.reserve(lines->size());
    std::unordered_set<std::string> seen;
    for (const std::string& line : *lines) {
        size_t eq = line.find('=');
        // An = in first place would leave an empty key.
        if (eq == std::string::npos || eq == 0)
            throw ConfigFileError("The line '" + line + "' of " + file + " is not KEY = VALUE.");
        std::string key = line.substr(0, eq);
        // Compared in lower case, so Port and PORT count as one key, while the entry keeps the
        // file's spelling.
        if (!seen.insert(toLowerAscii(key)).second)
            throw ConfigFileError("The key " + key + " is given twice in " + file +
                                  ": give several values as one comma-separated list.");
        entries.push_back({key, ini.value(section, key).value_or("")});
    }
    return entries;
}

}  // namespace qv
