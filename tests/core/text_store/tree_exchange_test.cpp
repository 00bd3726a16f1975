/*
 * Exercises the two ways a tree travels as text: saveItemsToHTTP writes it to the response, and
 * loadItemsFromString takes such text back through a temporary file beside the tree's own file.
 * The fixture gives each test one folder, one tree file and one recording response, which the
 * trees of that test share, so writes add up across them. A fixed clock makes the temporary file's
 * name predictable. After a load, whether it worked or threw, the tests check that PhysicalPath is
 * back and the temporary file is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/automation/class_info.h"
#include "platform/file/clock.h"
#include "tests/support/scoped_services.h"
#include "text_store_support.h"

namespace qv {
namespace {

using namespace qv::testing;

// A response that keeps each Write call apart.
class RecordingResponse final : public Object {
public:
    void write(const std::string& text) { writes.push_back(text); }
    std::string body() const {
        std::string all;
        for (const std::string& w : writes) all += w;
        return all;
    }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<RecordingResponse>("Response", "Response")
                                          .method<&RecordingResponse::write>("Write", {byVal("text")})
                                          .build();
        return info;
    }
    std::vector<std::string> writes;
};

class FixedClock final : public Clock {
public:
    std::string timeOfDayText() const override { return "14:05:09"; }
};

class Exchange : public ::testing::Test {
protected:
    Exchange() { services.useClock(std::make_shared<FixedClock>()); }

    // Rewrites the file on each call but does not load it: the first save or load on the tree does
    // that.
    Ref<Tree> tree(const std::string& content = kExampleFile) {
        writeFile(path, content);
        Ref<Tree> t = treeAt(path);
        t->setName("Main");
        t->setMResponse(response);
        return t;
    }
    std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Calls the method by name, as a script would. A load that works returns false here too;
    // failure arrives as a thrown Error.
    bool loadFromString(Tree& t, std::string text) {
        std::vector<Variant> args{Variant(text)};
        return t.invoke("loadItemsFromString", MemberKind::Method, args).toBool();
    }

    testing::ScopedServices services;
    TempDir dir;
    // Must stay below dir, whose file() is called to initialise it.
    std::string path = dir.file("tree.txt");
    Ref<RecordingResponse> response = make<RecordingResponse>();
};

TEST_F(Exchange, SaveToHttpWritesTheFileLineByLine) {
    Ref<Tree> t = tree();
    std::vector<Variant> none;
    EXPECT_FALSE(t->invoke("saveItemsToHTTP", MemberKind::Method, none).toBool());
    EXPECT_EQ(response->body(), kExampleFile);
    // One write for the back link's line (level -1) and one for each of the four items.
    EXPECT_EQ(response->writes.size(), 5u);
    EXPECT_EQ(response->writes[0], "-1;Home;/default.htm;_top;\r\n");
}

TEST_F(Exchange, SaveToHttpAlwaysUsesSemicolons) {
    // The separator is set before the first load, so the file is split at "|" and still written
    // out with ";".
    Ref<Tree> t = tree("-1|Home|/|_top|\r\n0|R||||||YES|A,|\r\n");
    t->setTextSeparator("|");
    t->saveItemsToHTTP();
    EXPECT_EQ(response->body(), "-1;Home;/;_top;\r\n0;R;;;;;;YES;A,;\r\n");
    // Read back with "|" the lines are one piece each: the second has no
    // numeric level.
    Error e = errorOf([&] { loadFromString(*t, response->body()); });
    // 0x80040000 plus 1100 (0x44C), the number that the description shows.
    EXPECT_EQ(e.code(), 0x8004044Cu);
    EXPECT_EQ(e.description(), " : unable to load '" + dir.file("~Main14_05_09.tmp") + "' (Error 1100) Type mismatch");
}

TEST_F(Exchange, SaveToHttpFailures) {
    Ref<Tree> t = tree();
    t->setMResponse(nullptr);
    Error e = errorOf([&] { t->saveItemsToHTTP(); });
    EXPECT_EQ(e.code(), 91u);

    Ref<Tree> rootless = tree();
    loadItems(*rootless, Variant(int32_t(50)));
    e = errorOf([&] { rootless->saveItemsToHTTP(); });
    EXPECT_EQ(e.code(), 91u);
    // The recorder is still empty here, so the count of 2 further down comes from the broken tree
    // alone.
    EXPECT_TRUE(response->writes.empty());

    Ref<Tree> broken = tree();
    loadItems(*broken);
    // Positions start at 1, so the back link and the first item are written before the second item
    // fails.
    broken->loadedItems()->at(2)->setLink(nullptr);
    e = errorOf([&] { broken->saveItemsToHTTP(); });
    EXPECT_EQ(e.code(), 91u);
    EXPECT_EQ(response->writes.size(), 2u);  // the lines before stay written
}

TEST_F(Exchange, LoadFromStringAppendsAndCleansUp) {
    Ref<Tree> t = tree();
    t->saveItemsToHTTP();
    // Holding the old root keeps it alive, so the new root cannot turn up at the same address and
    // make the comparison below wrong.
    Ref<Item> firstRoot = t->root();
    EXPECT_FALSE(loadFromString(*t, response->body()));
    // Four items from the file and four from the string; the string's root is therefore number 5.
    EXPECT_EQ(t->loadedItems()->count(), 8);
    EXPECT_NE(t->root(), firstRoot);
    EXPECT_EQ(t->root(), t->loadedItems()->at(5));
    EXPECT_EQ(t->root()->backLink()->text(), "Home");
    EXPECT_EQ(t->physicalPath(), path);
    EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});
    EXPECT_EQ(readFile(path), kExampleFile);
}

TEST_F(Exchange, LoadFromStringOfAnEmptyTextFailsAndStillCleansUp) {
    Ref<Tree> t = tree();
    Error e = errorOf([&] { loadFromString(*t, ""); });
    EXPECT_EQ(e.code(), 0x8004044Cu);
    EXPECT_EQ(e.source(), "Quorvel.Tree");
    EXPECT_EQ(e.description(), " : unable to load '" + dir.file("~Main14_05_09.tmp") +
                                   "' (Error 1100) Invalid procedure call or argument: no entry under the key 'QVLEVEL'");
    EXPECT_EQ(t->physicalPath(), path);
    EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});
    EXPECT_FALSE(t->loaded());
}

// Slash, backslash, colon and NUL each become an underscore, while dots stay, so a name cannot
// lead out of the folder. The load is given empty text because its error message is where the
// chosen name can be seen.
TEST_F(Exchange, TemporaryNameStaysInTheFolderAndIsUnique) {
    struct Case {
        std::string name, tempName;
    } cases[] = {
        {"Main", "~Main14_05_09.tmp"},
        {"../../etc/passwd", "~.._.._etc_passwd14_05_09.tmp"},
        {"a\\b:c", "~a_b_c14_05_09.tmp"},
        {std::string("nul\0x", 5), "~nul_x14_05_09.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempName);
        Ref<Tree> t = tree();
        t->setName(c.name);
        Error e = errorOf([&] { loadFromString(*t, ""); });
        // Cuts the message before "' (Error", which leaves the prefix and the path.
        EXPECT_EQ(e.description().substr(0, e.description().find("' (Error")),
                  " : unable to load '" + dir.file(c.tempName));
    }
    EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});

    // A name that is taken (another call in the same second) is not used
    // or touched.
    writeFile(dir.file("~Main14_05_09.tmp"), "someone else's text");
    Ref<Tree> t = tree();
    Error e = errorOf([&] { loadFromString(*t, ""); });
    EXPECT_NE(e.description().find("~Main14_05_09_2.tmp"), std::string::npos) << e.description();
    EXPECT_FALSE(loadFromString(*t, "0;Mine"));
    EXPECT_EQ(t->root()->link()->text(), "Mine");
    EXPECT_EQ(readFile(dir.file("~Main14_05_09.tmp")), "someone else's text");
    // '~' sorts after the letters, so tree.txt comes first.
    EXPECT_EQ(folder(), (std::vector<std::string>{"tree.txt", "~Main14_05_09.tmp"}));
}

TEST_F(Exchange, BareFileNameAndUnwritableFolder) {
    Ref<Tree> t = tree();
    t->setPhysicalPath(dir.file("no/such/tree.txt"));
    Error e = errorOf([&] { loadFromString(*t, "0;R"); });
    EXPECT_EQ(e.code(), 53u);
    EXPECT_EQ(t->physicalPath(), dir.file("no/such/tree.txt"));

    // Without a folder in PhysicalPath the temporary file is a bare name,
    // which lands in the working folder.
    const auto cwd = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is put back before the checks.
    std::filesystem::current_path(dir.path());
    Ref<Tree> bare = treeAt("tree.txt");
    bare->setName("Bare");
    EXPECT_FALSE(loadFromString(*bare, "0;R"));
    std::filesystem::current_path(cwd);
    // The string does not pull in the tree's own file first: a tree not loaded before holds just
    // the one item given.
    EXPECT_EQ(bare->loadedItems()->count(), 1);
    EXPECT_EQ(bare->physicalPath(), "tree.txt");
    EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});
}

}  // namespace
}  // namespace qv
