// Menus that survive an outage: while the database of a cached tree cannot
// be read, its pages get the last good copy for TreeStaleSeconds (saves
// fail and write nothing), then fail clearly; when the database is back,
// the next page shows what is stored. Once on SQLite (its file moved away)
// and once on a PostgreSQL server of the test's own that is stopped and
// started again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "tests/deploy/deploy_support.h"
#include "tests/http/sample_site.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kAdmin = basicAuth("admin", "admin-demo");

// Gives the Products section of the site's quorvel.ini a short cache and
// stale time.
void shortTimes(const fs::path& site) {
    std::string ini = slurp(site / "quorvel.ini");
    const std::string section = "[Products]";
    ASSERT_NE(ini.find(section), std::string::npos);
    ini.insert(ini.find(section) + section.size(), "\nTreeCacheSeconds=1\nTreeStaleSeconds=3");
    std::ofstream(site / "quorvel.ini", std::ios::trunc) << ini;
    // A page that says how old the Products tree it got is.
    std::ofstream(site / "stale.asp")
        << "<%@ Language=JavaScript %><%\nvar db = Server.CreateObject(\"Quorvel.TreeDb\");\ndb.OpenDb();\n"
           "var tree = db(\"Products\");\ntree.Items.Count;\n"
           "Response.Write(Server.CreateObject(\"Quorvel.TreeGuard\").StaleFor(tree) > 0 ? \"stale\" : \"fresh\");\n%>";
}

struct Outage {
    std::function<void()> begin, end;
    std::function<std::string()> rows;  // what the store holds, read around the server
};

void servesTheLastGoodCopyThenFails(const fs::path& site, const std::string& errFile, const Outage& outage) {
    const int port = freePort(), metricsPort = freePort();
    ServerProcess server({"--root", site.string(), "--directory", (site / "directory.ini").string(), "--users",
                          (site / "users.htpasswd").string(), "--workers", "1", "--listen",
                          "127.0.0.1:" + std::to_string(port), "--metrics-listen",
                          "127.0.0.1:" + std::to_string(metricsPort)},
                         errFile);
    // The stale loads counted, as the metrics page says.
    auto staleLoads = [&] {
        const std::string body = fetch(metricsPort, "GET", "/-/metrics", "").body;
        const std::string name = "\nquorvel_stale_tree_loads_total ";
        const size_t at = body.find(name);
        return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + name.size());
    };
    auto page = [&] { return fetch(port, "GET", "/tree.asp?name=Products", kAdmin); };
    auto age = [&] { return fetch(port, "GET", "/stale.asp", "").body; };
    const HttpReply good = page();
    EXPECT_EQ(age(), "fresh");
    EXPECT_EQ(staleLoads(), 0);
    ASSERT_EQ(good.status, 200) << slurp(errFile);
    ASSERT_TRUE(contains(good.body, "Widgets")) << good.body;
    const std::string rows = outage.rows();

    outage.begin();
    std::this_thread::sleep_for(1200ms);  // past the cache time
    const auto failedAt = std::chrono::steady_clock::now();
    HttpReply stale = page();
    EXPECT_EQ(stale.status, 200) << stale.body;
    EXPECT_TRUE(contains(stale.body, "Widgets"));
    EXPECT_EQ(age(), "stale");
    EXPECT_GE(staleLoads(), 2);
    EXPECT_TRUE(contains(slurp(errFile), "quorvel: the tree 'Products' cannot be read from its store (")) << slurp(errFile);
    EXPECT_TRUE(contains(slurp(errFile), "for at most 3 s")) << slurp(errFile);
    // A save meanwhile fails and writes nothing.
    HttpReply save = fetch(port, "POST", "/edit.asp?name=Products",
                           kAdmin + "Content-Type: text/plain\r\nIf-Match: *\r\nOrigin: http://127.0.0.1:" +
                               std::to_string(port) + "\r\n",
                           "0;Lost;;;;;;;;");
    EXPECT_EQ(save.status, 500) << save.body;
    EXPECT_EQ(page().status, 200);

    // Past the stale time: pages fail, and the log says why.
    std::this_thread::sleep_until(failedAt + 3200ms);
    EXPECT_EQ(page().status, 500);
    EXPECT_TRUE(contains(slurp(errFile), "quorvel: the tree 'Products' has been stale for 3 s")) << slurp(errFile);

    outage.end();
    HttpReply back = page();
    EXPECT_EQ(back.status, 200) << back.body;
    EXPECT_EQ(back.body, good.body);
    EXPECT_EQ(age(), "fresh");
    EXPECT_EQ(outage.rows(), rows);
}

TEST(StaleTrees, ASqliteTreeWhoseFileIsGone) {
    TempFolder folder("qv-stale");
    const fs::path site = copySampleSite(fs::path(folder.path()) / "site", {});
    shortTimes(site);
    const fs::path db = site / "data" / "menu.db", away = site / "menu.db.away";
    auto rows = [&] {
        std::string out;
        FILE* p = ::popen(("sqlite3 '" + db.string() + "' 'SELECT * FROM menu ORDER BY QVITEMID'").c_str(), "r");
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
        return out;
    };
    // The SQLite driver makes an empty database where the file was: its
    // table is missing, so the tree cannot be read.
    servesTheLastGoodCopyThenFails(site, folder.file("server.err"),
                                   Outage{[&] { fs::rename(db, away); },
                                          [&] {
                                              fs::remove(db);
                                              fs::rename(away, db);
                                          },
                                          rows});
}

TEST(StaleTrees, APostgresTreeWhileItsServerIsStopped) {
    if (!std::getenv("QV_PG_CONNECT"))
        GTEST_SKIP() << "NOTICE: the outage test needs PostgreSQL's server: QV_PG_CONNECT is not set";
    char dir[] = "/tmp/qv-pg-outage.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string script = std::string(std::getenv("QV_SOURCE_DIR")) + "/scripts/postgres.sh";
    const std::string port = std::to_string(freePort());
    ASSERT_EQ(std::system(("QV_PG_PORT=" + port + " " + script + " start " + dir + " >/dev/null").c_str()), 0);
    struct Stop {
        std::string command;
        ~Stop() {
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the test's PostgreSQL did not stop cleanly\n");
        }
    } stop{script + " stop " + dir + " >/dev/null 2>&1"};
    const std::string connect = slurp(std::string(dir) + "/connect-string");

    TempFolder folder("qv-stale");
    const fs::path site = copySampleSite(fs::path(folder.path()) / "site", {});
    Ref<Connection> admin = make<Connection>();
    admin->open(connect);
    moveProductsToPostgres(site, *admin, connect, "products");
    shortTimes(site);
    // The password is the connection string's last value.
    const std::string password = connect.substr(connect.find("Pwd=") + 4);
    auto count = [&] {
        // The rows as text, read by psql around the server.
        std::string out;
        const std::string command = "PGPASSWORD=" + password + " psql -h 127.0.0.1 -p " +
                                    port + " -U qvtest -d qvtest -Atc 'SELECT * FROM products ORDER BY qvitemid'";
        FILE* p = ::popen(command.c_str(), "r");
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
        return out;
    };
    admin.reset();
    servesTheLastGoodCopyThenFails(
        site, folder.file("server.err"),
        Outage{[&] { ASSERT_EQ(std::system((script + " pause " + dir).c_str()), 0); },
               [&] { ASSERT_EQ(std::system((script + " resume " + dir + " >/dev/null").c_str()), 0); }, count});
}

}  // namespace
}  // namespace qv::testing
