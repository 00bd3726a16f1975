#include "host/connection_watch.h"

#include <poll.h>
#include <sys/socket.h>

namespace qv {

struct ConnectionWatch::Entry {
    int fd = -1;
    Clock::time_point deadline;
    std::string address;
    bool cut = false;
    bool counted = false;
    // In the list of connections waiting for their request.
    bool waiting = false;
    Entry* older = nullptr;
    Entry* newer = nullptr;
    std::function<void()> gone;  // while a page runs
};

// thread_ is the last member declared, so run() starts only when everything it reads is
// constructed.
ConnectionWatch::ConnectionWatch(std::chrono::milliseconds headers, std::chrono::milliseconds body,
                                 std::chrono::milliseconds idle, unsigned maxConnections, unsigned maxPerAddress)
    : headers_(headers),
      body_(body),
      idle_(idle),
      maxConnections_(maxConnections),
      maxPerAddress_(maxPerAddress),
      thread_([this] { run(); }) {}

ConnectionWatch::~ConnectionWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Only after the join, since run() walks these entries.
    for (Entry* e : entries_) delete e;
}

void ConnectionWatch::startWaiting(Entry* e) {
    if (e->waiting) stopWaiting(e);
    e->waiting = true;
    e->older = newestWaiting_;
    e->newer = nullptr;
    (newestWaiting_ ? newestWaiting_->newer : oldestWaiting_) = e;
    newestWaiting_ = e;
}

void ConnectionWatch::stopWaiting(Entry* e) {
    if (!e->waiting) return;
    (e->older ? e->older->newer : oldestWaiting_) = e->newer;
    (e->newer ? e->newer->older : newestWaiting_) = e->older;
    e->waiting = false;
    e->older = e->newer = nullptr;
}

// No longer counted against the bounds (it is closed, or being closed).
void ConnectionWatch::release(Entry* e) {
    stopWaiting(e);
    if (!e->counted) return;
    e->counted = false;
    --counted_;
    if (auto it = perAddress_.find(e->address); it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
}

ConnectionWatch::Entry* ConnectionWatch::opened(int fd, const std::string& address) {
    auto* e = new Entry;
    e->fd = fd;
    e->deadline = Clock::now() + headers_;
    e->address = address;
    std::lock_guard<std::mutex> lock(mutex_);
    if (maxConnections_ != 0 && counted_ >= maxConnections_ && oldestWaiting_) {
        // The socket stays open until its event loop closes it, so its
        // number cannot be reused meanwhile.
        Entry* oldest = oldestWaiting_;
        ::shutdown(oldest->fd, SHUT_RDWR);
        oldest->cut = true;
        release(oldest);
    }
    unsigned fromThere = 0;
    if (auto it = perAddress_.find(address); it != perAddress_.end()) fromThere = it->second;
    if ((maxConnections_ != 0 && counted_ >= maxConnections_) || (maxPerAddress_ != 0 && fromThere >= maxPerAddress_)) {
        ::shutdown(fd, SHUT_RDWR);
        e->cut = true;
    } else {
        ++perAddress_[address];
        ++counted_;
        e->counted = true;
        startWaiting(e);
    }
    entries_.insert(e);
    return e;
}

void ConnectionWatch::setDeadline(Entry* entry, Clock::time_point deadline) {
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->deadline = deadline;
}

void ConnectionWatch::headersReceived(Entry* entry) {
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->deadline = Clock::now() + body_;
    stopWaiting(entry);
}

void ConnectionWatch::bodyReceived(Entry* entry) { setDeadline(entry, Clock::time_point::max()); }

void ConnectionWatch::requestDone(Entry* entry) {
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->deadline = Clock::now() + idle_ + headers_;
    if (entry->counted && !entry->cut) startWaiting(entry);
}

void ConnectionWatch::pageStarted(Entry* entry, std::function<void()> gone) {
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->gone = std::move(gone);
    paging_.insert(entry);
}

void ConnectionWatch::pageEnded(Entry* entry) {
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->gone = nullptr;
    paging_.erase(entry);
}

void ConnectionWatch::closed(Entry* entry) {
    if (!entry) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.erase(entry);
        paging_.erase(entry);
        release(entry);
    }
    delete entry;
}

void ConnectionWatch::lookForGoneClients(std::vector<std::function<void()>>& calls) {
    // Those with a page running (suspended, so their event loop does not
    // look), and those waiting for their request: the loop misses an end
    // that comes right behind the first bytes of a request, and would keep
    // the connection until its deadline.
    polled_.clear();
    of_.clear();
    for (Entry* e : paging_) {
        polled_.push_back({e->fd, POLLRDHUP, 0});
        of_.push_back(e);
    }
    for (Entry* e = oldestWaiting_; e; e = e->newer) {
        polled_.push_back({e->fd, POLLRDHUP, 0});
        of_.push_back(e);
    }
    if (polled_.empty() || ::poll(polled_.data(), polled_.size(), 0) <= 0) return;
    for (size_t i = 0; i < polled_.size(); ++i) {
        if (!(polled_[i].revents & (POLLRDHUP | POLLHUP | POLLERR))) continue;
        Entry* e = of_[i];
        if (e->waiting) {
            ::shutdown(e->fd, SHUT_RDWR);
            e->cut = true;
            stopWaiting(e);
            continue;
        }
        if (e->gone) calls.push_back(std::move(e->gone));
        e->gone = nullptr;
        paging_.erase(e);
    }
}

void ConnectionWatch::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<std::function<void()>> calls;
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(200));
        const Clock::time_point now = Clock::now();
        for (Entry* e : entries_) {
            if (e->cut || e->deadline > now) continue;
            // The socket stays open (the event loop owns it and closes it
            // once it sees the end), so its number cannot be reused yet.
            ::shutdown(e->fd, SHUT_RDWR);
            e->cut = true;
            stopWaiting(e);
        }
        lookForGoneClients(calls);
        if (calls.empty()) continue;
        lock.unlock();
        for (auto& call : calls) call();
        calls.clear();
        lock.lock();
    }
}

}  // namespace qv
