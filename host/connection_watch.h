#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace qv {

// Deadlines for the parts of a request that the client controls: the
// request line and headers must be in within `headers` of the connection's
// start (or of the previous request's end plus the idle time, on a
// keep-alive connection), and the body within `body` of the headers. The
// event loop only notices a connection that stays silent; one that sends a
// byte now and then (a slow-headers attack) is cut off here: a watch thread
// shuts the socket down, and the loop then closes the connection as one the
// client ended. While the page runs and its answer is sent, no deadline
// applies (the page has its own limits; a client that stops reading is
// closed by the idle timeout).
class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;
    // At most `maxConnections` connections in all and `maxPerAddress` from
    // one client address (0: no bound), counted over every event loop of
    // the server.
    ConnectionWatch(std::chrono::milliseconds headers, std::chrono::milliseconds body, std::chrono::milliseconds idle,
                    unsigned maxConnections = 0, unsigned maxPerAddress = 0);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    struct Entry;
    // A new connection on socket `fd` from `address`; the token goes to the
    // calls below. One past a bound is shut down at once, so the event loop
    // closes it.
    Entry* opened(int fd, const std::string& address);
    void headersReceived(Entry* entry);
    void bodyReceived(Entry* entry);
    void requestDone(Entry* entry);
    // The connection is closed: the token is invalid afterwards.
    void closed(Entry* entry);

private:
    void setDeadline(Entry* entry, Clock::time_point deadline);
    void run();

    const std::chrono::milliseconds headers_, body_, idle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_set<Entry*> entries_;
    const unsigned maxConnections_, maxPerAddress_;
    unsigned counted_ = 0;
    std::unordered_map<std::string, unsigned> perAddress_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv
