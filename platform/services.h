#pragma once

#include <memory>

#include "platform/directory/directory.h"
#include "platform/export.h"
#include "platform/file/clock.h"
#include "platform/file/file_system.h"

namespace qv {

// The services through which the libraries reach the world outside the
// process: files, the directory that the access checks bind users and
// groups in, and the clock. The host fills them once at start (the
// directory from `--directory`); tests install their own, such as a
// fault-injecting file system or a fixed clock.
struct Services {
    // Never null once installed: null installs the POSIX file system.
    std::shared_ptr<FileSystem> files = nullptr;
    // Null when no directory is configured: every bind then fails with
    // pathNotFound, so nobody passes a check that needs the directory.
    std::shared_ptr<const Directory> directory = nullptr;
    // Never null once installed: null installs the system clock.
    std::shared_ptr<const Clock> clock = nullptr;
};

// A copy of the installed services (the POSIX files, no directory and the
// system clock until something else is installed). The copy keeps each
// service alive for as long as the caller holds it, so replacing the
// services meanwhile is safe.
QV_API Services currentServices();

// Replaces the installed services by `services`, with the defaults above
// for a null file system or clock.
QV_API void installServices(Services services);

// The installed file system and directory alone (each one copy of a
// shared pointer), for callers that need only that service.
QV_API std::shared_ptr<FileSystem> currentFileSystem();
QV_API std::shared_ptr<const Directory> currentDirectory();

}  // namespace qv
