#include "platform/automation/component_registry.h"

#include "platform/automation/platform_errors.h"
#include "platform/data/data_components.h"

namespace qv {

// The platform registers its own creatable classes (the data-access
// objects); the libraries add theirs when they are loaded.
ComponentRegistry::ComponentRegistry() { registerDataComponents(*this); }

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
