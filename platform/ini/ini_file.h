#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace qv {

// A parsed INI file with the semantics of the private-profile functions
// (GetPrivateProfileStringA, GetPrivateProfileSectionNamesA,
// GetPrivateProfileSectionA), read whole: no value, section list or section
// is ever cut to a buffer size.
//
// The syntax, as the reader understands it:
// - A line ends at CR, LF or CR LF. Blank lines are ignored.
// - Blanks are space, tab, CR, LF, VT and FF; they are trimmed around lines,
//   section names, key names and values.
// - A line whose first non-blank character is "[" and that holds a "]" is a
//   section header; the name runs from after the "[" to the last "]" of the
//   line (so "[a]b]" names "a]b"), anything after that "]" is ignored. A line
//   that starts with "[" but holds no "]" is not a header: it is an ordinary
//   line of the current section, as the profile functions read it.
// - A line whose first non-blank character is ";" is a comment. "#" starts
//   no comment, and there are no comments at the end of a line.
// - Lines before the first header belong to no section and are never seen.
// - In a section, a line holding "=" is a key: the name is the text before
//   the first "=", the value the text after it. A line without "=" is not a
//   key (the section reader still returns it).
// - A header whose name is empty ("[]", "[  ]") opens a section that cannot
//   be named: its lines belong to no named section, and it is not listed,
//   because the profile functions skip unnamed sections.
//
// - A UTF-8 byte-order mark at the very start of the file is skipped.
//
// Names compare without regard to ASCII case. Bytes are kept as they are
// (no transcoding); a NUL byte is an ordinary character. Parsing is linear in
// the size of the text; every lookup is one or two hash probes.
//
// Copies are cheap: they share the immutable parsed text.
class QV_API IniFile {
public:
    // Parses the text of an INI file. Never fails: any byte sequence is a
    // file (text that is not INI syntax simply yields no sections or keys).
    static IniFile parse(std::string_view bytes);

    // Reads and parses the file at `path` through the installed file system.
    // Returns nothing when the file cannot be read (missing, a folder or
    // anything else that is not a plain file, no permission); raises
    // nothing.
    static std::optional<IniFile> load(const std::string& path);

    // An empty file: no sections.
    IniFile();

    // The value of `key` in `section`, with one matching pair of enclosing
    // quotes (double or single) removed: "\"a b\"" gives `a b`, "'x'" gives
    // `x`, but "\"x'" and a lone "\"" stay as they are. Section and key are
    // trimmed of blanks before they are looked up, as the profile functions
    // do. Of two sections with the same name only the first is searched; of
    // two equal keys in it the first wins. Returns nothing when the section
    // or the key is missing, or when `key` is empty (the profile functions
    // never find an empty key name); a key with an empty value gives an
    // empty text.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // The name of every section header in file order, duplicates included
    // (unnamed headers excepted, see above).
    std::vector<std::string> sectionNames() const;

    // The lines of the first section named `section` (trimmed before lookup),
    // in file order, without comment and blank lines. A key line comes back
    // as its name, "=" and its value, with the blanks around the "=" removed
    // and the value not unquoted ("a = \"x\"" gives `a="x"`); a line without
    // "=" comes back trimmed. Returns nothing when there is no such section;
    // a section without lines gives an empty list.
    std::optional<std::vector<std::string>> sectionLines(std::string_view section) const;

    // Whether a section of that name exists (trimmed before lookup).
    bool hasSection(std::string_view section) const;

    // The number of section headers (duplicates included, unnamed excepted).
    std::size_t sectionCount() const;

private:
    struct Data;
    explicit IniFile(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> data_;
};

}  // namespace qv
