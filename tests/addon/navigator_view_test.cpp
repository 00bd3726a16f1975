// The renderers draw a Navigator's View exactly as they draw a tree file
// that holds the same visible items.
#include <gtest/gtest.h>

#include "tests/addon/addon_test_support.h"

namespace qv {
namespace {

// What the renderer of `type` writes, method by method, for a tree that the
// page gives it: a View of the source fixture for an anonymous visitor, or
// the fixture of the visible items loaded by the text store.
std::string drawn(const std::string& type, bool throughView) {
    test::Page page;
    Ref<Object> renderer = page.renderer(type);
    if (throughView) {
        Ref<Object> source = page.ctx->server()->createObject("Quorvel.Tree");
        source->let("DataSource", Variant("TEXT"));
        source->let("PhysicalPath", Variant("fixtures/navigator_source.txt"));
        Ref<Object> nav = page.ctx->server()->createObject("Quorvel.Navigator");
        nav->set("Tree", source);
        renderer->set("Tree", nav->call("View", {}).toObject());
    } else {
        test::Page::tree(renderer)->let("PhysicalPath", Variant("fixtures/navigator_visible.txt"));
    }
    std::string out;
    for (const char* method : {"BuildStyle", "InsertJS", "BuildMenu"}) out += page.run(renderer, method);
    if (type == "TOC") out += page.run(renderer, "BuildScript");
    return out;
}

TEST(NavigatorView, RenderersDrawAViewAsTheTreeFileOfItsItems) {
    for (const char* type : {"TOC", "POPUPMENU", "TICKER"}) {
        SCOPED_TRACE(type);
        const std::string fromFile = drawn(type, false);
        EXPECT_NE(fromFile.find("Gadgets"), std::string::npos);
        EXPECT_EQ(fromFile.find("Secret"), std::string::npos);
        EXPECT_EQ(drawn(type, true), fromFile);
    }
}

}  // namespace
}  // namespace qv
