#pragma once

#include <memory>
#include <string_view>

#include "platform/directory/directory.h"
#include "platform/export.h"

namespace qv {

// The directory that the host is configured with (`--directory FILE`, the
// site settings of the HTTP host). Binding by path goes through it; with no
// directory configured every bind fails with pathNotFound, so nobody passes
// a check that needs the directory.
QV_API void setCurrentDirectory(std::shared_ptr<const Directory> directory);
QV_API std::shared_ptr<const Directory> currentDirectory();

// Binds `path` in the current directory; raises what Directory::bind raises,
// and pathNotFound when no directory is configured.
QV_API std::unique_ptr<DirectoryObject> bindDirectoryObject(std::string_view path);
// The class of the object at `path` in the current directory, or null when
// it does not bind (also when no directory is configured). Raises nothing.
QV_API const char* directoryClassOf(std::string_view path);

}  // namespace qv
