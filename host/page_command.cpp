#include "host/page_command.h"

#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/sanitized_build.h"
#include "host/worker/worker.h"
#include "host/worker/worker_pool.h"

namespace qv {
namespace {

// The reports written when the page's run is lost, made before it starts:
// a signal handler may only write them out.
struct LostReport {
    int signal;
    std::string text;
};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
LostReport g_reports[1 + std::size(kFatalSignals)];

// Room for the handlers when the page's stack overflowed.
alignas(16) char g_signalStack[64 * 1024];

extern "C" void onLost(int signal) {
    for (const LostReport& r : g_reports) {
        if (r.signal != signal) continue;
        // Short writes to a full pipe go on until the report is out.
        size_t done = 0;
        while (done < r.text.size()) {
            ssize_t n = ::write(STDERR_FILENO, r.text.data() + done, r.text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        break;
    }
    ::_exit(1);
}

void install(int signal, int flags) {
    struct sigaction action {};
    action.sa_handler = onLost;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// The deadline timer and, outside a sanitizer build, the crash handlers.
void guardFromOutside(const PageRequest& request) {
    if (!kSanitizedBuild) {
        stack_t stack{};
        stack.ss_sp = g_signalStack;
        stack.ss_size = sizeof g_signalStack;
        ::sigaltstack(&stack, nullptr);
        size_t i = 1;
        for (int signal : kFatalSignals) {
            const std::string why = "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
            g_reports[i++] = {signal, workerLostFailure(request, Worker::Outcome::Ended, why).report()};
            // A handler that runs again (a fault while reporting) takes the
            // default action instead.
            install(signal, SA_ONSTACK | SA_RESETHAND);
        }
    }
    g_reports[0] = {SIGALRM, workerLostFailure(request, Worker::Outcome::TimedOut, "").report()};
    install(SIGALRM, 0);
    const auto deadline = request.limits.time + std::chrono::seconds(1);
    itimerval timer{};
    timer.it_value.tv_sec = time_t(deadline.count() / 1000);
    timer.it_value.tv_usec = suseconds_t(deadline.count() % 1000 * 1000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void liftDeadline() {
    itimerval none{};
    ::setitimer(ITIMER_REAL, &none, nullptr);
}

}  // namespace

int runPageCommand(const PageRequest& request) {
    boundAddressSpace(request.limits.memoryBytes);
    guardFromOutside(request);
    // A page that writes to a closed socket (a directory or database server
    // that went away) gets an error, not the end of the process.
    ::signal(SIGPIPE, SIG_IGN);
    ResponseBody body;
    PageOutput out = runPageWithin(request, request.limits.memoryBytes, body);
    liftDeadline();
    ::signal(SIGPIPE, SIG_DFL);
    std::fwrite(body.bytes().data(), 1, body.size(), stdout);
    std::fflush(stdout);
    if (!out.failure) return 0;
    const std::string report = out.failure->report();
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 1;
}

}  // namespace qv
