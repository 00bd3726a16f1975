#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/check/item_checks.h"
#include "core/check/store_checks.h"
#include "core/tree/item_record.h"
#include "core/tree/rights_scrambler.h"
#include "core/tree/tree.h"
#include "platform/automation/text_blanks.h"
#include "platform/automation/text_case.h"
#include "platform/file/file_system.h"
#include "platform/file/text_lines.h"
#include "platform/ini/ini_file.h"

namespace qv::check {
namespace {

// The blanks the INI reader trims.
std::string_view trimmed(std::string_view text) { return qv::trimmed<isProfileBlank>(text); }

// The record number of a section named "LID" and a number in decimal
// without leading zeros, as the loader names them.
std::optional<int32_t> recordNumberOf(std::string_view section) {
    if (section.size() < 4 || !startsWithNoCase(section, "LID")) return std::nullopt;
    std::string_view digits = section.substr(3);
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    int32_t number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || number < 0) return std::nullopt;
    return number;
}

// "Child" and "Sibling" as the loader follows them: the leading number,
// none when 0 or less or not a number.
std::optional<int32_t> linkOf(const IniFile& file, const std::string& section, std::string_view name) {
    std::optional<std::string> value = file.value(section, name);
    if (!value) return std::nullopt;
    std::string_view text = trimmed(*value);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int32_t number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number > 0 ? std::optional<int32_t>(number) : std::nullopt;
}

// A "Rights" value is scrambled: bytes, not text.
bool isRightsLine(std::string_view line) {
    size_t eq = line.find('=');
    return eq != std::string_view::npos && equalsNoCase(trimmed(line.substr(0, eq)), "Rights");
}

std::string recordName(int32_t number) { return "LID" + std::to_string(number); }

}  // namespace

void CheckEditorFile(const Tree& tree, const CheckOptions& options, Findings& findings, ProgressSink* progress) {
    const std::string content = files::readWholeFile(tree.physicalPath());
    const IniFile file = IniFile::parse(content);
    LineChecks raw(findings, options);
    ProgressPacer pacer(progress);

    // The line of each record's header, for the messages.
    std::map<int32_t, int64_t> recordLines;
    files::LineCursor lines(content);
    int64_t number = 0;
    while (!lines.atEnd()) {
        std::string_view line = lines.next();
        ++number;
        pacer.step(double(line.data() + line.size() - content.data()), double(content.size()));
        std::string_view text = trimmed(line);
        raw.line(number, line, !isRightsLine(text));
        size_t close = text.rfind(']');
        if (text.empty() || text[0] != '[' || close == std::string_view::npos) continue;
        std::optional<int32_t> record = recordNumberOf(trimmed(text.substr(1, close - 1)));
        if (!record) continue;
        auto [at, added] = recordLines.emplace(*record, number);
        if (!added)
            findings.error(number, "the record " + recordName(*record) + " appears again (first on line " +
                                       std::to_string(at->second) + "); only the first is read");
    }
    auto lineOf = [&](int32_t record) { return recordLines.at(record); };

    if (!recordLines.count(0)) {
        findings.error(0, "the file has no top record LID0");
        return;
    }
    const std::string key = file.value("HEADER", "Date").value_or("");
    ItemChecks items(findings, tree, options, "line");
    // Follow Child and Sibling from the top record as the loader does,
    // without recursion; a link to a record already in the tree would make
    // the loader go round for ever or load it twice.
    std::unordered_set<int32_t> reached{0};
    std::vector<int32_t> pending{0};
    while (!pending.empty()) {
        const int32_t record = pending.back();
        pending.pop_back();
        const std::string section = recordName(record);
        const int64_t line = lineOf(record);
        std::string rights = UnscrambleRights(file.value(section, "Rights").value_or(""), key);
        items.values(line, file.value(section, "Text").value_or(""), file.value(section, "Url").value_or(""),
                     file.value(section, "Label").value_or(""), rights);
        for (std::string_view link : {"Sibling", "Child"}) {
            std::optional<int32_t> target = linkOf(file, section, link);
            if (!target) continue;
            const std::string what = "the " + std::string(link) + " of " + section + ", " + recordName(*target);
            if (!recordLines.count(*target)) {
                findings.error(line, what + ", does not exist");
            } else if (!reached.insert(*target).second) {
                findings.error(line, what + ", is already in the tree: the records cycle");
            } else {
                pending.push_back(*target);
            }
        }
    }
    for (const auto& [record, line] : recordLines)
        if (!reached.count(record))
            findings.error(line, "the record " + recordName(record) + " is not reachable from the top record LID0");
    if (progress) progress->progress(double(content.size()), double(content.size()));
}

}  // namespace qv::check
