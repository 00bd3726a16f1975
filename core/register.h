#pragma once

namespace qv {
class ComponentRegistry;
// Registers Quorvel.Tree, Quorvel.Item, Quorvel.Link, Quorvel.Attributes,
// Quorvel.TreeDb and Quorvel.Navigator.
void registerCoreComponents(ComponentRegistry& registry);
}  // namespace qv
