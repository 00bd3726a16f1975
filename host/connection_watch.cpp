/*
 * Cuts off connections that pass a time or count limit by shutting their sockets down. Calls made
 * as a request advances move its entry's deadline, and one thread compares the deadlines with the
 * clock; a mutex guards the entries and the counts. An entry lives from opened() to closed(), or
 * to the destructor if closed() was not called.
 */
#include "host/connection_watch.h"

#include <sys/socket.h>

#include <vector>

namespace qv {

struct ConnectionWatch::Entry {
    int fd;
    Clock::time_point deadline;
    std::string address;
    bool cut = false;
    bool counted = false;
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

ConnectionWatch::Entry* ConnectionWatch::opened(int fd, const std::string& address) {
    auto* e = new Entry{fd, Clock::now() + headers_, address};
    std::lock_guard<std::mutex> lock(mutex_);
    unsigned& fromThere = perAddress_[address];
    if ((maxConnections_ != 0 && counted_ >= maxConnections_) || (maxPerAddress_ != 0 && fromThere >= maxPerAddress_)) {
        // The lookup above created a zero count for a new address; a refused connection must not
        // leave it behind.
        if (fromThere == 0) perAddress_.erase(address);
        ::shutdown(fd, SHUT_RDWR);
        // The refused entry stays uncounted, so closed() will not lower counts that it never
        // raised.
        e->cut = true;
    } else {
        ++fromThere;
        ++counted_;
        e->counted = true;
    }
    entries_.insert(e);
    return e;
}

void ConnectionWatch::setDeadline(Entry* entry, Clock::time_point deadline) {
    if (!entry) return;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->deadline = deadline;
}

void ConnectionWatch::headersReceived(Entry* entry) { setDeadline(entry, Clock::now() + body_); }
void ConnectionWatch::bodyReceived(Entry* entry) { setDeadline(entry, Clock::time_point::max()); }
// Covers the idle wait and the next headers: 60 s idle and 10 s for headers give 70 s.
void ConnectionWatch::requestDone(Entry* entry) { setDeadline(entry, Clock::now() + idle_ + headers_); }

void ConnectionWatch::closed(Entry* entry) {
    if (!entry) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock before the delete below, so run() cannot meet a freed entry.
        entries_.erase(entry);
        if (entry->counted) {
            --counted_;
            if (auto it = perAddress_.find(entry->address); it != perAddress_.end() && --it->second == 0)
                perAddress_.erase(it);
        }
    }
    delete entry;
}

void ConnectionWatch::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Sets the precision: a cut can come about 200 ms after its deadline.
        wake_.wait_for(lock, std::chrono::milliseconds(200));
        const Clock::time_point now = Clock::now();
        for (Entry* e : entries_) {
            if (e->cut || e->deadline > now) continue;
            // The socket stays open (the event loop owns it and closes it
            // once it sees the end), so its number cannot be reused yet.
            ::shutdown(e->fd, SHUT_RDWR);
            e->cut = true;
        }
    }
}

}  // namespace qv
