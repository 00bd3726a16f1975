// The text tree file through the loader: the input picks the separator, the
// start position and the depth; the rest is the file's bytes. After the
// load the loaded items are walked through their links, so a load that
// leaves a dangling or cyclic structure shows up here (and in the leak
// check when the tree goes away).
#include <cstdint>
#include <unordered_set>

#include "core/tree/tree.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

namespace {

// Visits every item reachable from `root` by Child and Sibling, each once.
size_t walk(const Ref<Item>& root) {
    std::unordered_set<const Item*> seen;
    std::vector<const Item*> stack;
    if (root) stack.push_back(root.get());
    while (!stack.empty()) {
        const Item* item = stack.back();
        stack.pop_back();
        if (!seen.insert(item).second) continue;
        if (item->child()) stack.push_back(item->child().get());
        if (item->sibling()) stack.push_back(item->sibling().get());
    }
    return seen.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string path = fuzz::scratchDir() + "/tree.txt";
    Ref<Tree> tree = make<Tree>();
    tree->setTextSeparator(fuzz::separatorArgument(in));
    Variant from = fuzz::positionArgument(in);
    Variant depth = fuzz::positionArgument(in);
    fuzz::writeFile(path, in.ConsumeRemainingBytesAsString());
    tree->setPhysicalPath(path);
    fuzz::tolerateErrors([&] { tree->loadItems(from, depth); });
    walk(tree->root());
    const Ref<Items>& items = tree->loadedItems();
    for (size_t i = 1; i <= size_t(items->count()); ++i) (void)items->at(i)->link()->text();
    return 0;
}
