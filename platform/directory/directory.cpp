#include "platform/directory/directory.h"

namespace qv {

// Out of line so that the interfaces' type information and vtables live in
// libqvplatform.so once, for every implementation in any library.
DirectoryObject::~DirectoryObject() = default;
Directory::~Directory() = default;

std::optional<bool> Directory::isNestedMember(std::string_view, std::string_view) const { return std::nullopt; }

std::shared_ptr<const Directory> Directory::openRequest() const { return nullptr; }

}  // namespace qv
