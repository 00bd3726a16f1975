// The shortcut lookup of the text store: the input gives the separator, the
// depth, the shortcut looked up and the file's bytes.
#include <cstdint>

#include "core/tree/tree.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string path = fuzz::scratchDir() + "/tree.txt";
    Ref<Tree> tree = make<Tree>();
    tree->setTextSeparator(fuzz::separatorArgument(in));
    Variant depth = fuzz::positionArgument(in);
    std::string shortCut = in.ConsumeRandomLengthString(16);
    fuzz::writeFile(path, in.ConsumeRemainingBytesAsString());
    tree->setPhysicalPath(path);
    fuzz::tolerateErrors([&] { tree->loadItemsFromShortCut(shortCut, depth); });
    // A second lookup appends to the first one's items.
    fuzz::tolerateErrors([&] { tree->loadItemsFromShortCut(shortCut, depth); });
    return 0;
}
