// One table of access checks and directory answers, run against the same
// directory in three forms: the directory file access_directory.ini, and the
// test LDAP server loaded from it in the rfc2307bis and the ad shape. The
// answers must be the same.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/registry/tree_db.h"
#include "core/tree/tree.h"
#include "platform/directory/directory_errors.h"
#include "platform/directory/directory_service.h"
#include "platform/directory/file_directory.h"
#include "platform/directory/ldap_directory.h"
#include "tests/support/error_of.h"
#include "tests/support/ldap_server.h"

namespace qv {
namespace {

using testing::errorOf;

// Runs fixed tables of questions against a directory that the test parameter chooses. SetUp makes
// that directory, installs it as the current one and creates a TreeDb; TearDown uninstalls it.
// Tree checks and path lookups go through the TreeDb, which is handed no directory and so depends
// on the installed one, while the bound-object test asks directory_ itself. An expectation here
// has to hold for every parameter value, so a row that suits one backend alone does not belong in
// these tables.
class AccessTable : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "file") {
            directory_ = FileDirectory::load("registry/access_directory.ini");
        } else {
            // Any parameter other than "file" is taken as an LDAP shape and handed to the server's
            // config. The skip returns from SetUp before server is dereferenced, and the test body
            // then does not run.
            const auto server = testing::LdapServer::fromEnvironment();
            if (!server) GTEST_SKIP() << "NOTICE: no test LDAP server (QV_LDAP_DIR); LDAP cases skipped";
            directory_ = std::make_shared<LdapDirectory>(LdapConfig::load(server->url, server->config(GetParam())));
        }
        setCurrentDirectory(directory_);
        db_ = make<TreeDb>();
    }
    // Runs after a skipped SetUp too, when nothing was installed; clearing to null is right in
    // both cases and keeps this directory from reaching the next test.
    void TearDown() override { setCurrentDirectory(nullptr); }

    // CheckTreeAccess for a tree of `domain` whose list holds `trustees`
    // (separated by ","); `user` comes back as the check leaves it.
    bool check(const char* domain, const char* trustees, std::string& user) {
        // A fresh tree for each call, so its list holds just the trustees of this case.
        Ref<Tree> tree = make<Tree>();
        tree->setDomain(domain);
        std::string list = trustees;
        // A missing comma gives npos, which min turns into the list's length, so the last name is
        // taken whole. For "nobody,Editors" (14 characters) the comma is at 6: the first pass adds
        // "nobody" and sets start to 7, the second adds "Editors" and sets start to 15, which ends
        // the loop. An empty list still adds one entry with an empty name.
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t end = std::min(list.find(',', start), list.size());
            tree->acl()->add(list.substr(start, end - start), "", 0, 0);
            start = end + 1;
        }
        // The arguments need a named vector because the method writes the user name back into its
        // second element, which is read after the call. If the check raises an error, that read is
        // not reached and the caller's user keeps its old value.
        std::vector<Variant> args{Variant(tree), Variant(user)};
        const bool granted = db_->invoke("CheckTreeAccess", MemberKind::Method, args).toBool();
        user = args[1].toText();
        return granted;
    }

    std::shared_ptr<const Directory> directory_;
    // One TreeDb serves all rows of a test, and no page end is signalled between them. Group sets
    // learnt for one row can therefore answer later ones, so the rows also test that earlier
    // questions do not alter later answers.
    Ref<TreeDb> db_;
};

// A domain in the user's name wins over the tree's: CORP\jdoe is found in SalesTeam although the
// tree belongs to SALES. A bare name is completed for the lookup only and comes back bare; of the
// rows here, only those with a backslash come back changed, and letter case is kept.
TEST_P(AccessTable, TreeChecks) {
    struct Case {
        const char* domain;
        const char* trustees;
        const char* user;
        bool granted;
        const char* after;  // the user name as the check leaves it
    } cases[] = {
        {"CORP", "Editors", "CORP\\jdoe", true, "CORP/jdoe"},  // Writers inside Editors
        {"CORP", "Editors", "jdoe", true, "jdoe"},
        {"CORP", "Editors", "asmith", false, "asmith"},
        {"CORP", "Writers", "WinNT://corp/JDOE", true, "WinNT://corp/JDOE"},
        {"CORP", "Level3", "deep", true, "deep"},  // three levels down
        {"CORP", "Level2", "deep", true, "deep"},
        {"CORP", "Level3", "jdoe", false, "jdoe"},
        {"CORP", "RingA", "asmith", true, "asmith"},  // inside a ring of groups
        {"CORP", "RingB", "jdoe", false, "jdoe"},     // the ring ends
        {"CORP", "Empty", "jdoe", false, "jdoe"},
        {"CORP", "#R&D <team>", "d'or+x=y;z", true, "d'or+x=y;z"},  // DN characters in names
        {"CORP", "#R&D <team>", "d'or", false, "d'or"},
        {"CORP", "Partners", "SALES/carol", true, "SALES/carol"},  // a group of the other domain
        {"CORP", "Partners", "jdoe", true, "jdoe"},
        {"SALES", "SalesTeam", "CORP\\jdoe", true, "CORP/jdoe"},
        {"SALES", "SalesTeam", "asmith", false, "asmith"},
        {"CORP", "corp/JDOE", "CORP/jdoe", true, "CORP/jdoe"},  // the user listed, any case
        {"CORP", "asmith", "jdoe", false, "jdoe"},
        {"CORP", "WEB01/Operators", "WEB01/svc", true, "WEB01/svc"},  // local to a computer
        {"CORP", "WEB01/Operators", "svc", false, "svc"},  // a domain account of that name does not exist
        {"CORP", "WEB01", "jdoe", false, "jdoe"},          // a computer is no group
        {"CORP", "CORP\\Editors", "jdoe", false, "jdoe"},  // "\" in a trustee binds nothing
        {"CORP", "nobody,Editors", "jdoe", true, "jdoe"},  // the next entry is tried
        {"", "Editors", "jdoe", false, "jdoe"},            // no domain: bare names bind nothing
        {"", "CORP/Level3", "CORP/deep", true, "CORP/deep"},
        {"CORP", "WinNT://CORP/Level3", "WinNT://CORP/deep", true, "WinNT://CORP/deep"},
        {"CORP", "Editors", "", false, ""},
        {"CORP", "Editors", "*", false, "*"},
        {"CORP", "*", "jdoe", false, "jdoe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " [" + c.trustees + "] " + c.user);
        // A copy, since the check overwrites it and the row's own name is still needed as written.
        std::string user = c.user;
        EXPECT_EQ(check(c.domain, c.trustees, user), c.granted);
        EXPECT_EQ(user, c.after);
    }
    // An unknown domain in the user's name raises an error, whereas an unknown user in a known
    // domain, such as svc in CORP, is merely refused.
    std::string user = "NOPE/jdoe";
    const Error e = errorOf([&] { check("CORP", "Editors", user); });
    EXPECT_EQ(e.code(), directory_errors::kPathNotFound);
    EXPECT_EQ(e.source(), "Active Directory");
    EXPECT_EQ(e.description(), "The network path was not found.");
}

TEST_P(AccessTable, GetAdsPath) {
    struct Case {
        const char* prefix;
        const char* trustee;
        const char* path;
    } cases[] = {
        {"", "WEB01/svc", "WinNT://CORP/WEB01/svc"},
        {"", "SALES/carol", "WinNT://SALES/carol"},
        {"CORP", "jdoe", "WinNT://CORP/jdoe"},
        {"corp", "jdoe", "WinNT://corp/jdoe"},
        {"WEB01", "svc", "WinNT://CORP/WEB01/svc"},
        {"x", "WinNT://CORP/Editors", "WinNT://CORP/Editors"},
        {"", "jdoe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + c.trustee);
        EXPECT_EQ(db_->call("GetAdsPath", {Variant(c.prefix), Variant(c.trustee)}).toText(), c.path);
    }
}

TEST_P(AccessTable, BoundObjects) {
    struct Case {
        const char* path;
        const char* className;
        const char* adsPath;
        const char* parent;
        std::vector<std::string> members;  // sorted; groups only
    } cases[] = {
        {"winnt://corp", "Domain", "WinNT://CORP", "WinNT:", {}},
        {"WinNT://CORP/jdoe", "User", "WinNT://CORP/jdoe", "WinNT://CORP", {}},
        {"WinNT://corp/EDITORS", "Group", "WinNT://CORP/Editors", "WinNT://CORP", {"WinNT://CORP/Writers"}},
        {"WinNT://CORP/Empty", "Group", "WinNT://CORP/Empty", "WinNT://CORP", {}},
        {"WinNT://CORP/RingC", "Group", "WinNT://CORP/RingC", "WinNT://CORP", {"WinNT://CORP/RingA", "WinNT://CORP/asmith"}},
        {"WinNT://SALES/SalesTeam", "Group", "WinNT://SALES/SalesTeam", "WinNT://SALES",
         {"WinNT://CORP/jdoe", "WinNT://SALES/carol"}},
        {"WinNT://WEB01", "Computer", "WinNT://CORP/WEB01", "WinNT://CORP", {}},
        {"WinNT://CORP/WEB01", "Computer", "WinNT://CORP/WEB01", "WinNT://CORP", {}},
        {"WinNT://web01/SVC", "User", "WinNT://CORP/WEB01/svc", "WinNT://CORP/WEB01", {}},
        {"WinNT://CORP/WEB01/Operators", "Group", "WinNT://CORP/WEB01/Operators", "WinNT://CORP/WEB01",
         {"WinNT://CORP/WEB01/svc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(directory_->classOf(c.path), c.className);
        const auto object = directory_->bind(c.path);
        EXPECT_EQ(object->className(), c.className);
        EXPECT_EQ(object->adsPath(), c.adsPath);
        EXPECT_EQ(object->parent(), c.parent);
        // Asking a user, domain or computer for members is an error, which keeps it distinct from
        // a group that has none, such as Empty.
        if (object->className() != "Group") {
            EXPECT_EQ(errorOf([&] { object->members(); }).code(), errors::kMemberNotFound);
            continue;
        }
        // Sorted because the backends need not list members in the same order. The comparison is
        // by byte, so capitals come first: RingA stands before asmith in the expected list, and
        // new rows must follow that.
        std::vector<std::string> members = object->members();
        std::sort(members.begin(), members.end());
        EXPECT_EQ(members, c.members);
    }
    // Membership here is direct only, unlike the tree check, which grants jdoe on Editors by way
    // of Writers.
    const auto editors = directory_->bind("WinNT://CORP/Editors");
    EXPECT_TRUE(editors->isMember("winnt://corp/writers"));
    EXPECT_FALSE(editors->isMember("WinNT://CORP/jdoe")) << "a member of a member is not a member";
    EXPECT_FALSE(editors->isMember("WinNT://CORP/nobody"));
    const Error notGroup = errorOf([&] { directory_->bind("WinNT://CORP/jdoe")->isMember("WinNT://CORP/jdoe"); });
    EXPECT_EQ(notGroup.code(), errors::kMemberNotFound);
    EXPECT_EQ(notGroup.source(), "Active Directory");

    // A well-formed path that names nothing gives kPathNotFound; a path of the wrong form gives
    // kBadPathname, be it for an empty part, too many parts, no name or another scheme.
    struct Failure {
        const char* path;
        std::uint32_t code;
    } failures[] = {
        {"WinNT://CORP/nobody", directory_errors::kPathNotFound},
        {"WinNT://CORP/svc", directory_errors::kPathNotFound},  // local to WEB01 only
        {"WinNT://NOPE", directory_errors::kPathNotFound},
        {"WinNT://CORP/WEB01/jdoe", directory_errors::kPathNotFound},
        {"WinNT://CORP/jdoe/x/y", directory_errors::kBadPathname},
        {"WinNT:", directory_errors::kBadPathname},
        {"WinNT://CORP//jdoe", directory_errors::kBadPathname},
        {"LDAP://CORP/jdoe", directory_errors::kBadPathname},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.path);
        const Error e = errorOf([&] { directory_->bind(f.path); });
        EXPECT_EQ(e.code(), f.code);
        EXPECT_EQ(e.source(), "Active Directory");
        EXPECT_EQ(e.description(), f.code == directory_errors::kBadPathname ? "An invalid directory pathname was passed"
                                                                           : "The network path was not found.");
        // For the same paths classOf answers null where bind raises an error, so a caller can test
        // for existence without catching anything.
        EXPECT_EQ(directory_->classOf(f.path), nullptr);
    }
}

// The values double as test name suffixes, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Directories, AccessTable, ::testing::Values("file", "rfc2307bis", "ad"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qv
