#include "platform/automation/component_registry.h"

#include "platform/automation/platform_errors.h"

namespace qv {

// Starts empty: the host registers the platform's classes
// (qvplatform_register_components) and then each library's as it loads it.
ComponentRegistry::ComponentRegistry() = default;

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::add(std::string progId, Factory factory) {
    if (Factory* existing = factories_.find(progId)) {
        *existing = factory;
        return;
    }
    factories_.add(std::move(progId), factory);
}

Ref<Object> ComponentRegistry::create(std::string_view progId) const {
    const Factory* factory = factories_.find(progId);
    if (!factory) throw errors::cannotCreateObject(progId);
    return (*factory)();
}

std::vector<std::string> ComponentRegistry::progIds() const {
    std::vector<std::string> ids;
    for (const auto& e : factories_) ids.push_back(e.key);
    return ids;
}

}  // namespace qv
