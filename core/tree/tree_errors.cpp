/*
 * Each function passes its name or path and the cause to one entry of core_errors and returns the
 * Error that entry makes. Nothing is thrown here, so the caller has to throw the result for a load
 * or save to fail.
 */
#include "core/tree/tree_errors.h"

namespace qv::tree_errors {

Error textLoad(const std::string& physicalPath, const std::string& cause) {
    return core_errors::kTextLoad.raised(physicalPath, cause);
}
Error databaseLoad(const std::string& name, const std::string& cause) {
    return core_errors::kDatabaseLoad.raised(name, cause);
}
Error textShortCut(const std::string& physicalPath, const std::string& cause) {
    return core_errors::kTextShortCut.raised(physicalPath, cause);
}
Error databaseShortCut(const std::string& name, const std::string& cause) {
    return core_errors::kDatabaseShortCut.raised(name, cause);
}
// The two path errors give {} where the others give a name or path, so only the cause varies.
Error emptyPhysicalPath(const std::string& cause) { return core_errors::kEmptyPhysicalPath.raised({}, cause); }
Error invalidPhysicalPath(const std::string& cause) { return core_errors::kInvalidPhysicalPath.raised({}, cause); }
Error textSave(const std::string& name, const std::string& cause) { return core_errors::kTextSave.raised(name, cause); }
Error databaseSave(const std::string& name, const std::string& cause) {
    return core_errors::kDatabaseSave.raised(name, cause);
}

}  // namespace qv::tree_errors
