// What the access log costs a request: formatting one combined-log line,
// and queueing lines from several threads at once into a log that writes
// to /dev/null (the writer thread's share included), as the server's HTTP
// threads do.
#include <benchmark/benchmark.h>

#include <memory>

#include "host/access_log.h"

namespace qv {
namespace {

AccessRecord typicalRecord() {
    return AccessRecord{"198.51.100.7", "alice", 1798119000, "GET", "/tree.asp?name=Products&item=12", "HTTP/1.1",
                        200, 48213, "https://www.example.org/", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0"};
}

void BM_CombinedLogLine(benchmark::State& state) {
    const AccessRecord record = typicalRecord();
    for (auto _ : state) benchmark::DoNotOptimize(combinedLogLine(record));
}
BENCHMARK(BM_CombinedLogLine);

AccessLog* sharedLog = nullptr;

void BM_AccessLogWrite(benchmark::State& state) {
    if (state.thread_index() == 0) sharedLog = AccessLog::open("/dev/null").release();
    const AccessRecord record = typicalRecord();
    for (auto _ : state) sharedLog->write(combinedLogLine(record));
    if (state.thread_index() == 0) {
        delete sharedLog;  // writes what is left
        sharedLog = nullptr;
    }
}
BENCHMARK(BM_AccessLogWrite)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
