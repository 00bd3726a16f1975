#include "host/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "host/access_log.h"
#include "host/bound_port.h"
#include "host/basic_auth.h"
#include "host/byte_budget.h"
#include "host/connection_watch.h"
#include "host/health.h"
#include "host/log_summary.h"
#include "host/login_check.h"
#include "host/metrics/request_metrics.h"
#include "host/metrics/server_metrics.h"
#include "host/metrics/worker_metrics.h"
#include "host/page_cancel.h"
#include "host/page_runner.h"
#include "host/request_framing.h"
#include "host/static_files.h"
#include "host/worker/worker_pool.h"
#include "platform/data/connect_string.h"
#include "platform/directory/ldap_config.h"
#include "host/directory_setup.h"
#include "platform/page/server.h"
#include "platform/automation/error.h"
#include "platform/automation/text_case.h"
#include "platform/services.h"

namespace qv {
namespace {

std::string htmlEncode(const std::string& text) { return Server::htmlEncode(text); }

// The threads that hash passwords (see HashingPool).
constexpr unsigned kHashingThreads = 2;

std::string formatSeconds(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(time.count()) / 1000.0);
    return text;
}

// The host of a host[:port] ("[v6]" keeps its brackets).
std::string hostOnly(const std::string& hostPort) {
    size_t close = hostPort.rfind(']');
    size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || (close != std::string::npos && colon < close)) return hostPort;
    return hostPort.substr(0, colon);
}

// The port of a host[:port], or the scheme's.
unsigned portOf(const std::string& hostPort, bool https) {
    if (hostOnly(hostPort).size() == hostPort.size()) return https ? 443 : 80;
    return unsigned(std::strtoul(hostPort.c_str() + hostOnly(hostPort).size() + 1, nullptr, 10));
}

// True when two host[:port] texts name the same host and port, a missing
// port being the scheme's.
bool sameHost(const std::string& a, bool aHttps, const std::string& b, bool bHttps) {
    return hostOnly(a) == hostOnly(b) && portOf(a, aHttps) == portOf(b, bHttps);
}

// Percent-encodes a decoded path for a Location header.
std::string encodePath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string httpDate(time_t t) {
    char buffer[64];
    struct tm tm;
    gmtime_r(&t, &tm);
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buffer;
}

const char* reasonOf(unsigned code) {
    switch (code) {
        case 301: return "Moved Permanently";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Content Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

// A page handed to the workers: its output arrives on a pool thread while
// the connection is suspended.
struct PageJob {
    std::mutex mutex;
    bool done = false;
    PageOutput output;
};

// A login being checked on the hashing pool while its connection waits,
// suspended.
struct LoginWait {
    std::mutex mutex;
    bool done = false;
    LoginCheck::Result result;
};

// One request in progress; made when the request line arrives, freed when
// the request completes.
struct Exchange {
    std::shared_ptr<PageJob> job;
    std::shared_ptr<LoginWait> login;  // until its outcome is applied
    std::string target;  // the request target as received
    std::string method, version;
    std::string query;
    bool started = false;
    bool post = false;
    StaticFiles::Resolution where;
    std::string user;
    std::string body;
    bool tooLarge = false;
    bool noRoom = false;  // the bodies of all connections are at their bound
    std::unique_ptr<ByteBudget::Hold> bodyRoom;
    // Who sent it, as the trusted proxies tell (set with the headers).
    ClientView client;
    // For the access log: when it came, what was answered.
    time_t received = 0;
    unsigned status = 0;
    uint64_t bytes = 0;
    bool health = false;
    bool counted = false;
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    bool closeAfter = false;  // the server is stopping: no keep-alive
};

// The request that the current thread is answering, so that send() can
// note what it answered.
thread_local Exchange* answering = nullptr;

using Headers = std::vector<std::pair<std::string, std::string>>;

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<Headers*>(cls)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

// The client's address as text ("" when unknown).
std::string clientAddress(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr* sa = info ? info->client_addr : nullptr;
    if (sa && sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    else if (sa && sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
    return text;
}

// A fresh id for one failure, shown to the visitor and written to the log
// line that holds the details.
std::string incidentId() {
    unsigned char bytes[8];
    if (getentropy(bytes, sizeof bytes) != 0) {
        uint64_t fallback = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        std::memcpy(bytes, &fallback, sizeof bytes);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id.push_back(kHex[b >> 4]);
        id.push_back(kHex[b & 15]);
    }
    return id;
}

// `text` for a log line: bytes below 0x20, 0x7F and the backslash escaped.
std::string printable(std::string_view text) {
    std::string out;
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch == 0x7F || ch == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
            out += escaped;
        } else {
            out.push_back(char(ch));
        }
    }
    return out;
}

std::string header(MHD_Connection* c, const char* name) {
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return v ? v : "";
}

MHD_Result send(MHD_Connection* c, unsigned code, MHD_Response* response, uint64_t bytes) {
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (answering) {
        answering->status = code;
        answering->bytes = bytes;
        if (answering->closeAfter) MHD_add_response_header(response, "Connection", "close");
    }
    MHD_Result r = MHD_queue_response(c, code, response);
    MHD_destroy_response(response);
    return r;
}

MHD_Response* textResponse(const std::string& body, const std::string& type) {
    MHD_Response* r =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(r, "Content-Type", type.c_str());
    return r;
}

std::string errorHtml(unsigned code, const std::string& text) {
    std::string title = std::to_string(code) + " " + reasonOf(code);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body><h1>" +
           title + "</h1>\n<p>" + htmlEncode(text) + "</p></body></html>\n";
}

MHD_Result sendError(MHD_Connection* c, unsigned code, const std::string& text,
                     const Headers& extra = {}) {
    const std::string html = errorHtml(code, text);
    MHD_Response* r = textResponse(html, "text/html; charset=utf-8");
    for (const auto& [name, value] : extra) MHD_add_response_header(r, name.c_str(), value.c_str());
    return send(c, code, r, html.size());
}

// A socket bound to `address` and listening, made here rather than by the
// daemon so that a failure names the address given and the system's reason.
// The daemon closes it when it stops. Each event loop has a socket of its
// own on the same port (SO_REUSEPORT), so the kernel spreads the new
// connections over all of them instead of one loop taking them all.
int listenOn(const sockaddr_storage& address, socklen_t length, bool v6, const std::string& shown) {
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
        (!v6 || ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0) &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 1024) == 0)
        return fd;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("Cannot listen on " + shown + ": " + std::strerror(error) + ".");
}

// Binds a socket to `address` without sharing the port and returns it
// (still open, so its port stays taken until the caller closes it).
class ProbeSocket {
public:
    explicit ProbeSocket(int fd) : fd_(fd) {}
    ~ProbeSocket() { ::close(fd_); }
    operator int() const { return fd_; }

private:
    int fd_;
};

ProbeSocket probeFree(const sockaddr_storage& address, socklen_t length, bool v6, const std::string& shown) {
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        (!v6 || ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0) &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return ProbeSocket(fd);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("Cannot listen on " + shown + ": " + std::strerror(error) + ".");
}

void setPort(sockaddr_storage& address, uint16_t port) {
    if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
}

// The client's address without its port: the key of the per-address bound.
std::string addressKey(const sockaddr* address) {
    if (address->sa_family == AF_INET6)
        return std::string(reinterpret_cast<const char*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr),
                           16);
    if (address->sa_family == AF_INET)
        return std::string(reinterpret_cast<const char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr), 4);
    return std::string();
}

// The descriptors this process has open now.
unsigned openDescriptors() {
    unsigned n = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(dir);
        return n - 1;  // the one that reads the folder
    }
    return 64;
}

}  // namespace

struct HttpServer::Impl {
    ServeOptions options;
    std::unique_ptr<StaticFiles> files;
    // Swapped whole by reload(); each request keeps the one it started with.
    std::atomic<std::shared_ptr<const BasicAuth>> auth;
    // host[:port], lower case, that Origin or Referer may name for a POST.
    std::vector<std::string> siteNames;
    // One event loop (a daemon with its own thread and socket) per thread.
    std::vector<MHD_Daemon*> daemons;
    uint16_t port = 0;
    std::unique_ptr<ConnectionWatch> watch;
    std::unique_ptr<WorkerPool> pool;
    std::string workerDirectoryFile;    // absolute, or an LDAP server's URL
    std::string workerDirectoryConfig;  // absolute
    std::unique_ptr<LoginCheck> logins;
    std::unique_ptr<AccessLog> accessLog;
    // What the front holds in memory: request bodies coming in (answers:
    // see the worker pool).
    std::shared_ptr<ByteBudget> bodies;
    // The HTTP library's messages about single connections, summarised.
    std::unique_ptr<LogSummary> summary = std::make_unique<LogSummary>();
    std::unique_ptr<ServerMetrics> metrics;  // with a metrics listener only
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::atomic<uint64_t> served{0};   // requests answered, health checks not counted
    std::atomic<long> inFlight{0};     // requests begun and not yet completed
    std::atomic<bool> draining{false};
    std::mutex reloadMutex;
    std::vector<MHD_socket> quiesced;  // the loops' listening sockets after drain()

    static void onConnection(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code) {
        auto& self = *static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* from = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            *socketContext = info ? self.watch->opened(info->connect_fd, from ? addressKey(from->client_addr) : "")
                                  : nullptr;
        } else {
            self.watch->closed(static_cast<ConnectionWatch::Entry*>(*socketContext));
            *socketContext = nullptr;
        }
    }

    ConnectionWatch::Entry* watched(MHD_Connection* c) const {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<ConnectionWatch::Entry*>(info->socket_context) : nullptr;
    }

    static void* onUri(void*, const char* uri, MHD_Connection*) {
        auto* e = new Exchange;
        e->target = uri ? uri : "";
        e->received = std::time(nullptr);
        return e;
    }

    static void onCompleted(void* cls, MHD_Connection* c, void** conCls, MHD_RequestTerminationCode) {
        auto& self = *static_cast<Impl*>(cls);
        self.watch->requestDone(self.watched(c));
        auto* e = static_cast<Exchange*>(*conCls);
        if (e) {
            if (self.accessLog && e->status != 0 && (!e->health || self.options.logHealth)) self.logAccess(c, *e);
            // Only a request whose headers came in was in flight.
            if (e->started) self.inFlight.fetch_sub(1);
            delete e;
        }
        *conCls = nullptr;
    }

    // The library reports every connection that ends early or is refused;
    // one line each would flood the log, so they are summarised.
    static void onLog(void* cls, const char* format, va_list args) {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        static_cast<Impl*>(cls)->summary->count(buffer);
    }

    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char*, const char* method,
                                const char* version, const char* upload, size_t* uploadSize, void** conCls) {
        auto& self = *static_cast<Impl*>(cls);
        auto* e = static_cast<Exchange*>(*conCls);
        if (!e) return MHD_NO;
        e->closeAfter = self.draining.load();
        answering = e;
        const MHD_Result result = self.handle(c, e, method, version, upload, uploadSize);
        answering = nullptr;
        // Counted as the answer is queued, so a health check right after
        // an answer counts it.
        if (e->status != 0 && !e->counted) {
            e->counted = true;
            if (!e->health) self.served.fetch_add(1);
            metrics::answered(metrics::routeOf(e->health, e->post, e->where.kind), e->status, e->began);
        }
        return result;
    }

    MHD_Result handle(MHD_Connection* c, Exchange* e, const char* method, const char* version, const char* upload,
                      size_t* uploadSize) {
        auto& self = *this;
        try {
            if (!e->started) {
                e->started = true;
                self.inFlight.fetch_add(1);
                e->method = method;
                e->version = version;
                self.watch->headersReceived(self.watched(c));
                return self.admit(c, *e, method);
            }
            if (e->login) return self.admitChecked(c, *e);
            if (*uploadSize != 0) {
                // A body without a length takes its room as it comes.
                const size_t need = e->body.size() + *uploadSize;
                if (!e->bodyRoom) e->bodyRoom = self.bodies->open();
                if (need > self.options.maxBodyBytes) {
                    e->tooLarge = true;
                } else if (!e->tooLarge && !e->noRoom && need > e->bodyRoom->bytes() &&
                           !e->bodyRoom->grow(need - e->bodyRoom->bytes())) {
                    e->noRoom = true;
                }
                if (e->tooLarge || e->noRoom)
                    e->body.clear();
                else
                    e->body.append(upload, *uploadSize);
                *uploadSize = 0;
                return MHD_YES;
            }
            self.watch->bodyReceived(self.watched(c));
            if (e->tooLarge) return sendError(c, 413, "The request body is larger than the server accepts.");
            if (e->noRoom) return self.sendBusy(c);
            return self.answer(c, *e, method, version);
        } catch (const std::exception& ex) {
            const std::string incident = incidentId();
            std::fprintf(stderr, "quorvel: 500 %s [incident %s]: %s\n", method, incident.c_str(),
                         maskConnectString(ex.what()).c_str());
            return sendError(c, 500, "The server failed to answer this request. Incident " + incident);
        }
    }

    // The checks made as soon as the headers are in, before any body is
    // read: method, path, credentials, origin and body size.
    MHD_Result admit(MHD_Connection* c, Exchange& e, std::string_view method) {
        Headers headers;
        MHD_get_connection_values(c, MHD_HEADER_KIND, &collectHeader, &headers);
        if (std::optional<FramingFault> fault = checkFraming(headers, e.version)) {
            e.closeAfter = true;
            return sendError(c, fault->status, fault->text);
        }
        const bool get = method == "GET" || method == "HEAD";
        e.post = method == "POST";
        e.client = clientOf(c);
        if (!get && !e.post) return sendError(c, 405, "This method is not served.", {{"Allow", "GET, HEAD, POST"}});
        std::string_view target = e.target;
        size_t q = target.find('?');
        std::string_view path = target.substr(0, q);
        if (q != std::string_view::npos) e.query = std::string(target.substr(q + 1));
        if (path == kHealthPath) {
            // Answered with the request in (see answer()), so that the
            // connection stays open for a monitor's next check.
            e.health = true;
            if (!get) return sendError(c, 405, "This method is not served.", {{"Allow", "GET, HEAD"}});
            return MHD_YES;
        }
        e.where = files->resolve(path);
        switch (e.where.kind) {
            case StaticFiles::Kind::BadRequest: return sendError(c, 400, "The request path is malformed.");
            case StaticFiles::Kind::Forbidden: return sendError(c, 403, "This file is not served.");
            case StaticFiles::Kind::NotFound: return sendError(c, 404, "There is no such file.");
            case StaticFiles::Kind::Redirect:
                if (!get) break;
                return sendError(c, 301, "Moved to the folder.",
                                 {{"Location", encodePath(e.where.location) + (e.query.empty() ? "" : "?" + e.query)}});
            default: break;
        }
        if (e.post && e.where.kind != StaticFiles::Kind::Page)
            return sendError(c, 405, "Only pages accept POST.", {{"Allow", "GET, HEAD"}});
        if (std::shared_ptr<const BasicAuth> users = auth.load()) {
            std::string authorization = header(c, MHD_HTTP_HEADER_AUTHORIZATION);
            if (!authorization.empty()) {
                // Credentials verified a moment ago cost a look-up.
                if (std::optional<std::string> verified = logins->verifiedUser(authorization)) {
                    metrics::login(metrics::Login::Success);
                    e.user = std::move(*verified);
                    return admitBody(c, e);
                }
                // The password is hashed on the hashing pool while the
                // connection waits, suspended; the event loop calls again
                // (admitChecked) when the outcome is in.
                auto login = std::make_shared<LoginWait>();
                LoginCheck::Result r = logins->check(
                    std::move(users), authorization, e.client.address, [c] { MHD_suspend_connection(c); },
                    [login, c](LoginCheck::Result outcome) {
                        {
                            std::lock_guard<std::mutex> lock(login->mutex);
                            login->result = std::move(outcome);
                            login->done = true;
                        }
                        MHD_resume_connection(c);
                    });
                if (r.kind == LoginCheck::Result::Kind::Pending) {
                    e.login = login;
                    return MHD_YES;
                }
                if (r.kind == LoginCheck::Result::Kind::Wait) return sendLoginWait(c, r.wait);
                metrics::login(metrics::Login::Success);
                e.user = r.user;
            }
        }
        return admitBody(c, e);
    }

    // The outcome of a login checked on the hashing pool.
    MHD_Result admitChecked(MHD_Connection* c, Exchange& e) {
        LoginCheck::Result r;
        {
            std::lock_guard<std::mutex> lock(e.login->mutex);
            if (!e.login->done) return MHD_YES;
            r = std::move(e.login->result);
        }
        e.login.reset();
        if (r.kind == LoginCheck::Result::Kind::Wait) return sendLoginWait(c, r.wait);
        if (r.kind != LoginCheck::Result::Kind::Admitted) {
            // The name as received, its control characters escaped; never
            // the password.
            std::fprintf(stderr,
                         "quorvel: 401 failed login for '%s' from %s (%u failed in a row from the address, %u "
                         "for the name)\n",
                         r.readable ? printable(r.user).c_str() : "(unreadable credentials)",
                         e.client.address.c_str(), r.addressFailures, r.nameFailures);
            metrics::login(metrics::Login::Refused);
            return sendError(c, 401, "The user name or password is wrong.", {{"WWW-Authenticate", challenge()}});
        }
        metrics::login(metrics::Login::Success);
        e.user = std::move(r.user);
        return admitBody(c, e);
    }

    // The address or the name of a login must wait (see LoginGuard).
    static MHD_Result sendLoginWait(MHD_Connection* c, std::chrono::seconds wait) {
        metrics::login(metrics::Login::Throttled);
        return sendError(c, 429, "Too many failed logins; try again later.",
                         {{"Retry-After", std::to_string(wait.count())}});
    }

    // The checks of a POST made before its body is read: origin and size.
    MHD_Result admitBody(MHD_Connection* c, Exchange& e) {
        if (e.post) {
            if (!fromThisSite(c, e.client))
                return sendError(c, 403, "A POST must come from a page of this site (Origin or Referer).");
            std::string length = header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
            if (!length.empty()) {
                char* end = nullptr;
                unsigned long long n = std::strtoull(length.c_str(), &end, 10);
                if (*end != '\0' || n > options.maxBodyBytes)
                    return sendError(c, 413, "The request body is larger than the server accepts.");
                e.bodyRoom = bodies->open();
                if (!e.bodyRoom->grow(size_t(n))) return sendBusy(c);
            }
        }
        return MHD_YES;
    }

    // The client as the trusted proxies tell, from the peer's address and
    // the X-Forwarded-* headers.
    ClientView clientOf(MHD_Connection* c) const {
        ForwardedHeaders forwarded;
        if (!options.trustedProxies.empty()) {
            MHD_get_connection_values(
                c, MHD_HEADER_KIND,
                [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                    auto& f = *static_cast<ForwardedHeaders*>(cls);
                    if (!key || !value) return MHD_YES;
                    if (equalsNoCase(key, "X-Forwarded-For")) f.forwardedFor.emplace_back(value);
                    if (equalsNoCase(key, "X-Forwarded-Proto")) f.proto.emplace_back(value);
                    if (equalsNoCase(key, "X-Forwarded-Host")) f.host.emplace_back(value);
                    return MHD_YES;
                },
                &forwarded);
        }
        return resolveClient(options.trustedProxies, clientAddress(c), forwarded);
    }

    MHD_Result sendBusy(MHD_Connection* c) {
        return sendError(c, 503, "The server is busy; try again in a moment.", {{"Retry-After", "1"}});
    }

    MHD_Result sendHealth(MHD_Connection* c) {
        const auto up = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        const std::string json = healthJson(uint64_t(up.count()), served.load());
        MHD_Response* r = textResponse(json, "application/json");
        MHD_add_response_header(r, "Cache-Control", "no-store");
        return send(c, 200, r, json.size());
    }

    void logAccess(MHD_Connection* c, const Exchange& e) {
        AccessRecord record;
        record.client = e.client.address.empty() ? clientAddress(c) : e.client.address;
        record.user = e.user;
        record.received = e.received;
        record.method = e.method;
        record.target = e.target;
        record.version = e.version;
        record.status = e.status;
        record.bytes = record.method == "HEAD" ? 0 : e.bytes;
        record.referer = header(c, "Referer");
        record.userAgent = header(c, "User-Agent");
        accessLog->write(combinedLogLine(record));
    }

    static std::string challenge() { return "Basic realm=\"Quorvel\", charset=\"UTF-8\""; }

    // True when Origin (or, without it, Referer) names this site: the host
    // that a trusted proxy forwarded, when it named one, else the listen
    // address; or one of the --server-name names.
    bool fromThisSite(MHD_Connection* c, const ClientView& client) const {
        std::string origin = header(c, "Origin");
        if (origin.empty()) origin = header(c, "Referer");
        if (origin.empty()) return false;
        std::string_view rest = origin;
        if (startsWithNoCase(rest, "http://"))
            rest.remove_prefix(7);
        else if (startsWithNoCase(rest, "https://"))
            rest.remove_prefix(8);
        else
            return false;
        std::string hostPort = toLowerAscii(rest.substr(0, rest.find_first_of("/?#")));
        if (client.host.empty()) {
            for (const std::string& name : siteNames)
                if (name == hostPort) return true;
            return false;
        }
        const bool https = startsWithNoCase(origin, "https://");
        if (sameHost(hostPort, https, client.host, client.https)) return true;
        for (const std::string& name : options.serverNames)
            if (toLowerAscii(name) == hostPort) return true;
        return false;
    }

    MHD_Result answer(MHD_Connection* c, Exchange& e, const char* method, const char* version) {
        if (e.health) return sendHealth(c);
        if (e.where.kind == StaticFiles::Kind::File) return serveFile(c, e);
        return runPage(c, e, method, version);
    }

    MHD_Result serveFile(MHD_Connection* c, Exchange& e) {
        // Non-blocking, and only a plain file is sent: a FIFO or a device
        // under the root must not hold the server's thread.
        int fd = ::open(e.where.physical.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) return sendBusy(c);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            return sendError(c, 404, "There is no such file.");
        }
        std::string modified = httpDate(st.st_mtime);
        if (header(c, MHD_HTTP_HEADER_IF_MODIFIED_SINCE) == modified) {
            ::close(fd);
            MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            MHD_add_response_header(r, "Last-Modified", modified.c_str());
            return send(c, 304, r, 0);
        }
        MHD_Response* r = MHD_create_response_from_fd64(uint64_t(st.st_size), fd);
        if (!r) {
            ::close(fd);
            return sendError(c, 500, "The file could not be sent.");
        }
        MHD_add_response_header(r, "Content-Type", StaticFiles::contentType(e.where.physical).c_str());
        MHD_add_response_header(r, "Last-Modified", modified.c_str());
        MHD_add_response_header(r, "Cache-Control", "no-cache");
        return send(c, 200, r, uint64_t(st.st_size));
    }

    void addVariables(MHD_Connection* c, const Exchange& e, const char* method, const char* version,
                      PageRequest& request) const {
        auto& v = request.variables;
        v.emplace_back("REQUEST_METHOD", method);
        v.emplace_back("SERVER_PROTOCOL", version);
        v.emplace_back("SERVER_SOFTWARE", "Quorvel");
        v.emplace_back("GATEWAY_INTERFACE", "CGI/1.1");
        const ClientView& client = e.client;
        v.emplace_back("SERVER_NAME", client.host.empty() ? options.host : hostOnly(client.host));
        v.emplace_back("SERVER_PORT", std::to_string(client.host.empty() ? port : client.port));
        v.emplace_back("HTTPS", client.https ? "on" : "off");
        v.emplace_back("URL", e.where.virtualPath);
        v.emplace_back("REMOTE_ADDR", client.address);
        v.emplace_back("REMOTE_HOST", client.address);
        v.emplace_back("AUTH_TYPE", e.user.empty() ? "" : "Basic");
        v.emplace_back("AUTH_USER", e.user);
        v.emplace_back("LOGON_USER", e.user);
        v.emplace_back("REMOTE_USER", e.user);
        v.emplace_back("QUORVEL_DIRECTORY", directoryKind(options.directoryFile));
        Headers headers;
        MHD_get_connection_values(c, MHD_HEADER_KIND, &collectHeader, &headers);
        for (const auto& [name, value] : headers) {
            std::string key = toLowerAscii(name);
            if (key == "authorization") continue;  // holds the password
            // Forwarded headers reach pages only from a trusted proxy; a
            // forwarded host stands in for Host, as the visitor used it.
            if (key.rfind("x-forwarded-", 0) == 0 && !client.viaProxy) continue;
            if (key == "host" && !client.host.empty()) continue;
            if (key == "content-type") v.emplace_back("CONTENT_TYPE", value);
            if (key == "content-length") v.emplace_back("CONTENT_LENGTH", value);
            std::string var = "HTTP_";
            for (char ch : name) var.push_back(ch == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(ch))));
            v.emplace_back(std::move(var), value);
        }
        if (!client.host.empty()) v.emplace_back("HTTP_HOST", client.host);
        if (e.post && request.body.empty()) v.emplace_back("CONTENT_LENGTH", "0");
    }

    MHD_Result runPage(MHD_Connection* c, Exchange& e, const char* method, const char* version) {
        if (!e.job) {
            PageRequest request;
            request.page = e.where.physical;
            request.root = files->root();
            request.query = e.query;
            request.limits = options.limits;
            request.body = std::move(e.body);
            if (startsWithNoCase(header(c, MHD_HTTP_HEADER_CONTENT_TYPE), "application/x-www-form-urlencoded"))
                request.form = request.body;
            addVariables(c, e, method, version, request);
            // The connection waits, suspended, while a worker runs the page;
            // the event loop goes on with the others and calls us again when
            // the output is in.
            auto job = std::make_shared<PageJob>();
            e.job = job;
            MHD_suspend_connection(c);
            const uint64_t ticket = pool->submit(std::move(request), [job, c](PageOutput output) {
                {
                    std::lock_guard<std::mutex> lock(job->mutex);
                    job->output = std::move(output);
                    job->done = true;
                }
                MHD_resume_connection(c);
            });
            // Should the client leave meanwhile, the page stops and its
            // worker goes on with the next one.
            WorkerPool* workers = pool.get();
            watch->pageStarted(watched(c), [workers, ticket] { workers->cancel(ticket); });
            return MHD_YES;
        }
        {
            std::lock_guard<std::mutex> lock(e.job->mutex);
            if (!e.job->done) return MHD_YES;
        }
        watch->pageEnded(watched(c));
        // The body went to the worker and is gone from here.
        e.bodyRoom.reset();
        const PageOutput& page = e.job->output;
        if (page.clientGone) {
            summary->count("A page was stopped because its client closed the connection");
            return MHD_NO;
        }
        if (page.busy) {
            metrics::pageRefusedBusy();
            std::fprintf(stderr, "quorvel: 503 %s %s: no worker became free in time\n", method,
                         e.where.virtualPath.c_str());
            return sendError(c, 503, "The server is busy; try again in a moment.", {{"Retry-After", "1"}});
        }
        if (page.failure) return sendFailure(c, e, method, *page.failure);

        int code = page.statusCode;
        if (code < 200 || code > 599) {
            const std::string incident = incidentId();
            std::fprintf(stderr, "quorvel: 500 %s %s [incident %s]: the page set the status '%s'\n", method,
                         e.where.virtualPath.c_str(), incident.c_str(), page.status.c_str());
            return sendError(c, 500, "An error happened while this page was made. Incident " + incident);
        }
        // The job lives until MHD has sent its body, so the body is sent
        // without a copy, also straight from a worker's shared memory (which
        // stays mapped, and its slot taken, until then). MHD frees it on the
        // connection's thread.
        auto* keep = new std::shared_ptr<PageJob>(e.job);
        const std::string_view body = page.bodyBytes();
        MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
            body.size(), const_cast<char*>(body.data()),
            [](void* cls) { delete static_cast<std::shared_ptr<PageJob>*>(cls); }, keep);
        std::string type = page.contentType.empty() ? "text/html" : page.contentType;
        if (startsWithNoCase(type, "text/") && toLowerAscii(type).find("charset") == std::string::npos)
            type += "; charset=utf-8";
        MHD_add_response_header(r, "Content-Type", type.c_str());
        bool cacheControl = false, authenticate = false;
        for (const auto& [name, value] : page.headers) {
            if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos) {
                std::fprintf(stderr, "quorvel: %s: a header with a line break or colon in its name was dropped\n",
                             e.where.virtualPath.c_str());
                continue;
            }
            cacheControl = cacheControl || toLowerAscii(name) == "cache-control";
            authenticate = authenticate || toLowerAscii(name) == "www-authenticate";
            MHD_add_response_header(r, name.c_str(), value.c_str());
        }
        if (!cacheControl) MHD_add_response_header(r, "Cache-Control", "private, no-cache");
        if (code == 401 && !authenticate && auth.load()) MHD_add_response_header(r, "WWW-Authenticate", challenge().c_str());
        return send(c, unsigned(code), r, body.size());
    }

    // The page as the site names it: under the root, its virtual path; else
    // only its file name, so an error page shows no physical path.
    std::string siteName(const std::string& file) const {
        const std::string& root = files->root();
        if (file.size() > root.size() && file.compare(0, root.size(), root) == 0 && file[root.size()] == '/')
            return file.substr(root.size());
        size_t slash = file.rfind('/');
        return slash == std::string::npos ? file : file.substr(slash + 1);
    }

    MHD_Result sendFailure(MHD_Connection* c, const Exchange& e, const char* method, const PageFailure& f) {
        char code[16];
        std::snprintf(code, sizeof code, "%08x", f.code);
        const std::string source = maskConnectString(f.source);
        const std::string description = maskConnectString(f.description);
        const std::string where = siteName(f.file) + ", line " + std::to_string(f.line);
        const std::string incident = incidentId();
        std::fprintf(stderr, "quorvel: 500 %s %s [incident %s]: %s error '%s': %s (%s)\n", method,
                     e.where.virtualPath.c_str(), incident.c_str(), source.c_str(), code, description.c_str(),
                     where.c_str());
        // The details only for the machine itself (or when asked for): to
        // anyone else a page error says only that it happened.
        const std::string& client = e.client.address;
        const bool details = options.showErrors || client == "127.0.0.1" || client == "::1";
        std::string html =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>500 Internal Server Error</title></head>\n"
            "<body><h1>500 Internal Server Error</h1>\n";
        if (details)
            html += "<p>The page failed:</p>\n<pre>" + htmlEncode(source) + " error '" + code + "'\n" +
                    htmlEncode(description) + "\n" + htmlEncode(where) + "</pre>\n";
        else
            html += "<p>An error happened while this page was made.</p>\n";
        html += "<p>Incident " + incident + "</p></body></html>\n";
        MHD_Response* r = textResponse(html, "text/html; charset=utf-8");
        MHD_add_response_header(r, "Cache-Control", "no-store");
        return send(c, 500, r, html.size());
    }
};

HttpServer::HttpServer(ServeOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    ServeOptions& o = impl_->options;
    if (o.threads == 0) o.threads = std::max(2u, std::thread::hardware_concurrency());
    if (o.workers == 0) o.workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> privateFiles;
    if (!o.usersFile.empty()) privateFiles.push_back(o.usersFile);
    if (!o.directoryFile.empty()) privateFiles.push_back(o.directoryFile);
    if (!o.directoryConfig.empty()) privateFiles.push_back(o.directoryConfig);
    impl_->files = std::make_unique<StaticFiles>(o.root, privateFiles);
    // reload() reads these again after the server has entered the site root.
    if (!o.usersFile.empty()) o.usersFile = std::filesystem::absolute(o.usersFile).string();
    if (!o.usersFile.empty()) impl_->auth.store(std::shared_ptr<const BasicAuth>(BasicAuth::load(o.usersFile)));
    if (!o.accessLog.empty()) impl_->accessLog = AccessLog::open(o.accessLog);
    // The workers start in the site root (see start()), so they are told
    // where the directory file (or the LDAP settings file) is from here; an
    // LDAP server's URL goes as it is.
    const auto fromHere = [](const std::string& path) {
        return std::filesystem::absolute(path).lexically_normal().string();
    };
    if (!o.directoryFile.empty())
        impl_->workerDirectoryFile = isLdapUrl(o.directoryFile) ? o.directoryFile : fromHere(o.directoryFile);
    if (!o.directoryConfig.empty()) impl_->workerDirectoryConfig = fromHere(o.directoryConfig);
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::start() {
    Impl& s = *impl_;
    const ServeOptions& o = s.options;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string shown = (o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host) + ":" +
                              std::to_string(o.port);
    if (int rc = getaddrinfo(o.host.c_str(), std::to_string(o.port).c_str(), &hints, &found); rc != 0 || !found)
        throw std::runtime_error("Cannot listen on " + shown + ": " + gai_strerror(rc) + ".");
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    const socklen_t addressLength = found->ai_addrlen;
    const bool v6 = found->ai_family == AF_INET6;
    freeaddrinfo(found);
    // Bound once without sharing first, so that a port in use (also by a
    // server that shares its port) is refused with the system's reason; the
    // loops' sockets then share the port it found.
    s.port = boundPort(probeFree(address, addressLength, v6, shown));
    setPort(address, s.port);
    const int listenFd = listenOn(address, addressLength, v6, shown);

    // Each connection costs a descriptor; idle keep-alive clients may be many.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const auto ms = [](double seconds) { return std::chrono::milliseconds(std::llround(seconds * 1000)); };
    s.logins = std::make_unique<LoginCheck>(o.loginFreeFailures, std::chrono::seconds(o.loginMaxDelaySeconds),
                                            kHashingThreads);
    s.bodies = ByteBudget::make(o.bodyMemoryBytes, o.maxBodyBytes);

    WorkerPoolOptions pooled;
    pooled.workers = o.workers;
    pooled.maxRequestsPerWorker = o.maxRequestsPerWorker;
    pooled.queueWait = ms(o.workerWaitSeconds);
    pooled.launch.memoryBytes = o.limits.memoryBytes;
    pooled.launch.directoryFile = s.workerDirectoryFile;
    pooled.launch.directoryConfig = s.workerDirectoryConfig;
    pooled.launch.treeCacheBytes = size_t(o.treeCacheMiB) << 20;
    pooled.answers = ByteBudget::make(o.answerMemoryBytes, o.answerMemoryPerConnectionBytes);
    pooled.roomWait = std::min(pooled.queueWait, std::chrono::milliseconds(1000));
    page_cancel::ignoreInFront();
    if (o.metricsPort) s.metrics = std::make_unique<ServerMetrics>(o.metricsHost, *o.metricsPort);
    pooled.launch.metricsFd = s.metrics ? s.metrics->sharedFd() : -1;
    s.pool = std::make_unique<WorkerPool>(pooled);

    // Every connection costs a descriptor. What is left for connections
    // counts those the server holds itself (the workers' sockets are open
    // by now) and each loop's listening socket, epoll and wake-up
    // descriptors, and keeps a reserve for replaced workers and files being
    // sent. The watch's bound, over all loops, is a quarter lower: room for
    // the connections that it shuts down to make way for new ones until
    // their loops have closed them (a loop may accept many at once). The
    // loops' own bounds are looser still, so that a loop never stops
    // accepting (and thus never stops making way) while the watch would
    // admit a connection.
    const unsigned own = openDescriptors() + 3 * o.threads;
    const unsigned reserve = 64 + 4 * std::max(1u, o.workers);
    const unsigned usable = files.rlim_cur > own + reserve + 16 ? unsigned(files.rlim_cur - own - reserve) : 16u;
    const unsigned perLoopSlack = usable / 4;
    unsigned connectionLimit = std::min(usable - usable / 4, 60000u);
    if (o.maxConnections != 0) connectionLimit = std::min(connectionLimit, o.maxConnections);
    s.watch = std::make_unique<ConnectionWatch>(ms(o.headerSeconds), ms(o.bodySeconds), ms(o.idleSeconds),
                                                connectionLimit, o.maxConnectionsPerAddress);

    // MHD_USE_ITC lets drain() stop the listening while connections go on.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME |
                     MHD_USE_ITC;
    if (v6) flags |= MHD_USE_IPv6;
    // The connection bounds hold for the whole server in the watch; each
    // loop's own bounds are the watch's plus room for those being closed.
    for (unsigned i = 0; i < o.threads; ++i) {
        const int fd = i == 0 ? listenFd : listenOn(address, addressLength, v6, shown);
        s.daemons.push_back(MHD_start_daemon(
            flags, 0, nullptr, nullptr, &Impl::onRequest, &s,
            MHD_OPTION_EXTERNAL_LOGGER, &Impl::onLog, &s,
            MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_CONNECTION_TIMEOUT, o.idleSeconds,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, o.maxHeaderBytes + size_t(16 << 10),
            MHD_OPTION_CONNECTION_LIMIT, connectionLimit + perLoopSlack,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.maxConnectionsPerAddress == 0 ? 0u : o.maxConnectionsPerAddress + 32,
            MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, &s,
            MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
            MHD_OPTION_STRICT_FOR_CLIENT, int(1),
            MHD_OPTION_URI_LOG_CALLBACK, &Impl::onUri, &s,
            MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, &s,
            MHD_OPTION_END));
        // Should the daemon not start, the socket is left open rather than
        // risk closing a descriptor that the daemon may have closed already.
        if (!s.daemons.back()) {
            s.daemons.pop_back();
            throw std::runtime_error("The HTTP server could not start on " + shown + ".");
        }
    }

    std::string port = ":" + std::to_string(s.port);
    s.siteNames.clear();
    std::string host = toLowerAscii(o.host);
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    for (const std::string& name : {host, std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]")}) {
        s.siteNames.push_back(name + port);
        if (s.port == 80) s.siteNames.push_back(name);
    }
    for (const std::string& name : o.serverNames) s.siteNames.push_back(toLowerAscii(name));
}

void HttpServer::stop() {
    if (impl_ && !impl_->daemons.empty()) {
        // The pages and login checks in flight finish (or fail) first, so
        // that no connection is still suspended when the event loop stops;
        // pages asked for meanwhile get 503, logins are checked at once.
        impl_->pool->shutdown();
        impl_->logins->shutdown();
        for (MHD_Daemon* daemon : impl_->daemons) MHD_stop_daemon(daemon);
        impl_->daemons.clear();
        for (MHD_socket fd : impl_->quiesced) ::close(fd);
        impl_->quiesced.clear();
        impl_->watch.reset();
        impl_->pool.reset();
        impl_->summary->flush();
        impl_->metrics.reset();
    }
}

void HttpServer::drain(std::chrono::milliseconds bound) {
    Impl& s = *impl_;
    if (s.daemons.empty()) return;
    s.draining.store(true);
    // Each loop gives its listening socket back. Its thread may still be
    // about to accept on it, so it is closed only after the loop stops;
    // shut down now, it stops listening: new connections are refused.
    for (MHD_Daemon* daemon : s.daemons)
        if (MHD_socket fd = MHD_quiesce_daemon(daemon); fd != MHD_INVALID_SOCKET) s.quiesced.push_back(fd);
    if (!s.quiesced.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (MHD_socket fd : s.quiesced) ::shutdown(fd, SHUT_RDWR);
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (s.inFlight.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (long left = s.inFlight.load(); left > 0) {
        std::fprintf(stderr, "quorvel: %ld request(s) still running after %s s were cut off\n", left,
                     formatSeconds(bound).c_str());
        s.pool->killRunning();
    }
    stop();
}

bool HttpServer::reload() {
    Impl& s = *impl_;
    std::lock_guard<std::mutex> lock(s.reloadMutex);
    const ServeOptions& o = s.options;
    if (s.accessLog) s.accessLog->reopen();
    std::shared_ptr<const BasicAuth> users;
    std::shared_ptr<const Directory> directory;
    std::string why;
    try {
        if (!o.usersFile.empty()) users = BasicAuth::load(o.usersFile);
        if (!o.directoryFile.empty()) directory = openDirectory(s.workerDirectoryFile, s.workerDirectoryConfig);
    } catch (const Error& e) {
        why = e.description();
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!why.empty()) {
        std::fprintf(stderr, "quorvel: reload failed, the previous users and directory stay in use: %s\n",
                     maskConnectString(why).c_str());
        return false;
    }
    if (users) {
        const std::shared_ptr<const BasicAuth> old = s.auth.exchange(users);
        if (s.logins && (!old || !old->sameUsers(*users))) s.logins->forgetVerified();
    }
    if (directory) {
        Services services = currentServices();
        services.directory = directory;
        installServices(std::move(services));
    }
    if (s.pool) s.pool->renewWorkers();
    std::fprintf(stderr, "quorvel: reloaded the users file and the directory\n");
    return true;
}

uint16_t HttpServer::port() const { return impl_->port; }

std::string HttpServer::metricsUrl() const { return impl_->metrics ? impl_->metrics->listener().url() : ""; }

const std::string& HttpServer::root() const { return impl_->files->root(); }

std::string HttpServer::url() const {
    std::string host = impl_->options.host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(impl_->port) + "/";
}

}  // namespace qv
