// Registers the creatable classes of libquorvelfw.so with the component
// registry. The host calls this after loading the library; tests call it.
#include "addon/register.h"

#include "addon/fenwix.h"
#include "addon/render_cache.h"
#include "platform/automation/component_registry.h"

namespace qv {
namespace {
Ref<Object> createFenwix() { return make<Fenwix>(); }
}  // namespace

void registerAddonComponents(ComponentRegistry& registry) { registry.add("Quorvel.Fenwix", &createFenwix); }

}  // namespace qv

extern "C" QV_API void quorvelfw_register_components(qv::ComponentRegistry* registry) {
    qv::registerAddonComponents(*registry);
}

extern "C" QV_API void quorvelfw_set_render_cache_limit(size_t bytes) { qv::RenderCache::instance().setLimit(bytes); }
