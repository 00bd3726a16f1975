#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
// closed by the idle timeout). While a page runs, the watch also looks
// whether its client has gone, so that the page can be stopped.
class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;
    // At most `maxConnections` connections in all and `maxPerAddress` from
    // one client address (0: no bound), counted over every event loop of
    // the server. At the total bound a new connection takes the place of
    // the oldest one whose request has not come in whole yet (new, or idle
    // between keep-alive requests), which is shut down; slow clients thus
    // cannot keep others out. Only when every connection has its request in
    // is the new one refused.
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
    // A page runs for the connection: `gone` is called once, on the watch's
    // thread, should the client close or reset the connection before
    // pageEnded(). The connection is suspended meanwhile, so the event
    // loop would not notice.
    void pageStarted(Entry* entry, std::function<void()> gone);
    void pageEnded(Entry* entry);
    // The connection is closed: the token is invalid afterwards.
    void closed(Entry* entry);

private:
    void setDeadline(Entry* entry, Clock::time_point deadline);
    // The list of connections waiting for their request, oldest first.
    void startWaiting(Entry* entry);
    void stopWaiting(Entry* entry);
    void release(Entry* entry);
    void run();
    void lookForGoneClients(std::vector<std::function<void()>>& calls);

    const std::chrono::milliseconds headers_, body_, idle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_set<Entry*> entries_;
    std::unordered_set<Entry*> paging_;  // those with a page running
    Entry* oldestWaiting_ = nullptr;
    Entry* newestWaiting_ = nullptr;
    std::vector<pollfd> polled_;  // lookForGoneClients()'s, kept for the next round
    std::vector<Entry*> of_;
    const unsigned maxConnections_, maxPerAddress_;
    unsigned counted_ = 0;
    std::unordered_map<std::string, unsigned> perAddress_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv
