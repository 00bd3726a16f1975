/*
 * Entries live in a vector whose live part starts at head_, and the class table at the end offers
 * them to automation callers. Calls with a Variant index go through checkedPosition(), which
 * raises the error, before they reach at() or removeAt(), which check nothing. add() and
 * removeAt() call beforeChange() before they touch the vector, so a shared snapshot is detached
 * while it is still unchanged.
 */
#include "core/model/items.h"
#include "platform/automation/class_info.h"

#include "core/model/collection_index.h"

namespace qv {

void Items::add(const Ref<Item>& objNewMember) {
    beforeChange();
    items_.push_back(objNewMember);
}

size_t Items::checkedPosition(const Variant& index) const {
    int64_t pos = positionFromIndex(index);
    // The test runs on the signed value: a zero or negative index cast to size_t first would
    // become a huge position.
    if (pos < 1 || pos > count()) throw errors::badIndex();
    return static_cast<size_t>(pos);
}

Ref<Item> Items::item(const Variant& vntIndexKey) const { return at(checkedPosition(vntIndexKey)); }

void Items::remove(const Variant& lngIdx) { removeAt(checkedPosition(lngIdx)); }

void Items::removeAt(size_t position) {
    beforeChange();
    // This reference keeps the item alive while its links are cut and its slot is emptied.
    Ref<Item> item = at(position);
    if (item) {
        item->setChild(nullptr);
        item->setSibling(nullptr);
        item->setParent(nullptr);
    }
    if (position == 1) {
        // With entries A, B, C and head_ 0, removing position 1 empties slot 0 and sets head_ to
        // 1, so B becomes position 1 without being moved.
        items_[head_++] = nullptr;
        // Give the emptied front back once it is the larger part.
        if (head_ > 64 && head_ * 2 > items_.size()) {
            // Fewer entries are moved down than were removed since the last such step, which keeps
            // the average cost of a removal constant.
            items_.erase(items_.begin(), items_.begin() + static_cast<ptrdiff_t>(head_));
            head_ = 0;
        }
    } else {
        items_.erase(items_.begin() + static_cast<ptrdiff_t>(head_ + position - 1));
    }
    if (head_ == items_.size()) {
        items_.clear();
        head_ = 0;
    }
}

Ref<Enumerator> Items::newEnum() const {
    // The enumerator gets its own copy of the live entries, so adding or removing during a loop
    // does not shift what it visits.
    std::vector<Variant> items(items_.begin() + static_cast<ptrdiff_t>(head_), items_.end());
    return Enumerator::create(std::move(items));
}

const ClassInfo& Items::classInfo() const {
    static const ClassInfo info = ClassBuilder<Items>("Items", "Quorvel.Items")
                                      .method<&Items::add>("Add", {byRef("objNewMember")})
                                      .method<&Items::remove>("Remove", {byRef("lngIdx")})
                                      .get<&Items::item>("Item", {byRef("vntIndexKey")})
                                      .get<&Items::count>("Count")
                                      .get<&Items::newEnum>("NewEnum")
                                      .defaultMember("Item")
                                      .build();
    return info;
}

}  // namespace qv
