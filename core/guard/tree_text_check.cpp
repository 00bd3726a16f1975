#include "core/guard/tree_text_check.h"

#include <bitset>

#include "core/tree/item_record.h"
#include "platform/automation/error.h"
#include "platform/file/text_lines.h"

namespace qv {
namespace {

// The loader's level table has slots for the levels 0 to 100.
constexpr int32_t kHighestLevel = 100;

bool isBlank(std::string_view line) { return !hasNonSpace(line); }

// Collects the messages, each on its own line, up to a limit.
class Problems {
public:
    explicit Problems(size_t limit) : limit_(limit) {}

    void add(size_t line, const std::string& what) {
        if (++count_ > limit_) return;
        text_ += "line " + std::to_string(line) + ": " + what + "\n";
    }
    std::string take() {
        if (count_ > limit_) text_ += "and " + std::to_string(count_ - limit_) + " more lines with problems\n";
        return std::move(text_);
    }

private:
    size_t limit_;
    size_t count_ = 0;
    std::string text_;
};

// The level of an item line, or false after reporting why it has none.
bool readLevel(const ItemRecord& record, std::string_view levelText, size_t line, Problems& problems,
               int32_t& level) {
    try {
        level = record.toI4(ItemRecord::kLevel);
    } catch (const Error& e) {
        if (e.number() == 6)
            problems.add(line, "the level '" + std::string(levelText) + "' is too large");
        else
            problems.add(line, "the level '" + std::string(levelText) + "' is not a number");
        return false;
    }
    if (level > kHighestLevel) {
        problems.add(line, "the level " + std::to_string(level) + " is deeper than 100");
        return false;
    }
    return true;
}

// Text after the ninth separator is dropped by the loader.
bool hasTenthValue(std::string_view line, std::string_view separator) {
    size_t at = 0;
    for (int i = 0; i < 9; ++i) {
        at = line.find(separator, at);
        if (at == std::string_view::npos) return false;
        at += separator.size();
    }
    return at < line.size();
}

}  // namespace

std::string checkTreeText(std::string_view text, std::string_view separator, size_t maxProblems) {
    Problems problems(maxProblems);
    files::LineCursor lines(text);
    ItemRecord record;
    std::string scratch;
    size_t number = 0;

    auto next = [&](std::string_view& line) {
        if (lines.atEnd()) return false;
        line = lines.next();
        ++number;
        record.clear();
        parseTextRecord(record, line, separator);
        return true;
    };
    auto levelText = [&]() -> std::string_view {
        return record.has(ItemRecord::kLevel) ? record.text(ItemRecord::kLevel, scratch) : std::string_view();
    };
    auto checkValues = [&](std::string_view line) {
        if (hasTenthValue(line, separator))
            problems.add(number, "it has more than nine values; a value cannot hold '" + std::string(separator) + "'");
    };

    std::string_view line;
    if (!next(line) || isBlank(line)) {
        problems.add(1, "the text is empty; a tree needs at least one item line");
        return problems.take();
    }
    if (levelText() == "-1") {
        if (!next(line) || isBlank(line)) {
            problems.add(1, "the back link needs an item line after it");
            return problems.take();
        }
    }

    // The first item line is the top item; the loader files it whatever its
    // level, and every other line must lie below it.
    const size_t topLine = number;
    int32_t topLevel = 0;
    checkValues(line);
    if (levelText() == "-1") {
        problems.add(number, "the level -1 marks a back link, which only the first line can be");
        return problems.take();
    }
    if (!readLevel(record, levelText(), number, problems, topLevel)) return problems.take();
    if (topLevel < 0) {
        problems.add(number, "the level " + std::to_string(topLevel) + " is below 0");
        return problems.take();
    }

    // Which depths below the top item hold an item so far: a line that
    // climbs back to a depth where none was loaded would have no parent.
    std::bitset<kHighestLevel + 1> depthSeen;
    depthSeen.set(0);
    int32_t previousLevel = topLevel;
    while (next(line)) {
        if (isBlank(line)) {
            // Blank lines at the very end are harmless; one before another
            // line would end the tree there.
            const size_t blank = number;
            while (next(line)) {
                if (!isBlank(line)) {
                    problems.add(blank, "the line is empty; an empty line ends the tree, so the lines after it would be lost");
                    break;
                }
            }
            break;
        }
        checkValues(line);
        int32_t level = 0;
        if (!readLevel(record, levelText(), number, problems, level)) continue;
        if (level <= topLevel) {
            problems.add(number, "the level " + std::to_string(level) + " is not below the level " +
                                     std::to_string(topLevel) + " of the top item on line " + std::to_string(topLine) +
                                     "; a tree has one top item");
            continue;
        }
        const int32_t depth = level - topLevel;
        if (level < previousLevel && !depthSeen.test(size_t(depth))) {
            problems.add(number, "no item of level " + std::to_string(level) +
                                     " comes before it, so it has no parent");
            continue;
        }
        depthSeen.set(size_t(depth));
        previousLevel = level;
    }
    return problems.take();
}

}  // namespace qv
