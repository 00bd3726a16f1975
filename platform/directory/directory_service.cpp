#include "platform/directory/directory_service.h"

#include <mutex>

#include "platform/directory/directory_errors.h"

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

std::unique_ptr<DirectoryObject> bindDirectoryObject(std::string_view path) {
    std::shared_ptr<const Directory> directory = currentDirectory();
    if (!directory) throw directory_errors::pathNotFound();
    return directory->bind(path);
}

const char* directoryClassOf(std::string_view path) {
    std::shared_ptr<const Directory> directory = currentDirectory();
    return directory ? directory->classOf(path) : nullptr;
}

}  // namespace qv
