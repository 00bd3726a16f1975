// The Prometheus text writer and the metrics page made from a block of
// counters.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

#include "host/metrics/metrics_exposition.h"
#include "host/metrics/prometheus_text.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Checks text output at two levels: first the writer's own calls, then the page that metricsText
// builds from a metrics::Block. Each writer case runs against a fresh writer and compares the
// whole text, so a stray blank or a missing line feed fails. The page test fills a zeroed block by
// hand, renders it once and picks lines out of the text by prefix with linesStarting. Its numbers
// are chosen so that a skipped row, a misplaced bucket edge or a missing series gives a different
// line.
TEST(PrometheusText, EscapesAndWritesValuesAsTheFormatAsks) {
    struct Case {
        const char* what;
        std::function<void(PrometheusText&)> write;
        const char* text;
    };
    const Case cases[] = {
        {"a family's help: backslash and line feed escaped, quotes kept",
         [](PrometheusText& w) { w.family("m_total", "counter", "a \"b\" c\\d\ne"); },
         "# HELP m_total a \"b\" c\\\\d\\ne\n# TYPE m_total counter\n"},
        {"no labels", [](PrometheusText& w) { w.sample("m", {}, uint64_t(18446744073709551615u)); },
         "m 18446744073709551615\n"},
        {"a label value with quote, backslash and line feed",
         [](PrometheusText& w) { w.sample("m", {{"a", "x\"y\\z\nw"}, {"b", ""}}, uint64_t(0)); },
         "m{a=\"x\\\"y\\\\z\\nw\",b=\"\"} 0\n"},
        {"doubles in their shortest form", [](PrometheusText& w) {
             // A double drops the digits it does not need: 2.0 gives 2, while 1799127769.607 keeps
             // its three decimals.
             w.sample("m", {}, 0.1);
             w.sample("m", {}, 1799127769.607);
             w.sample("m", {}, 2.0);
             w.sample("m", {}, 3e-05);
             w.sample("m", {}, std::numeric_limits<double>::infinity());
         },
         "m 0.1\nm 1799127769.607\nm 2\nm 3e-05\nm +Inf\n"},
        {"a histogram: the buckets as given, +Inf, the sum and the count", [](PrometheusText& w) {
             // The counts are already running totals and leave out values above the last bound.
             // Here 2 are at most 0.0005, 3 are at most 1, and the total of 4 puts one more in
             // +Inf.
             const double bounds[] = {0.0005, 1};
             const uint64_t cumulative[] = {2, 3};
             w.histogram("h_seconds", {{"route", "page"}}, bounds, cumulative, 2, 4, 12.5);
         },
         "h_seconds_bucket{route=\"page\",le=\"0.0005\"} 2\nh_seconds_bucket{route=\"page\",le=\"1\"} 3\n"
         "h_seconds_bucket{route=\"page\",le=\"+Inf\"} 4\nh_seconds_sum{route=\"page\"} 12.5\n"
         "h_seconds_count{route=\"page\"} 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrometheusText w;
        c.write(w);
        EXPECT_EQ(w.text(), c.text);
    }
}

// The lines of a metrics page that start with `prefix`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line feed, so results compare without it. rfind at position 0 tests the
    // start of the line and does not search further along.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

TEST(MetricsText, AddsUpTheWorkersRowsAndMakesBucketsCumulative) {
    auto block = std::make_unique<metrics::Block>();  // zeroed
    using metrics::Cache;
    // Rows 0 and 7 hold 2 and 3 hits, and one series of 5 is expected: the sample has no label for
    // the worker.
    block->workers[0].cacheHits[size_t(Cache::Tree)] = 2;
    block->workers[7].cacheHits[size_t(Cache::Tree)] = 3;
    block->workers[7].cacheBytes[size_t(Cache::Render)] = 100;
    // A sum that stopped before this row would print 100 instead of 123.
    block->workers[1023].cacheBytes[size_t(Cache::Render)] = 23;
    // Time stops are counted in two places, in a worker's row and in the block's deadlineKills.
    // The page adds them under one label: 1 + 1 = 2.
    block->workers[3].limitStops[size_t(metrics::LimitStop::Time)] = 1;
    block->deadlineKills = 1;
    block->workers[2].directorySeconds.observe(3ms);
    // Longer than the 30 s bound, so that bucket stays at 1 while the count is 2. The sum is in
    // seconds: 0.003 + 40 = 40.003.
    block->workers[5].directorySeconds.observe(40s);
    // Index 1 of the second dimension is the class that the page writes as 2xx.
    block->requests[size_t(metrics::Route::EditorSave)][1] = 4;
    for (std::chrono::microseconds d : {400us, 500us, 501us, 7000us}) block->requestSeconds[size_t(metrics::Route::Page)][1].observe(d);

    const std::string text = metricsText(*block, {"9.9", 1000.5});
    // The blank after the name matches a sample without labels; none may stand beside the labelled
    // one.
    EXPECT_EQ(linesStarting(text, "quorvel_build_info "), std::vector<std::string>{});
    EXPECT_EQ(linesStarting(text, "quorvel_build_info{"), std::vector<std::string>{"quorvel_build_info{version=\"9.9\"} 1"});
    EXPECT_EQ(linesStarting(text, "quorvel_start_time_seconds "), std::vector<std::string>{"quorvel_start_time_seconds 1000.5"});
    EXPECT_EQ(linesStarting(text, "quorvel_cache_hits_total{cache=\"tree\"}"),
              std::vector<std::string>{"quorvel_cache_hits_total{cache=\"tree\"} 5"});
    // Nothing set the tree cache's bytes, yet its series is expected: a zero is written, not left
    // out.
    EXPECT_EQ(linesStarting(text, "quorvel_cache_bytes{"),
              (std::vector<std::string>{"quorvel_cache_bytes{cache=\"tree\"} 0", "quorvel_cache_bytes{cache=\"render\"} 123"}));
    EXPECT_EQ(linesStarting(text, "quorvel_page_limit_stops_total{limit=\"time\"}"),
              std::vector<std::string>{"quorvel_page_limit_stops_total{limit=\"time\"} 2"});
    EXPECT_EQ(linesStarting(text, "quorvel_http_requests_total{route=\"editor_save\",status_class=\"2xx\"}"),
              std::vector<std::string>{"quorvel_http_requests_total{route=\"editor_save\",status_class=\"2xx\"} 4"});
    // 500 us falls in the bucket it bounds; 501 us in the next.
    const std::string page = "quorvel_http_request_duration_seconds_bucket{route=\"page\",status_class=\"2xx\",le=\"";
    EXPECT_EQ(linesStarting(text, page + "0.0005\"}"), std::vector<std::string>{page + "0.0005\"} 2"});
    EXPECT_EQ(linesStarting(text, page + "0.001\"}"), std::vector<std::string>{page + "0.001\"} 3"});
    EXPECT_EQ(linesStarting(text, page + "0.01\"}"), std::vector<std::string>{page + "0.01\"} 4"});
    EXPECT_EQ(linesStarting(text, page + "+Inf\"}"), std::vector<std::string>{page + "+Inf\"} 4"});
    EXPECT_EQ(linesStarting(text, "quorvel_directory_request_duration_seconds_bucket{le=\"30\"}"),
              std::vector<std::string>{"quorvel_directory_request_duration_seconds_bucket{le=\"30\"} 1"});
    EXPECT_EQ(linesStarting(text, "quorvel_directory_request_duration_seconds_count"),
              std::vector<std::string>{"quorvel_directory_request_duration_seconds_count 2"});
    EXPECT_EQ(linesStarting(text, "quorvel_directory_request_duration_seconds_sum"),
              std::vector<std::string>{"quorvel_directory_request_duration_seconds_sum 40.003"});

    // Every family has its help and type once, and every series is there
    // from the start: 5 routes by 5 classes.
    std::set<std::string> helped, typed;
    // The name starts after the 7 characters of the mark and ends at the next blank. insert
    // reports false for a name already in the set, which catches a family declared twice.
    for (const std::string& line : linesStarting(text, "# HELP ")) EXPECT_TRUE(helped.insert(line.substr(7, line.find(' ', 7) - 7)).second);
    for (const std::string& line : linesStarting(text, "# TYPE ")) EXPECT_TRUE(typed.insert(line.substr(7, line.find(' ', 7) - 7)).second);
    EXPECT_EQ(helped, typed);
    // An exact count, so a family added to the page must be counted here too.
    EXPECT_EQ(helped.size(), 20u);
    EXPECT_EQ(linesStarting(text, "quorvel_http_requests_total{").size(), 25u);
}

}  // namespace
}  // namespace qv
