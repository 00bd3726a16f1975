// The group sets behind the access checks: answers that do not depend on
// the order of the questions (groups that contain each other included),
// each group walked once per request, and a new request that sees the
// directory as it then is.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/registry/access_checks.h"
#include "core/registry/tree_db.h"
#include "core/tree/tree.h"
#include "platform/directory/file_directory.h"
#include "tests/support/scoped_services.h"

namespace qv {
namespace {

// Groups of CORP and whether each holds jdoe. Loop2/Loop3 and Ring/Back
// contain each other; Back reaches jdoe only through Ring's second member,
// so a walk from Ring meets Back before it knows the answer.
const char* kGroups =
    "[WinNT://CORP]\nClass=Domain\n"
    "[WinNT://CORP/jdoe]\nClass=User\n"
    "[WinNT://CORP/asmith]\nClass=User\n"
    "[WinNT://CORP/Top]\nClass=Group\nMembers=WinNT://CORP/Loop2,WinNT://CORP/asmith\n"
    "[WinNT://CORP/Loop2]\nClass=Group\nMembers=WinNT://CORP/Loop3\n"
    "[WinNT://CORP/Loop3]\nClass=Group\nMembers=WinNT://CORP/Loop2,WinNT://CORP/Direct\n"
    "[WinNT://CORP/Direct]\nClass=Group\nMembers=WinNT://CORP/jdoe\n"
    "[WinNT://CORP/Empty1]\nClass=Group\nMembers=WinNT://CORP/Empty2\n"
    "[WinNT://CORP/Empty2]\nClass=Group\nMembers=WinNT://CORP/Empty1,WinNT://CORP/asmith\n"
    "[WinNT://CORP/Mixed]\nClass=Group\nMembers=WinNT://CORP/Empty1,WinNT://CORP/Loop3\n"
    "[WinNT://CORP/Ring]\nClass=Group\nMembers=WinNT://CORP/Back,WinNT://CORP/Direct\n"
    "[WinNT://CORP/Back]\nClass=Group\nMembers=WinNT://CORP/Ring\n"
    "[WinNT://CORP/Dangling]\nClass=Group\nMembers=WinNT://CORP/Gone,WinNT://OTHER/jdoe\n";

struct Expected {
    const char* group;
    bool holdsJdoe;
};
const Expected kExpected[] = {
    {"Top", true},     {"Loop2", true}, {"Loop3", true},    {"Direct", true},   {"Empty1", false}, {"Empty2", false},
    {"Mixed", true},   {"Ring", true},  {"Back", true},     {"Dangling", false}, {"jdoe", true},   {"asmith", false},
};

// Passes every call to a file directory and counts the binds.
class CountingDirectory final : public Directory {
public:
    explicit CountingDirectory(const char* text) : inner_(FileDirectory::parse(text, "test")) {}
    std::unique_ptr<DirectoryObject> bind(std::string_view path) const override {
        ++binds;
        return inner_->bind(path);
    }
    const char* classOf(std::string_view path) const override { return inner_->classOf(path); }
    mutable std::atomic<int> binds{0};

private:
    std::unique_ptr<FileDirectory> inner_;
};

std::string path(const char* name) { return std::string("WinNT://CORP/") + name; }

TEST(Memberships, AnswersDoNotDependOnTheOrderOfTheQuestions) {
    auto directory = std::shared_ptr<const Directory>(FileDirectory::parse(kGroups, "test"));
    std::vector<size_t> order(std::size(kExpected));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Every rotation, forwards and backwards: each group is asked first once.
    for (int backwards = 0; backwards < 2; ++backwards) {
        for (size_t first = 0; first < order.size(); ++first) {
            access::Memberships memberships(directory);
            for (size_t k = 0; k < order.size(); ++k) {
                const size_t at = backwards ? (first + order.size() - k) % order.size() : (first + k) % order.size();
                const Expected& e = kExpected[at];
                SCOPED_TRACE(std::string(e.group) + (backwards ? " backwards from " : " from ") +
                             kExpected[first].group);
                EXPECT_EQ(memberships.isMemberOf(path("jdoe"), path(e.group)), e.holdsJdoe);
            }
        }
    }
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.group);
        EXPECT_EQ(access::IsMemberOf(directory.get(), path("jdoe"), path(e.group)), e.holdsJdoe);
    }
    // Another user has a set of its own in the same request.
    access::Memberships memberships(directory);
    EXPECT_TRUE(memberships.isMemberOf(path("jdoe"), path("Top")));
    EXPECT_TRUE(memberships.isMemberOf(path("asmith"), path("Top")));
    EXPECT_TRUE(memberships.isMemberOf(path("asmith"), path("Empty1")));
    EXPECT_FALSE(memberships.isMemberOf(path("asmith"), path("Ring")));
    EXPECT_FALSE(access::Memberships(nullptr).isMemberOf(path("jdoe"), path("Top"))) << "no directory";
}

// A page checks fifty trees for one visitor: the groups are bound once.
TEST(Memberships, ARequestWalksTheGroupsOnce) {
    auto directory = std::make_shared<CountingDirectory>(kGroups);
    testing::ScopedServices services;
    services.useDirectory(directory);
    Ref<TreeDb> db = make<TreeDb>();
    std::vector<Ref<Tree>> trees;
    for (int i = 0; i < 50; ++i) {
        trees.push_back(make<Tree>());
        trees.back()->setDomain("CORP");
        trees.back()->acl()->add(i % 2 ? "Mixed" : "Top", "", 0, 0);
    }
    auto checkAll = [&] {
        for (const Ref<Tree>& tree : trees) {
            std::string user = "CORP\\jdoe";
            Variant t(tree);
            EXPECT_TRUE(db->checkTreeAccess(t, user));
        }
    };
    checkAll();
    const int firstRequest = directory->binds;
    // The domain that completes the user's and the trustee's name, twice a
    // check, and the groups Top, Loop2, Loop3, Direct, Mixed, Empty1 and
    // Empty2 once.
    EXPECT_EQ(firstRequest, 100 + 7);
    checkAll();
    EXPECT_EQ(directory->binds - firstRequest, 100) << "the same request: only the names' domains are bound";
    db->onEndPage();
    checkAll();
    EXPECT_EQ(directory->binds - 2 * firstRequest, 100) << "a new request walks the groups again";
}

// Between two requests jdoe leaves Direct: the next request sees it, the
// request that asked before keeps its answer until it ends.
TEST(Memberships, TheNextRequestSeesAChangedDirectory) {
    testing::ScopedServices services;
    services.useDirectory(std::shared_ptr<const Directory>(FileDirectory::parse(kGroups, "test")));
    Ref<Tree> tree = make<Tree>();
    tree->setDomain("CORP");
    tree->acl()->add("Top", "", 0, 0);
    Ref<TreeDb> db = make<TreeDb>();
    auto check = [&] {
        std::string user = "jdoe";
        Variant t(tree);
        return db->checkTreeAccess(t, user);
    };
    EXPECT_TRUE(check());
    std::string removed = kGroups;
    const std::string member = "[WinNT://CORP/Direct]\nClass=Group\nMembers=WinNT://CORP/jdoe\n";
    removed.replace(removed.find(member), member.size(), "[WinNT://CORP/Direct]\nClass=Group\nMembers=\n");
    services.useDirectory(std::shared_ptr<const Directory>(FileDirectory::parse(removed, "test")));
    EXPECT_FALSE(check()) << "another directory installed: its answer";
    db->onEndPage();
    EXPECT_FALSE(check()) << "the next request";

    // A directory whose groups change in place is read again only by the
    // next request.
    struct Switchable final : Directory {
        std::unique_ptr<FileDirectory> before, after;
        bool changed = false;
        const Directory& now() const { return changed ? *after : *before; }
        std::unique_ptr<DirectoryObject> bind(std::string_view p) const override { return now().bind(p); }
        const char* classOf(std::string_view p) const override { return now().classOf(p); }
    };
    auto switchable = std::make_shared<Switchable>();
    switchable->before = FileDirectory::parse(kGroups, "test");
    switchable->after = FileDirectory::parse(removed, "test");
    services.useDirectory(switchable);
    EXPECT_TRUE(check());
    switchable->changed = true;
    EXPECT_TRUE(check()) << "the same request keeps what it learnt";
    db->onEndPage();
    EXPECT_FALSE(check()) << "the next request sees jdoe gone";
}

}  // namespace
}  // namespace qv
