#include "core/tree/tree_errors.h"

namespace qv::tree_errors {
namespace {

Error make(uint32_t n, std::string fixed, const std::string& cause) {
    return Error(libraryCode(n), kSource, std::move(fixed) + cause);
}

}  // namespace

Error textLoad(const std::string& physicalPath, const std::string& cause) {
    return make(1100, " : unable to load '" + physicalPath + "' (Error 1100) ", cause);
}
Error databaseLoad(const std::string& name, const std::string& cause) {
    return make(1101, " : unable to load '" + name + "' (Error 1101) ", cause);
}
Error textShortCut(const std::string& physicalPath, const std::string& cause) {
    return make(1102, " : unable to load '" + physicalPath + "' (Error 1102) ", cause);
}
Error databaseShortCut(const std::string& name, const std::string& cause) {
    return make(1103, " : unable to load '" + name + "' (Error 1103) ", cause);
}
Error emptyPhysicalPath(const std::string& cause) {
    return make(1110, " : The Physical path property is empty (Error 1110) ", cause);
}
Error invalidPhysicalPath(const std::string& cause) {
    return make(1111, " : Invalid Physical path (Error 1111) ", cause);
}
Error textSave(const std::string& name, const std::string& cause) {
    return make(1200, " : unable to save the tree '" + name + "' (Error 1200) ", cause);
}
Error databaseSave(const std::string& name, const std::string& cause) {
    return make(1201, " : unable to save the tree '" + name + "' (Error 1201) ", cause);
}

}  // namespace qv::tree_errors
