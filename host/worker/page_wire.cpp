/*
 * Carries page requests and page results over a local socket as frames, each a 64-bit length
 * followed by that many bytes. The encode functions flatten a structure into one string, and the
 * decode functions read the fields back in the same order and reject a frame that is too short or
 * has bytes left over. A page's body stays out of the encoded output, which only says in a
 * BodyPlace where the body is. writeFrames and readFrame move the frames and can pass a file
 * descriptor along, while skipFrame reads a frame and drops it. After a failed or timed-out
 * transfer the stream may stand in the middle of a frame.
 */
#include "host/worker/page_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qv {

// Splits a finished page into what is encoded and its body, which is taken out of the response
// into `body` so that it can travel separately. `result.response` must not be null.
PageOutput PageOutput::of(PageResult&& result, ResponseBody& body) {
    PageOutput out;
    Response& page = *result.response;
    out.statusCode = page.statusCode();
    out.status = page.status();
    out.contentType = page.contentType();
    out.headers = page.headers();
    body = page.takeBody();
    out.failure = std::move(result.failure);
    return out;
}

namespace page_wire {
namespace {

class Writer {
public:
    // Eight bytes in the machine's own byte order, so both ends have to share it.
    void number(uint64_t n) { bytes_.append(reinterpret_cast<const char*>(&n), sizeof n); }
    void text(const std::string& s) {
        number(s.size());
        bytes_.append(s);
    }
    // The count comes first, then each string behind its length: the single pair ("a", "bc") takes
    // 8 + (8 + 1) + (8 + 2) = 27 bytes.
    void pairs(const std::vector<std::pair<std::string, std::string>>& list) {
        number(list.size());
        for (const auto& [a, b] : list) {
            text(a);
            text(b);
        }
    }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Reads what Writer wrote, without ever passing the end of the bytes. A failure is remembered in
// ok_, so a later read that happens to succeed cannot make done() true. It refers to the frame
// without copying it, so the frame has to outlive it.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool number(uint64_t& n) {
        // at_ never exceeds the size, so this subtraction cannot wrap.
        if (bytes_.size() - at_ < sizeof n) return ok_ = false;
        std::memcpy(&n, bytes_.data() + at_, sizeof n);
        at_ += sizeof n;
        return true;
    }
    bool text(std::string& s) {
        uint64_t n = 0;
        // Compares the length with what remains; adding it to at_ instead could overflow for a
        // huge length and pass the test.
        if (!number(n) || bytes_.size() - at_ < n) return ok_ = false;
        s.assign(bytes_, at_, n);
        at_ += n;
        return true;
    }
    bool pairs(std::vector<std::pair<std::string, std::string>>& list) {
        uint64_t n = 0;
        // Bounds the count before resize allocates for it. A pair takes at least 16 bytes, so a
        // count above the frame's size cannot be genuine.
        if (!number(n) || n > bytes_.size()) return ok_ = false;
        list.resize(n);
        for (auto& [a, b] : list)
            if (!text(a) || !text(b)) return false;
        return true;
    }
    bool done() const { return ok_ && at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Waits until `fd` is ready; false means that the deadline has passed or poll failed. Without a
// deadline it waits as long as it takes.
bool waitFor(int fd, short events, std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // Rounded up, so that with 0.4 ms left it still waits 1 ms and does not give up early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // Capped to fit poll's int; when a capped wait runs out, the loop works out the rest
            // and waits again.
            timeout = int(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, timeout);
        // Also reached on a hang-up or socket error, which the caller's next read then reports.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

}  // namespace

std::string encode(const PageRequest& r) {
    Writer w;
    w.text(r.page);
    w.text(r.root);
    w.pairs(r.variables);
    w.text(r.query);
    w.text(r.form);
    w.text(r.body);
    w.number(uint64_t(r.limits.time.count()));
    w.number(r.limits.memoryBytes);
    return w.take();
}

std::optional<PageRequest> decodeRequest(const std::string& frame) {
    Reader in(frame);
    PageRequest r;
    uint64_t ms = 0, memory = 0;
    // The chain stops at the first field that fails. Its value is not needed, because done() below
    // reports the failure.
    in.text(r.page) && in.text(r.root) && in.pairs(r.variables) && in.text(r.query) && in.text(r.form) &&
        in.text(r.body) && in.number(ms) && in.number(memory);
    if (!in.done()) return std::nullopt;
    r.limits.time = std::chrono::milliseconds(ms);
    r.limits.memoryBytes = memory;
    return r;
}

std::string encode(const PageOutput& o, const BodyPlace& place) {
    Writer w;
    // Widened with its sign, so a negative code such as -1 comes back as -1 through the reverse
    // casts in decodeOutput.
    w.number(uint64_t(int64_t(o.statusCode)));
    w.text(o.status);
    w.text(o.contentType);
    w.pairs(o.headers);
    w.number(o.retire ? 1 : 0);
    w.number(o.failure ? 1 : 0);
    if (o.failure) {
        w.text(o.failure->source);
        w.number(o.failure->code);
        w.text(o.failure->description);
        w.text(o.failure->file);
        w.number(uint64_t(int64_t(o.failure->line)));
    }
    // Written even when the body is not shared, so the frame ends with the same three numbers
    // either way.
    w.number(place.shared ? 1 : 0);
    w.number(place.slot);
    w.number(place.length);
    return w.take();
}

std::optional<PageOutput> decodeOutput(const std::string& frame, BodyPlace& place) {
    Reader in(frame);
    PageOutput o;
    uint64_t status = 0, retire = 0, failed = 0;
    in.number(status) && in.text(o.status) && in.text(o.contentType) && in.pairs(o.headers) && in.number(retire) && in.number(failed);
    o.retire = retire != 0;
    o.statusCode = int(int64_t(status));
    // Stays 0 when the fields before it could not be read, and the failure's fields are then not
    // tried.
    if (failed) {
        PageFailure f;
        uint64_t code = 0, line = 0;
        in.text(f.source) && in.number(code) && in.text(f.description) && in.text(f.file) && in.number(line);
        f.code = uint32_t(code);
        f.line = int(int64_t(line));
        o.failure = std::move(f);
    }
    uint64_t shared = 0;
    in.number(shared) && in.number(place.slot) && in.number(place.length);
    place.shared = shared != 0;
    // `place` has been written to by now, so its contents mean nothing when this returns nullopt.
    if (!in.done()) return std::nullopt;
    return o;
}

bool writeFrames(int fd, std::initializer_list<std::string_view> payloads, int passFd) {
    // Each payload goes out behind its length, all of them with one
    // sendmsg while the socket takes them, without copying a payload (a
    // page's body) behind its length first.
    constexpr size_t kMost = 4;
    // Refused before a byte is sent. Any later false may follow a partial write.
    if (payloads.size() > kMost) return false;
    uint64_t lengths[kMost];
    iovec parts[2 * kMost];
    size_t count = 0;
    for (std::string_view payload : payloads) {
        // The lengths live in an array outside the loop because the parts point at them until the
        // last sendmsg. Payload 1 uses lengths[1] with parts[2] and parts[3].
        uint64_t& length = lengths[count / 2];
        length = payload.size();
        parts[count] = {&length, sizeof length};
        parts[count + 1] = {const_cast<char*>(payload.data()), payload.size()};
        count += 2;
    }
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec* next = parts;  // the first part with bytes left
    size_t left = count;
    while (left > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = left;
        if (passFd >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
        }
        // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would by default
        // end the process.
        ssize_t w = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        passFd = -1;  // it went with the first byte
        size_t sent = size_t(w);
        // Steps over the parts that went out whole. With an 8-byte length and a 100-byte payload,
        // sent = 50 uses up the length and leaves 42, so the payload goes on at byte 42 with 58
        // left. The >= also drops an empty payload at sent = 0; otherwise the next sendmsg would
        // send nothing, return 0 and count as a failure.
        while (left > 0 && sent >= next->iov_len) {
            sent -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + sent;
            next->iov_len -= sent;
        }
    }
    return true;
}

ReadEnd readFrame(int fd, std::string& payload, std::optional<std::chrono::steady_clock::time_point> deadline,
                  int* passedFd, uint64_t most) {
    if (passedFd) *passedFd = -1;
    // Keeps the first descriptor passed (when asked to), closes the others.
    const auto takeDescriptors = [&](msghdr& message) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The header's own length is taken off first; one control message can carry several
            // descriptors.
            const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < n; ++i) {
                int passed;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                if (passedFd && *passedFd < 0)
                    *passedFd = passed;
                else
                    ::close(passed);
            }
        }
    };
    // readAll(into, n): reads exactly n bytes into `into`. With a deadline
    // it waits for the frame's first bytes, then reads on without waiting
    // until a read finds nothing, so the rest of a frame that has arrived
    // costs one system call.
    bool arriving = false;
    const auto readAll = [&](char* into, size_t n) -> ReadEnd {
        size_t got = 0;
        while (got < n) {
            if (deadline && !arriving && !waitFor(fd, POLLIN, deadline)) return ReadEnd::TimedOut;
            arriving = true;
            iovec part{into + got, n - got};
            // Room for four descriptors in one read; the kernel drops those that do not fit.
            alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // Received descriptors are marked close-on-exec, so they do not leak into a program
            // started later. Without a deadline the call simply blocks.
            ssize_t r = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | (deadline ? MSG_DONTWAIT : 0));
            if (r > 0) takeDescriptors(message);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Nothing is there yet, so the next round waits in poll again, still against the
                // same deadline.
                arriving = false;
                continue;
            }
            // An end of stream counts as Closed even when part of the frame has arrived.
            if (r <= 0) return ReadEnd::Closed;
            got += size_t(r);
        }
        return ReadEnd::Frame;
    };
    uint64_t need = 0;
    ReadEnd end = readAll(reinterpret_cast<char*>(&need), sizeof need);
    // Both limits are checked before resize, so an absurd length allocates nothing. After TooLong
    // the length has been read but the payload is still in the socket.
    if (end == ReadEnd::Frame && need > payload.max_size()) end = ReadEnd::Closed;
    if (end == ReadEnd::Frame && need > most) end = ReadEnd::TooLong;
    if (end == ReadEnd::Frame) {
        payload.resize(size_t(need));
        end = readAll(payload.data(), payload.size());
    }
    // The caller owns a passed descriptor only when a whole frame came; otherwise it is closed
    // here.
    if (end != ReadEnd::Frame && passedFd && *passedFd >= 0) {
        ::close(*passedFd);
        *passedFd = -1;
    }
    return end;
}

// Reads past one whole frame, its length included, without storing the payload. Both loops poll
// before each read, so the deadline covers the frame as a whole.
ReadEnd skipFrame(int fd, std::chrono::steady_clock::time_point deadline) {
    uint64_t need = 0;
    for (size_t got = 0; got < sizeof need;) {
        if (!waitFor(fd, POLLIN, deadline)) return ReadEnd::TimedOut;
        ssize_t r = ::recv(fd, reinterpret_cast<char*>(&need) + got, sizeof need - got, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (r <= 0) return ReadEnd::Closed;
        got += size_t(r);
    }
    char chunk[65536];
    while (need > 0) {
        if (!waitFor(fd, POLLIN, deadline)) return ReadEnd::TimedOut;
        // Never asks for more than the frame still holds, so the next frame stays untouched:
        // 150000 bytes take at least three reads, of 65536, 65536 and 18928.
        ssize_t r = ::recv(fd, chunk, size_t(std::min<uint64_t>(need, sizeof chunk)), MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (r <= 0) return ReadEnd::Closed;
        need -= uint64_t(r);
    }
    return ReadEnd::Frame;
}

}  // namespace page_wire
}  // namespace qv
