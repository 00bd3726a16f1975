#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// Loads the component libraries (libquorvel.so, libquorvelfw.so) and lets
// each register its classes with the component registry, as the host does
// before it runs any page. The host reaches the classes only through the
// registry and invoke().
class ComponentLoader {
public:
    // Raised when a library cannot be loaded or has no registration
    // function; what() names the library and says why.
    struct LoadError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Registers the platform's classes (qvplatform_register_components),
    // then loads both libraries from `folder` (once per process; later
    // calls do nothing) and calls their <name>_register_components.
    static void loadAll(const std::string& folder);
    // The folder of the component libraries: the one that holds the
    // libqvplatform.so this process runs with, as the dynamic linker found
    // it. The build puts all libraries beside the executable; an installed
    // host finds them in its private library folder through its run path.
    static std::string componentFolder();
};

}  // namespace qv
