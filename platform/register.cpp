/*
 * Sends both ways of registering, the C++ function and the C entry point, to the registration of
 * the data components.
 */
#include "platform/register.h"

#include "platform/automation/component_registry.h"
#include "platform/data/data_components.h"

namespace qv {

void registerPlatformComponents(ComponentRegistry& registry) { registerDataComponents(registry); }

}  // namespace qv

extern "C" void qvplatform_register_components(qv::ComponentRegistry* registry) {
    qv::registerPlatformComponents(*registry);
}
