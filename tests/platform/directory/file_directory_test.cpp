/*
 * Parses small directory texts, or loads them from files, and checks what the resulting
 * FileDirectory answers about WinNT paths. Text goes in through parse or load, a path through
 * bind, and the object that comes back is asked for its path, class, parent and members. Tests
 * that use kExample build their own directory from it, so no state passes between them. isMemberOf
 * walks nested groups through the Directory interface, because a group object answers for its
 * direct members only.
 */
#include "platform/directory/file_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/platform_errors.h"
#include "platform/directory/directory_errors.h"
#include "tests/support/expect_error.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

// The directory of the examples: a domain with a user and nested groups, a
// computer in a workgroup that the file does not describe, with a local
// account and a local group.
constexpr const char* kExample =
    "[WinNT://CORP]\r\n"
    "Class=Domain\r\n"
    "[WinNT://CORP/jdoe]\r\n"
    "Class=User\r\n"
    "[WinNT://CORP/asmith]\r\n"
    "Class=User\r\n"
    "[WinNT://CORP/Writers]\r\n"
    "Class=Group\r\n"
    "Members=WinNT://CORP/jdoe\r\n"
    "[WinNT://CORP/Editors]\r\n"
    "Class=Group\r\n"
    "Members=WinNT://CORP/Writers\r\n"
    "[WinNT://CORP/Everyone]\r\n"
    "Class=Group\r\n"
    "Members = winnt://corp/ASMITH , WinNT://CORP/Editors,,WinNT://OTHER/guest, WinNT://WEB01/Administrator\r\n"
    "[WinNT://CORP/Empty]\r\n"
    "Class=Group\r\n"
    "[WinNT://WORK/WEB01]\r\n"
    "Class=Computer\r\n"
    "[WinNT://WORK/WEB01/Administrator]\r\n"
    "class=user\r\n"
    "[WinNT://WORK/WEB01/Operators]\r\n"
    "Class=Group\r\n"
    "Members=WinNT://WORK/WEB01/Administrator,WinNT://CORP/jdoe\r\n";

// Parses anew on each call and gives the caller sole ownership. The second argument is the name
// that error messages give the text, as 'site.dir' is in InvalidFilesTable.
std::unique_ptr<FileDirectory> example() { return FileDirectory::parse(kExample, "example"); }

using qv::testing::expectError;

TEST(FileDirectoryTest, BindTable) {
    struct Case {
        const char* path;       // as bound
        const char* adsPath;    // full path, as the file spells it
        const char* className;
        const char* parent;
    };
    const Case cases[] = {
        {"WinNT://CORP", "WinNT://CORP", "Domain", "WinNT:"},
        {"WinNT://CORP/jdoe", "WinNT://CORP/jdoe", "User", "WinNT://CORP"},
        {"WinNT://CORP/Editors", "WinNT://CORP/Editors", "Group", "WinNT://CORP"},
        {"WinNT://WORK/WEB01", "WinNT://WORK/WEB01", "Computer", "WinNT://WORK"},
        {"WinNT://WORK", "WinNT://WORK", "Workgroup", "WinNT:"},
        {"WinNT://WORK/WEB01/Administrator", "WinNT://WORK/WEB01/Administrator", "User", "WinNT://WORK/WEB01"},
        {"WinNT://WORK/WEB01/Operators", "WinNT://WORK/WEB01/Operators", "Group", "WinNT://WORK/WEB01"},
        // Without regard to case.
        {"winnt://corp", "WinNT://CORP", "Domain", "WinNT:"},
        {"WINNT://CORP/JDOE", "WinNT://CORP/jdoe", "User", "WinNT://CORP"},
        {"WinNT://work/web01", "WinNT://WORK/WEB01", "Computer", "WinNT://WORK"},
        // The short computer form.
        {"WinNT://WEB01", "WinNT://WORK/WEB01", "Computer", "WinNT://WORK"},
        {"winnt://web01", "WinNT://WORK/WEB01", "Computer", "WinNT://WORK"},
        {"WinNT://WEB01/administrator", "WinNT://WORK/WEB01/Administrator", "User", "WinNT://WORK/WEB01"},
    };
    const auto dir = example();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::unique_ptr<DirectoryObject> obj = dir->bind(c.path);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->adsPath(), c.adsPath);
        EXPECT_EQ(obj->className(), c.className);
        EXPECT_EQ(obj->parent(), c.parent);
    }
}

TEST(FileDirectoryTest, BindFailures) {
    const auto dir = example();
    const char* notFound[] = {
        "WinNT://CORP/nobody", "WinNT://NOWHERE", "WinNT://OTHER/guest", "WinNT://WEB01/nobody",
        "WinNT://WORK/WEB02", "WinNT://CORP/jdoe/x", "WinNT://WORK/jdoe", "WinNT://CORP ",
    };
    for (const char* path : notFound) {
        SCOPED_TRACE(path);
        expectError([&] { dir->bind(path); }, 0x80070035u, "Active Directory", "The network path was not found.");
    }
    const char* bad[] = {
        "", "WinNT:", "WinNT:/", "WinNT://", "LDAP://CORP", "WinNT:CORP", "WinNT://CORP/", "WinNT:///CORP",
        "WinNT://CORP//jdoe", "WinNT://a/b/c/d", "CORP/jdoe", "jdoe",
    };
    for (const char* path : bad) {
        SCOPED_TRACE(path);
        expectError([&] { dir->bind(path); }, 0x80005000u, "Active Directory",
                    "An invalid directory pathname was passed");
    }
}

TEST(FileDirectoryTest, IsMemberTable) {
    struct Case {
        const char* group;
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"WinNT://CORP/Writers", "WinNT://CORP/jdoe", true},
        {"WinNT://CORP/Writers", "winnt://corp/JDOE", true},
        {"WinNT://CORP/Writers", "WinNT://CORP/asmith", false},
        {"WinNT://CORP/Editors", "WinNT://CORP/Writers", true},
        {"WinNT://CORP/Editors", "WinNT://CORP/jdoe", false},  // direct members only
        {"WinNT://CORP/Everyone", "WinNT://CORP/asmith", true},
        {"WinNT://CORP/Everyone", "WinNT://OTHER/guest", true},  // listed, not in the file
        {"WinNT://CORP/Everyone", "WINNT://OTHER/GUEST", true},
        {"WinNT://CORP/Everyone", "WinNT://WORK/WEB01/Administrator", true},
        {"WinNT://CORP/Everyone", "WinNT://WEB01/Administrator", true},  // short form
        {"WinNT://WORK/WEB01/Operators", "WinNT://WEB01/administrator", true},
        {"WinNT://WORK/WEB01/Operators", "WinNT://CORP/jdoe", true},
        {"WinNT://CORP/Empty", "WinNT://CORP/jdoe", false},
        {"WinNT://CORP/Writers", "WinNT://CORP/nobody", false},
        {"WinNT://CORP/Writers", "", false},
        {"WinNT://CORP/Writers", "not a path", false},
        {"WinNT://CORP/Writers", "WinNT://CORP/Writers", false},
    };
    const auto dir = example();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.path);
        EXPECT_EQ(dir->bind(c.group)->isMember(c.path), c.expected);
    }
}

TEST(FileDirectoryTest, MembersTable) {
    struct Case {
        const char* group;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"WinNT://CORP/Writers", {"WinNT://CORP/jdoe"}},
        {"WinNT://CORP/Editors", {"WinNT://CORP/Writers"}},
        // Spelled as the directory spells its objects; unknown members as
        // listed; empty entries skipped; file order.
        {"WinNT://CORP/Everyone",
         {"WinNT://CORP/asmith", "WinNT://CORP/Editors", "WinNT://OTHER/guest", "WinNT://WORK/WEB01/Administrator"}},
        {"WinNT://CORP/Empty", {}},
        {"WinNT://WORK/WEB01/Operators", {"WinNT://WORK/WEB01/Administrator", "WinNT://CORP/jdoe"}},
    };
    const auto dir = example();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(dir->bind(c.group)->members(), c.expected);
    }
}

TEST(FileDirectoryTest, GroupMembersOnlyOnGroups) {
    const auto dir = example();
    for (const char* path : {"WinNT://CORP/jdoe", "WinNT://CORP", "WinNT://WEB01", "WinNT://WORK"}) {
        SCOPED_TRACE(path);
        const auto obj = dir->bind(path);
        // The expected error comes from the shared factory, so a change of wording there needs
        // none here. The literal 438 below pins the number, which VBScript uses for an unsupported
        // property or method.
        const Error isMember = errors::memberNotFound("IsMember", "Active Directory");
        expectError([&] { obj->isMember("WinNT://CORP/jdoe"); }, isMember.code(), isMember.source(),
                    isMember.description());
        const Error members = errors::memberNotFound("Members", "Active Directory");
        expectError([&] { obj->members(); }, members.code(), members.source(), members.description());
        EXPECT_EQ(isMember.code(), 438u);
    }
}

// The group test of the access checks, written against the interface only:
// a trustee grants when it is the user, or a group holding the user directly
// or through member groups. Visited groups are remembered so cycles end.
bool isMemberOf(const Directory& dir, const std::string& user, const std::string& trustee,
                std::set<std::string>& visited) {
    std::unique_ptr<DirectoryObject> obj;
    try {
        obj = dir.bind(trustee);
    } catch (const Error&) {
        return false;
    }
    // A trustee of another class is compared as a whole string, so case counts here, unlike in
    // isMember. A Domain or Computer as trustee does not cover the users inside it.
    if (obj->className() != "Group") return user == trustee;
    // Keyed by adsPath, the directory's own spelling, so one group reached by two spellings counts
    // once. A second visit may answer false because the first has searched the group already or is
    // still doing so further up the stack.
    if (!visited.insert(obj->adsPath()).second) return false;
    if (obj->isMember(user)) return true;
    for (const std::string& member : obj->members()) {
        if (isMemberOf(dir, user, member, visited)) return true;
    }
    return false;
}

// Starts each question with an empty set. The visited groups hold for one user and trustee; a set
// carried over would make a later question skip groups and wrongly answer false.
bool isMemberOf(const Directory& dir, const std::string& user, const std::string& trustee) {
    std::set<std::string> visited;
    return isMemberOf(dir, user, trustee, visited);
}

TEST(FileDirectoryTest, NestedGroups) {
    const auto dir = example();
    EXPECT_TRUE(isMemberOf(*dir, "WinNT://CORP/jdoe", "WinNT://CORP/Editors"));
    EXPECT_TRUE(isMemberOf(*dir, "WinNT://CORP/jdoe", "WinNT://CORP/Everyone"));  // Everyone > Editors > Writers
    EXPECT_TRUE(isMemberOf(*dir, "WinNT://CORP/asmith", "WinNT://CORP/Everyone"));
    EXPECT_FALSE(isMemberOf(*dir, "WinNT://CORP/asmith", "WinNT://CORP/Editors"));
    EXPECT_FALSE(isMemberOf(*dir, "WinNT://CORP/jdoe", "WinNT://CORP/Empty"));
    EXPECT_FALSE(isMemberOf(*dir, "WinNT://CORP/jdoe", "WinNT://CORP/Nobody"));

    // A and B contain each other, and B also contains itself. Asked for v, the walk marks A, then
    // B, is turned back at A and at B, compares v with u and ends with false; without the visited
    // set it would recurse without end. The lines end in a plain line feed, unlike those of
    // kExample, so both endings must parse.
    const auto cyclic = FileDirectory::parse(
        "[WinNT://D]\nClass=Domain\n[WinNT://D/u]\nClass=User\n[WinNT://D/v]\nClass=User\n"
        "[WinNT://D/A]\nClass=Group\nMembers=WinNT://D/B\n"
        "[WinNT://D/B]\nClass=Group\nMembers=WinNT://D/A,WinNT://D/B,WinNT://D/u\n",
        "cyclic");
    EXPECT_TRUE(isMemberOf(*cyclic, "WinNT://D/u", "WinNT://D/A"));
    EXPECT_FALSE(isMemberOf(*cyclic, "WinNT://D/v", "WinNT://D/A"));
}

TEST(FileDirectoryTest, ObjectsOutliveTheDirectory) {
    std::unique_ptr<DirectoryObject> obj;
    {
        const auto dir = example();
        obj = dir->bind("WinNT://CORP/Writers");
    }
    // The directory is gone by now. The object must therefore own or share whatever it answers
    // from; a pointer into the FileDirectory would dangle here.
    EXPECT_EQ(obj->adsPath(), "WinNT://CORP/Writers");
    EXPECT_TRUE(obj->isMember("WinNT://CORP/jdoe"));
}

TEST(FileDirectoryTest, ObjectCountIncludesMadeUpWorkgroups) {
    EXPECT_EQ(example()->objectCount(), 11u);  // 10 sections and the workgroup WORK
}

TEST(FileDirectoryTest, ComputerInADomainOrDescribedWorkgroup) {
    // WEB02 comes before the section of its parent CORP, so whether a parent is missing can be
    // judged only after all sections are read. Both parents are described here, so no workgroup is
    // made up and the count stays at four.
    const auto dir = FileDirectory::parse(
        "[WinNT://CORP/WEB02]\nClass=Computer\n[WinNT://CORP]\nClass=Domain\n"
        "[WinNT://LAB]\nClass=Workgroup\n[WinNT://LAB/PC1]\nClass=Computer\n",
        "computers");
    EXPECT_EQ(dir->objectCount(), 4u);
    EXPECT_EQ(dir->bind("WinNT://CORP")->className(), "Domain");
    EXPECT_EQ(dir->bind("WinNT://WEB02")->parent(), "WinNT://CORP");
    EXPECT_EQ(dir->bind("WinNT://pc1")->adsPath(), "WinNT://LAB/PC1");
    EXPECT_EQ(dir->bind("WinNT://LAB")->className(), "Workgroup");
}

TEST(FileDirectoryTest, QuotedValues) {
    const auto dir = FileDirectory::parse(
        "[WinNT://D]\nClass=\"Domain\"\n[WinNT://D/John Doe]\nClass=User\n"
        "[WinNT://D/G]\nClass=Group\nMembers='WinNT://D/John Doe'\n",
        "quoted");
    EXPECT_EQ(dir->bind("WinNT://D")->className(), "Domain");
    EXPECT_TRUE(dir->bind("WinNT://D/G")->isMember("WinNT://d/john doe"));
}

// Directory files whose content is wrong: each gives fileInvalid with the
// first problem found.
TEST(FileDirectoryTest, InvalidFilesTable) {
    struct Case {
        const char* what;
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", "", "it holds no directory objects"},
        {"only lines before any header", "Class=Domain\n", "it holds no directory objects"},
        {"binary garbage", std::string("\x01\x02\0\xFF\xFE garbage \x7F", 16), "it holds no directory objects"},
        {"section not a path", "[CORP]\nClass=Domain\n", "the section [CORP] is not a WinNT path"},
        {"section of another provider", "[LDAP://CORP]\nClass=Domain\n",
         "the section [LDAP://CORP] is not a WinNT path"},
        {"section with an empty name", "[WinNT://CORP//x]\nClass=User\n",
         "the section [WinNT://CORP//x] is not a WinNT path"},
        {"no Class", "[WinNT://CORP]\n", "the object 'WinNT://CORP' has no Class"},
        {"empty Class", "[WinNT://CORP]\nClass=\n",
         "the object 'WinNT://CORP' has the Class '', not Domain, Workgroup, Computer, User or Group"},
        {"unknown Class", "[WinNT://CORP]\nClass=Forest\n",
         "the object 'WinNT://CORP' has the Class 'Forest', not Domain, Workgroup, Computer, User or Group"},
        {"Class twice", "[WinNT://CORP]\nClass=Domain\nclass=Domain\n", "the object 'WinNT://CORP' sets class twice"},
        {"unknown key", "[WinNT://CORP]\nClass=Domain\nMember=x\n",
         "the object 'WinNT://CORP' has the unknown key 'Member'"},
        {"line without =", "[WinNT://CORP]\nClass=Domain\ngarbage\n",
         "the object 'WinNT://CORP' has the line 'garbage', which is no key"},
        {"described twice", "[WinNT://CORP]\nClass=Domain\n[winnt://corp]\nClass=Domain\n",
         "the object 'winnt://corp' is described twice"},
        {"domain of two names", "[WinNT://CORP/x]\nClass=Domain\n",
         "the Domain 'WinNT://CORP/x' is not WinNT://name"},
        {"computer of one name", "[WinNT://WEB01]\nClass=Computer\n",
         "the Computer 'WinNT://WEB01' is not WinNT://workgroup/name"},
        {"computer of three names", "[WinNT://A/B/C]\nClass=Computer\n",
         "the Computer 'WinNT://A/B/C' is not WinNT://workgroup/name"},
        {"user of one name", "[WinNT://jdoe]\nClass=User\n",
         "the User 'WinNT://jdoe' is not WinNT://domain/name or WinNT://workgroup/computer/name"},
        {"members of a user", "[WinNT://CORP/jdoe]\nClass=User\nMembers=\n",
         "the User 'WinNT://CORP/jdoe' has Members, which only a Group has"},
        {"members twice", "[WinNT://CORP/G]\nClass=Group\nMembers=\nMembers=\n",
         "the object 'WinNT://CORP/G' sets Members twice"},
        {"member not a path", "[WinNT://CORP/G]\nClass=Group\nMembers=WinNT://CORP/a,jdoe\n",
         "the Group 'WinNT://CORP/G' lists the member 'jdoe', which is not a WinNT path"},
        {"name used by a domain and a computer",
         "[WinNT://WEB01]\nClass=Domain\n[WinNT://WORK/web01]\nClass=Computer\n",
         "the name 'web01' is used by both 'WinNT://WEB01' and 'WinNT://WORK/web01'"},
        {"computer name in two workgroups",
         "[WinNT://A/PC]\nClass=Computer\n[WinNT://B/PC]\nClass=Computer\n",
         "the name 'PC' is used by both 'WinNT://A/PC' and 'WinNT://B/PC'"},
        {"made-up workgroup named like a computer",
         "[WinNT://PC/X]\nClass=Computer\n[WinNT://W/PC]\nClass=Computer\n",
         "the name 'PC' is used by both 'WinNT://W/PC' and 'WinNT://PC'"},
        {"local account without its computer", "[WinNT://WORK/WEB01/admin]\nClass=User\n",
         "the User 'WinNT://WORK/WEB01/admin' belongs to no Computer 'WinNT://WORK/WEB01'"},
        {"local account written in the short form",
         "[WinNT://WORK/WEB01]\nClass=Computer\n[WinNT://web01/admin]\nClass=User\n",
         "the User 'WinNT://web01/admin' is local to a computer: write it as 'WinNT://WORK/WEB01/admin'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectError([&] { FileDirectory::parse(c.text, "site.dir"); }, 0x8000500Fu, "Active Directory",
                    "The directory file 'site.dir' is not valid: " + c.problem);
    }
}

// Loading from a file: the same rules, and a clear error for a file that
// cannot be read.
class FileDirectoryLoadTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder_.file(name);
        qv::testing::writeFile(path, bytes);
        return path;
    }
    // Must stand before dir_: members are initialised in the order of their declaration, and dir_
    // takes its path from folder_.
    qv::testing::TempFolder folder_{"qv-dir"};
    const std::string dir_ = folder_.path();
};

TEST_F(FileDirectoryLoadTest, LoadsAFile) {
    const auto dir = FileDirectory::load(write("site.dir", kExample));
    EXPECT_EQ(dir->bind("WinNT://CORP/Editors")->members(), std::vector<std::string>{"WinNT://CORP/Writers"});
}

TEST_F(FileDirectoryLoadTest, MissingOrUnreadableFile) {
    const std::string missing = dir_ + "/missing.dir";
    expectError([&] { FileDirectory::load(missing); }, 0x80070002u, "Active Directory",
                "The directory file '" + missing + "' cannot be read.");
    // A folder in place of a file: on Linux it can be opened for reading and fails only at the
    // read, so load has to check more than the opening.
    expectError([&] { FileDirectory::load(dir_); }, 0x80070002u, "Active Directory",
                "The directory file '" + dir_ + "' cannot be read.");
}

TEST_F(FileDirectoryLoadTest, GarbageFile) {
    std::string bytes(100000, '\0');
    unsigned state = 7;
    // The left side of the comma advances state, wrapping modulo 2^32, and the right side is the
    // value used. Upper bits are taken because the low bits of such a generator repeat after short
    // periods. From the fixed seed 7 the state becomes 3429651764, which gives 52332 after the
    // shift and 108 as a byte.
    for (char& c : bytes) c = static_cast<char>(state = state * 1103515245u + 12345u, state >> 16);
    const std::string path = write("garbage.dir", bytes);
    try {
        FileDirectory::load(path);
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 0x8000500Fu);
        EXPECT_EQ(e.source(), "Active Directory");
        // rfind with position 0 can match only at the start, so this tests the prefix. Which
        // problem follows depends on the generated bytes and is left open.
        EXPECT_EQ(e.description().rfind("The directory file '" + path + "' is not valid: ", 0), 0u)
            << e.description();
    }
}

TEST(FileDirectoryTest, LargeDirectoryLoadsLinearly) {
    // 50,000 users and one group holding them all: loading is linear and
    // IsMember a hash probe. (No timing assertion; a quadratic load would
    // make the test time out.)
    constexpr int kUsers = 50000;
    // The group comes before its users, so members are listed before they are described. The comma
    // after the last one leaves an empty entry, which must not count.
    std::string text = "[WinNT://BIG]\nClass=Domain\n[WinNT://BIG/All]\nClass=Group\nMembers=";
    for (int i = 0; i < kUsers; ++i) text += "WinNT://BIG/u" + std::to_string(i) + ",";
    text += "\n";
    for (int i = 0; i < kUsers; ++i) text += "[WinNT://BIG/u" + std::to_string(i) + "]\nClass=User\n";
    const auto dir = FileDirectory::parse(text, "big");
    EXPECT_EQ(dir->objectCount(), static_cast<std::size_t>(kUsers + 2));
    const auto all = dir->bind("WinNT://big/all");
    EXPECT_EQ(all->members().size(), static_cast<std::size_t>(kUsers));
    // Probes every 501st user, 100 in all from 0 to 49599, with a capital U so that the lookup has
    // to ignore case.
    for (int i = 0; i < kUsers; i += 501) EXPECT_TRUE(all->isMember("WinNT://BIG/U" + std::to_string(i)));
    EXPECT_FALSE(all->isMember("WinNT://BIG/u" + std::to_string(kUsers)));
}

}  // namespace
}  // namespace qv
