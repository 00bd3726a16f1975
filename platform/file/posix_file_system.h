#pragma once

#include <memory>

#include "platform/export.h"
#include "platform/file/file_system.h"

namespace qv {

// The machine's own files through the POSIX calls. One instance serves the
// whole process (it holds no state); the services holder installs it unless
// the host or a test installs another.
QV_API std::shared_ptr<FileSystem> posixFileSystem();

}  // namespace qv
