/*
 * Reports the problems of a delimited tree text in one pass over its lines. CheckTextFile reads
 * the file whole and hands it to CheckTreeText, which also takes texts already in memory. There
 * each line passes a raw check, is parsed into a record and gets an outcome from the level check,
 * and that outcome decides which value checks follow.
 */
#include <string>

#include "core/check/item_checks.h"
#include "core/check/store_checks.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "platform/file/text_lines.h"
#include "platform/services.h"

namespace qv::check {

void CheckTextFile(const Tree& tree, const CheckOptions& options, Findings& findings, ProgressSink* progress) {
    const std::string content = currentFileSystem()->readWhole(tree.physicalPath());
    CheckTreeText(content, "file", tree, options, findings, progress);
}

void CheckTreeText(std::string_view content, std::string_view noun, const Tree& tree, const CheckOptions& options,
                   Findings& findings, ProgressSink* progress) {
    const std::string& separator = tree.textSeparator();
    files::LineCursor lines(content);
    LineChecks raw(findings, options);
    LevelChecks levels(findings, "line");
    // Item lines are rarely shorter than 64 bytes; most have no shortcut.
    ItemChecks items(findings, tree, options, "line", content.size() / 64);
    ProgressPacer pacer(progress);
    ItemRecord record;
    int64_t number = 0;
    int64_t blankLine = 0;  // the first blank line while nothing follows it yet
    bool ended = false;     // the loader reads no further
    bool anyItem = false;
    while (!lines.atEnd()) {
        std::string_view line = lines.next();
        ++number;
        pacer.step(double(line.data() + line.size() - content.data()), double(content.size()));
        raw.line(number, line);
        // Past the tree's end, lines are still numbered and checked for length and UTF-8, but no
        // longer parsed.
        if (ended) continue;
        if (!hasNonSpace(line)) {
            if (blankLine == 0) blankLine = number;
            continue;
        }
        if (blankLine != 0) {
            findings.error(blankLine, "a blank line ends the tree: the lines after it are not read");
            ended = true;
            continue;
        }
        record.clear();
        parseTextRecord(record, line, separator);
        switch (levels.next(number, record)) {
            case LevelChecks::Outcome::BackLink: {
                std::string scratch;
                std::string_view href;
                if (record.tryText(ItemRecord::kHref, href, scratch)) items.backLinkHref(number, href);
                break;
            }
            case LevelChecks::Outcome::Item:
                anyItem = true;
                items.values(number, record);
                items.valueCount(number, line, separator);
                break;
            // The load would fail here, yet the record's values are checked too; the line does not
            // count as an item.
            case LevelChecks::Outcome::Unreadable:
                items.values(number, record);
                break;
            case LevelChecks::Outcome::TreeEnds:
                ended = true;
                break;
        }
    }
    if (!anyItem) findings.error(0, "the " + std::string(noun) + " holds no item");
    // The pacer reports only at every 65,536th line, so a shorter text gets just this one report.
    if (progress) progress->progress(double(content.size()), double(content.size()));
}

}  // namespace qv::check
