#include "platform/ini/ini_file.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

#include "platform/automation/text_case.h"
#include "platform/automation/text_blanks.h"
#include "platform/file/file_system.h"

namespace qv {

namespace {

// The profile functions trim these blanks around names and values.
std::string_view trim(std::string_view s) { return trimmed<isProfileBlank>(s); }

// A key of the key index: the position of its section and its name.
struct KeyRef {
    std::uint32_t section;
    std::string_view name;
};
struct KeyHash {
    std::size_t operator()(const KeyRef& k) const {
        return NoCaseHash{}(k.name) ^ (static_cast<std::size_t>(k.section) * 0x9E3779B97F4A7C15ull);
    }
};
struct KeyEq {
    bool operator()(const KeyRef& a, const KeyRef& b) const {
        return a.section == b.section && equalsNoCase(a.name, b.name);
    }
};

// Removes one matching pair of enclosing quotes, as GetPrivateProfileString
// does: the value must be at least two characters long, start with a double
// or single quote and end with the same quote.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

}  // namespace

struct IniFile::Data {
    // One non-comment, non-blank line of a named section. All views point
    // into `text`, which never changes after parsing.
    struct Line {
        std::string_view name;   // the key name (trimmed), or the whole trimmed line
        std::string_view value;  // the value (trimmed), empty for a line without "="
        bool isKey;              // the line holds "="
    };
    struct Section {
        std::string_view name;
        std::uint32_t firstLine;
        std::uint32_t lineCount;
    };

    std::string text;
    std::vector<Section> sections;  // every named header, in file order
    std::vector<Line> lines;        // the lines of all named sections, section after section
    // Section name to the position of its first section (later duplicates
    // are never searched).
    std::unordered_map<std::string_view, std::uint32_t, NoCaseHash, NoCaseEqual> sectionIndex;
    // (first section of its name, key name) to the position of the first
    // line with that key.
    std::unordered_map<KeyRef, std::uint32_t, KeyHash, KeyEq> keyIndex;

    void build();
    const Section* find(std::string_view section) const;
};

void IniFile::Data::build() {
    const std::string_view all(text);
    // Sections and lines are counted roughly first so that the vectors and
    // indexes grow once; the counts only need to be upper bounds.
    std::size_t lineBreaks = 1;
    std::size_t brackets = 0;
    for (char c : all) {
        if (c == '\n' || c == '\r') ++lineBreaks;
        else if (c == '[') ++brackets;
    }
    sections.reserve(brackets < lineBreaks ? brackets : lineBreaks);
    lines.reserve(lineBreaks);
    sectionIndex.reserve(sections.capacity());
    keyIndex.reserve(lineBreaks);

    // Whether the current section is named and is the first of its name
    // (only then are its keys indexed).
    bool inNamedSection = false;
    bool indexKeys = false;
    std::uint32_t current = 0;

    // A UTF-8 byte-order mark that an editor put in front of the first line
    // is not part of it (otherwise the first header would go unseen). The
    // bytes are otherwise taken as they are.
    std::size_t pos = all.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::size_t end = all.size();
    while (pos < end) {
        std::size_t stop = pos;
        while (stop < end && all[stop] != '\r' && all[stop] != '\n') ++stop;
        std::string_view line = trim(all.substr(pos, stop - pos));
        // Step over the line break: CR LF is one break, CR or LF alone too.
        pos = stop;
        if (pos < end && all[pos] == '\r') ++pos;
        if (pos < end && all[pos] == '\n') ++pos;

        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                std::string_view name = trim(line.substr(1, close - 1));
                if (name.empty()) {
                    inNamedSection = false;
                    indexKeys = false;
                    continue;
                }
                current = static_cast<std::uint32_t>(sections.size());
                sections.push_back({name, static_cast<std::uint32_t>(lines.size()), 0});
                inNamedSection = true;
                indexKeys = sectionIndex.emplace(name, current).second;
                continue;
            }
            // No "]": an ordinary line, handled below.
        }

        if (!inNamedSection) continue;

        Line entry{line, {}, false};
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            entry.name = trim(line.substr(0, eq));
            entry.value = trim(line.substr(eq + 1));
            entry.isKey = true;
        }
        const auto at = static_cast<std::uint32_t>(lines.size());
        lines.push_back(entry);
        ++sections[current].lineCount;
        if (indexKeys && entry.isKey && !entry.name.empty()) {
            keyIndex.emplace(KeyRef{current, entry.name}, at);  // the first equal key wins
        }
    }
}

const IniFile::Data::Section* IniFile::Data::find(std::string_view section) const {
    auto it = sectionIndex.find(trim(section));
    return it == sectionIndex.end() ? nullptr : &sections[it->second];
}

IniFile::IniFile() : data_(std::make_shared<const Data>()) {}

IniFile::IniFile(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

IniFile IniFile::parse(std::string_view bytes) {
    // The views of the parsed lines point into the text, so the text is put
    // in its final place before it is parsed.
    auto data = std::make_shared<Data>();
    data->text.assign(bytes.data(), bytes.size());
    data->build();
    return IniFile(std::move(data));
}

std::optional<IniFile> IniFile::load(const std::string& path) {
    // The platform's reader of whole files opens without blocking and
    // refuses anything but a plain file: a FIFO named as a tree's file would
    // otherwise hold the request for ever, and /dev/zero would never end.
    try {
        return parse(files::readWholeFile(path));
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::string_view name = trim(key);
    if (name.empty()) return std::nullopt;
    auto sec = data_->sectionIndex.find(trim(section));
    if (sec == data_->sectionIndex.end()) return std::nullopt;
    auto it = data_->keyIndex.find(KeyRef{sec->second, name});
    if (it == data_->keyIndex.end()) return std::nullopt;
    return std::string(unquote(data_->lines[it->second].value));
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    names.reserve(data_->sections.size());
    for (const auto& s : data_->sections) names.emplace_back(s.name);
    return names;
}

std::optional<std::vector<std::string>> IniFile::sectionLines(std::string_view section) const {
    const Data::Section* sec = data_->find(section);
    if (!sec) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(sec->lineCount);
    for (std::uint32_t i = 0; i < sec->lineCount; ++i) {
        const Data::Line& line = data_->lines[sec->firstLine + i];
        if (!line.isKey) {
            out.emplace_back(line.name);
            continue;
        }
        std::string text;
        text.reserve(line.name.size() + 1 + line.value.size());
        text.append(line.name).append(1, '=').append(line.value);
        out.push_back(std::move(text));
    }
    return out;
}

bool IniFile::hasSection(std::string_view section) const { return data_->find(section) != nullptr; }

std::size_t IniFile::sectionCount() const { return data_->sections.size(); }

}  // namespace qv
