#pragma once

#include "platform/export.h"

namespace qv {
class ComponentRegistry;
// Registers Quorvel.Fenwix, the add-on's one creatable class.
void registerAddonComponents(ComponentRegistry& registry);
}  // namespace qv

// The entry point that the host calls after loading libquorvelfw.so.
extern "C" QV_API void quorvelfw_register_components(qv::ComponentRegistry* registry);
