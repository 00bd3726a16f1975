// Several instances of one site: two `quorvel serve` processes on the
// sample site, its Products tree in one PostgreSQL database, nginx in front
// (packaging/nginx/quorvel.conf through scripts/nginx.sh). A save through
// one instance is seen by the other; each instance is killed (SIGKILL) and
// restarted in turn under load, also while saves go on, and nothing fails
// but what was in flight on the killed instance, and the tree is whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/deploy/deploy_support.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kAdmin = basicAuth("admin", "admin-demo");

// The Products tree as the editor saves it: every text carries `version`.
std::string productsText(int version) {
    const std::string v = " v" + std::to_string(version);
    return "0;Products" + v + ";/tree.asp?name=Products;;;products;;YES;;\r\n"
           "1;Widgets" + v + ";;;;widgets;;YES;;\r\n"
           "2;Small widget" + v + ";/about.html#small;;;small;2024-01-05;;;\r\n"
           "2;Large widget" + v + ";/about.html#large;;;large;2024-02-11;;;\r\n"
           "1;Gadgets" + v + ";;;;gadgets;;YES;;\r\n"
           "2;Gizmo" + v + ";/about.html#gizmo;;;gizmo;;;;\r\n"
           "1;Support" + v + ";/about.html#support;;;support;;;;\r\n";
}

// The version that a downloaded tree carries in all of its texts, or -1
// when it is not one saved version whole.
int wholeVersion(const std::string& text) {
    size_t at = text.find(" v");
    if (at == std::string::npos) return -1;
    const int version = std::atoi(text.c_str() + at + 2);
    return text == productsText(version) ? version : -1;
}

class SeveralInstances : public ::testing::Test {
protected:
    void SetUp() override {
        const char* cs = std::getenv("QV_PG_CONNECT");
        if (!cs || !*cs) GTEST_SKIP() << "NOTICE: the several-instances test needs PostgreSQL: QV_PG_CONNECT is not set";
        if (!fs::exists("/usr/sbin/nginx") && !std::getenv("QV_NGINX"))
            GTEST_SKIP() << "NOTICE: the several-instances test needs nginx: /usr/sbin/nginx is missing";
        connect_ = cs;
        folder_ = std::make_unique<TempFolder>("qv-deploy");
        site_ = fs::path(folder_->path()) / "site";
        fs::copy(fs::path(std::getenv("QV_SOURCE_DIR")) / "site", site_, fs::copy_options::recursive);

        // The Products rows in a table of their own.
        table_ = "qvt_deploy_" + std::to_string(getpid());
        admin_ = make<Connection>();
        admin_->open(connect_);
        moveProductsToPostgres(site_, *admin_, connect_, table_);

        for (int i = 0; i < 2; ++i) {
            ports_[i] = freePort();
            startInstance(i);
            ASSERT_TRUE(healthy(ports_[i])) << slurp(err(i));
        }
        nginxDir_ = folder_->file("nginx");
        front_ = freePort();
        const std::string start = std::string(std::getenv("QV_SOURCE_DIR")) + "/scripts/nginx.sh start " + nginxDir_ +
                                  " " + std::to_string(front_) + " " + std::to_string(ports_[0]) + " " +
                                  std::to_string(ports_[1]) + " >/dev/null";
        if (std::system(start.c_str()) != 0) GTEST_SKIP() << "NOTICE: the several-instances test needs nginx: it did not start";
        nginxStarted_ = true;
        ASSERT_TRUE(healthy(front_));
    }
    void TearDown() override {
        if (HasFailure() && nginxStarted_) {
            const std::string log = slurp(nginxDir_ + "/error.log");
            std::printf("nginx's error log ends:\n%s\n", log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
            for (int i = 0; i < 2; ++i) std::printf("instance %d's log:\n%s\n", i, slurp(err(i)).substr(0, 2000).c_str());
        }
        if (nginxStarted_ &&
            std::system((std::string(std::getenv("QV_SOURCE_DIR")) + "/scripts/nginx.sh stop " + nginxDir_).c_str()) != 0)
            ADD_FAILURE() << "scripts/nginx.sh stop failed";
        for (auto& instance : instances_) instance.reset();
        if (admin_) admin_->execute("DROP TABLE IF EXISTS " + table_);
    }

    std::string err(int i) const { return folder_->file("instance" + std::to_string(i) + ".err"); }
    void startInstance(int i) {
        instances_[i] = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--root", site_.string(), "--directory", (site_ / "directory.ini").string(),
                                     "--users", (site_ / "users.htpasswd").string(), "--threads", "2", "--workers",
                                     "2", "--trusted-proxy", "127.0.0.1", "--listen",
                                     "127.0.0.1:" + std::to_string(ports_[i])},
            err(i));
    }
    static bool healthy(int port) {
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (fetch(port, "GET", "/-/health", "").status == 200) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // SIGKILL, then the same instance again on its port.
    void killAndRestart(int i) {
        ::kill(instances_[i]->pid(), SIGKILL);
        std::this_thread::sleep_for(300ms);
        instances_[i].reset();
        startInstance(i);
        ASSERT_TRUE(healthy(ports_[i])) << slurp(err(i));
    }
    HttpReply save(int port, int version) {
        return fetch(port, "POST", "/edit.asp?name=Products",
                     kAdmin + "Content-Type: text/plain\r\nIf-Match: *\r\nOrigin: http://127.0.0.1:" +
                         std::to_string(port) + "\r\n",
                     productsText(version));
    }
    std::string download(int port) {
        return fetch(port, "GET", "/edit.asp?name=Products&download=1", kAdmin).body;
    }

    std::string connect_, table_, nginxDir_;
    std::unique_ptr<TempFolder> folder_;
    fs::path site_;
    Ref<Connection> admin_;
    int ports_[2] = {0, 0};
    int front_ = 0;
    bool nginxStarted_ = false;
    std::unique_ptr<ServerProcess> instances_[2];
};

// How long an instance may show an older database tree (TreeCacheSeconds'
// default) and a little for the request itself.
constexpr auto kCacheBound = 2500ms;

TEST_F(SeveralInstances, SavesAreSeenEverywhereAndKillsLoseNothingButWhatWasInFlight) {
    // A save through one instance, seen through the other and the front.
    ASSERT_EQ(save(ports_[0], 1).status, 200);
    const auto saved = Clock::now();
    while (wholeVersion(download(ports_[1])) != 1 && Clock::now() - saved < kCacheBound)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(wholeVersion(download(ports_[1])), 1) << "not seen within the cache's bound";
    // Through nginx, as an administrator's browser would save.
    ASSERT_EQ(save(front_, 2).status, 200);
    std::this_thread::sleep_for(kCacheBound);
    for (int port : {ports_[0], ports_[1], front_}) EXPECT_EQ(wholeVersion(download(port)), 2) << port;

    // Load through the front: readers of a page on a text tree and of the
    // Products tree, and one administrator saving new versions one by one.
    std::atomic<bool> running{true};
    std::atomic<int> reads{0}, failedReads{0}, saves{0}, failedSaves{0}, lastSaved{2}, lastTried{2};
    std::vector<std::thread> load;
    for (int t = 0; t < 4; ++t)
        load.emplace_back([&, t] {
            HttpConnection* keep = nullptr;
            while (running) {
                // Half of them anonymous on a text tree, half logged in on
                // the database tree.
                const bool products = t % 2 == 0;
                HttpReply r;
                try {
                    if (!keep) keep = new HttpConnection(front_);
                    r = keep->request(requestText("GET", products ? "/tree.asp?name=Products" : "/tree.asp?name=Main",
                                                  front_, products ? kAdmin : ""));
                } catch (const std::runtime_error&) {
                }
                if (r.status == 0 || r.closed) {
                    delete keep;
                    keep = nullptr;
                }
                ++reads;
                if (r.status != 200) ++failedReads;
            }
            delete keep;
        });
    load.emplace_back([&] {
        for (int version = 3; running; ++version) {
            lastTried = version;
            if (save(front_, version).status == 200) {
                lastSaved = version;
                ++saves;
            } else {
                ++failedSaves;
            }
        }
    });

    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < 2; ++i) {
        const int before = failedReads + failedSaves;
        killAndRestart(i);
        std::this_thread::sleep_for(700ms);
        const int failed = failedReads + failedSaves - before;
        std::printf("killed instance %d: %d request(s) failed (in flight on it)\n", i, failed);
        // At most what was in flight on it: one per reader and the save.
        EXPECT_LE(failed, 5);
    }
    // A kill that lands while a save runs on the killed instance.
    const int direct = lastTried + 1000;
    int directStatus = -1;
    std::thread saving([&] { directStatus = save(ports_[0], direct).status; });
    std::this_thread::sleep_for(40ms);
    killAndRestart(0);
    saving.join();
    std::printf("a save killed in flight: %s\n", directStatus == 0 ? "no answer (killed while it ran)"
                                                               : ("answered " + std::to_string(directStatus)).c_str());
    std::this_thread::sleep_for(700ms);
    running = false;
    for (auto& thread : load) thread.join();
    std::printf("reads: %d (%d failed); saves: %d (%d failed)\n", reads.load(), failedReads.load(), saves.load(),
                failedSaves.load());
    EXPECT_GT(reads, 100);
    EXPECT_GT(saves, 5);

    // The tree read back whole, the same through both instances: the last
    // acknowledged version, or one tried after it (saved, then killed
    // before it could answer).
    std::this_thread::sleep_for(kCacheBound);
    const std::string tree = download(ports_[0]);
    const int version = wholeVersion(tree);
    EXPECT_NE(version, -1) << tree;
    EXPECT_TRUE(version == direct || (version >= lastSaved && version <= lastTried)) << version;
    EXPECT_EQ(download(ports_[1]), tree);
    EXPECT_EQ(download(front_), tree);
}

}  // namespace
}  // namespace qv::testing
