// The legacy editor-file loader: the input gives the start record, the
// depth, the tree's separator and then the file's bytes. Records may name
// any numbers, themselves and each other; every load must end with a tree.
#include <cstdint>

#include "core/tree/tree.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string path = fuzz::scratchDir() + "/tree.qve";
    Ref<Tree> tree = make<Tree>();
    tree->setDataSource("QVE");
    tree->setTextSeparator(fuzz::separatorArgument(in));
    Variant from = fuzz::positionArgument(in);
    Variant depth = fuzz::positionArgument(in);
    fuzz::writeFile(path, in.ConsumeRemainingBytesAsString());
    tree->setPhysicalPath(path);
    fuzz::tolerateErrors([&] { tree->loadItems(from, depth); });
    // The loader never fails and always leaves a start item.
    if (!tree->root()) std::abort();
    return 0;
}
