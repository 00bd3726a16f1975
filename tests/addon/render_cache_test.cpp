// The renderers' output cache: bounded, least recently used first out, and
// used only where writing the kept bytes is the same as drawing anew.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "addon/register.h"
#include "addon/render_cache.h"
#include "addon_test_support.h"
#include "by_name_forwarder.h"
#include "stamped_tree.h"
#include "tests/support/temp_folder.h"

namespace qv::test {
namespace {

TEST(RenderCache, KeepsWithinItsLimitDroppingTheLeastRecentlyUsed) {
    RenderCache cache;
    cache.setLimit(100);
    cache.insert("a", std::string(39, 'a'));  // each entry weighs its key and bytes: 40
    cache.insert("b", std::string(39, 'b'));
    ASSERT_NE(cache.find("a"), nullptr);  // a is now the more recently used
    cache.insert("c", std::string(39, 'c'));
    EXPECT_EQ(cache.find("b"), nullptr);
    ASSERT_NE(cache.find("a"), nullptr);
    EXPECT_EQ(*cache.find("c"), std::string(39, 'c'));
    EXPECT_EQ(cache.size(), 80u);

    cache.insert("c", "new");  // replaces, with its own weight
    EXPECT_EQ(*cache.find("c"), "new");
    EXPECT_EQ(cache.size(), 44u);

    cache.insert("big", std::string(98, 'x'));  // larger than the limit alone: not kept
    EXPECT_EQ(cache.find("big"), nullptr);
    EXPECT_EQ(cache.size(), 44u);

    cache.setLimit(0);
    EXPECT_EQ(cache.size(), 0u);
    cache.insert("d", "d");
    EXPECT_EQ(cache.find("d"), nullptr);
}

// Draws with renderers on a stamped tree and, beside them, with the same
// renderers on the core tree itself, which is never cached.
class RendererCache : public ::testing::Test {
protected:
    void SetUp() override {
        RenderCache::instance().clear();
        quorvelfw_set_render_cache_limit(RenderCache::kDefaultLimit);
    }
    void TearDown() override {
        RenderCache::instance().clear();
        quorvelfw_set_render_cache_limit(RenderCache::kDefaultLimit);
    }

    // A renderer of `type` from `page` on a stamped view of its own tree.
    Ref<Object> stamped(Page& page, const char* type, uint64_t stamp, Ref<StampedTree>& tree) {
        Ref<Object> r = page.renderer(type, "nested.txt");
        tree = make<StampedTree>(Ref<Tree>::share(dynamic_cast<Tree*>(Page::tree(r).get())), stamp);
        r->set("Tree", Ref<Object>(tree));
        return r;
    }
};

TEST_F(RendererCache, SecondIdenticalCallWritesTheKeptBytes) {
    const struct {
        const char* type;
        const char* method;
    } cases[] = {{"TOC", "BuildScript"}, {"POPUPMENU", "BuildMenu"}, {"TICKER", "BuildMenu"}};
    uint64_t stamp = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Page drawn, kept;
        Ref<Object> plain = drawn.renderer(c.type, "nested.txt");
        Ref<StampedTree> tree;
        Ref<Object> r = stamped(kept, c.type, ++stamp, tree);

        EXPECT_EQ(kept.run(r, c.method), drawn.run(plain, c.method));
        const int reads = tree->reads();
        EXPECT_GT(reads, 0);
        // The popup appends its arrays to those kept from the first call.
        EXPECT_EQ(kept.run(r, c.method), drawn.run(plain, c.method));
        EXPECT_EQ(tree->reads(), reads);
    }
    EXPECT_GT(RenderCache::instance().size(), 0u);
}

// A later page's renderers write what an earlier page's kept, on a tree
// large enough that each drawing reaches the page in large pieces, and
// call after call (the popup writing the arrays of every call so far): the
// same bytes as renderers whose Response is called by name, one Write a
// write.
TEST_F(RendererCache, ALaterPageWritesTheBytesAnEarlierOneKeptOfALargeTree) {
    qv::testing::TempFolder folder("qv-render-cache");
    const std::string file = folder.file("large.txt");
    {
        std::ofstream out(file, std::ios::binary);
        out << "-1;Large;/;_top;\r\n0;Root;/;;;;;;;\r\n";
        for (int i = 0; i < 1500; ++i)
            out << (i % 10 == 0 ? "1;Folder " : "2;Page ") << i << " with a longer text;/pages/" << i
                << ".html;;;;;;;\r\n";
    }
    const struct {
        const char* type;
        const char* method;
    } cases[] = {{"TOC", "BuildScript"}, {"POPUPMENU", "BuildMenu"}, {"TICKER", "BuildMenu"}};
    uint64_t stamp = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Page drawn;
        Ref<Object> plain = drawn.renderer(c.type);
        Page::tree(plain)->let("PhysicalPath", Variant(file));
        plain->set("m_oResponse", Ref<Object>(make<ByName>(drawn.ctx->response())));
        Ref<StampedTree> tree;
        Ref<Object> first;
        {
            Page earlier;
            first = earlier.renderer(c.type);
            Page::tree(first)->let("PhysicalPath", Variant(file));
            tree = make<StampedTree>(Ref<Tree>::share(dynamic_cast<Tree*>(Page::tree(first).get())), ++stamp);
            first->set("Tree", Ref<Object>(tree));
            const std::string once = earlier.run(first, c.method);
            EXPECT_GT(once.size(), size_t(100000));
            EXPECT_EQ(once, drawn.run(plain, c.method));
        }
        Page later;
        Ref<Object> r = later.renderer(c.type);
        r->set("Tree", Ref<Object>(tree));
        const int reads = tree->reads();
        Page again;
        Ref<Object> plainAgain = again.renderer(c.type);
        Page::tree(plainAgain)->let("PhysicalPath", Variant(file));
        plainAgain->set("m_oResponse", Ref<Object>(make<ByName>(again.ctx->response())));
        for (int call = 0; call < 2; ++call) EXPECT_EQ(later.run(r, c.method), again.run(plainAgain, c.method));
        EXPECT_EQ(tree->reads(), reads);
    }
}

TEST_F(RendererCache, ChangedSettingsAndOtherRenderersDrawAnew) {
    Page drawn, kept;
    Ref<Object> plain = drawn.renderer("TOC", "nested.txt");
    Ref<StampedTree> tree;
    Ref<Object> r = stamped(kept, "TOC", 7, tree);
    EXPECT_EQ(kept.run(r, "BuildScript"), drawn.run(plain, "BuildScript"));

    int reads = tree->reads();
    for (Ref<Object> each : {r, plain}) setProp(each, "ImagePath", Variant("/icons"));
    EXPECT_EQ(kept.run(r, "BuildScript"), drawn.run(plain, "BuildScript"));
    EXPECT_GT(tree->reads(), reads);

    // The second TOC of each page has INDEX 2 and draws its own names, from
    // the same snapshot.
    Ref<Object> plain2 = drawn.renderer("TOC", "nested.txt");
    Ref<Object> r2 = kept.renderer("TOC");
    r2->set("Tree", Ref<Object>(tree));
    reads = tree->reads();
    const std::string second = kept.run(r2, "BuildScript");
    EXPECT_EQ(second, drawn.run(plain2, "BuildScript"));
    EXPECT_NE(second.find("myToc2_node2"), std::string::npos);
    EXPECT_GT(tree->reads(), reads);
}

TEST_F(RendererCache, NothingIsKeptWithoutStampPlatformResponseOrLimit) {
    const struct {
        const char* name;
        uint64_t stamp;
        bool responseByName;
        size_t limit;
    } cases[] = {
        {"stamp 0", 0, false, RenderCache::kDefaultLimit},
        {"Response of another class", 9, true, RenderCache::kDefaultLimit},
        {"limit 0", 9, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorvelfw_set_render_cache_limit(c.limit);
        for (const char* type : {"TOC", "POPUPMENU", "TICKER"}) {
            Page drawn, page;
            Ref<Object> plain = drawn.renderer(type, "nested.txt");
            Ref<StampedTree> tree;
            Ref<Object> r = stamped(page, type, c.stamp, tree);
            if (c.responseByName) r->set("m_oResponse", Ref<Object>(make<ByName>(page.ctx->response())));
            const char* method = std::string(type) == "TOC" ? "BuildScript" : "BuildMenu";
            for (int call = 0; call < 2; ++call) EXPECT_EQ(page.run(r, method), drawn.run(plain, method));
        }
        EXPECT_EQ(RenderCache::instance().size(), 0u);
    }
}

TEST_F(RendererCache, StampZeroReadsTheTreeEveryTime) {
    Page page;
    Ref<StampedTree> tree;
    Ref<Object> r = stamped(page, "TOC", 0, tree);
    page.run(r, "BuildScript");
    const int reads = tree->reads();
    page.run(r, "BuildScript");
    EXPECT_EQ(tree->reads(), 2 * reads);
}

}  // namespace
}  // namespace qv::test
