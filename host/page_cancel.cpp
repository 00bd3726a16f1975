/*
 * Passes a page number from one process to another as a signal's value. The handler only stores
 * it, and requested() compares it with the running page's number.
 */
#include "host/page_cancel.h"

#include <signal.h>

#include <atomic>
#include <cstring>

namespace qv::page_cancel {
namespace {

std::atomic<uint32_t> g_running{0};
std::atomic<uint32_t> g_asked{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the signal handler needs a lock-free atomic");

void onSignal(int, siginfo_t* info, void*) {
    // SI_QUEUE marks a signal sent by sigqueue; one from plain kill carries no number and is
    // ignored.
    if (info && info->si_code == SI_QUEUE) g_asked.store(uint32_t(info->si_value.sival_int), std::memory_order_relaxed);
}

}  // namespace

void listen() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &onSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

void ignoreInFront() { ::signal(SIGUSR1, SIG_IGN); }

void beginPage(uint32_t number) { g_running.store(number, std::memory_order_relaxed); }

bool requested() {
    const uint32_t running = g_running.load(std::memory_order_relaxed);
    // Both numbers start at 0, so without the first test an idle process would seem asked to stop.
    return running != 0 && g_asked.load(std::memory_order_relaxed) == running;
}

void ask(pid_t pid, uint32_t number) {
    sigval value;
    value.sival_int = int(number);
    sigqueue(pid, SIGUSR1, value);
}

}  // namespace qv::page_cancel
