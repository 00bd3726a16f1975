// The check of a posted tree text: whatever it lets through, the loader
// takes whole, one item per item line, without an error.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "core/guard/tree_text_check.h"
#include "core/model/items.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "platform/file/text_lines.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

namespace {

// The item lines of a text that passed the check: its lines up to the
// first blank one, less a back-link line in front.
int32_t itemLines(std::string_view text, std::string_view separator) {
    int32_t count = 0;
    bool first = true;
    for (files::LineCursor lines(text); !lines.atEnd();) {
        std::string_view line = lines.next();
        if (!hasNonSpace(line)) break;
        if (!(first && line.substr(0, line.find(separator)) == "-1")) ++count;
        first = false;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Ref<Tree> tree = make<Tree>();
    tree->setTextSeparator(fuzz::separatorArgument(in));
    std::string text = in.ConsumeRemainingBytesAsString();
    if (!checkTreeText(text, *tree).errors.empty()) return 0;

    const std::string folder = fuzz::scratchDir() + "/check";
    std::filesystem::create_directories(folder);
    tree->setPhysicalPath(folder + "/tree.txt");
    try {
        tree->loadItemsFromString(text);
    } catch (const Error&) {
        std::abort();  // the check let through a text that does not load
    }
    if (tree->items()->count() != itemLines(text, tree->textSeparator())) std::abort();
    return 0;
}
