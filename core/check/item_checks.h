#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/check/findings.h"

namespace qv {

class Directory;
class ItemRecord;
class Tree;

namespace check {

// The checks of one item's values that every store shares: a text that
// shows, a link that is a URL or a path, a shortcut that no earlier item
// uses, and (when asked) trustees that bind in the directory. Each check
// is a hash probe or a scan of the value: linear in the store's size.
class ItemChecks {
public:
    // `noun` names a record in messages: "line" or "row". `expectedItems`
    // sizes the shortcut table up front (a guess is fine).
    ItemChecks(Findings& findings, const Tree& tree, const CheckOptions& options, std::string noun,
               size_t expectedItems = 0);

    void values(int64_t line, std::string_view text, std::string_view href, std::string_view shortCut,
                std::string_view accessList, std::string_view date = {});
    // The same values taken from a record (a missing or null value is empty).
    void values(int64_t line, const ItemRecord& record);
    // An item line of a text store holds at most nine values: the loader
    // drops what follows the ninth separator.
    void valueCount(int64_t line, std::string_view text, std::string_view separator);
    // A back link's href is a link like any other.
    void backLinkHref(int64_t line, std::string_view href);

private:
    void trustees(int64_t line, std::string_view accessList);
    bool binds(const std::string& trustee);

    Findings& findings_;
    const Tree& tree_;
    const CheckOptions& options_;
    const std::string noun_;
    // Each shortcut with the line that used it first. The keys are copies
    // in a few large blocks, not one allocation per shortcut.
    class TextArena {
    public:
        std::string_view keep(std::string_view text);

    private:
        static constexpr size_t kBlock = 1 << 16;
        std::vector<std::unique_ptr<char[]>> blocks_;
        size_t left_ = 0;
        char* next_ = nullptr;
    };
    TextArena keys_;
    std::unordered_map<std::string_view, int64_t> shortCuts_;
    // Trustees already bound, so a name on every item binds once, in the
    // directory's view for this check (opened on the first trustee).
    std::unordered_map<std::string, bool> bound_;
    std::shared_ptr<const Directory> directory_, view_;
};

// The levels of the records of a text file or a query, in store order, as
// the loaders read them: the first record may be the back link, the next
// one is the root, and every later record must lie below the root and at
// most one level deeper than the record before it.
class LevelChecks {
public:
    enum class Outcome {
        BackLink,    // the first record, a back link
        Item,        // an item the loader takes
        Unreadable,  // a level that fails the load (reported)
        TreeEnds,    // a record that ends the tree: the loader reads no further (reported)
    };

    // `noun` names a record in messages: "line" or "row".
    LevelChecks(Findings& findings, std::string noun) : findings_(findings), noun_(std::move(noun)) {}

    Outcome next(int64_t line, const ItemRecord& record);

private:
    // The record's level; reports why there is none.
    std::optional<int64_t> levelOf(int64_t line, const ItemRecord& record, std::string& levelText);

    Findings& findings_;
    const std::string noun_;
    bool first_ = true;
    std::optional<int64_t> root_, previous_;
};

// The checks of a file's raw lines: none longer than the limit, and the
// first that is not UTF-8 (a warning, once per file: the stores keep bytes
// as they are, but pages and browsers expect UTF-8).
class LineChecks {
public:
    LineChecks(Findings& findings, const CheckOptions& options) : findings_(findings), options_(options) {}
    // `text` false for a line that holds bytes rather than text (the
    // scrambled access list of a legacy record): only its length counts.
    void line(int64_t number, std::string_view line, bool text = true);

private:
    Findings& findings_;
    const CheckOptions& options_;
    bool utf8Reported_ = false;
};

// Calls a progress sink now and then: at most every 65,536 steps.
class ProgressPacer {
public:
    explicit ProgressPacer(ProgressSink* sink) : sink_(sink) {}
    void step(double done, double total) {
        if (sink_ && (++steps_ & 0xFFFF) == 0) sink_->progress(done, total);
    }

private:
    ProgressSink* sink_;
    uint64_t steps_ = 0;
};

// A link as a menu may use it: a URL with a scheme (http and https with a
// host), an absolute or relative path, a query or a fragment; no blanks,
// control characters, backslashes, quotes or angle brackets, and every "%"
// followed by two hex digits.
bool isUrlOrPath(std::string_view href);

// The byte offset of the first byte in `text` that does not belong to a
// well-formed UTF-8 sequence, or nothing when the whole text is UTF-8.
std::optional<size_t> firstInvalidUtf8(std::string_view text);

}  // namespace check
}  // namespace qv
