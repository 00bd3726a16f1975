// Registers the creatable classes of libquorvel.so with the component
// registry. The host calls this after loading the library; tests call it.
#include "core/register.h"

#include "core/check/tree_check.h"
#include "core/guard/tree_guard.h"
#include "core/model/attributes.h"
#include "core/model/item.h"
#include "core/model/link.h"
#include "core/navigator/navigator.h"
#include "core/registry/tree_db.h"
#include "core/tree/tree.h"
#include "platform/automation/component_registry.h"

namespace qv {
namespace {
template <class T>
Ref<Object> create() {
    return make<T>();
}
}  // namespace

void registerCoreComponents(ComponentRegistry& registry) {
    registry.add("Quorvel.Tree", &create<Tree>);
    registry.add("Quorvel.Item", &create<Item>);
    registry.add("Quorvel.Link", &create<Link>);
    registry.add("Quorvel.Attributes", &create<Attributes>);
    registry.add("Quorvel.TreeDb", &create<TreeDb>);
    registry.add("Quorvel.Navigator", &create<Navigator>);
    registry.add("Quorvel.TreeGuard", &create<TreeGuard>);
    registry.add("Quorvel.TreeCheck", &create<TreeCheck>);
}

}  // namespace qv

extern "C" QV_API void quorvel_register_components(qv::ComponentRegistry* registry) {
    qv::registerCoreComponents(*registry);
}
