// loadItemsFromString: the input gives the tree's name (which becomes part
// of the temporary file's name), its separator and the tree text. Whatever
// happens, PhysicalPath comes back unchanged and the temporary file is gone.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "core/tree/tree.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string folder = fuzz::scratchDir() + "/exchange";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/tree.txt";
    Ref<Tree> tree = make<Tree>();
    tree->setName(in.ConsumeRandomLengthString(40));
    tree->setTextSeparator(fuzz::separatorArgument(in));
    tree->setPhysicalPath(path);
    std::string text = in.ConsumeRemainingBytesAsString();
    fuzz::tolerateErrors([&] { tree->loadItemsFromString(text); });
    if (tree->physicalPath() != path) std::abort();
    // Nothing but what the call made may be there, and it must be gone.
    if (!std::filesystem::is_empty(folder)) std::abort();
    return 0;
}
