#include "host/tree_command/directory_option.h"

#include <memory>
#include <utility>

#include "host/tree_command/command_errors.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/error.h"
#include "platform/directory/file_directory.h"
#include "platform/services.h"

namespace qv::tree_command {

void loadDirectory(const std::string& path) {
    try {
        Services services = currentServices();
        services.directory = std::shared_ptr<const Directory>(FileDirectory::load(path));
        installServices(std::move(services));
    } catch (const Error& e) {
        throw Failure("cannot read the directory " + path + ": " + describe(e));
    }
}

}  // namespace qv::tree_command
