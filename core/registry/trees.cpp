/*
 * Keeps trees in a keyed collection and opens it to late-bound callers by name, position or
 * enumeration. add creates the tree and files it under its name, and item turns lookup failures
 * into the registry's own error.
 */
#include "core/registry/trees.h"
#include "platform/automation/class_info.h"

#include "core/model/collection_index.h"
#include "core/core_errors.h"

namespace qv {

Ref<Tree> Trees::add(const std::string& strName) {
    Ref<Tree> tree = make<Tree>();
    tree->setName(strName);
    // When the name is taken this raises, and the new tree is released with its last reference.
    trees_.add(strName, tree);
    return tree;
}

void Trees::remove(std::string& strIdx) { trees_.remove(strIdx); }

Ref<Tree> Trees::item(Variant& vntIndexKey) const {
    // The type of the default value decides the lookup: the text "2" is a name, the number 2 a
    // position.
    Variant index = vntIndexKey.defaultValue();
    try {
        if (index.isText()) return trees_.get(index.text());
        return trees_.at(positionFromIndex(index));
    } catch (const Error& e) {
        throw core_errors::kInvalidTreeName.raised(index.isNull() ? std::string() : index.toText(), e.description());
    }
}

Ref<Enumerator> Trees::newEnum() const {
    // The enumerator gets its own list of references, so adding or removing trees during a loop
    // does not disturb it.
    std::vector<Variant> items;
    items.reserve(trees_.count());
    for (const auto& e : trees_) items.emplace_back(e.value);
    return Enumerator::create(std::move(items));
}

const ClassInfo& Trees::classInfo() const {
    static const ClassInfo info = ClassBuilder<Trees>("Trees", "Quorvel.Trees")
                                      .method<&Trees::add>("Add", {byVal("strName")})
                                      .method<&Trees::remove>("Remove", {byRef("strIdx")})
                                      .get<&Trees::item>("Item", {byRef("vntIndexKey")})
                                      .get<&Trees::count>("Count")
                                      .get<&Trees::newEnum>("NewEnum")
                                      .defaultMember("Item")
                                      .build();
    return info;
}

}  // namespace qv
