#pragma once

#include <cstddef>

#include "platform/export.h"

namespace qv {
class ComponentRegistry;
// Registers Quorvel.Fenwix, the add-on's one creatable class.
void registerAddonComponents(ComponentRegistry& registry);
}  // namespace qv

// The entry point that the host calls after loading libquorvelfw.so.
extern "C" QV_API void quorvelfw_register_components(qv::ComponentRegistry* registry);

// Sets the most memory, in bytes, that the renderers' output cache of this
// process holds (32 MiB unless set; 0 turns it off and empties it). The
// cache keeps what a renderer drew from a tree that is an unchanged shared
// snapshot, and writes it again for the next identical call.
extern "C" QV_API void quorvelfw_set_render_cache_limit(size_t bytes);
