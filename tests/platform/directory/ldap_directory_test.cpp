// The LDAP directory beyond the shared table: its configuration, names that
// try to widen a search, what a request view saves, and the errors of a
// server that refuses or cannot be reached. Runs against the test server of
// scripts/slapd.sh (QV_LDAP_DIR); the configuration cases need none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/registry/tree_db.h"
#include "core/tree/tree.h"
#include "platform/directory/directory_errors.h"
#include "platform/directory/ldap_directory.h"
#include "tests/support/error_of.h"
#include "tests/support/file_helpers.h"
#include "tests/support/ldap_server.h"
#include "tests/support/run_quorvel.h"
#include "tests/support/scoped_services.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;

// Writes `name` in `folder` with `text` and `mode` (password files must be
// private); returns its path.
std::string fileIn(const testing::TempFolder& folder, const std::string& name, const std::string& text,
                   mode_t mode = 0600) {
    const std::string path = folder.file(name);
    testing::writeFile(path, text);
    // Sets the exact mode, whatever the umask left when the file was created. Tests that load a
    // password file rely on the default 0600, because the configuration refuses one that others
    // may use.
    chmod(path.c_str(), mode);
    return path;
}

TEST(LdapConfig, ReadsTheSettingsAndRefusesWhatItCannotUse) {
    const testing::TempFolder scratch("qv-ldap");
    const std::string secret = fileIn(scratch, "secret", "s3cret\n");
    // Bases are split at semicolons, but an escaped one belongs to the DN, so this line gives two
    // bases and the second keeps its OU=x\;y part. The last argument is the name that error
    // messages use.
    const LdapConfig c = LdapConfig::parse("ldaps://dir.example:636/",
                                           "[LDAP]\nPreset=ad\nBases=DC=corp,DC=example ; OU=x\\;y,DC=sales,DC=example\n"
                                           "BindDN=CN=web,DC=corp,DC=example\nPasswordFile=" + secret +
                                               "\nStartTLS=no\nTimeout=1.5\nMemberOf=\n",
                                           "site.ini");
    EXPECT_EQ(c.password, "s3cret") << "the line break is dropped";
    ASSERT_EQ(c.bases.size(), 2u);
    EXPECT_EQ(c.bases[0].domain, "CORP");
    EXPECT_EQ(c.bases[1].dn, "OU=x\\;y,DC=sales,DC=example");
    EXPECT_EQ(c.bases[1].domain, "SALES") << "ad: the first DC= part names the domain";
    EXPECT_EQ(c.timeout.count(), 1500);
    EXPECT_EQ(c.mapping.userName, "sAMAccountName");
    EXPECT_EQ(c.mapping.memberOf, "") << "an empty MemberOf turns the shortcut off";
    // Without a Preset line rfc2307bis applies. The presets name domains differently: from
    // ou=Sales,dc=example this one takes SALES, where ad would go to the first DC= part and take
    // EXAMPLE. Timeout falls back to 5 seconds and the bind DN stays empty.
    const LdapConfig rfc = LdapConfig::parse("ldap://h/", "[LDAP]\nBases=ou=Sales,dc=example\n", "x");
    EXPECT_EQ(rfc.bases[0].domain, "SALES") << "rfc2307bis: the first RDN names the domain";
    EXPECT_EQ(rfc.timeout.count(), 5000);
    EXPECT_TRUE(rfc.bindDn.empty());

    const std::string open = fileIn(scratch, "open", "s3cret", 0644);
    // Each row spoils one setting. dc=x and DC=X clash because both give the domain X in upper
    // case, and the comma after UserClasses= separates nothing but empty entries.
    struct Case {
        const char* url;
        std::string text;
        std::string problem;
    } cases[] = {
        {"http://h/", "[LDAP]\nBases=dc=x\n", "the server 'http://h/' is not an ldap:// or ldaps:// URL"},
        {"ldap://h/", "[Other]\n", "it has no [LDAP] section"},
        {"ldap://h/", "[LDAP]\nBindDN=cn=a\n", "it names no Bases"},
        {"ldap://h/", "[LDAP]\nBases=dc=x\nPassword=s3cret\n", "the line 'Password=s3cret' is no known key"},
        {"ldap://h/", "[LDAP]\nBases=dc=x\nPreset=openldap\n", "the Preset 'openldap' is neither rfc2307bis nor ad"},
        {"ldap://h/", "[LDAP]\nBases=dc=x;DC=X\n", "the bases 'dc=x' and 'DC=X' both name the domain X"},
        {"ldap://h/", "[LDAP]\nBases=not a dn\n", "the base 'not a dn' is not a DN"},
        {"ldap://h/", "[LDAP]\nBases=dc=x\nBindDN=cn=a\n", "BindDN needs a PasswordFile"},
        {"ldap://h/", "[LDAP]\nBases=dc=x\nBindDN=cn=a\nPasswordFile=" + open,
         "the password file '" + open + "' may be used by others (chmod o-rwx)"},
        {"ldap://h/", "[LDAP]\nBases=dc=x\nStartTLS=maybe\n", "StartTLS must be yes or no, not 'maybe'"},
        {"ldap://h/", "[LDAP]\nBases=dc=x\nTimeout=0\n", "Timeout must be a number of seconds above 0, not '0'"},
        {"ldap://h/", "[LDAP]\nBases=dc=x\nUserClasses=,\n", "UserClasses lists nothing"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const Error e = errorOf([&] { LdapConfig::parse(k.url, k.text, "site.ini"); });
        EXPECT_EQ(e.code(), directory_errors::kFileInvalid);
        EXPECT_EQ(e.source(), "Active Directory");
        EXPECT_EQ(e.description(), "The directory configuration 'site.ini' is not valid: " + k.problem);
        EXPECT_EQ(e.description().find("s3cret\n"), std::string::npos);
    }
    // Relative password and CA files are found beside the settings file.
    fileIn(scratch, "beside", "b3side\n");
    // No ca.pem is created: load turns the name into a path beside the settings file without
    // needing the file to exist, so a missing CA file does not show at this point.
    const std::string settings = fileIn(scratch, "ldap.ini", "[LDAP]\nBases=dc=x\nBindDN=cn=a\nPasswordFile=beside\nCAFile=ca.pem\n");
    const LdapConfig beside = LdapConfig::load("ldap://h/", settings);
    EXPECT_EQ(beside.password, "b3side");
    EXPECT_EQ(beside.caFile, scratch.file("ca.pem"));

    // An unreadable password file has its own error code, apart from invalid content, and the
    // message names that file rather than the settings, here 'x'.
    const Error missing = errorOf([&] {
        LdapConfig::parse("ldap://h/", "[LDAP]\nBases=dc=x\nBindDN=cn=a\nPasswordFile=/nonexistent/pw\n", "x");
    });
    EXPECT_EQ(missing.code(), directory_errors::kFileUnreadable);
    EXPECT_EQ(missing.description(), "The directory configuration '/nonexistent/pw' cannot be read.");
    EXPECT_EQ(errorOf([&] { LdapConfig::load("ldap://h/", "/nonexistent/ldap.ini"); }).code(),
              directory_errors::kFileUnreadable);
}

class LdapDirectoryTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so the tests may use server_ without
    // checking it. With no server configured the whole fixture is skipped, not failed.
    void SetUp() override {
        server_ = testing::LdapServer::fromEnvironment();
        if (!server_) GTEST_SKIP() << "NOTICE: no test LDAP server (QV_LDAP_DIR); LDAP tests skipped";
    }
    // Each call gives a new directory with its own counts of searches and connections, so a test
    // that compares counts must keep the one it opened. Valid only after SetUp has found a server,
    // since server_ is dereferenced unchecked.
    std::shared_ptr<LdapDirectory> open(const std::string& preset) const {
        return std::make_shared<LdapDirectory>(LdapConfig::load(server_->url, server_->config(preset)));
    }
    std::optional<testing::LdapServer> server_;

protected:
    // The directory each test installs, put back after it.
    qv::testing::ScopedServices services_;
};

TEST_F(LdapDirectoryTest, NamesNeverWidenASearch) {
    const auto directory = open("rfc2307bis");
    // Each of these would match jdoe (or every user) if it reached the
    // filter unescaped; none may bind anything.
    const std::string names[] = {"*",        "jdo*",     "*)(uid=*",     "jdoe)(uid=*", "jdoe)(|(uid=*",
                                 "\\6adoe",  "j\\2a",    "(jdoe)",       std::string("jdoe\0*", 6),
                                 "*)(objectClass=*"};
    // In filter syntax \6a stands for j and \2a for an asterisk, so \6adoe sent raw would find
    // jdoe. The name with the NUL is built with its length, 6; as a plain literal it would end
    // after jdoe and bind a real user.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The same name goes through three lookups, which refuse in their own ways: bind raises an
        // error, classOf returns null and isNestedMember answers false. For classOf it stands
        // where a domain or computer name goes, so that place is tested too.
        const Error e = errorOf([&] { directory->bind("WinNT://CORP/" + name); });
        EXPECT_EQ(e.code(), directory_errors::kPathNotFound);
        EXPECT_EQ(directory->classOf("WinNT://" + name), nullptr);
        EXPECT_EQ(directory->isNestedMember("WinNT://CORP/Editors", "WinNT://CORP/" + name), false);
    }
    // A name made of those characters binds exactly its own entry.
    EXPECT_EQ(directory->bind("WinNT://CORP/o(dd)*\\")->adsPath(), "WinNT://CORP/o(dd)*\\");
    // A name that two entries share binds nothing rather than either.
    EXPECT_EQ(errorOf([&] { directory->bind("WinNT://CORP/twin"); }).code(), directory_errors::kPathNotFound);
    // groupOfUniqueNames with uniqueMember counts as a group too.
    EXPECT_EQ(directory->isNestedMember("WinNT://CORP/Uniques", "WinNT://CORP/jdoe"), true);
    // uniqueMember holds DNs, which members has to turn back into WinNT paths.
    EXPECT_EQ(directory->bind("WinNT://CORP/Uniques")->members(), std::vector<std::string>{"WinNT://CORP/jdoe"});
}

TEST_F(LdapDirectoryTest, ARequestAsksOncePerNameOverOneConnection) {
    for (const char* preset : {"rfc2307bis", "ad"}) {
        SCOPED_TRACE(preset);
        const auto directory = open(preset);
        // CheckTreeAccess is passed no directory, so it asks the one installed here.
        services_.useDirectory(directory);
        Ref<TreeDb> db = make<TreeDb>();
        Ref<Tree> tree = make<Tree>();
        tree->setDomain("CORP");
        tree->acl()->add("Level3", "", 0, 0);
        auto check = [&](const char* user) {
            std::vector<Variant> args{Variant(tree), Variant(user)};
            return db->invoke("CheckTreeAccess", MemberKind::Method, args).toBool();
        };
        EXPECT_TRUE(check("deep"));
        // The cost of one answer with nothing remembered; the count after onEndPage is measured
        // against it.
        const long first = directory->searchCount();
        EXPECT_GT(first, 0);
        EXPECT_TRUE(check("deep"));
        EXPECT_FALSE(check("CORP\\jdoe"));
        // By now deep and jdoe have both been asked. Repeating them must leave the count as it is,
        // and that includes plain jdoe after CORP\jdoe: the tree's domain is CORP, so both forms
        // must lead to the same remembered name.
        const long afterJdoe = directory->searchCount();
        EXPECT_TRUE(check("deep"));
        EXPECT_FALSE(check("jdoe"));
        EXPECT_EQ(directory->searchCount(), afterJdoe) << "the page's view remembers names and resolved groups";
        // Drops what the view remembers, while the connection stays. If first were 4 and afterJdoe
        // 6, the next check would bring the count to 10, and connectCount would still be 1.
        db->onEndPage();
        EXPECT_TRUE(check("deep"));
        EXPECT_EQ(directory->searchCount(), afterJdoe + first) << "a new page asks again";
        EXPECT_EQ(directory->connectCount(), 1);
        services_.useDirectory(nullptr);
    }
}

TEST_F(LdapDirectoryTest, WrongPasswordAndNoServerAreClearErrors) {
    const testing::TempFolder scratch("qv-ldap");
    const std::string wrong = fileIn(scratch, "wrong", "not-the-password");
    const std::string config = fileIn(scratch, 
        "wrong.ini", "[LDAP]\nBases=dc=corp,dc=example\nBindDN=cn=reader,dc=example\nPasswordFile=" + wrong + "\n");
    // Building the object does not contact the server; the logon happens at the first question,
    // which is why the error is expected from bind and not from this line.
    const LdapDirectory refused(LdapConfig::load(server_->url, config));
    const Error e = errorOf([&] { refused.bind("WinNT://CORP"); });
    EXPECT_EQ(e.code(), directory_errors::kLogonFailure);
    EXPECT_EQ(e.source(), "Active Directory");
    EXPECT_EQ(e.description(), "The user name or password is incorrect. The directory server '" + server_->url +
                                   "' refused the bind DN 'cn=reader,dc=example'.");
    // bind reports the refused logon as an error, but these two answer with null and false. A
    // caller must not read such an answer as proof that the user does not exist.
    EXPECT_EQ(refused.classOf("WinNT://CORP/jdoe"), nullptr) << "a refused bind admits nobody";
    EXPECT_EQ(refused.isNestedMember("WinNT://CORP/Editors", "WinNT://CORP/jdoe"), false);

    // A mapping that the server cannot search by fails the checks clearly.
    const std::string secret = server_->dir + "/reader-password";
    // The opening bracket in no(such unbalances the filter built with it, and the LDAP client
    // library reports a bad search filter. connectCount is 1 below because the connection itself
    // had succeeded.
    const std::string badMapping = fileIn(scratch, 
        "mapping.ini", "[LDAP]\nBases=dc=corp,dc=example\nBindDN=cn=reader,dc=example\nPasswordFile=" + secret +
                           "\nUserName=no(such\n");
    const LdapDirectory unmapped(LdapConfig::load(server_->url, badMapping));
    const Error failed = errorOf([&] { unmapped.bind("WinNT://CORP/jdoe"); });
    EXPECT_EQ(failed.code(), directory_errors::kPathNotFound);
    EXPECT_EQ(failed.description(),
              "The network path was not found. The directory server '" + server_->url + "' failed a request: Bad search filter");
    EXPECT_EQ(unmapped.connectCount(), 1);

    // Port 1 of the loopback: nothing listens there.
    const LdapDirectory gone(LdapConfig::load("ldap://127.0.0.1:1/", server_->config("rfc2307bis")));
    const Error down = errorOf([&] { gone.bind("WinNT://CORP/jdoe"); });
    EXPECT_EQ(down.code(), directory_errors::kPathNotFound) << "as for a domain the provider cannot reach";
    EXPECT_EQ(down.source(), "Active Directory");
    EXPECT_EQ(down.description(), "The network path was not found. The directory server 'ldap://127.0.0.1:1/' "
                                  "cannot be reached: Can't contact LDAP server");
}

TEST_F(LdapDirectoryTest, TlsWithTheSiteCaAndNeverWithAnother) {
    if (!fs::exists(server_->dir + "/ca.pem")) GTEST_SKIP() << "NOTICE: the test server has no TLS (no openssl)";
    const testing::TempFolder scratch("qv-ldap");
    std::string ldaps;
    std::getline(std::ifstream(server_->dir + "/ldaps-url"), ldaps);
    // Shared by all rows, so that a row can fail only for its TLS settings.
    const std::string bind = "BindDN=cn=reader,dc=example\nPasswordFile=" + server_->dir + "/reader-password\n";
    // Both ways into TLS, each with the CA the server's certificate answers to and with another.
    // The failures differ because StartTLS begins on a connection that is already open and fails
    // as a step of its own, whereas with ldaps the handshake is part of connecting, so the library
    // says it cannot contact the server.
    struct Case {
        std::string url;
        const char* settings;
        const char* ca;
        const char* failure;  // null: the bind works
    } cases[] = {
        {server_->url, "StartTLS=yes\n", "ca.pem", nullptr},
        {ldaps, "", "ca.pem", nullptr},
        {server_->url, "StartTLS=yes\n", "other-ca.pem", "StartTLS failed: Connect error"},
        {ldaps, "", "other-ca.pem", "Can't contact LDAP server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.settings + c.ca);
        const std::string config = fileIn(scratch, "tls.ini", "[LDAP]\nBases=dc=corp,dc=example\n" + bind + c.settings +
                                                               "CAFile=" + server_->dir + "/" + c.ca + "\n");
        const LdapDirectory directory(LdapConfig::load(c.url, config));
        if (!c.failure) {
            EXPECT_EQ(directory.bind("WinNT://CORP/jdoe")->className(), "User");
            continue;
        }
        const Error e = errorOf([&] { directory.bind("WinNT://CORP/jdoe"); });
        EXPECT_EQ(e.code(), directory_errors::kPathNotFound);
        EXPECT_EQ(e.description(), "The network path was not found. The directory server '" + c.url +
                                       "' cannot be reached: " + c.failure);
        // A connection that fails its TLS step is not counted, so 0 also shows that no later
        // attempt without TLS succeeded.
        EXPECT_EQ(directory.connectCount(), 0) << "no plain-text fallback";
    }
}

TEST_F(LdapDirectoryTest, PagesSelectTheServerWithTheDirectoryOptions) {
    const testing::TempFolder scratch("qv-ldap");
    // Mode 0644 is enough for a page, which holds no password. The page asks for deep first and
    // jdoe second, so its output reads true|false.
    const std::string page = fileIn(scratch, "check.asp",
                                          "<% var db = Server.CreateObject(\"Quorvel.TreeDb\");\n"
                                          "var t = Server.CreateObject(\"Quorvel.Tree\"); t.Domain = \"CORP\";\n"
                                          "t.ACL.Add(\"Level3\", \"\", 0, 0);\n"
                                          "Response.Write(db.CheckTreeAccess(t, \"deep\") + \"|\" +"
                                          " db.CheckTreeAccess(t, \"jdoe\")); %>",
                                          0644);
    for (const char* preset : {"rfc2307bis", "ad"}) {
        SCOPED_TRACE(preset);
        const testing::Outcome r = testing::runQuorvel("page '" + page + "' --directory " + server_->url +
                                                       " --directory-config '" + server_->config(preset) + "'");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "true|false");
    }
    // A server that cannot be reached fails the check with its error: the
    // page learns why and nobody is admitted.
    const testing::Outcome down = testing::runQuorvel("page '" + page + "' --directory ldap://127.0.0.1:1/"
                                                      " --directory-config '" + server_->config("rfc2307bis") + "'");
    EXPECT_EQ(down.status, 1);
    // The error arises while the argument of Response.Write is worked out, so nothing has been
    // written yet.
    EXPECT_EQ(down.out, "");
    EXPECT_EQ(down.err.rfind("Active Directory error '80070035'\nThe network path was not found. The directory server "
                             "'ldap://127.0.0.1:1/' cannot be reached: Can't contact LDAP server\n", 0),
              0u)
        << down.err;
    const std::string password = testing::readFile(server_->dir + "/reader-password");
    EXPECT_EQ(down.err.find(password), std::string::npos);
}

TEST_F(LdapDirectoryTest, TheSampleSiteLoadedIntoTheServerAnswersAsItsDirectoryFile) {
    // scripts/slapd.sh loads site/directory.ini with site/tools/load-directory.sh.
    const std::string site = std::string(std::getenv("QV_SOURCE_DIR")) + "/site";
    for (const char* user : {"alice", "bob", "admin", "QUORVEL\\alice"}) {
        SCOPED_TRACE(user);
        const std::string page = "page '" + site + "/trees.asp' --root '" + site + "' --var 'LOGON_USER=" + user + "'";
        const testing::Outcome file = testing::runQuorvel(page + " --directory '" + site + "/directory.ini'");
        const testing::Outcome ldap = testing::runQuorvel(page + " --directory " + server_->url +
                                                          " --directory-config '" + server_->config("site") + "'");
        // Two runs that failed alike could have equal output, so the empty error output is checked
        // before the pages are compared. No expected page is written down; the output from the
        // directory file is the measure.
        EXPECT_EQ(file.err, "");
        EXPECT_EQ(ldap.err, "");
        EXPECT_EQ(ldap.out, file.out);
    }
}

}  // namespace
}  // namespace qv
