// The registry: reading and writing quorvel.ini, the Trees collection, and
// the access checks against a file-backed directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/registry/tree_db.h"
#include "platform/automation/platform_errors.h"
#include "platform/directory/file_directory.h"
#include "platform/page/scripting_context.h"
#include "tests/support/error_of.h"
#include "tests/support/file_helpers.h"
#include "tests/support/scoped_services.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using qv::testing::errorOf;
using qv::testing::readFile;
using qv::testing::writeFile;

// Each test runs against a temporary folder that stands for both the site root and the page's own
// folder. SetUp gives the registry a page context for /shop/menu.asp, so tests can open
// quorvel.ini by default lookup or name another file by its full path.
class RegistryTest : public ::testing::Test {
protected:
    // PATH_TRANSLATED decides where OpenDb looks when it gets no path: the file is sought in the
    // folder of that page, here dir_. OnStartPage must run before such an open, because it hands
    // the context to the registry.
    void SetUp() override {
        fs::create_directories(dir_ / "menus");
        ctx_ = make<ScriptingContext>(dir_.string(), "/shop/menu.asp");
        ctx_->request()->setServerVariable("PATH_TRANSLATED", (dir_ / "menu.asp").string());
        db_ = make<TreeDb>();
        std::vector<Variant> args{Variant(ctx_)};
        db_->invoke("OnStartPage", MemberKind::Method, args);
    }
    // The fixture lets go of its registry before it ends the page, so the registry does not
    // outlive the page through db_.
    void TearDown() override {
        db_ = nullptr;
        ctx_->endPage();
    }
    // An empty path sends OpenDb an empty argument list, not an empty string. That is how the
    // tests ask for the default file beside the page.
    void open(const std::string& path = "") {
        std::vector<Variant> args;
        if (!path.empty()) args.emplace_back(path);
        db_->invoke("OpenDb", MemberKind::Method, args);
    }
    qv::testing::TempFolder folder_{"qv-registry"};
    // Initialised from folder_, so it has to stay declared after it: members are built in
    // declaration order.
    const fs::path dir_ = folder_.path();
    Ref<ScriptingContext> ctx_;
    Ref<TreeDb> db_;
};

TEST_F(RegistryTest, OpensTheFileBesideThePageAndReadsEveryKey) {
    // The text mixes CRLF and bare LF line ends on purpose, and both must read the same. Main sets
    // the keys explicitly, Other leaves values empty, and the last section differs from the global
    // one only in case.
    writeFile(dir_ / "quorvel.ini",
              "[_Global]\r\nDomain=CORP\r\nACL=Admins,Web Masters,\r\n"
              "[Main]\r\nTreeType=MENU\r\nDataSource=TEXT\r\nFilePathName=/menus/main.txt\r\n"
              "TextSeparator=|\r\nDescription=Main menu\r\nConnectString=c\r\nSQLAddString=a\r\n"
              "SQLCleanString=d\r\nSQLSelectString=s\r\nACL=a, b\r\nDomain=SALES\r\n"
              "[Other]\nDataSource=\nFilePathName=D:\\data\\main.txt\nACL=,,,\n"
              "[_global]\n");
    // The first round calls OpenDb without an argument, the second passes three spaces. Both must
    // fall back to the file beside the page.
    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(blank);
        // A new registry is needed for each round, since opening the same file twice on one object
        // fails on the duplicate tree names.
        db_ = make<TreeDb>();
        std::vector<Variant> start{Variant(ctx_)};
        db_->invoke("OnStartPage", MemberKind::Method, start);
        open(blank);
        EXPECT_EQ(db_->configFile(), (dir_ / "quorvel.ini").string());
    }
    EXPECT_EQ(db_->get("Domain").toText(), "CORP");
    // "Admins,Web Masters," cuts into three pieces, and the empty one after the last comma makes
    // no entry, which leaves two.
    ASSERT_EQ(db_->acl()->count(), 2);
    EXPECT_EQ(db_->acl()->entries()[1]->trustee(), "Web Masters");
    // INT32_MIN is the bit pattern 0x80000000 read as a signed number. Names read from an ACL line
    // get this mask and type 1, as the line itself carries neither.
    EXPECT_EQ(db_->acl()->entries()[1]->accessMask(), INT32_MIN);
    EXPECT_EQ(db_->acl()->entries()[1]->aceType(), 1);
    Ref<Trees> trees = db_->trees();
    ASSERT_EQ(trees->count(), 3);
    Ref<Tree> main = trees->at(1);
    EXPECT_EQ(main->name(), "Main");
    EXPECT_EQ(main->treeType(), "MENU");
    EXPECT_EQ(main->dataSource(), "TEXT");
    EXPECT_EQ(main->filePathName(), "/menus/main.txt");
    // The virtual path is kept as written in filePathName, while physicalPath holds it mapped
    // below the site root, dir_.
    EXPECT_EQ(main->physicalPath(), (dir_ / "menus/main.txt").string());
    EXPECT_EQ(main->textSeparator(), "|");
    EXPECT_EQ(main->domain(), "SALES");
    // Joining four one-letter values checks them together: s, a, d and c can only come out in this
    // order if no two keys were swapped.
    EXPECT_EQ(main->sqlSelectString() + main->sqlAddString() + main->sqlCleanString() + main->connectString(), "sadc");
    ASSERT_EQ(main->acl()->count(), 2);
    // The list "a, b" is cut at the comma alone, so the blank stays part of the name. The missing
    // comma at the end does not lose the last name.
    EXPECT_EQ(main->acl()->entries()[1]->trustee(), " b");
    // The entry carries the registry's domain, CORP, although the tree itself has Domain=SALES.
    EXPECT_EQ(main->acl()->entries()[1]->domain(), "CORP");
    EXPECT_EQ(main->mResponse(), Ref<Object>(ctx_->response()));
    Ref<Tree> other = trees->at(2);
    EXPECT_EQ(other->dataSource(), "QVE") << "an empty value counts as missing";
    EXPECT_EQ(other->treeType(), "TREE");
    // A path with a drive letter is taken as it stands and not mapped below the site root.
    EXPECT_EQ(other->physicalPath(), "D:\\data\\main.txt");
    EXPECT_EQ(other->acl()->count(), 0);
    EXPECT_EQ(trees->at(3)->name(), "_global") << "only the exact name is the global section";
}

// TreeCacheSeconds: the tree's own, else [_Global]'s; a value that is not a
// whole number of seconds leaves the cache's default (-1).
TEST_F(RegistryTest, ReadsEachTreesCacheTimeFromItsSectionElseTheGlobalOne) {
    // The global section comes last here, yet Inherits still gets its 7, so the order of sections
    // must not matter. " 30 " is read without its blanks, and 0 counts as a value of its own. Bad
    // does not fall back to the global 7: its unusable -5 gives -1.
    writeFile(dir_ / "quorvel.ini",
              "[Own]\r\nTreeCacheSeconds= 30 \r\n[Inherits]\r\n[Off]\r\nTreeCacheSeconds=0\r\n"
              "[Bad]\r\nTreeCacheSeconds=-5\r\n[_Global]\r\nTreeCacheSeconds=7\r\n");
    open();
    const struct {
        int position;
        const char* name;
        int32_t seconds;
    } cases[] = {{1, "Own", 30}, {2, "Inherits", 7}, {3, "Off", 0}, {4, "Bad", -1}};
    ASSERT_EQ(db_->trees()->count(), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Positions start at 1 and follow the order of the sections in the file, with the global
        // section left out of the count.
        const Ref<Tree> tree = db_->trees()->at(size_t(c.position));
        EXPECT_EQ(tree->name(), c.name);
        EXPECT_EQ(tree->cacheSeconds(), c.seconds);
    }
    // With the key in neither place the default of -1 remains. A fresh registry reads this file,
    // so the four trees above are not in its collection.
    writeFile(dir_ / "quorvel.ini", "[Plain]\r\n");
    Ref<TreeDb> fresh = make<TreeDb>();
    std::vector<Variant> args{Variant(ctx_)};
    fresh->invoke("OnStartPage", MemberKind::Method, args);
    std::vector<Variant> none;
    fresh->invoke("OpenDb", MemberKind::Method, none);
    EXPECT_EQ(fresh->trees()->at(1)->cacheSeconds(), -1);
}

// The folder is whatever precedes the last "\" or "/", and a page path with neither gives the bare
// file name. None of these files is expected to exist, so the load error is used to show which
// path was built. As a failed load adds no trees, one registry serves all three cases.
TEST_F(RegistryTest, PageFolderFromEitherSeparator) {
    struct Case {
        const char* page;
        const char* file;
    } cases[] = {{"E:\\Sites\\Shop\\menu.asp", "E:\\Sites\\Shop\\quorvel.ini"},
                 {"/srv/shop/menu.asp", "/srv/shop/quorvel.ini"},
                 {"menu.asp", "quorvel.ini"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ctx_->request()->setServerVariable("PATH_TRANSLATED", c.page);
        Error e = errorOf([&] { open(); });
        // The low 16 bits carry the number shown in the text: 0x450 is 1104.
        EXPECT_EQ(e.code(), 0x80040450u);
        EXPECT_EQ(e.description(), std::string(" : Unable to load '") + c.file + "' (error 1104) ");
        EXPECT_EQ(e.source(), "Quorvel.TreeDb");
    }
}

TEST_F(RegistryTest, FailuresKeepWhatWasAdded) {
    writeFile(dir_ / "g.ini", "[_Global]\nDomain=D\nACL=x\n[A]\n[B]\n");
    open((dir_ / "g.ini").string());
    EXPECT_EQ(db_->trees()->count(), 2);
    // A second OpenDb appends the global entries again, then fails at the
    // first tree with the duplicate name.
    Error e = errorOf([&] { open((dir_ / "g.ini").string()); });
    EXPECT_EQ(e.code(), errors::kDuplicateKey);
    // One "x" from each call makes two: the entries added before the failure are not rolled back.
    EXPECT_EQ(db_->acl()->count(), 2);
    // Without a page context, a virtual FilePathName cannot be mapped.
    writeFile(dir_ / "v.ini", "[V]\nFilePathName=/x.txt\n");
    // This registry never received OnStartPage. It can still open a file given by its full path,
    // and fails only when a virtual path needs the page's server.
    Ref<TreeDb> bare = make<TreeDb>();
    std::vector<Variant> args{Variant((dir_ / "v.ini").string())};
    EXPECT_EQ(errorOf([&] { bare->invoke("OpenDb", MemberKind::Method, args); }).code(), errors::kObjectNotSet);
    // The tree was added before its path was mapped, so it stays in the collection after the
    // error.
    EXPECT_EQ(bare->trees()->count(), 1);
    // A virtual path may not leave the site root.
    writeFile(dir_ / "w.ini", "[W]\nFilePathName=/../../etc/passwd\n");
    EXPECT_EQ(errorOf([&] { open((dir_ / "w.ini").string()); }).source(), "Server.MapPath()");
    // A file with only the global section gives no trees.
    writeFile(dir_ / "only.ini", "[_Global]\n");
    // db_ already holds trees from the steps above, so an empty collection can only be seen on a
    // new registry.
    Ref<TreeDb> fresh = make<TreeDb>();
    std::vector<Variant> onlyArgs{Variant((dir_ / "only.ini").string())};
    fresh->invoke("OpenDb", MemberKind::Method, onlyArgs);
    EXPECT_EQ(fresh->trees()->count(), 0);
}

TEST_F(RegistryTest, SaveWritesTheFileAndReadsBackTheSame) {
    // Main leaves out TreeType and the separator, and News leaves out still more, so the saved
    // text shows which defaults are written out.
    writeFile(dir_ / "quorvel.ini",
              "[_Global]\nDomain=CORP\nACL=Admins\n[Main]\nDataSource=TEXT\nFilePathName=/menus/main.txt\n"
              "ACL=Editors,Writers\nDescription=Main\n[News]\nTreeType=TICKER\nDataSource=ODBC\n");
    open();
    std::vector<Variant> none;
    // Without an argument the save goes back to the file that was opened.
    db_->invoke("SaveDb", MemberKind::Method, none);
    // Saving writes CRLF throughout and puts a comma after each name in a list. Keys without a
    // value are still written, with nothing after "=", and read back as missing. Defaults such as
    // TreeType=TREE and TextSeparator=; become explicit. A blank line closes the global section
    // and another opens each tree, so two stand before [Main] but one before [News].
    const std::string expected =
        "[_Global]\r\nDomain=CORP\r\nACL=Admins,\r\n\r\n"
        "\r\n[Main]\r\nDescription=Main\r\nTreeType=TREE\r\nDataSource=TEXT\r\nFilePathName=/menus/main.txt\r\n"
        "TextSeparator=;\r\nConnectString=\r\nSQLSelectString=\r\nSQLAddString=\r\nSQLCleanString=\r\nDomain=\r\n"
        "ACL=Editors,Writers,\r\n"
        "\r\n[News]\r\nDescription=\r\nTreeType=TICKER\r\nDataSource=ODBC\r\nFilePathName=\r\n"
        "TextSeparator=;\r\nConnectString=\r\nSQLSelectString=\r\nSQLAddString=\r\nSQLCleanString=\r\nDomain=\r\n"
        "ACL=\r\n";
    EXPECT_EQ(readFile(dir_ / "quorvel.ini"), expected);
    Ref<TreeDb> again = make<TreeDb>();
    std::vector<Variant> start{Variant(ctx_)};
    again->invoke("OnStartPage", MemberKind::Method, start);
    std::vector<Variant> args{Variant(db_->configFile())};
    again->invoke("OpenDb", MemberKind::Method, args);
    ASSERT_EQ(again->trees()->count(), 2);
    // The saved path is the virtual one, so mapping it again must lead to the same physical file.
    EXPECT_EQ(again->trees()->at(1)->physicalPath(), db_->trees()->at(1)->physicalPath());
    EXPECT_EQ(again->trees()->at(1)->acl()->count(), 2);
    EXPECT_EQ(again->acl()->entries()[0]->trustee(), "Admins");
}

TEST_F(RegistryTest, FailedSaveKeepsThePreviousFile) {
    // A registry that has neither a page nor an opened file has nowhere to save to.
    Ref<TreeDb> never = make<TreeDb>();
    std::vector<Variant> none;
    Error e = errorOf([&] { never->invoke("SaveDb", MemberKind::Method, none); });
    EXPECT_EQ(e.code(), 0x800404B2u);
    // rfind with position 0 tests only whether the text starts this way, so whatever follows the
    // prefix is left open. The number agrees with the code above: 0x4B2 is 1202.
    EXPECT_EQ(e.description().rfind(" : unable to save quorvel.ini (Error 1202) ", 0), 0u);
    writeFile(dir_ / "menus" / "quorvel.ini", "[A]\n");
    open((dir_ / "menus" / "quorvel.ini").string());
    // Root writes into a read-only folder, so there the refused save cannot
    // be tried (the fault tests try it on a read-only file system).
    if (geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop root from saving";
    // Without the write bit no new entry can be made in the folder, though the file in it can
    // still be read and even be written in place. A refused save therefore shows that saving needs
    // a new entry instead of overwriting the old file.
    fs::permissions(dir_ / "menus", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(errorOf([&] { db_->invoke("SaveDb", MemberKind::Method, none); }).code(), 0x800404B2u);
    EXPECT_EQ(readFile(dir_ / "menus" / "quorvel.ini"), "[A]\n");
    // Write permission has to come back, or the file could not be deleted from the folder
    // afterwards.
    fs::permissions(dir_ / "menus", fs::perms::owner_all);
}

TEST(Trees, Collection) {
    Ref<Trees> trees = make<Trees>();
    std::vector<Variant> one{Variant(int32_t(1))};
    // The collection is empty, so the number 1 finds nothing, and the error quotes it as if it
    // were a name.
    Error e = errorOf([&] { trees->invoke("Item", MemberKind::Get, one); });
    EXPECT_EQ(e.code(), 0x80040514u);
    EXPECT_EQ(e.source(), "Quorvel.Trees");
    EXPECT_EQ(e.description().rfind(" : invalid Tree Name '1' (Error 1300) ", 0), 0u) << e.description();
    trees->call("Add", {Variant("Main")});
    // The second tree is named "1" while position 1 belongs to Main. This lets the Remove below
    // tell a name from a position.
    trees->call("Add", {Variant("1")});
    // An empty member name calls the default member, which looks up the tree without regard to
    // case and returns it with its name as first written.
    EXPECT_EQ(trees->call("", {Variant("MAIN")}).toObject()->get("Name").toText(), "Main");
    EXPECT_EQ(errorOf([&] { trees->call("Add", {Variant("main")}); }).code(), errors::kDuplicateKey);
    trees->call("Remove", {Variant("1")});
    EXPECT_EQ(trees->count(), 1) << "Remove takes a name, never a position";
    EXPECT_EQ(trees->at(1)->name(), "Main");
    EXPECT_EQ(errorOf([&] { trees->call("Remove", {Variant("1")}); }).code(), errors::kInvalidArgument);
    trees->call("Remove", {Variant("Main")});
    // A removed name is free again, so adding it does not count as a duplicate.
    trees->call("Add", {Variant("Main")});
    EXPECT_EQ(trees->count(), 1);
}

// jdoe belongs to Writers, and Writers to Editors, so he is in Editors only through a nested
// group. asmith is in no group. LoopA and LoopB contain each other, and WEB01 has a separate user
// who is also called jdoe.
const char* kDirectory =
    "[WinNT://CORP]\nClass=Domain\n"
    "[WinNT://CORP/jdoe]\nClass=User\n"
    "[WinNT://CORP/asmith]\nClass=User\n"
    "[WinNT://CORP/Writers]\nClass=Group\nMembers=WinNT://CORP/jdoe\n"
    "[WinNT://CORP/Editors]\nClass=Group\nMembers=WinNT://CORP/Writers\n"
    "[WinNT://CORP/LoopA]\nClass=Group\nMembers=WinNT://CORP/LoopB\n"
    "[WinNT://CORP/LoopB]\nClass=Group\nMembers=WinNT://CORP/LoopA\n"
    "[WinNT://WORK/WEB01]\nClass=Computer\n"
    "[WinNT://WORK/WEB01/jdoe]\nClass=User\n";

// The access checks run against the small directory above. The tree and the registry start with
// empty lists and no domain, and each test adds the entries it needs.
class AccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        services_.useDirectory(std::shared_ptr<const Directory>(FileDirectory::parse(kDirectory, "test")));
        db_ = make<TreeDb>();
        tree_ = make<Tree>();
    }
    // The user name goes both ways: CheckTreeAccess may rewrite its second argument, and the
    // helper copies the result back into the caller's string.
    bool check(std::string& user) {
        std::vector<Variant> args{Variant(tree_), Variant(user)};
        bool ok = db_->invoke("CheckTreeAccess", MemberKind::Method, args).toBool();
        user = args[1].toText();
        return ok;
    }
    Ref<TreeDb> db_;
    Ref<Tree> tree_;
    testing::ScopedServices services_;
};

TEST_F(AccessTest, GetAdsPath) {
    struct Case {
        const char* prefix;
        const char* trustee;
        const char* path;
    } cases[] = {
        {"x", "WinNT://CORP/Editors", "WinNT://CORP/Editors"},
        {"", "CORP/jdoe", "WinNT://CORP/jdoe"},
        {"", "WEB01/jdoe", "WinNT://WORK/WEB01/jdoe"},
        {"WinNT://CORP", "jdoe", "WinNT://CORP/jdoe"},
        {"CORP", "jdoe", "WinNT://CORP/jdoe"},
        {"", "jdoe", ""},
        {"   ", "jdoe", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + c.trustee);
        EXPECT_EQ(db_->call("GetAdsPath", {Variant(c.prefix), Variant(c.trustee)}).toText(), c.path);
    }
    // An unknown domain is the directory's error, not an answer.
    Error e = errorOf([&] { db_->call("GetAdsPath", {Variant("NOPE"), Variant("jdoe")}); });
    EXPECT_EQ(e.code(), 0x80070035u);
}

TEST_F(AccessTest, TreeChecks) {
    std::string user = "CORP\\jdoe";
    EXPECT_TRUE(check(user)) << "an empty list restricts nobody";
    EXPECT_EQ(user, "CORP\\jdoe") << "and leaves the name alone";
    tree_->setDomain("CORP");
    tree_->acl()->add("Editors", "", 0, 0);
    struct Case {
        const char* user;
        bool granted;
        const char* after;
    } cases[] = {
        {"CORP\\jdoe", true, "CORP/jdoe"},  // through Writers inside Editors
        {"jdoe", true, "jdoe"},
        {"CORP/asmith", false, "CORP/asmith"},
        {"WEB01/jdoe", false, "WEB01/jdoe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // The check writes into its argument, so it gets a copy.
        std::string u = c.user;
        EXPECT_EQ(check(u), c.granted);
        EXPECT_EQ(u, c.after);
    }
    // A user listed directly grants when the built paths match in any case.
    tree_->acl()->add("corp/ASMITH", "", 0, 0);
    std::string asmith = "CORP/asmith";
    EXPECT_TRUE(check(asmith));
    // Groups that contain each other end.
    Ref<Tree> looped = make<Tree>();
    looped->setDomain("CORP");
    looped->acl()->add("LoopA", "", 0, 0);
    // jdoe is in Editors, so with "/" this entry would let him in. The expected refusal therefore
    // covers both the loop and the backslash.
    looped->acl()->add("CORP\\Editors", "", 0, 0);  // "\" in a trustee binds nothing
    std::vector<Variant> args{Variant(looped), Variant("jdoe")};
    EXPECT_FALSE(db_->invoke("CheckTreeAccess", MemberKind::Method, args).toBool());
}

TEST_F(AccessTest, NoDomainAndNoDirectory) {
    tree_->acl()->add("Editors", "", 0, 0);
    std::string user = "jdoe";
    EXPECT_FALSE(check(user)) << "bare names build empty paths without a domain";
    // The bare entry stays in the list and still matches nobody, but it does not keep the full one
    // after it from granting access.
    tree_->acl()->add("CORP/Editors", "", 0, 0);
    std::string full = "CORP/jdoe";
    EXPECT_TRUE(check(full));
    services_.useDirectory(nullptr);
    EXPECT_EQ(errorOf([&] { check(full); }).code(), 0x80070035u) << "no directory: binding fails";
    // An absent tree object is reported as such, with another code than the directory failure
    // above, although there is still no directory.
    std::vector<Variant> missing{Variant::nothing(), Variant("x")};
    EXPECT_EQ(errorOf([&] { db_->invoke("CheckTreeAccess", MemberKind::Method, missing); }).code(),
              errors::kObjectNotSet);
}

TEST_F(AccessTest, AdminCheckUsesTheRegistryList) {
    std::string user = "jdoe";
    // The registry's own list follows the same rule as a tree's: while it is empty, everyone
    // passes.
    EXPECT_TRUE(db_->checkAdminAccess(user));
    // The trustee is a full path and needs no domain, so only the form of the user's name decides
    // the two checks below.
    db_->acl()->add("WinNT://CORP/Writers", "", 0, 0);
    EXPECT_FALSE(db_->checkAdminAccess(user)) << "no registry domain";
    std::string full = "CORP\\jdoe";
    EXPECT_TRUE(db_->checkAdminAccess(full));
    EXPECT_EQ(full, "CORP/jdoe");
}

}  // namespace
}  // namespace qv
