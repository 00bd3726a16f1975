#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace qv {

// The configuration-file readers that stand in for the private-profile
// functions. Each call reads and parses the file once; a caller that reads
// many keys of one file should parse it once with IniFile instead. None of
// them raises: a file that cannot be read behaves as a file without sections.

// The value of `key` in `section` of the file at `path` (quotes removed as
// IniFile::value does), or `defaultValue` unchanged when the file cannot be
// read, the key is missing or its value is empty. Values are never cut: a
// value longer than the 254 characters of the original buffer comes back
// whole.
QV_API std::string GetIniString(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view defaultValue);

// Every section name of the file at `path`, in file order and duplicates
// included, each followed by "+": the sections a and b give "a+b+". Empty
// when the file has no section or cannot be read. The list is never cut to
// the 2,048 characters of the original buffer.
QV_API std::string GetIniSectionNames(const std::string& path);

// The lines of the first section named `section` of the file at `path`, as
// IniFile::sectionLines gives them (key lines as name=value, values not
// unquoted, lines without "=" included). Empty when the file cannot be read
// or has no such section. The section is never cut to the 1,024 bytes of the
// original buffer.
QV_API std::vector<std::string> GetIniSection(const std::string& path, std::string_view section);

}  // namespace qv
