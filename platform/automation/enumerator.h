#pragma once

#include <vector>

#include "platform/automation/variant.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"
#include "platform/export.h"

namespace qv {

// The enumerator that a collection's NewEnum returns: a snapshot of the
// entries taken when it is made, walked with Next, Skip and Reset.
class QV_API Enumerator final : public Object {
public:
    static Ref<Enumerator> create(std::vector<Variant> items);

    // Stores the next entry in `item` and returns true; false at the end.
    bool next(Variant& item);
    // Skips `count` entries; false when the end came first.
    bool skip(int32_t count);
    void reset() { position_ = 0; }
    bool atEnd() const { return position_ >= items_.size(); }

    // Drops the snapshot (it may hold objects that hold this enumerator).
    void breakCycles() override {
        items_.clear();
        position_ = 0;
    }

    const ClassInfo& classInfo() const override;

private:
    explicit Enumerator(std::vector<Variant> items) : items_(std::move(items)) {}
    template <class T, class... A>
    friend Ref<T> make(A&&...);

    std::vector<Variant> items_;
    size_t position_ = 0;
};

}  // namespace qv
