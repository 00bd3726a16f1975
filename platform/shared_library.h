#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/export.h"

namespace qv {

// A system library that the platform loads on first use instead of at the
// process's start (the ODBC driver manager, the LDAP client, the HTTP
// library): a process that never opens a database, an LDAP directory or a
// server pays nothing for them. The library stays loaded for the life of
// the process.
//
// Loading and resolving never raise: a caller asks `ok()` and turns
// `failure()` into the error of its own library's table.
class QV_API SharedLibrary {
public:
    // Loads `soname` (dlopen, every symbol bound now) and resolves each
    // name of `symbols` (a null-terminated list), in order. On failure
    // `ok()` is false, `failure()` says why (the loader's text, or
    // "<soname> has no symbol <name>") and every entry is null.
    SharedLibrary(const char* soname, const char* const* symbols);
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&&) = default;
    SharedLibrary& operator=(SharedLibrary&&) = default;

    bool ok() const { return failure_.empty(); }
    const std::string& soname() const { return soname_; }
    // The reason the library or one of its symbols is missing; empty when
    // ok().
    const std::string& failure() const { return failure_; }
    // The address of the `index`th symbol of the list given at loading;
    // null unless ok().
    void* entry(size_t index) const { return index < entries_.size() ? entries_[index] : nullptr; }

private:
    std::string soname_;
    std::string failure_;
    std::vector<void*> entries_;
};

}  // namespace qv
