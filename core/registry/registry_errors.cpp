#include "core/registry/registry_errors.h"

namespace qv::registry_errors {

Error unableToLoad(const std::string& path, const std::string& cause) {
    return Error(libraryCode(1104), "Quorvel.TreeDb", " : Unable to load '" + path + "' (error 1104) " + cause);
}

Error unableToSave(const std::string& cause) {
    return Error(libraryCode(1202), "Quorvel.TreeDb", " : unable to save quorvel.ini (Error 1202) " + cause);
}

Error invalidTreeName(const std::string& index, const std::string& cause) {
    return Error(libraryCode(1300), "Quorvel.Trees", " : invalid Tree Name '" + index + "' (Error 1300) " + cause);
}

}  // namespace qv::registry_errors
