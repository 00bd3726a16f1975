// The exchange of a whole tree as text with an HTTP client: the tree's
// lines written into the page's response, and a received text loaded
// through a temporary file and the text loader.
#include <string>

#include "core/tree/item_record.h"
#include "core/tree/text_loader.h"
#include "core/tree/tree.h"
#include "platform/file/clock.h"
#include "platform/file/file_system.h"
#include "platform/automation/late_bound.h"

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
    std::string name = name_ + Clock::current().timeOfDayText();
    for (char& c : name)
        if (isPathCharacter(c)) c = '_';
    const size_t cut = physicalPath_.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : physicalPath_.substr(0, cut + 1);

    // A name already taken (another call in the same second) gets a suffix,
    // so each call loads exactly the text it received.
    std::string content = strInputString;
    content.append("\r\n", 2);
    const std::string tempPath = files::createUniqueFile(folder + "~" + name, ".tmp", content);
    content.clear();
    content.shrink_to_fit();

    // The temporary file goes and PhysicalPath comes back whether the load
    // succeeds or fails.
    struct Restore {
        Tree& tree;
        std::string kept;
        const std::string& temp;
        ~Restore() {
            files::removeFileQuietly(temp);
            tree.physicalPath_ = std::move(kept);
        }
    } restore{*this, physicalPath_, tempPath};
    physicalPath_ = tempPath;

    Variant from = Variant::omitted(), maxLevel = Variant::omitted();
    LoadItemsFromTextFile(*this, from, maxLevel);
    return false;
}

}  // namespace qv
