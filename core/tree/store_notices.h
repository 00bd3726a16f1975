#pragma once

#include <memory>
#include <string>

namespace qv {

class Tree;

// Hears of saves that other servers make to the PostgreSQL databases whose
// trees this process keeps in its tree cache, so that a save acknowledged
// by any instance shows on the next page of every instance (read your
// writes across instances), without a query per page.
//
// A checked save notifies the channel "quorvel_trees" in its transaction
// (delivered on commit) with the number of the tree's identity; another
// program may notify the same channel, with an empty payload for "every
// tree of this database". For each database, this process keeps one libpq
// connection that listens on the channel; poll() reads what arrived without
// waiting and bumps the store generations of the trees named, which every
// worker's cache compares. A database reached through a DSN alone, or that
// cannot be reached, is not listened to: its trees are read again after
// their cache time, as before. One thread per process uses it.
class StoreNotices {
public:
    static StoreNotices& instance();

    // Listens to the database of `tree` (a database tree just kept in the
    // cache) and remembers its identity. Does nothing for other databases,
    // and raises nothing: a database that cannot be listened to is tried
    // again after a while.
    void watch(const Tree& tree, const std::string& identity);
    // Takes every notice that arrived (no waiting): one socket read per
    // listened database, nothing at all while none is.
    void poll();

    ~StoreNotices();

private:
    StoreNotices();
    struct Listener;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qv
