// Registers the creatable classes of libquorvelfw.so with the component
// registry. The host calls this after loading the library.
#include "platform/automation/component_registry.h"

extern "C" QV_API void quorvelfw_register_components(qv::ComponentRegistry* registry) {
    (void)registry;  // the renderers' factory registers here once built
}
