/*
 * Renders the shared block of counters as Prometheus text. metricsText() first adds up the rows of
 * the workers, then writes one metric family after another, taking server-wide figures straight
 * from the block and per-worker ones from the sums. Histograms go through HistogramSum and
 * writeHistogram(), which turn counts per bucket and nanoseconds into running totals and seconds.
 * Nothing is locked or reset: the counters are only read, so repeated calls see them go on from
 * where they were.
 */
#include "host/metrics/metrics_exposition.h"

#include <array>
#include <string_view>

#include "host/metrics/prometheus_text.h"

namespace qv {
namespace {

using namespace metrics;

// These three tables are indexed by enum value or status class, so a name's position decides which
// counter it labels. Reordering an enum without its table would mislabel the samples.
constexpr std::string_view kRoutes[] = {"page", "editor_save", "static", "health", "other"};
constexpr std::string_view kStatusClassNames[] = {"1xx", "2xx", "3xx", "4xx", "5xx"};
constexpr std::string_view kCaches[] = {"tree", "view", "render", "page"};
// Catches an added or removed entry at compile time, but compares lengths only, not the order.
static_assert(std::size(kRoutes) == countOf<Route>() && std::size(kStatusClassNames) == kStatusClasses &&
              std::size(kCaches) == countOf<Cache>());

// Each load is atomic by itself, but relaxed order ties no two counters together: one text may
// hold a request's count and not yet its duration.
uint64_t read(const Counter& c) { return c.load(std::memory_order_relaxed); }

// A histogram's counts added up over several rows.
struct HistogramSum {
    // Counts per bucket, not running totals. That is what allows rows to be added bucket by
    // bucket, as all of them share the same bounds.
    std::array<uint64_t, kBuckets> buckets{};
    uint64_t sumNs = 0;
    void add(const Histogram& h) {
        for (size_t i = 0; i < kBuckets; ++i) buckets[i] += read(h.buckets[i]);
        sumNs += read(h.sumNs);
    }
};

// One element shorter than the buckets, because the last bucket takes what lies above the highest
// bound and has no bound of its own. Converted once, at the first call; the initialization of a
// local static is thread-safe.
const std::array<double, kBuckets - 1>& boundsInSeconds() {
    static const std::array<double, kBuckets - 1> bounds = [] {
        std::array<double, kBuckets - 1> b{};
        for (size_t i = 0; i < b.size(); ++i) b[i] = double(kBucketBoundsNs[i]) / 1e9;
        return b;
    }();
    return bounds;
}

void writeHistogram(PrometheusText& out, std::string_view name, PrometheusText::Labels labels,
                    const HistogramSum& h) {
    std::array<uint64_t, kBuckets - 1> cumulative{};
    uint64_t running = 0;
    // Prometheus buckets include all smaller ones. Counts of 2, 3 and 1 give running totals of 2
    // and 5 here, and the last bucket brings the count to 6.
    for (size_t i = 0; i + 1 < kBuckets; ++i) cumulative[i] = running += h.buckets[i];
    // Derived from the same bucket values rather than from a counter of its own, so the total
    // cannot fall below the last running total while observations are still coming in.
    const uint64_t count = running + h.buckets[kBuckets - 1];
    out.histogram(name, labels, boundsInSeconds().data(), cumulative.data(), cumulative.size(), count,
                  double(h.sumNs) / 1e9);
}

// Copies the live counters once, so that writeHistogram() computes from fixed numbers and handles
// one histogram and a sum of several alike.
HistogramSum single(const Histogram& h) {
    HistogramSum sum;
    sum.add(h);
    return sum;
}

}  // namespace

// Builds the whole text in one string. The sums start at zero in each call and nothing is kept
// between calls.
std::string metricsText(const Block& b, const ExpositionInfo& info) {
    // The workers' rows, added up.
    uint64_t hits[countOf<Cache>()] = {}, misses[countOf<Cache>()] = {}, evictions[countOf<Cache>()] = {}, bytes[countOf<Cache>()] = {};
    uint64_t limitStops[countOf<LimitStop>()] = {};
    uint64_t directoryRequests = 0, directoryFailures = 0, staleTreeLoads = 0;
    HistogramSum directorySeconds;
    // Every row counts, with no test whether a worker is using it; a row of zeros changes nothing.
    for (const WorkerRow& r : b.workers) {
        for (size_t c = 0; c < countOf<Cache>(); ++c) {
            hits[c] += read(r.cacheHits[c]);
            misses[c] += read(r.cacheMisses[c]);
            evictions[c] += read(r.cacheEvictions[c]);
            bytes[c] += read(r.cacheBytes[c]);
        }
        for (size_t l = 0; l < countOf<LimitStop>(); ++l) limitStops[l] += read(r.limitStops[l]);
        directoryRequests += read(r.directoryRequests);
        directoryFailures += read(r.directoryFailures);
        // Bucket counts can be added across workers where quantiles could not, so a quantile
        // computed from the sum covers all of them.
        directorySeconds.add(r.directorySeconds);
        staleTreeLoads += read(r.staleTreeLoads);
    }
    // A worker killed past its deadline was stopped by the time limit too.
    limitStops[size_t(LimitStop::Time)] += read(b.deadlineKills);

    // The text format wants a family's samples together under its heading, so each family() is
    // followed by all of its samples before the next begins.
    PrometheusText out;
    out.family("quorvel_build_info", "gauge", "The running build: always 1, its version in a label.");
    out.sample("quorvel_build_info", {{"version", info.version}}, uint64_t(1));
    out.family("quorvel_start_time_seconds", "gauge", "When the server started, in seconds since 1970.");
    out.sample("quorvel_start_time_seconds", {}, info.startTimeSeconds);

    out.family("quorvel_http_requests_total", "counter",
               "Requests answered, by route (page, editor_save, static, health, other) and status class.");
    // Writes all 5 x 5 = 25 combinations, zeros included, so a series exists before its first
    // request and a rate can see the step from 0 to 1.
    for (size_t r = 0; r < countOf<Route>(); ++r)
        for (size_t s = 0; s < kStatusClasses; ++s)
            out.sample("quorvel_http_requests_total", {{"route", kRoutes[r]}, {"status_class", kStatusClassNames[s]}},
                       read(b.requests[r][s]));
    out.family("quorvel_http_request_duration_seconds", "histogram",
               "Time from a request's headers to its answer, by route and status class.");
    // One histogram for each of the same 25 pairs, so every bucket bound added to the block adds
    // 25 lines here.
    for (size_t r = 0; r < countOf<Route>(); ++r)
        for (size_t s = 0; s < kStatusClasses; ++s)
            writeHistogram(out, "quorvel_http_request_duration_seconds",
                           {{"route", kRoutes[r]}, {"status_class", kStatusClassNames[s]}},
                           single(b.requestSeconds[r][s]));
    out.family("quorvel_page_duration_seconds", "histogram", "Time a worker took to run a page and answer it.");
    writeHistogram(out, "quorvel_page_duration_seconds", {}, single(b.pageSeconds));
    out.family("quorvel_worker_queue_wait_seconds", "histogram",
               "Time a page waited for a free worker before one took it.");
    writeHistogram(out, "quorvel_worker_queue_wait_seconds", {}, single(b.queueWaitSeconds));
    out.family("quorvel_worker_busy_refusals_total", "counter",
               "Pages answered 503 because no worker became free in time.");
    out.sample("quorvel_worker_busy_refusals_total", {}, read(b.busyRefusals));

    out.family("quorvel_worker_starts_total", "counter", "Worker processes started.");
    out.sample("quorvel_worker_starts_total", {}, read(b.workerStarts));
    out.family("quorvel_worker_deaths_total", "counter",
               "Workers lost while running a page: crashed (or ran out of memory), or killed past the deadline.");
    // The labels are spelled out because they differ from the enum's names: Killed is reported as
    // deadline.
    out.sample("quorvel_worker_deaths_total", {{"cause", "crash"}}, read(b.workerLosses[size_t(WorkerLoss::Crashed)]));
    out.sample("quorvel_worker_deaths_total", {{"cause", "deadline"}}, read(b.workerLosses[size_t(WorkerLoss::Killed)]));
    out.family("quorvel_worker_replacements_total", "counter",
               "Workers replaced by a fresh one, by reason: died, over its memory limit, max requests, reload.");
    // Indexed by Replacement's value, so the order matters here too, and the assertion again
    // checks only the length.
    constexpr std::string_view kReasons[] = {"died", "memory", "max_requests", "reload"};
    static_assert(std::size(kReasons) == countOf<Replacement>());
    for (size_t r = 0; r < countOf<Replacement>(); ++r)
        out.sample("quorvel_worker_replacements_total", {{"reason", kReasons[r]}}, read(b.workerReplacements[r]));
    out.family("quorvel_page_limit_stops_total", "counter", "Pages stopped by their time or memory limit.");
    // Includes the deadline kills added above, so this can exceed what the workers' rows hold.
    out.sample("quorvel_page_limit_stops_total", {{"limit", "time"}}, limitStops[size_t(LimitStop::Time)]);
    out.sample("quorvel_page_limit_stops_total", {{"limit", "memory"}}, limitStops[size_t(LimitStop::Memory)]);

    out.family("quorvel_cache_hits_total", "counter",
               "Lookups the workers' caches answered: tree, view (a visitor's view of a kept tree), render "
               "(the renderers' output), page (compiled pages).");
    for (size_t c = 0; c < countOf<Cache>(); ++c) out.sample("quorvel_cache_hits_total", {{"cache", kCaches[c]}}, hits[c]);
    out.family("quorvel_cache_misses_total", "counter", "Lookups the workers' caches could not answer.");
    for (size_t c = 0; c < countOf<Cache>(); ++c)
        out.sample("quorvel_cache_misses_total", {{"cache", kCaches[c]}}, misses[c]);
    out.family("quorvel_cache_evictions_total", "counter", "Entries dropped to keep a cache within its bound.");
    for (size_t c = 0; c < countOf<Cache>(); ++c)
        out.sample("quorvel_cache_evictions_total", {{"cache", kCaches[c]}}, evictions[c]);
    out.family("quorvel_cache_bytes", "gauge",
               "Bytes the running workers' caches hold (tree: kept trees and their views; render: output).");
    // Not a loop over all caches: by the help text, tree already includes the views, so a view
    // sample would count them twice in a sum over the label.
    for (Cache c : {Cache::Tree, Cache::Render})
        out.sample("quorvel_cache_bytes", {{"cache", kCaches[size_t(c)]}}, bytes[size_t(c)]);

    out.family("quorvel_login_attempts_total", "counter",
               "Logins checked: success, refused (wrong name or password), throttled (429 after failures).");
    // Login counts sit in the block itself, so they are read directly and need no sum over
    // workers.
    out.sample("quorvel_login_attempts_total", {{"result", "success"}}, read(b.logins[size_t(Login::Success)]));
    out.sample("quorvel_login_attempts_total", {{"result", "refused"}}, read(b.logins[size_t(Login::Refused)]));
    out.sample("quorvel_login_attempts_total", {{"result", "throttled"}}, read(b.logins[size_t(Login::Throttled)]));

    out.family("quorvel_directory_requests_total", "counter", "Searches sent to the LDAP directory server.");
    out.sample("quorvel_directory_requests_total", {}, directoryRequests);
    out.family("quorvel_directory_failures_total", "counter",
               "Directory searches that failed (server unreachable, time-out, refused).");
    out.sample("quorvel_directory_failures_total", {}, directoryFailures);
    out.family("quorvel_directory_request_duration_seconds", "histogram", "Time a directory search took.");
    // Uses the sum over all rows, unlike the page and queue histograms, which the block holds
    // once.
    writeHistogram(out, "quorvel_directory_request_duration_seconds", {}, directorySeconds);

    out.family("quorvel_stale_tree_loads_total", "counter",
               "Loads of a tree whose store could not be read again, given its last good copy (TreeStaleSeconds).");
    out.sample("quorvel_stale_tree_loads_total", {}, staleTreeLoads);
    return out.text();
}

}  // namespace qv
