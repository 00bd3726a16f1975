#include "platform/directory/directory.h"

namespace qv {

// Out of line so that the interfaces' type information and vtables live in
// libqvplatform.so once, for every implementation in any library.
DirectoryObject::~DirectoryObject() = default;
Directory::~Directory() = default;

}  // namespace qv
