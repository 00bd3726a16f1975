/*
 * Keeps one process-wide set of services behind a mutex; readers copy shared pointers out, and
 * installing replaces the whole set under the same lock.
 */
#include "platform/services.h"

#include <mutex>
#include <utility>

#include "platform/file/posix_file_system.h"

namespace qv {
namespace {

Services withDefaults(Services services) {
    if (!services.files) services.files = posixFileSystem();
    if (!services.clock) services.clock = systemClock();
    return services;
}

std::mutex gMutex;

// Call with gMutex held: the language guards only the static's first construction, not later use
// of the reference.
Services& installed() {
    static Services services = withDefaults({});
    return services;
}

}  // namespace

Services currentServices() {
    std::lock_guard<std::mutex> lock(gMutex);
    // The returned copy is made before the lock is released.
    return installed();
}

void installServices(Services services) {
    services = withDefaults(std::move(services));
    std::lock_guard<std::mutex> lock(gMutex);
    // Dropping the last reference to an old service destroys it here, under the lock.
    installed() = std::move(services);
}

std::shared_ptr<FileSystem> currentFileSystem() {
    std::lock_guard<std::mutex> lock(gMutex);
    return installed().files;
}

std::shared_ptr<const Clock> currentClock() {
    std::lock_guard<std::mutex> lock(gMutex);
    return installed().clock;
}

std::shared_ptr<const Directory> currentDirectory() {
    std::lock_guard<std::mutex> lock(gMutex);
    return installed().directory;
}

}  // namespace qv
