#include "core/tree/editor_file_loader.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/item.h"
#include "core/model/items.h"
#include "core/tree/access_list_text.h"
#include "core/tree/rights_scrambler.h"
#include "core/tree/tree.h"
#include "platform/automation/keyed_collection.h"
#include "platform/ini/ini_file.h"
#include "platform/services.h"

namespace qv {
namespace {

constexpr int32_t kDefaultDepthLimit = 100;

// Runs one step of the load; a step that fails changes nothing further and
// the load goes on with the next one.
template <class F>
void tolerant(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// One section of the file: each value under its name (names compare
// without regard to case).
using EditorRecord = KeyedCollection<std::string>;

// Adds the name=value lines of `section` to `record`. A line without "="
// or a name met a second time ends the section there: the pairs before it
// stay. A missing section adds nothing.
void readEditorSection(EditorRecord& record, const IniFile& file, std::string_view section) {
    std::optional<std::vector<std::string>> lines = file.sectionLines(section);
    if (!lines) return;
    for (std::string& line : *lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        std::string name = line.substr(0, eq);
        line.erase(0, eq + 1);
        try {
            record.add(std::move(name), std::move(line));
        } catch (const Error&) {
            return;  // a repeated name
        }
    }
}

std::string recordSection(int32_t recordNumber) { return "LID" + std::to_string(recordNumber); }

// The number at the front of `text` (blanks, a sign, digits, a fraction),
// converted by the automation rules; 0 when the text does not start with a
// number. Raises 6 for a number beyond 32 bits.
int32_t leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return 0;
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    return Variant(text.substr(begin, i - begin)).toI4();
}

// A record's "Child" or "Sibling" as the number to follow: -1 when missing
// or unreadable. `whole` asks for the whole value to be a number (the
// child's own links) rather than its leading number (a sibling's).
int32_t linkNumber(const EditorRecord& record, std::string_view name, bool whole) {
    const std::string* value = record.find(name);
    if (!value) return -1;
    try {
        return whole ? Variant(*value).toI4() : leadingNumber(*value);
    } catch (const std::exception&) {
        return -1;
    }
}

// A 32-bit argument, or nothing when it is omitted or cannot be converted.
std::optional<int32_t> optionalArgument(const Variant& value) {
    if (value.isOmitted()) return std::nullopt;
    try {
        return value.toI4();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

class EditorFileLoad {
public:
    EditorFileLoad(Tree& tree, const IniFile& file) : tree_(tree), file_(file) {
        loaded_.reserve(file.sectionCount());
    }

    // Sets `item` from `record`, the section of record `recordNumber`, at
    // `level`; a value that is missing leaves its member as it was.
    void fill(Item& item, int32_t recordNumber, const EditorRecord& record, int32_t level) const;
    // Reads the record into `record_` and fills `item` from it.
    void load(Item& item, int32_t recordNumber, int32_t level) {
        record_.clear();
        tolerant([&] { readEditorSection(record_, file_, recordSection(recordNumber)); });
        fill(item, recordNumber, record_, level);
    }
    // The last record read.
    const EditorRecord& record() const { return record_; }

    // Marks a record as loaded; false when it was loaded before.
    bool claim(int32_t recordNumber) { return loaded_.insert(recordNumber).second; }

    void linkDescendants(const Ref<Item>& start, int32_t depthLimit);

private:
    void add(const Ref<Item>& item) const { tree_.loadedItems()->add(item); }

    Tree& tree_;
    const IniFile& file_;
    EditorRecord record_;
    std::unordered_set<int32_t> loaded_;
};

void EditorFileLoad::fill(Item& item, int32_t recordNumber, const EditorRecord& record, int32_t level) const {
    auto text = [&](std::string_view name) { return record.find(name); };
    item.setId(recordNumber);
    const std::string* type = text("Type");
    item.setLikeAFolder(type && *type == "2");
    tolerant([&] {
        if (const std::string* v = text("Child")) item.setChildId(leadingNumber(*v));
    });
    tolerant([&] {
        if (const std::string* v = text("Sibling")) item.setSiblingId(leadingNumber(*v));
    });
    tolerant([&] {
        if (const std::string* v = text("Parent")) item.setParentId(leadingNumber(*v));
    });
    if (const std::string* v = text("DateNew")) item.setItemDate(*v);
    if (const std::string* v = text("Label")) item.setShortCut(*v);
    item.setLevel(level);
    tolerant([&] {
        Ref<Link> link = make<Link>();
        if (const std::string* v = text("Text")) link->setText(*v);
        if (const std::string* v = text("Target")) link->setTarget(*v);
        if (const std::string* v = text("EventImage")) link->setIcon(*v);
        if (const std::string* v = text("Url")) link->setHref(*v);
        item.setLink(link);
    });
    tolerant([&] {
        const std::string* rights = text("Rights");
        if (!rights) return;
        const std::string list = UnscrambleRights(*rights, tree_.editorFileDate());
        Ref<ACL> acl = item.acl();
        if (acl) addAccessListEntries(*acl, list, tree_.textSeparator(), tree_.domain());
    });
    if (recordNumber != 0) return;
    tolerant([&] {
        Ref<Link> back = make<Link>();
        if (const std::string* v = text("RootTitle")) back->setText(*v);
        if (const std::string* v = text("Url")) back->setHref(*v);
        if (const std::string* v = text("Target")) back->setTarget(*v);
        item.setBackLink(back);
    });
}

// Loads the children of `start` and everything below them, depth first:
// each item, then its children (while its level is below the depth limit),
// then its next sibling, to the end of every sibling chain. The stack holds
// one frame per level that has a sibling chain still to follow, so the
// depth of the tree never reaches the call stack. A record already loaded
// ends the chain that names it.
void EditorFileLoad::linkDescendants(const Ref<Item>& start, int32_t depthLimit) {
    struct Frame {
        Ref<Item> item;     // the last item loaded at this level
        int32_t sibling;    // record number of its next sibling, <= 0: none
        int32_t level;      // its level
    };
    std::vector<Frame> stack;
    stack.push_back({start, -1, 0});
    int32_t child = start->childId();
    while (!stack.empty()) {
        const size_t top = stack.size() - 1;
        if (child > 0 && stack[top].level < depthLimit && claim(child)) {
            Ref<Item> item = stack[top].item->addChild();
            const int32_t level = stack[top].level + 1;
            load(*item, child, level);
            add(item);
            child = linkNumber(record(), "Child", true);
            stack.push_back({item, linkNumber(record(), "Sibling", true), level});
            continue;
        }
        child = 0;  // the children of the top item are done
        Frame& frame = stack[top];
        if (frame.sibling <= 0 || !claim(frame.sibling)) {
            stack.pop_back();
            continue;
        }
        Ref<Item> item = frame.item->addSibling();
        load(*item, frame.sibling, frame.level);
        add(item);
        frame.item = item;
        child = linkNumber(record(), "Child", false);
        frame.sibling = linkNumber(record(), "Sibling", false);
    }
}

}  // namespace

void LoadItemsFromEditorFile(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) {
    const std::string path = tree.physicalPath();
    IniFile file;
    tolerant([&] {
        if (std::optional<IniFile> loaded = IniFile::load(path)) file = std::move(*loaded);
    });
    tolerant([&] {
        EditorRecord header;
        readEditorSection(header, file, "HEADER");
        if (const std::string* date = header.find("Date")) tree.setEditorFileDate(*date);
    });
    tolerant([&] { tree.setStoredModificationTime(currentFileSystem()->modificationTime(path)); });

    const std::optional<int32_t> from = optionalArgument(vFromItemId);
    const int64_t startRecord = from ? int64_t(*from) - 1 : 0;
    const int32_t startNumber = startRecord < 0 ? 0 : static_cast<int32_t>(startRecord);
    const std::optional<int32_t> maxLevel = optionalArgument(vMaxLevel);
    const int32_t depthLimit = maxLevel && *maxLevel >= 0 ? *maxLevel : kDefaultDepthLimit;

    EditorFileLoad load(tree, file);
    tolerant([&] {
        Ref<Item> start = make<Item>();
        tree.setRoot(start);
        load.claim(startNumber);
        load.load(*start, startNumber, 0);
        tree.loadedItems()->add(start);
        tolerant([&] {
            if (start->parentId() <= 0) return;
            Ref<Item> parent = make<Item>();
            load.load(*parent, start->parentId() - 1, -1);
            start->setParent(parent);
        });
        load.linkDescendants(start, depthLimit);
    });
    tree.setLoaded(true);
}

}  // namespace qv
