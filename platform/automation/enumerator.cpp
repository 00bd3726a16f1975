/*
 * Walks a list of values fixed at creation through one position, which Next and Skip advance and
 * Reset rewinds; classInfo publishes these three by name.
 */
#include "platform/automation/enumerator.h"
#include "platform/automation/class_info.h"

namespace qv {

Ref<Enumerator> Enumerator::create(std::vector<Variant> items) { return make<Enumerator>(std::move(items)); }

bool Enumerator::next(Variant& item) {
    // At the end `item` keeps its old value.
    if (atEnd()) return false;
    item = items_[position_++];
    return true;
}

// With two entries left, a count of 3 passes both and returns false.
bool Enumerator::skip(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (atEnd()) return false;
        ++position_;
    }
    return true;
}

const ClassInfo& Enumerator::classInfo() const {
    static const ClassInfo info = ClassBuilder<Enumerator>("Enumerator", "Enumerator")
                                      .method<&Enumerator::next>("Next", {byRef("vItem")})
                                      .method<&Enumerator::skip>("Skip", {byVal("celt")})
                                      .method<&Enumerator::reset>("Reset")
                                      .build();
    return info;
}

}  // namespace qv
