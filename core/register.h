#pragma once

namespace qv {
class ComponentRegistry;
// Registers Quorvel.Tree, Quorvel.Item, Quorvel.Link, Quorvel.Attributes
// (and the registry's classes once built).
void registerCoreComponents(ComponentRegistry& registry);
}  // namespace qv
