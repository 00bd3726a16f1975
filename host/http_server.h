#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/forwarded_headers.h"
#include "host/script_limits.h"

namespace qv {

// What `quorvel serve` serves and how.
struct ServeOptions {
    std::string root = ".";
    // A numeric address or a host name, and a port (0: any free port).
    std::string host = "127.0.0.1";
    uint16_t port = 8080;
    std::string directoryFile;
    std::string directoryConfig;  // the LDAP settings file, with an ldap:// directory
    std::string usersFile;
    // Threads of the HTTP event loop; 0 picks the number of processors.
    unsigned threads = 0;
    // Worker processes that run the pages; 0 picks the number of
    // processors. Each is replaced by a fresh one after
    // maxRequestsPerWorker pages (0: never); a page that finds no worker
    // free within workerWaitSeconds gets 503.
    unsigned workers = 0;
    unsigned maxRequestsPerWorker = 10000;
    // The memory in MiB that each worker may keep loaded trees in across
    // requests (0: every page reads its trees from their stores).
    unsigned treeCacheMiB = 64;
    double workerWaitSeconds = 5;
    // Host names (with ":port" when not 80) that state-changing requests
    // may name in Origin or Referer, besides the listen address and
    // localhost on the listen port.
    std::vector<std::string> serverNames;
    // Larger request bodies are refused with 413.
    size_t maxBodyBytes = size_t(4) << 20;
    // The request bodies that all connections together may hold while they
    // come in; one that finds no room gets 503.
    size_t bodyMemoryBytes = size_t(256) << 20;
    // The page answers that the front process holds for clients that read
    // them slowly, all together and for one connection. An answer waits up
    // to a second (workerWaitSeconds if shorter) for room, its worker with
    // it, and gets 503 when none comes; one larger than the bound for one connection fails
    // its page (500). Answers of up to 1 MiB lie in the workers' shared
    // memory, which is bounded by itself, and are not counted.
    size_t answerMemoryBytes = size_t(512) << 20;
    size_t answerMemoryPerConnectionBytes = size_t(256) << 20;
    // Request line and headers together; more is refused (431 or 414).
    size_t maxHeaderBytes = size_t(32) << 10;
    // Idle keep-alive connections are closed after this long.
    unsigned idleSeconds = 30;
    // The request line and headers must be in within this long of the
    // connection's start (keep-alive: of the previous answer plus the idle
    // time), the body within `bodySeconds` of the headers.
    double headerSeconds = 10;
    double bodySeconds = 60;
    // Connections in all and from one client address. 0 for the total: as
    // many as the process's descriptors allow, after those it holds itself
    // and a reserve. At the total, a new connection replaces the oldest one
    // whose request is not in yet; failing that, and past the bound for
    // one address, it is closed as soon as it is accepted.
    unsigned maxConnections = 0;
    unsigned maxConnectionsPerAddress = 256;
    // Failed logins an address may make before it must wait (1 s, then
    // doubling up to loginMaxDelaySeconds) before its next attempt.
    unsigned loginFreeFailures = 5;
    unsigned loginMaxDelaySeconds = 60;
    ScriptLimits limits;
    // Page errors in full for every client, not only for 127.0.0.1 and ::1.
    bool showErrors = false;
    // The access log (combined log format): a file, "-" for standard
    // output, empty for none. Health checks are logged only with logHealth.
    std::string accessLog;
    bool logHealth = false;
    // Reverse proxies whose X-Forwarded-For, -Proto and -Host are believed.
    TrustedProxies trustedProxies;
    // On SIGTERM, requests in flight get this long to finish.
    double shutdownSeconds = 10;
    // The metrics listener (GET /-/metrics, no login) on an address of its
    // own; none without a port (0: any free port).
    std::string metricsHost = "127.0.0.1";
    std::optional<uint16_t> metricsPort;
};

// The HTTP server of a site. Pages (.asp) run in the worker processes of a
// WorkerPool, each with fresh globals and built-ins, while their connection waits
// suspended; other files are served as they are when their type is a web
// asset (see StaticFiles). Connections wait in an event loop, not on a
// thread, so idle keep-alive clients never hold a thread, and the deadlines
// and caps of ServeOptions bound what slow or many clients can hold.
//
// The component libraries must be loaded and the directory set before
// start(). Logs (standard error) name failures but never a password, an
// Authorization header or a connection-string secret.
class HttpServer {
public:
    // Raises std::runtime_error for a missing root or an unreadable or
    // malformed users file.
    explicit HttpServer(ServeOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts the worker processes, then listens and serves; returns at once.
    // Raises std::runtime_error, naming the address and the system's reason,
    // when the address cannot be bound.
    void start();
    // Stops accepting, lets running requests finish and closes every
    // connection. Also done by the destructor.
    void stop();
    // Closes the listening socket (new connections are refused), answers
    // the requests in flight with "Connection: close" and waits for them
    // for up to `bound`; then stops (pages still running are killed).
    void drain(std::chrono::milliseconds bound);
    // Reads the users file and the directory anew and, only when both are
    // good, puts them in place: requests from now on see them, requests in
    // flight finish with the old ones, and the worker processes are replaced
    // one by one as each finishes its page. A bad file keeps the old ones
    // and logs one line saying why. Also reopens the access log file (for
    // log rotation). Returns true when the new ones are in place.
    bool reload();

    // The bound port (the chosen one when the options asked for 0).
    uint16_t port() const;
    // The site root as the canonical path of its folder.
    const std::string& root() const;
    // "http://HOST:PORT/" for the listen address.
    std::string url() const;
    // "http://HOST:PORT/-/metrics" of the metrics listener; empty without one.
    std::string metricsUrl() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
