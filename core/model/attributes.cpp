/*
 * Stores an item's named values in a keyed collection and finds them by name or 1-based position.
 * Both ways of adding replace null with the empty text and use the name as key; they differ in who
 * supplies the value and where the entry is made. A failed lookup raises in item but gives an
 * empty reference in find.
 */
#include "core/model/attributes.h"
#include "platform/automation/class_info.h"

#include "core/model/collection_index.h"

namespace qv {

Ref<Attribute> Attributes::add(const Variant& vValue, const std::string& strName) {
    beforeChange();
    // The name goes into the entry as well as the key; the entry has no setter for it, so the two
    // cannot drift apart.
    Ref<Attribute> entry = make<Attribute>(strName, vValue.isNull() ? Variant(std::string()) : vValue);
    entries_.add(strName, entry);
    return entry;
}

Ref<Attribute> Attributes::addTaking(Variant vValue, const std::string& strName, ObjectArena& arena) {
    beforeChange();
    // The parameter is the method's own object, so it can be altered and then moved from; a caller
    // avoids a copy only by passing an rvalue.
    if (vValue.isNull()) vValue = Variant(std::string());
    Ref<Attribute> entry = arena.make<Attribute>(strName, std::move(vValue));
    entries_.add(strName, entry);
    return entry;
}

Ref<Attribute> Attributes::item(const Variant& vntIndexKey) const {
    Variant index = vntIndexKey.defaultValue();
    // The type decides, not the content: the text "2" is looked up as a name, while the number 2
    // means the second entry.
    if (index.isText()) {
        const Ref<Attribute>* found = entries_.find(index.text());
        if (!found) throw errors::badIndex();
        return *found;
    }
    return entries_.at(positionFromIndex(index));
}

Ref<Attribute> Attributes::find(std::string_view name) const {
    const Ref<Attribute>* found = entries_.find(name);
    return found ? *found : Ref<Attribute>();
}

Ref<Enumerator> Attributes::newEnum() const {
    std::vector<Variant> items;
    items.reserve(entries_.count());
    for (const auto& e : entries_) items.emplace_back(e.value);
    return Enumerator::create(std::move(items));
}

const ClassInfo& Attributes::classInfo() const {
    static const ClassInfo info = ClassBuilder<Attributes>("Attributes", "Quorvel.Attributes")
                                      .method<&Attributes::add>("Add", {byVal("vValue"), byVal("strName")})
                                      .get<&Attributes::item>("Item", {byRef("vntIndexKey")})
                                      .get<&Attributes::count>("Count")
                                      .get<&Attributes::newEnum>("NewEnum")
                                      .defaultMember("Item")
                                      .build();
    return info;
}

}  // namespace qv
