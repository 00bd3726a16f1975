/*
 * Fills the process-wide component registry, first with the platform's own components, then with
 * those of two shared libraries opened from a given folder. A mutex and a flag let later calls
 * return at once after one full success.
 */
#include "host/component_loader.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/automation/component_registry.h"
#include "platform/register.h"

namespace qv {
namespace {

struct Library {
    const char* file;
    const char* registerFn;
};
constexpr Library kLibraries[] = {{"libquorvel.so", "quorvel_register_components"},
                                  {"libquorvelfw.so", "quorvelfw_register_components"}};

std::mutex g_mutex;
bool g_loaded = false;

}  // namespace

void ComponentLoader::loadAll(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    if (g_loaded) return;
    qvplatform_register_components(&ComponentRegistry::instance());
    for (const Library& lib : kLibraries) {
        std::string path = folder + "/" + lib.file;
        // RTLD_NOW makes unresolved functions fail here, as a LoadError, rather than at their
        // first call.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            throw LoadError("The component library '" + path + "' cannot be loaded: " + (why ? why : "unknown error") +
                            ".");
        }
        auto fn = reinterpret_cast<RegisterComponentsFn>(dlsym(handle, lib.registerFn));
        if (!fn)
            throw LoadError("The component library '" + path + "' has no function " + lib.registerFn + ".");
        fn(&ComponentRegistry::instance());
    }
    // Set last, so after a throw the next call starts again from the first registration.
    g_loaded = true;
}

std::string ComponentLoader::componentFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&qvplatform_register_components), &info) == 0 || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    size_t cut = path.rfind('/');
    // "/a/b/x.so" gives "/a/b", "/x.so" gives "/", and a bare "x.so" gives ".".
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

}  // namespace qv
