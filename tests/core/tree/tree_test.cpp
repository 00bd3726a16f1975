// The Tree object: settings, store choice, page lifecycle, going away.
#include <gtest/gtest.h>

#include <fstream>

#include "core/register.h"
#include "core/tree/tree.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/platform_errors.h"
#include "platform/page/scripting_context.h"
#include "platform/automation/class_info.h"

namespace qv {
namespace {

TEST(Tree, NewTreeDefaults) {
    Ref<Tree> t = make<Tree>();
    EXPECT_EQ(t->get("Version").toText(), "QUORVEL V4.01");
    EXPECT_EQ(t->get("TextSeparator").toText(), ";");
    EXPECT_EQ(t->get("DataSource").toText(), "");
    EXPECT_FALSE(t->loaded());
    EXPECT_EQ(t->loadedItems()->count(), 0);
    EXPECT_EQ(t->get("ACL").toObject()->get("Count").toI4(), 0);
    EXPECT_EQ(t->get("m_Response"), Variant::nothing());
    // Looking up an empty name finds the default member, which is Items.
    EXPECT_EQ(t->classInfo().find("", MemberKind::Get)->name, "Items");
    EXPECT_EQ(t->classInfo().members().front().name, "m_Response");
}

// A separator that is empty or made of spaces falls back to ";". Others are kept exactly,
// including the spaces in " | " and a lone tab. The remaining settings are not trimmed either, and
// Version refuses assignment.
TEST(Tree, TextSettingsStoreExactly) {
    Ref<Tree> t = make<Tree>();
    struct Case {
        const char* assigned;
        const char* stored;
    } separators[] = {{"", ";"}, {"   ", ";"}, {" | ", " | "}, {"\t", "\t"}, {",", ","}};
    for (const auto& c : separators) {
        SCOPED_TRACE(c.assigned);
        t->let("TextSeparator", Variant(c.assigned));
        EXPECT_EQ(t->get("TextSeparator").toText(), c.stored);
    }
    for (const char* member : {"Name", "Domain", "TreeType", "ConnectString", "SQLSelectString", "SQLCleanString",
                               "SQLAddString", "DataSource", "Description", "PhysicalPath"}) {
        SCOPED_TRACE(member);
        t->let(member, Variant("  v  "));
        EXPECT_EQ(t->get(member).toText(), "  v  ");
    }
    EXPECT_THROW(t->let("Version", Variant("x")), Error);
}

// The path of the file stands in until FilePathName is given a value of its own, which then wins.
TEST(Tree, FilePathNameFallsBackToPhysicalPath) {
    Ref<Tree> t = make<Tree>();
    t->setPhysicalPath("/data/main.txt");
    EXPECT_EQ(t->get("FilePathName").toText(), "/data/main.txt");
    t->let("FilePathName", Variant("/menus/main.txt"));
    EXPECT_EQ(t->get("FilePathName").toText(), "/menus/main.txt");
}

// Names are matched with their case, so "text" does not select the store that "TEXT" does. Without
// a store, loading and saving do nothing and raise no error.
TEST(Tree, UnknownDataSourceSelectsNoStore) {
    for (const char* source : {"text", "odbc", "XML"}) {
        SCOPED_TRACE(source);
        Ref<Tree> t = make<Tree>();
        t->setDataSource(source);
        t->call("LoadItems", {});
        EXPECT_EQ(t->get("RootItem"), Variant::nothing());
        EXPECT_FALSE(t->loaded()) << "every read tries again";
        EXPECT_EQ(t->call("SaveItems", {}), Variant());
    }
    Ref<Tree> qve = make<Tree>();
    qve->setDataSource("QVE");
    EXPECT_EQ(qve->call("SaveItems", {}), Variant()) << "the editor store has no writer";
}

TEST(Tree, DateLastModified) {
    Ref<Tree> t = make<Tree>();
    t->setPhysicalPath("no-such-file.txt");
    // The file does not exist, so a zero date without an error shows that the path was not looked
    // at.
    EXPECT_EQ(t->get("DateLastModified"), Variant(Date{})) << "empty DataSource reads no file";
    t->setDataSource("TEXT");
    try {
        t->get("DateLastModified");
        ADD_FAILURE();
    } catch (const Error& e) {
        // 0x80040000 plus 1111 (0x457), the number in the description.
        EXPECT_EQ(e.code(), 0x80040457u);
        EXPECT_EQ(e.source(), "Quorvel.Tree");
        // rfind with position 0 tests for a prefix, so whatever follows "File not found" is left
        // open.
        EXPECT_EQ(e.description().rfind(" : Invalid Physical path (Error 1111) File not found", 0), 0u)
            << e.description();
    }
    std::string path = testing::TempDir() + "/qv_tree_date.txt";
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // date is read.
    std::ofstream(path) << "x";
    t->setPhysicalPath(path);
    Date d = t->get("DateLastModified").toDate();
    // The exact time of writing is not known, so a lower bound is checked, and then that both ways
    // of reading the date agree.
    EXPECT_GT(d.days, 40000);
    EXPECT_EQ(t->storedModificationTime(), d);
}

// OnStartPage takes the Response from the context it is given and the tree holds it until
// OnEndPage lets it go.
TEST(Tree, PageLifecycleKeepsTheResponse) {
    Ref<ScriptingContext> ctx = make<ScriptingContext>("/srv", "/index.asp");
    Ref<Tree> t = make<Tree>();
    std::vector<Variant> args{Variant(ctx)};
    EXPECT_EQ(t->invoke("OnStartPage", MemberKind::Method, args), Variant());
    EXPECT_EQ(t->mResponse(), Ref<Object>(ctx->response()));
    t->call("OnEndPage", {});
    EXPECT_EQ(t->mResponse(), nullptr);
    // A context without a Response fails with the failed property read.
    Ref<Object> notAContext = make<Tree>();
    std::vector<Variant> bad{Variant(notAContext)};
    try {
        t->invoke("OnStartPage", MemberKind::Method, bad);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), errors::kMemberNotFound);
    }
    ctx->endPage();
}

TEST(Tree, CreatedThroughTheRegistry) {
    // Registration has to come first: create() finds classes by the names entered here.
    registerCoreComponents(ComponentRegistry::instance());
    for (const char* progId : {"Quorvel.Tree", "Quorvel.Item", "Quorvel.Link", "Quorvel.Attributes"}) {
        SCOPED_TRACE(progId);
        EXPECT_TRUE(ComponentRegistry::instance().create(progId));
    }
}

// Builds a tree by hand the way a loader links items: parents and children
// reference each other, and Items holds them all.
Ref<Tree> linkedTree(int fanOut, int depth, int64_t& made) {
    // Works level by level: `level` holds the parents and `next` collects their children. Each
    // parent gets its first child from addChild and the others from addSibling on the child
    // before, so a fanOut below 1 still gives one child.
    Ref<Tree> t = make<Tree>();
    Ref<Item> root = make<Item>();
    t->setRoot(root);
    t->loadedItems()->add(root);
    std::vector<Ref<Item>> level{root};
    made = 1;
    for (int d = 0; d < depth; ++d) {
        std::vector<Ref<Item>> next;
        for (auto& parent : level) {
            Ref<Item> child = parent->addChild();
            t->loadedItems()->add(child);
            next.push_back(child);
            for (int i = 1; i < fanOut; ++i) {
                child = child->addSibling();
                t->loadedItems()->add(child);
                next.push_back(child);
            }
        }
        made += static_cast<int64_t>(next.size());
        level.swap(next);
    }
    return t;
}

// Linked items hold each other, so dropping the outside references would not free them; the Tree
// has to undo the links as it goes. The inner block ends the tree's life before the count is
// compared.
TEST(Tree, GoingAwayFreesLinkedItems) {
    int64_t before = Object::liveCount();
    {
        int64_t made = 0;
        Ref<Tree> t = linkedTree(4, 4, made);
        // 1 + 4 + 16 + 64 + 256 items for four levels below the root.
        EXPECT_EQ(made, 341);
    }
    EXPECT_EQ(Object::liveCount(), before);
}

// If releasing an item released its neighbour by a nested call, a million items would need a
// million stack frames and overflow the stack.
TEST(Tree, LongChainsAndDeepTreesReleaseWithoutRecursion) {
    int64_t before = Object::liveCount();
    {
        // A 1,000,000-item sibling chain that only the page holds (no Tree).
        Ref<Item> head = make<Item>();
        Ref<Item> tail = head;
        for (int i = 0; i < 1000000; ++i) tail = tail->addSibling();
        // From here on head is the one outside reference, so the whole chain goes when the block
        // ends.
        tail = nullptr;
    }
    EXPECT_EQ(Object::liveCount(), before);
    {
        // A 100-level-deep tree owned by a Tree, and a long chain in a Tree.
        Ref<Tree> t = make<Tree>();
        Ref<Item> item = make<Item>();
        t->setRoot(item);
        t->loadedItems()->add(item);
        for (int i = 0; i < 100; ++i) {
            item = item->addChild();
            t->loadedItems()->add(item);
        }
        // The chain continues from the deepest item, so one tree has both a depth of 100 and a
        // million siblings, with each item in the list as well.
        for (int i = 0; i < 1000000; ++i) {
            item = item->addSibling();
            t->loadedItems()->add(item);
        }
    }
    EXPECT_EQ(Object::liveCount(), before);
}

// Items linked as parent and child without a Tree are freed by the end of the page. The root is
// therefore created through the page's server object and not with make.
TEST(Tree, PageEndFreesItemCyclesWithoutATree) {
    int64_t before = Object::liveCount();
    {
        Ref<ScriptingContext> ctx = make<ScriptingContext>("/srv", "/index.asp");
        Ref<Item> root = refCast<Item>(ctx->server()->createObject("Quorvel.Item"));
        root->addChild()->addSibling()->addChild();
        root = nullptr;
        // The root, its child, the sibling and the grandchild make four; the context is alive too,
        // so the count exceeds 4 though no variable refers to an item any more.
        EXPECT_GT(Object::liveCount() - before, 4) << "the items keep each other alive";
        ctx->endPage();
    }
    EXPECT_EQ(Object::liveCount(), before);
}

}  // namespace
}  // namespace qv
