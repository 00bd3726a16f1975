#include "host/worker/page_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qv {

PageOutput PageOutput::of(PageResult&& result) {
    PageOutput out;
    Response& page = *result.response;
    out.statusCode = page.statusCode();
    out.status = page.status();
    out.contentType = page.contentType();
    out.headers = page.headers();
    out.body = page.takeBody();
    out.failure = std::move(result.failure);
    return out;
}

namespace page_wire {
namespace {

class Writer {
public:
    void number(uint64_t n) { bytes_.append(reinterpret_cast<const char*>(&n), sizeof n); }
    void text(const std::string& s) {
        number(s.size());
        bytes_.append(s);
    }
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

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool number(uint64_t& n) {
        if (bytes_.size() - at_ < sizeof n) return ok_ = false;
        std::memcpy(&n, bytes_.data() + at_, sizeof n);
        at_ += sizeof n;
        return true;
    }
    bool text(std::string& s) {
        uint64_t n = 0;
        if (!number(n) || bytes_.size() - at_ < n) return ok_ = false;
        s.assign(bytes_, at_, n);
        at_ += n;
        return true;
    }
    bool pairs(std::vector<std::pair<std::string, std::string>>& list) {
        uint64_t n = 0;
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

bool waitFor(int fd, short events, std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            timeout = int(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, timeout);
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
    in.text(r.page) && in.text(r.root) && in.pairs(r.variables) && in.text(r.query) && in.text(r.form) &&
        in.text(r.body) && in.number(ms) && in.number(memory);
    if (!in.done()) return std::nullopt;
    r.limits.time = std::chrono::milliseconds(ms);
    r.limits.memoryBytes = memory;
    return r;
}

std::string encode(const PageOutput& o) {
    Writer w;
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
    return w.take();
}

std::optional<PageOutput> decodeOutput(const std::string& frame) {
    Reader in(frame);
    PageOutput o;
    uint64_t status = 0, retire = 0, failed = 0;
    in.number(status) && in.text(o.status) && in.text(o.contentType) && in.pairs(o.headers) && in.number(retire) && in.number(failed);
    o.retire = retire != 0;
    o.statusCode = int(int64_t(status));
    if (failed) {
        PageFailure f;
        uint64_t code = 0, line = 0;
        in.text(f.source) && in.number(code) && in.text(f.description) && in.text(f.file) && in.number(line);
        f.code = uint32_t(code);
        f.line = int(int64_t(line));
        o.failure = std::move(f);
    }
    if (!in.done()) return std::nullopt;
    return o;
}

bool writeFrame(int fd, const std::string& payload) {
    // The length and the payload go out together, without copying the
    // payload (a page's body) behind the length first.
    const uint64_t n = payload.size();
    const char* const parts[2] = {reinterpret_cast<const char*>(&n), payload.data()};
    const size_t sizes[2] = {sizeof n, payload.size()};
    size_t part = 0, offset = 0;  // where the next byte to send is
    while (part < 2) {
        iovec left[2];
        size_t count = 0;
        for (size_t i = part; i < 2; ++i) {
            const size_t skip = i == part ? offset : 0;
            left[count++] = {const_cast<char*>(parts[i]) + skip, sizes[i] - skip};
        }
        msghdr message{};
        message.msg_iov = left;
        message.msg_iovlen = count;
        ssize_t w = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        offset += size_t(w);
        while (part < 2 && offset >= sizes[part]) offset -= sizes[part++];
    }
    return true;
}

ReadEnd readFrame(int fd, std::string& payload, std::optional<std::chrono::steady_clock::time_point> deadline) {
    // readAll(into, n): reads exactly n bytes into `into`.
    const auto readAll = [&](char* into, size_t n) -> ReadEnd {
        size_t got = 0;
        while (got < n) {
            if (!waitFor(fd, POLLIN, deadline)) return ReadEnd::TimedOut;
            ssize_t r = ::read(fd, into + got, n - got);
            if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (r <= 0) return ReadEnd::Closed;
            got += size_t(r);
        }
        return ReadEnd::Frame;
    };
    uint64_t need = 0;
    if (ReadEnd end = readAll(reinterpret_cast<char*>(&need), sizeof need); end != ReadEnd::Frame) return end;
    if (need > payload.max_size()) return ReadEnd::Closed;
    payload.resize(size_t(need));
    return readAll(payload.data(), payload.size());
}

}  // namespace page_wire
}  // namespace qv
