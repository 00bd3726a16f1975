#pragma once

namespace qv {
class ComponentRegistry;
// Registers Quorvel.Tree, Quorvel.Item, Quorvel.Link, Quorvel.Attributes
// and Quorvel.TreeDb.
void registerCoreComponents(ComponentRegistry& registry);
}  // namespace qv
