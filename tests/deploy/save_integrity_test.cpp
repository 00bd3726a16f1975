// No edit is ever lost: the editor's save compares the version it was given
// with what the store holds itself (never a worker's cached copy), in the
// same atomic step as the write, against another program changing the
// store, other workers, other instances on one PostgreSQL database, and
// kills in the middle of the save's transaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/deploy/deploy_support.h"
#include "tests/http/sample_site.h"
#include "tests/support/run_quorvel.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kAdmin = basicAuth("admin", "admin-demo");

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
    return out;
}

// A tree text of `items` items under one root, each text marked with `mark`.
std::string treeText(const std::string& root, const std::string& mark, int items = 3) {
    std::string text = "0;" + root + " " + mark + ";;;;;;YES;;\r\n";
    for (int i = 1; i <= items; ++i)
        text += "1;Item " + std::to_string(i) + " " + mark + ";/about.html#i" + std::to_string(i) + ";;;;;;;\r\n";
    return text;
}

// The page processes (workers) of a server: its children.
std::vector<pid_t> workersOf(pid_t server) {
    std::vector<pid_t> pids;
    std::istringstream in(run("pgrep -P " + std::to_string(server)));
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
}

// One `quorvel serve` of a site on its own port.
class Instance {
public:
    Instance(const fs::path& site, const std::string& errFile, int workers, int port = 0)
        : port_(port ? port : freePort()), errFile_(errFile) {
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--root", site.string(), "--directory", (site / "directory.ini").string(),
                                     "--users", (site / "users.htpasswd").string(), "--threads", "4", "--workers",
                                     std::to_string(workers), "--max-body", "16777216", "--listen",
                                     "127.0.0.1:" + std::to_string(port_)},
            errFile);
    }
    int port() const { return port_; }
    pid_t pid() const { return server_->pid(); }
    std::string log() const { return slurp(errFile_); }

    HttpReply download(const std::string& tree) const {
        return fetch(port_, "GET", "/edit.asp?name=" + tree + "&download=1", kAdmin);
    }
    HttpReply save(const std::string& tree, const std::string& ifMatch, const std::string& text) const {
        return fetch(port_, "POST", "/edit.asp?name=" + tree,
                     kAdmin + "Content-Type: text/plain\r\nIf-Match: " + ifMatch + "\r\nOrigin: http://127.0.0.1:" +
                         std::to_string(port_) + "\r\n",
                     text);
    }
    HttpReply page(const std::string& tree) const { return fetch(port_, "GET", "/tree.asp?name=" + tree, kAdmin); }

private:
    int port_;
    std::string errFile_;
    std::unique_ptr<ServerProcess> server_;
};

// The sample site with one worker: a tree changed by another program after
// the download is never overwritten by a save of the old version, whether
// the worker holds the tree in its cache or not.
class OneServer : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<TempFolder>("qv-integrity");
        site_ = copySampleSite(fs::path(folder_->path()) / "site", {});
        // The Staff tree once more, through a symbolic link to its file.
        fs::create_directory(site_ / "linked");
        fs::create_symlink(site_ / "data" / "staff.txt", site_ / "linked" / "staff.txt");
        std::ofstream(site_ / "quorvel.ini", std::ios::app)
            << "\r\n[StaffLink]\r\nDataSource=TEXT\r\nFilePathName=/linked/staff.txt\r\nDomain=QUORVEL\r\n";
        server_ = std::make_unique<Instance>(site_, folder_->file("server.err"), 1);
        ASSERT_EQ(server_->page("Main").status, 200) << server_->log();
    }
    std::string db() const { return (site_ / "data" / "menu.db").string(); }
    std::string rows() const { return run("sqlite3 '" + db() + "' 'SELECT * FROM menu ORDER BY QVITEMID'"); }

    std::unique_ptr<TempFolder> folder_;
    fs::path site_;
    std::unique_ptr<Instance> server_;
};

TEST_F(OneServer, AChangeByAnotherProgramAfterTheDownloadIsNeverOverwritten) {
    struct Store {
        const char* tree;
        std::function<void()> change;  // what the other program does
        std::function<std::string()> read;
    } stores[] = {
        {"Products", [&] { run("sqlite3 '" + db() + "' \"UPDATE menu SET QVTEXT='x' WHERE QVITEMID=2\""); },
         [&] { return rows(); }},
        {"Staff",
         [&] {
             std::ofstream(site_ / "data" / "staff.txt", std::ios::trunc) << "0;Staff;;;;;;;;\r\n1;x;/x.html;;;;;;;\r\n";
         },
         [&] { return slurp(site_ / "data" / "staff.txt"); }},
    };
    for (const Store& store : stores) {
        SCOPED_TRACE(store.tree);
        // The worker holds the tree in its cache: pages and downloads.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(server_->page(store.tree).status, 200);
        const HttpReply first = server_->download(store.tree);
        ASSERT_EQ(first.status, 200);
        const std::string e0 = first.header("etag");
        store.change();
        const std::string changed = store.read();

        HttpReply stale = server_->save(store.tree, e0, treeText(store.tree, "mine"));
        EXPECT_EQ(stale.status, 409) << stale.body;
        EXPECT_EQ(store.read(), changed);
        // The 409 carries the other program's change and its version, so
        // the editor can save knowingly over it.
        EXPECT_TRUE(contains(stale.body, ";x;")) << stale.body;
        EXPECT_NE(stale.header("etag"), e0);
        HttpReply knowing = server_->save(store.tree, stale.header("etag"), treeText(store.tree, "mine"));
        EXPECT_EQ(knowing.status, 200) << knowing.body;
        EXPECT_TRUE(contains(server_->download(store.tree).body, "mine"));
    }
}

TEST_F(OneServer, ATreeReachedThroughASymbolicLinkSharesItsVersion) {
    const std::string e0 = server_->download("Staff").header("etag");
    ASSERT_EQ(server_->download("StaffLink").header("etag"), e0);
    EXPECT_EQ(server_->page("Staff").status, 200);
    HttpReply viaLink = server_->save("StaffLink", e0, treeText("Staff", "linked"));
    ASSERT_EQ(viaLink.status, 200) << viaLink.body;
    // The same store under its own path: the old version is stale, and its
    // cached copy is read again at once.
    EXPECT_EQ(server_->save("Staff", e0, treeText("Staff", "direct")).status, 409);
    EXPECT_TRUE(contains(server_->page("Staff").body, "linked"));
    EXPECT_EQ(server_->download("Staff").header("etag"), viaLink.header("etag"));
    EXPECT_TRUE(fs::is_symlink(site_ / "linked" / "staff.txt"));  // the link still points at the file
}

// Every error of `quorvel tree check` refuses the editor's save, with its
// line, and `quorvel tree convert` without --lossy; a warning is shown and
// saves.
TEST_F(OneServer, TheEditorAndConvertRefuseWhatTheCheckCallsAnError) {
    const std::string stored = slurp(site_ / "data" / "staff.txt");
    struct Case {
        const char* what;
        std::string text;
        const char* answer;
    } cases[] = {
        {"an item without a text", "0;Staff\r\n1;;/a.html", "line 2: the item has no text\n"},
        {"a level two deeper", "0;Staff\r\n2;Deep", "line 2: level 2 is more than one deeper"},
        {"a link with a blank", "0;Staff\r\n1;A;/a b.html", "line 2: the link '/a b.html' is not a URL or a path\n"},
        {"a shortcut used twice", "0;Staff\r\n1;A;;;;s\r\n1;B;;;;s", "line 3: the shortcut 's' is already used on line 2\n"},
        {"a text too long", "0;Staff\r\n1;" + std::string(20000, 'x'), "line 2: the line is 20002 bytes long"},
        {"a blank line", "0;Staff\r\n\r\n1;After", "line 2: a blank line ends the tree"},
        {"a second top item", "0;Staff\r\n0;Again", "line 2: level 0 is not below the root's level 0"},
        {"a tenth value", "0;Staff\r\n1;A;;;;;;;;;ten", "line 2: the line has more than nine values"},
        {"no item", "", "the text holds no item\n"},
    };
    const std::string version = server_->download("Staff").header("etag");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpReply r = server_->save("Staff", version, c.text);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_TRUE(contains(r.body, c.answer)) << r.body;
        EXPECT_EQ(slurp(site_ / "data" / "staff.txt"), stored);

        const std::string source = folder_->file("source.txt"), target = folder_->file("target.txt");
        std::ofstream(source, std::ios::trunc) << c.text;
        fs::remove(target);
        const Outcome converted = runQuorvel("tree convert --text '" + source + "' --to text '" + target + "'");
        EXPECT_EQ(converted.status, 1) << converted.out << converted.err;
        EXPECT_TRUE(contains(converted.err, "nothing was written")) << converted.err;
        EXPECT_FALSE(fs::exists(target));
    }
    HttpReply warned = server_->save("Staff", version, "0;Staff\r\n1;A;javascript:alert(1);;;;not a date");
    EXPECT_EQ(warned.status, 200) << warned.body;
    EXPECT_EQ(warned.body,
              "Saved: the tree Staff now holds 2 items.\nWarnings (saved anyway):\n"
              "line 2: the link 'javascript:alert(1)' runs a script in the visitor's browser\n"
              "line 2: the date 'not a date' is not a date (YYYY-MM-DD)\n");
}

// A worker killed (SIGKILL) while its save's transaction runs: the store
// holds one whole version, and the next save is not held up by a lock.
TEST_F(OneServer, AWorkerKilledDuringASaveLeavesOneWholeVersionAndNoLock) {
    const std::string before = rows();
    const std::string big = treeText("Products", "big", 60000);
    const std::string version = server_->download("Products").header("etag");
    std::thread saving([&] { server_->save("Products", version, big); });
    std::this_thread::sleep_for(400ms);
    for (pid_t worker : workersOf(server_->pid())) ::kill(worker, SIGKILL);
    saving.join();
    const std::string after = rows();
    const size_t lines = size_t(std::count(after.begin(), after.end(), '\n'));
    EXPECT_TRUE(after == before || lines == 60001) << lines << " rows";
    const HttpReply now = server_->download("Products");
    ASSERT_EQ(now.status, 200) << server_->log();
    const auto started = Clock::now();
    HttpReply next = server_->save("Products", now.header("etag"), treeText("Products", "next"));
    EXPECT_EQ(next.status, 200) << next.body;
    EXPECT_LT(Clock::now() - started, 3s);
}

// Two instances of the site on one PostgreSQL database.
class TwoInstances : public ::testing::Test {
protected:
    void SetUp() override {
        const char* cs = std::getenv("QV_PG_CONNECT");
        if (!cs || !*cs) GTEST_SKIP() << "NOTICE: the two-instance save tests need PostgreSQL: QV_PG_CONNECT is not set";
        connect_ = cs;
        folder_ = std::make_unique<TempFolder>("qv-integrity");
        site_ = copySampleSite(fs::path(folder_->path()) / "site", {});
        table_ = "qvt_integrity_" + std::to_string(getpid());
        admin_ = make<Connection>();
        admin_->open(connect_);
        moveProductsToPostgres(site_, *admin_, connect_, table_);
        for (int i = 0; i < 2; ++i) {
            instances_[i] = std::make_unique<Instance>(site_, folder_->file("instance" + std::to_string(i) + ".err"), 2);
            ASSERT_EQ(instances_[i]->page("Products").status, 200) << instances_[i]->log();
        }
    }
    void TearDown() override {
        for (auto& instance : instances_) instance.reset();
        if (admin_) admin_->execute("DROP TABLE IF EXISTS " + table_);
    }
    Instance& a() { return *instances_[0]; }
    Instance& b() { return *instances_[1]; }

    std::string connect_, table_;
    std::unique_ptr<TempFolder> folder_;
    fs::path site_;
    Ref<Connection> admin_;
    std::unique_ptr<Instance> instances_[2];
};

TEST_F(TwoInstances, ASecondSaveOfTheSameVersionOnAnotherInstanceIsAConflict) {
    for (int i = 0; i < 5; ++i) {  // B holds the tree in its workers' caches
        ASSERT_EQ(b().page("Products").status, 200);
        ASSERT_EQ(b().download("Products").status, 200);
    }
    const std::string e0 = a().download("Products").header("etag");
    ASSERT_EQ(a().save("Products", e0, treeText("Products", "first")).status, 200);
    for (auto delay : {0ms, 100ms, 500ms, 1000ms, 1500ms, 2000ms, 2500ms}) {
        SCOPED_TRACE(delay.count());
        std::this_thread::sleep_for(delay);
        HttpReply second = b().save("Products", e0, treeText("Products", "second"));
        EXPECT_EQ(second.status, 409) << second.body;
        EXPECT_TRUE(contains(second.body, "first")) << second.body;
    }
    EXPECT_TRUE(contains(a().download("Products").body, "Products first"));
}

TEST_F(TwoInstances, OfEightConcurrentSavesOfOneVersionExactlyOneWins) {
    const std::string e0 = a().download("Products").header("etag");
    std::vector<std::thread> savers;
    std::vector<int> status(8);
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i)
        savers.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            status[size_t(i)] = (i % 2 ? b() : a()).save("Products", e0, treeText("Products", "saver" + std::to_string(i))).status;
        });
    go = true;
    for (auto& t : savers) t.join();
    EXPECT_EQ(std::count(status.begin(), status.end(), 200), 1);
    EXPECT_EQ(std::count(status.begin(), status.end(), 409), 7);
    const int winner = int(std::find(status.begin(), status.end(), 200) - status.begin());
    const std::string stored = a().download("Products").body;
    EXPECT_EQ(stored, treeText("Products", "saver" + std::to_string(winner)));
    EXPECT_EQ(b().download("Products").body, stored);
}

// Read your writes across instances: the save's commit notifies every
// instance, whose next page shows the new tree.
TEST_F(TwoInstances, AfterASaveOnOneInstanceTheNextPageOnTheOtherShowsIt) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(b().page("Products").status, 200);  // cached on B
        const std::string mark = "round" + std::to_string(round);
        const std::string version = a().download("Products").header("etag");
        ASSERT_EQ(a().save("Products", version, treeText("Products", mark)).status, 200);
        // The notice reaches B's workers within a few milliseconds of the commit.
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(contains(b().page("Products").body, mark));
    }
}

TEST_F(TwoInstances, AnInstanceKilledDuringASaveLeavesOneWholeVersionAndNoLock) {
    const std::string version = a().download("Products").header("etag");
    const std::string before = a().download("Products").body;
    const std::string big = treeText("Products", "big", 30000);
    std::thread saving([&] { a().save("Products", version, big); });
    std::this_thread::sleep_for(400ms);
    const std::vector<pid_t> workers = workersOf(a().pid());
    ::kill(a().pid(), SIGKILL);
    for (pid_t worker : workers) ::kill(worker, SIGKILL);
    saving.join();
    const HttpReply now = b().download("Products");
    ASSERT_EQ(now.status, 200) << b().log();
    EXPECT_TRUE(now.body == before || now.body == big) << now.body.substr(0, 200);
    const auto started = Clock::now();
    EXPECT_EQ(b().save("Products", now.header("etag"), treeText("Products", "after")).status, 200);
    EXPECT_LT(Clock::now() - started, 3s);
}

}  // namespace
}  // namespace qv::testing
