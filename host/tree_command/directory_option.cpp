/*
 * Loads a directory file and installs it as the current directory, reporting a load Error as a
 * Failure that names the path.
 */
#include "host/tree_command/directory_option.h"

#include <memory>

#include "host/tree_command/command_errors.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/error.h"
#include "platform/directory/directory_service.h"
#include "platform/directory/file_directory.h"

namespace qv::tree_command {

void loadDirectory(const std::string& path) {
    try {
        // When load throws, setCurrentDirectory is not reached and the earlier directory stays
        // current.
        setCurrentDirectory(std::shared_ptr<const Directory>(FileDirectory::load(path)));
    } catch (const Error& e) {
        throw Failure("cannot read the directory " + path + ": " + describe(e));
    }
}

}  // namespace qv::tree_command
