#include "host/worker/worker.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/metrics/worker_metrics.h"
#include "host/page_cancel.h"
#include "host/page_engine.h"
#include "host/sanitized_build.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/variant.h"

extern char** environ;

namespace qv {
namespace {

// The process's address space now, in bytes (0 when unknown). Read after
// every page, so with one read(2) into a stack buffer rather than a stream.
size_t addressSpaceNow() {
    int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    size_t pages = std::strtoull(text, nullptr, 10);
    static const size_t pageSize = size_t(::sysconf(_SC_PAGESIZE));
    return pages * pageSize;
}

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        return "signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

// The largest body buffer a worker keeps for its next page.
constexpr size_t kKeptBodyBytes = size_t(8) << 20;

// Sends a page's answer: its fields, then where its body is: in the slot of
// the shared memory that it was written into, or copied into one when it
// fits (the memory file itself goes with the first such answer), else in a
// frame of its own in the same system call.
bool sendAnswer(int fd, const PageOutput& out, const ResponseBody& body,
                const std::optional<BodyArenaWriter::FreeSlot>& written, BodyArenaWriter& bodies) {
    page_wire::BodyPlace place;
    const std::optional<uint32_t> slot =
        written && body.inRegion() ? bodies.take(*written, body.size()) : bodies.place(body.bytes());
    if (slot) place = {true, *slot, body.size()};
    // The front takes room for a body it reads from the socket before it
    // reads it, so it is told the length first.
    if (!slot) place.length = body.size();
    if (!place.shared) return page_wire::writeFrames(fd, {page_wire::encode(out, place), body.bytes()});
    const int passFd = bodies.unsentFd();
    if (!page_wire::writeFrames(fd, {page_wire::encode(out, place)}, passFd)) return false;
    if (passFd >= 0) bodies.sent();
    return true;
}

}  // namespace

std::unique_ptr<Worker> Worker::launch(const Launch& how) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error(std::string("cannot make a worker socket: ") + std::strerror(errno));
    std::string exe = "/proc/self/exe";
    std::vector<std::string> args{"quorvel", "__worker", "--fd", "3", "--memory-bytes",
                                  std::to_string(how.memoryBytes)};
    if (!how.directoryFile.empty()) {
        args.push_back("--directory");
        args.push_back(how.directoryFile);
    }
    if (!how.directoryConfig.empty()) {
        args.push_back("--directory-config");
        args.push_back(how.directoryConfig);
    }
    args.push_back("--tree-cache-bytes");
    args.push_back(std::to_string(how.treeCacheBytes));
    // The worker's descriptor 4 is the shared generations.
    if (how.generationsFd >= 0) {
        args.push_back("--generations-fd");
        args.push_back("4");
    }
    // Descriptor 5 is the shared metrics.
    if (how.metricsFd >= 0) {
        for (const std::string& a : {std::string("--metrics-fd"), std::string("5"), std::string("--metrics-row"),
                                     std::to_string(how.metricsRow)})
            args.push_back(a);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's descriptors 3 to 5 are made one after the other, so one
    // that is already among them here is first copied above them, where no
    // earlier step overwrites it.
    std::vector<int> copies;
    const auto safe = [&copies](int fd) {
        if (fd < 0 || fd > 5) return fd;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 6);
        if (copy >= 0) copies.push_back(copy);
        return copy < 0 ? fd : copy;
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, safe(fds[1]), 3);
    if (how.generationsFd >= 0) posix_spawn_file_actions_adddup2(&actions, safe(how.generationsFd), 4);
    if (how.metricsFd >= 0) posix_spawn_file_actions_adddup2(&actions, safe(how.metricsFd), 5);
    // Each worker leads a process group of its own, so that whatever it
    // starts (a database driver may start a process) ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int copy : copies) ::close(copy);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error(std::string("cannot start a worker: ") + std::strerror(rc));
    }
    metrics::workerStarted();
    // -1 where the system has no process descriptors: exited() asks waitid.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<Worker>(new Worker(pid, fds[0], pidfd));
}

Worker::~Worker() {
    ::close(fd_);
    if (!reaped_) {
        // An idle worker sees the end of its socket and exits at once; one
        // that has not within 100 ms is killed.
        for (int i = 0; i < 500 && !exited(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
        reap(true);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool Worker::exited() const {
    if (reaped_) return true;
    if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

std::string Worker::reap(bool kill) {
    if (reaped_) return "ended";
    // The whole group: the worker (when `kill`) and whatever it started.
    // Until the worker is reaped its id stays taken, so the group is its.
    if (kill) ::kill(-pid_, SIGKILL);
    if (!kill) {
        siginfo_t info{};
        while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        ::kill(-pid_, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return describeStatus(status);
}

Worker::Outcome Worker::run(const PageRequest& request, std::chrono::steady_clock::time_point deadline,
                            PageOutput& out, std::string& why, ByteBudget* answers,
                            std::chrono::milliseconds roomWait) {
    ++sent_;
    if (!page_wire::writeFrame(fd_, page_wire::encode(request))) {
        why = reap(false);
        return Outcome::NotTaken;
    }
    // Reads one frame of the answer; false with the outcome set when the
    // worker did not send it in time or is gone.
    Outcome lost = Outcome::Answered;
    const auto settle = [&](page_wire::ReadEnd end) {
        switch (end) {
            case page_wire::ReadEnd::TimedOut:
                why = reap(true);
                lost = Outcome::TimedOut;
                return false;
            case page_wire::ReadEnd::Closed:
                why = reap(false);
                lost = Outcome::Ended;
                return false;
            case page_wire::ReadEnd::TooLong:
                why = "a body longer than it announced; " + reap(true);
                lost = Outcome::Ended;
                return false;
            case page_wire::ReadEnd::Frame:
                break;
        }
        return true;
    };
    const auto readAnswer = [&](std::string& into, int* passedFd, uint64_t most = UINT64_MAX) {
        return settle(page_wire::readFrame(fd_, into, deadline, passedFd, most));
    };
    std::string frame;
    int passed = -1;
    if (!readAnswer(frame, &passed)) return lost;
    // A worker passes its shared memory with the first body it puts there.
    if (passed >= 0) bodies_ = BodyArena::adopt(passed);
    page_wire::BodyPlace place;
    std::optional<PageOutput> decoded = page_wire::decodeOutput(frame, place);
    if (!decoded) {
        why = "a malformed answer; " + reap(true);
        return Outcome::Ended;
    }
    out = std::move(*decoded);
    if (place.shared) {
        // Only a slot of the memory checked when it came, within its bounds
        // and not still being sent.
        auto body = bodies_ ? bodies_->claim(place.slot, place.length) : std::nullopt;
        if (!body) {
            why = "a body outside its shared memory; " + reap(true);
            return Outcome::Ended;
        }
        out.sharedBody = std::move(*body);
    } else {
        // The body follows in a frame of its own, read straight into place
        // once the front has room for it.
        std::unique_ptr<ByteBudget::Hold> room;
        if (answers && answers->fitsOne(place.length))
            room = answers->take(size_t(place.length), std::min(std::chrono::steady_clock::now() + roomWait, deadline));
        if (answers && !room) {
            const bool tooLarge = !answers->fitsOne(place.length);
            if (!settle(page_wire::skipFrame(fd_, deadline))) return lost;
            const bool retire = out.retire;
            out = PageOutput{};
            out.retire = retire;
            if (tooLarge)
                out.failure = answerTooLargeFailure(request, place.length, answers->each());
            else
                out.busy = true;
        } else {
            if (!readAnswer(out.body, nullptr, answers ? place.length : UINT64_MAX)) return lost;
            out.room = std::move(room);
        }
    }
    ++served_;
    return Outcome::Answered;
}

PageFailure answerTooLargeFailure(const PageRequest& request, uint64_t bytes, size_t most) {
    return PageFailure{kHostSource, errors::kUnspecified,
                       "The page's answer of " + formatDouble(double(bytes) / 1048576.0) +
                           " MiB is larger than the " + formatDouble(double(most) / 1048576.0) +
                           " MiB that the server keeps for one answer",
                       request.page, 0};
}

void Worker::stopPage(uint32_t number) const {
    if (!reaped_) page_cancel::ask(pid_, number);
}

void boundAddressSpace(size_t memoryBytes) {
    // The sanitizers reserve terabytes of address space up front, so a
    // sanitizer build relies on the engine's own heap limit alone.
    if (kSanitizedBuild) return;
    size_t now = addressSpaceNow();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(now + memoryBytes + kWorkerRoomBytes);
    if (now != 0) ::setrlimit(RLIMIT_AS, &limit);
}

PageOutput runPageWithin(const PageRequest& request, size_t memoryBytes, ResponseBody& body) {
    try {
        return PageOutput::of(PageRunner::run(request, std::move(body)), body);
    } catch (const std::bad_alloc&) {
        metrics::limitStopped(metrics::LimitStop::Memory);
        PageOutput out;
        out.failure = PageFailure{kHostSource, errors::kUnspecified, memoryLimitReached(memoryBytes), request.page, 0};
        out.retire = true;
        return out;
    }
}

int serveAsWorker(int fd, size_t memoryBytes) {
    page_cancel::listen();
    boundAddressSpace(memoryBytes);
    ::signal(SIGPIPE, SIG_IGN);
    // The worker runs page after page: its script engine may serve them all.
    PageEngine::keepAcrossPages(true);
    // Each page builds a response of up to hundreds of KiB and temporaries
    // around it: fixed thresholds keep malloc from returning those pages to
    // the system after every request and faulting them in again on the
    // next. What the worker keeps counts towards its memory bound below.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // A worker never outlives the server that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Made before the size at the start is taken: its mapping is not the
    // pages' memory.
    BodyArenaWriter bodies;
    const size_t startSize = addressSpaceNow();
    std::string frame;
    // Each page's body: written straight into a free slot of the shared
    // memory while it fits, else into the memory of the last page's body.
    ResponseBody body;
    uint32_t pages = 0;
    while (page_wire::readFrame(fd, frame) == page_wire::ReadEnd::Frame) {
        page_cancel::beginPage(++pages);
        std::optional<PageRequest> request = page_wire::decodeRequest(frame);
        if (!request) return 2;
        // The request's frame keeps its memory for the next one.
        frame.clear();
        const std::optional<BodyArenaWriter::FreeSlot> slot = bodies.freeSlot();
        body.placeIn(slot ? slot->bytes : nullptr, body_arena::kSlotBytes);
        PageOutput out = runPageWithin(*request, memoryBytes, body);
        // A worker that kept more than its limit after the page (freed
        // memory that the allocator holds on to) makes way for a fresh one.
        out.retire = out.retire || addressSpaceNow() > startSize + memoryBytes;
        if (!sendAnswer(fd, out, body, slot, bodies)) return 1;
        if (out.retire) break;
        // An exceptionally large body's memory is not held on to.
        if (body.capacity() > kKeptBodyBytes) body = ResponseBody();
    }
    ::close(fd);
    return 0;
}

}  // namespace qv
