#pragma once

namespace qv {
class ComponentRegistry;
// Registers Quorvel.Tree, Quorvel.Item, Quorvel.Link, Quorvel.Attributes,
// Quorvel.TreeDb, Quorvel.Navigator, Quorvel.TreeGuard and Quorvel.TreeCheck.
void registerCoreComponents(ComponentRegistry& registry);
}  // namespace qv
