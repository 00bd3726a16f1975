#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/tree/tree.h"
#include "platform/automation/error.h"
#include "tests/support/error_of.h"

namespace qv::testing {

// A fresh folder under /tmp for one test, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/qv-text-store.XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The example file: a back link, a root with two children, the first of
// which has one child.
inline const std::string kExampleFile =
    "-1;Home;/default.htm;_top;\r\n"
    "0;Site map;;;;;;;;\r\n"
    "1;Products;/products/;main;;products;;YES;;\r\n"
    "2;Widgets;/products/widgets.htm;main;;;;;;\r\n"
    "1;Contact;/contact.htm;main;;contact;;;;\r\n";

inline Ref<Tree> treeAt(const std::string& path) {
    Ref<Tree> tree = make<Tree>();
    tree->setPhysicalPath(path);
    return tree;
}

inline void loadItems(Tree& tree, Variant from = Variant::omitted(), Variant maxLevel = Variant::omitted()) {
    tree.loadItems(from, maxLevel);
}

inline void loadShortCut(Tree& tree, std::string shortCut, Variant maxLevel = Variant::omitted()) {
    tree.loadItemsFromShortCut(shortCut, maxLevel);
}

// One line per loaded item: "ID Text parent=ParentID child=ChildID
// sibling=SiblingID", enough to see the shape of a load at a glance.
inline std::string shape(const Tree& tree) {
    std::string out;
    const Ref<Items>& items = tree.loadedItems();
    for (int32_t i = 1; i <= items->count(); ++i) {
        const Ref<Item>& item = items->at(static_cast<size_t>(i));
        out += std::to_string(item->id()) + " " + item->link()->text() + " parent=" + std::to_string(item->parentId()) +
               " child=" + std::to_string(item->childId()) + " sibling=" + std::to_string(item->siblingId()) + "\n";
    }
    return out;
}


}  // namespace qv::testing
