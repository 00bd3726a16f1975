#include "platform/shared_library.h"

#include <dlfcn.h>

namespace qv {

SharedLibrary::SharedLibrary(const char* soname, const char* const* symbols) : soname_(soname) {
    // The handle is never closed: the library's functions stay reachable
    // through the entries until the process ends.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        failure_ = why ? why : soname_ + ": unknown error";
        return;
    }
    for (size_t i = 0; symbols[i]; ++i) {
        void* address = ::dlsym(handle, symbols[i]);
        if (!address) {
            failure_ = soname_ + " has no symbol " + symbols[i];
            entries_.clear();
            return;
        }
        entries_.push_back(address);
    }
}

}  // namespace qv
