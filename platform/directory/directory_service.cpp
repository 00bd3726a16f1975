/*
 * Keeps one process-wide directory pointer behind a mutex; readers get their own shared_ptr, so
 * replacing the directory leaves theirs valid.
 */
#include "platform/directory/directory_service.h"

#include <mutex>

namespace qv {
namespace {
std::mutex g_mutex;
std::shared_ptr<const Directory> g_directory;
}  // namespace

void setCurrentDirectory(std::shared_ptr<const Directory> directory) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_directory = std::move(directory);
}

std::shared_ptr<const Directory> currentDirectory() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_directory;
}

}  // namespace qv
