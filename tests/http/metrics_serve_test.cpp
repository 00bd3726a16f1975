// The metrics listener of a running `quorvel serve`: what it counts for
// each kind of request, login and worker event, across the front process
// and its workers, and what it refuses to serve.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/http/http_client.h"
#include "tests/support/file_helpers.h"
#include "tests/support/ldap_server.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

// The samples of a metrics page by series ("name{labels}" as written).
std::map<std::string, double> samplesOf(const std::string& text) {
    std::map<std::string, double> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.rfind(' ');
        samples[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    }
    return samples;
}

HttpReply get(int port, const std::string& target, const std::string& extra = "") {
    HttpConnection c(port);
    return c.request(requestText("GET", target, port, extra + "Connection: close\r\n"));
}

class MetricsServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(std::getenv("QV_SOURCE_DIR")) / "site", site_, fs::copy_options::recursive);
        for (const char* page : {"loop.asp", "stuck.asp"}) fs::copy_file(fs::path("pages") / page, site_ / page);
        // The workers keep only files that have not changed for a while.
        const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(site_))
            if (e.is_regular_file()) fs::last_write_time(e.path(), before);
        start({"--directory", (site_ / "directory.ini").string(), "--time-limit", "0.5", "--login-attempts", "1"});
    }
    // Starts the server on the site with `extra` options and a metrics
    // listener on a free port.
    void start(std::vector<std::string> extra) {
        std::vector<std::string> args{"--root", site_.string(), "--users", (site_ / "users.htpasswd").string(),
                                      "--threads", "2", "--workers", "2", "--metrics-listen", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<ServerProcess>(args, err_);
        ASSERT_GT(server_->port(), 0) << server_->firstLine() << readFile(err_);
        const std::string line = server_->nextLine();
        const size_t at = line.find("http://127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << line;
        metricsPort_ = std::atoi(line.c_str() + at + 17);
        EXPECT_EQ(line, "quorvel: metrics at http://127.0.0.1:" + std::to_string(metricsPort_) + "/-/metrics");
    }
    std::map<std::string, double> scrape() {
        HttpReply r = get(metricsPort_, "/-/metrics");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
        return samplesOf(r.body);
    }

    TempFolder folder_{"qv-metrics"};
    fs::path site_ = fs::path(folder_.path()) / "site";
    std::string err_ = folder_.file("server.err");
    std::unique_ptr<ServerProcess> server_;
    int metricsPort_ = 0;
};

TEST_F(MetricsServeTest, CountsRequestsLoginsCachesAndWorkerEvents) {
    const int port = server_->port();
    const std::string alice = basicAuth("alice", "alice-demo");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get(port, "/", alice).status, 200);
    EXPECT_EQ(get(port, "/site.css").status, 200);
    EXPECT_EQ(get(port, "/-/health").status, 200);
    EXPECT_EQ(get(port, "/no-such-file.css").status, 404);
    // One failure is free; an attempt counts as it comes, so the next waits.
    for (int status : {401, 429, 429}) EXPECT_EQ(get(port, "/", basicAuth("alice", "wrong")).status, status);
    EXPECT_EQ(get(port, "/loop.asp").status, 500);   // the engine's time limit
    EXPECT_EQ(get(port, "/stuck.asp").status, 500);  // its worker killed past the deadline

    std::map<std::string, double> m = scrape();
    const auto requests = [&](const char* route, const char* status) {
        return m[std::string("quorvel_http_requests_total{route=\"") + route + "\",status_class=\"" + status + "\"}"];
    };
    EXPECT_EQ(requests("page", "2xx"), 3);
    EXPECT_EQ(requests("page", "4xx"), 3);
    EXPECT_EQ(requests("page", "5xx"), 2);
    EXPECT_EQ(requests("static", "2xx"), 1);
    EXPECT_EQ(requests("health", "2xx"), 1);
    EXPECT_EQ(requests("other", "4xx"), 1);
    EXPECT_EQ(m["quorvel_http_request_duration_seconds_count{route=\"page\",status_class=\"2xx\"}"], 3);
    EXPECT_EQ(m["quorvel_http_request_duration_seconds_bucket{route=\"page\",status_class=\"5xx\",le=\"+Inf\"}"], 2);
    // The stuck page ran past its deadline of 0.5 s plus a second.
    EXPECT_EQ(m["quorvel_http_request_duration_seconds_bucket{route=\"page\",status_class=\"5xx\",le=\"1\"}"], 1);
    EXPECT_EQ(m["quorvel_page_duration_seconds_count"], 5);
    EXPECT_EQ(m["quorvel_worker_queue_wait_seconds_count"], 5);

    EXPECT_EQ(m["quorvel_login_attempts_total{result=\"success\"}"], 3);
    EXPECT_EQ(m["quorvel_login_attempts_total{result=\"refused\"}"], 1);
    EXPECT_EQ(m["quorvel_login_attempts_total{result=\"throttled\"}"], 2);

    EXPECT_EQ(m["quorvel_worker_starts_total"], 3);  // two, and the killed one's replacement
    EXPECT_EQ(m["quorvel_worker_deaths_total{cause=\"deadline\"}"], 1);
    EXPECT_EQ(m["quorvel_worker_deaths_total{cause=\"crash\"}"], 0);
    EXPECT_EQ(m["quorvel_worker_replacements_total{reason=\"died\"}"], 1);
    EXPECT_EQ(m["quorvel_page_limit_stops_total{limit=\"time\"}"], 2);

    // Counted by the workers: the home page's trees are loaded once per
    // worker and kept, its compiled page too.
    EXPECT_GE(m["quorvel_cache_misses_total{cache=\"tree\"}"], 1);
    EXPECT_GE(m["quorvel_cache_hits_total{cache=\"tree\"}"], 1);
    EXPECT_GE(m["quorvel_cache_hits_total{cache=\"page\"}"], 1);
    EXPECT_GT(m["quorvel_cache_bytes{cache=\"tree\"}"], 0);
    EXPECT_EQ(m["quorvel_build_info{version=\"" QV_VERSION "\"}"], 1);
}

TEST_F(MetricsServeTest, ServesOnlyItsPageAndNotOnTheSite) {
    EXPECT_EQ(get(metricsPort_, "/").status, 404);
    EXPECT_EQ(get(metricsPort_, "/-/health").status, 404);
    HttpConnection c(metricsPort_);
    EXPECT_EQ(c.request(requestText("POST", "/-/metrics", metricsPort_, "Content-Length: 0\r\nConnection: close\r\n"))
                  .status,
              405);
    // The site itself has no metrics page, and the metrics need no login.
    EXPECT_EQ(get(server_->port(), "/-/metrics").status, 404);
    EXPECT_EQ(get(metricsPort_, "/-/metrics", basicAuth("alice", "wrong")).status, 200);
}

TEST_F(MetricsServeTest, CountsTheDirectorysSearchesAndFailures) {
    std::optional<LdapServer> ldap = LdapServer::fromEnvironment();
    if (!ldap) GTEST_SKIP() << "NOTICE: no test LDAP server (QV_LDAP_DIR); the directory's metrics are not checked";
    const std::string admin = basicAuth("admin", "admin-demo");
    struct Case {
        std::string url;
        int status;  // of a page that asks the directory
        bool fails;
    };
    for (const Case& c : {Case{ldap->url, 200, false}, Case{"ldap://127.0.0.1:1/", 500, true}}) {
        SCOPED_TRACE(c.url);
        start({"--directory", c.url, "--directory-config", ldap->config("site")});
        EXPECT_EQ(get(server_->port(), "/tree.asp?name=Staff", admin).status, c.status);
        std::map<std::string, double> m = scrape();
        const double searches = m["quorvel_directory_requests_total"];
        EXPECT_GE(searches, 1);
        EXPECT_EQ(m["quorvel_directory_failures_total"], c.fails ? searches : 0);
        EXPECT_EQ(m["quorvel_directory_request_duration_seconds_count"], searches);
    }
}

}  // namespace
}  // namespace qv::testing
