#pragma once

#include <cstdint>

#include "core/tree/tree.h"
#include "platform/automation/class_info.h"
#include "platform/automation/tree_reader.h"

namespace qv::test {

// A tree that presents a core tree as a shared snapshot with a given stamp
// (0: no snapshot) and counts how often a renderer reads it through the read
// interface: a renderer that writes kept output reads nothing. By name it
// has the members that the renderers read, Items and RootItem.
class StampedTree final : public Object, public TreeReader {
public:
    StampedTree(Ref<Tree> content, uint64_t stamp) : content_(std::move(content)), stamp_(stamp) {}

    const ItemsReader* treeItems() override {
        ++reads_;
        return content_->treeItems();
    }
    const ItemReader* treeRoot() override {
        ++reads_;
        return content_->treeRoot();
    }
    uint64_t snapshotStamp() const override { return stamp_; }

    int reads() const { return reads_; }
    Tree& content() { return *content_; }

    Ref<Items> items() { return content_->items(); }
    Ref<Item> rootItem() { return content_->rootItem(); }
    // Renderers hand their tree the page's Response by name.
    Ref<Object> response() const { return response_; }
    void setResponse(const Ref<Object>& response) { response_ = response; }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<StampedTree>("StampedTree", "Test.StampedTree")
                                          .get<&StampedTree::response>("m_Response")
                                          .set<&StampedTree::setResponse>("m_Response", {byRef("oResponse")})
                                          .get<&StampedTree::items>("Items")
                                          .get<&StampedTree::rootItem>("RootItem")
                                          .build();
        return info;
    }

private:
    Ref<Tree> content_;
    uint64_t stamp_;
    int reads_ = 0;
    Ref<Object> response_;
};

}  // namespace qv::test
