// Members of Tree whose behaviour arrives with its own module (the debug
// pages). Until then they raise "not implemented" rather than pretend to
// work.
#include "core/tree/tree.h"

namespace qv {
namespace {
Error notImplemented(const char* member) {
    return Error(0x80004001u, "Quorvel.Tree", std::string("Not implemented in this build: ") + member);
}
}  // namespace

void Tree::showDebugInfo() { throw notImplemented("ShowDebugInfo"); }
void Tree::showDebugTreeInfo() { throw notImplemented("ShowDebugTreeInfo"); }
void Tree::showDebugItemInfo(const Ref<Item>&) { throw notImplemented("ShowDebugItemInfo"); }

}  // namespace qv
