#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/script_limits.h"

namespace qv {

// What `quorvel serve` serves and how.
struct ServeOptions {
    std::string root = ".";
    // A numeric address or a host name, and a port (0: any free port).
    std::string host = "127.0.0.1";
    uint16_t port = 8080;
    std::string directoryFile;
    std::string usersFile;
    // Worker threads; 0 picks the number of processors.
    unsigned threads = 0;
    // Host names (with ":port" when not 80) that state-changing requests
    // may name in Origin or Referer, besides the listen address and
    // localhost on the listen port.
    std::vector<std::string> serverNames;
    // Larger request bodies are refused with 413.
    size_t maxBodyBytes = size_t(4) << 20;
    // Request line and headers together; more is refused (431 or 414).
    size_t maxHeaderBytes = size_t(32) << 10;
    // Idle keep-alive connections are closed after this long.
    unsigned idleSeconds = 30;
    ScriptLimits limits;
};

// The HTTP server of a site. Pages (.asp) run per request through the page
// runner, each in a fresh script engine; other files are served as they are
// when their type is a web asset (see StaticFiles). Connections wait in an
// event loop, not on a thread, so idle keep-alive clients never hold a
// worker: any number of them leaves the workers free for new requests.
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

    // Starts listening and serving on the worker threads; returns at once.
    // Raises std::runtime_error, naming the address and the system's reason,
    // when the address cannot be bound.
    void start();
    // Stops accepting, lets running requests finish and closes every
    // connection. Also done by the destructor.
    void stop();

    // The bound port (the chosen one when the options asked for 0).
    uint16_t port() const;
    // The site root as the canonical path of its folder.
    const std::string& root() const;
    // "http://HOST:PORT/" for the listen address.
    std::string url() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
