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
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tree_shape.h"

namespace qv::testing {

// A fresh folder for one test, removed with everything in it.
class TempDir : public TempFolder {
public:
    TempDir() : TempFolder("qv-text-store") {}
};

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


}  // namespace qv::testing
