// The exchange of a whole tree as text with an HTTP client: the tree's
// lines written into the page's response, and a received text loaded
// through a temporary file and the text loader.
#include <memory>
#include <string>

#include "core/tree/item_record.h"
#include "core/tree/text_loader.h"
#include "core/tree/tree.h"
#include "platform/automation/late_bound.h"
#include "platform/services.h"

namespace qv {
namespace {

// The exchanged text always uses ";", whatever the tree's TextSeparator.
constexpr std::string_view kExchangeSeparator = ";";

void writeToResponse(const Ref<Object>& response, std::string text) {
    late_bound::invokeMethod(response, "Write", Variant(std::move(text)));
}

// Everything that would let a tree's Name leave the tree's folder, or cut
// the path short, becomes "_" in the temporary file's name.
bool isPathCharacter(char c) { return c == ':' || c == '/' || c == '\\' || c == '\0'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What follows "~" + name in a temporary file's name: the time of day with
// its colons made "_" ("12_30_05"), and the suffix that made it unique
// ("_2"), if any.
bool isTimeAndCounter(std::string_view middle) {
    if (middle.size() < 8) return false;
    for (size_t i = 0; i < 8; ++i)
        if (i == 2 || i == 5 ? middle[i] != '_' : !isDigit(middle[i])) return false;
    std::string_view rest = middle.substr(8);
    if (rest.empty()) return true;
    if (rest.size() < 2 || rest[0] != '_') return false;
    for (char c : rest.substr(1))
        if (!isDigit(c)) return false;
    return true;
}

}  // namespace

bool Tree::saveItemsToHTTP() {
    Ref<Item> root = rootItem();
    std::string line;
    if (appendBackLinkLine(line, root.get(), kExchangeSeparator)) {
        line.append("\r\n", 2);
        writeToResponse(response_, std::move(line));
    }
    const int32_t count = items_->count();
    for (int32_t i = 1; i <= count; ++i) {
        line.clear();
        appendItemLine(line, items_->at(static_cast<size_t>(i)).get(), kExchangeSeparator);
        line.append("\r\n", 2);
        writeToResponse(response_, line);
    }
    return false;
}

bool Tree::loadItemsFromString(std::string& strInputString) {
    std::string treeName = name_;
    for (char& c : treeName)
        if (isPathCharacter(c)) c = '_';
    const size_t cut = physicalPath_.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : physicalPath_.substr(0, cut + 1);
    const Services services = currentServices();
    std::string timeText = services.clock->timeOfDayText();
    for (char& c : timeText)
        if (isPathCharacter(c)) c = '_';

    // Temporary files of this tree that a killed process left behind go
    // first; those of exchanges still running are locked and stay.
    services.files->removeAbandoned(folder, "~" + treeName, ".tmp", &isTimeAndCounter);

    // A name already taken (another call in the same second) gets a suffix,
    // so each call loads exactly the text it received.
    std::string content = strInputString;
    content.append("\r\n", 2);
    const std::unique_ptr<HeldFile> temp =
        services.files->createHeld(folder + "~" + treeName + timeText, ".tmp", content);
    content.clear();
    content.shrink_to_fit();

    // The temporary file goes (with `temp`) and PhysicalPath comes back
    // whether the load succeeds or fails.
    struct Restore {
        Tree& tree;
        std::string kept;
        ~Restore() { tree.physicalPath_ = std::move(kept); }
    } restore{*this, physicalPath_};
    physicalPath_ = temp->path();

    Variant from = Variant::omitted(), maxLevel = Variant::omitted();
    LoadItemsFromTextFile(*this, from, maxLevel);
    // The items are the text's now, not a stale copy of the store's.
    staleFor_ = 0;
    return false;
}

}  // namespace qv
