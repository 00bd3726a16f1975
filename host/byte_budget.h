#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace qv {

// A bound on the bytes that many holders keep in memory together, and on
// what one holder may keep: the front process's answers waiting for slow
// clients, or the request bodies coming in. A holder takes its bytes before
// it makes room for them, so the bound holds at every moment; what a Hold
// took goes back when the Hold is gone. Safe from many threads.
class ByteBudget : public std::enable_shared_from_this<ByteBudget> {
public:
    using Clock = std::chrono::steady_clock;
    // `total` for all holders together, at most `each` for one.
    static std::shared_ptr<ByteBudget> make(size_t total, size_t each);
    ByteBudget(const ByteBudget&) = delete;
    ByteBudget& operator=(const ByteBudget&) = delete;

    class Hold {
    public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // Takes `more` bytes now, without waiting; false (and nothing
        // taken) when the holder or all together would pass their bound.
        bool grow(size_t more);
        size_t bytes() const { return bytes_; }

    private:
        friend class ByteBudget;
        explicit Hold(std::shared_ptr<ByteBudget> budget) : budget_(std::move(budget)) {}
        std::shared_ptr<ByteBudget> budget_;
        size_t bytes_ = 0;
    };

    // An empty hold, for bytes that come in pieces (see Hold::grow).
    std::unique_ptr<Hold> open();
    // A hold of `bytes`, waiting until `until` for other holders to give
    // theirs back; nullptr when they did not in time, or at once when
    // `bytes` is more than one holder may keep (see fitsOne()).
    std::unique_ptr<Hold> take(size_t bytes, Clock::time_point until);

    bool fitsOne(size_t bytes) const { return bytes <= each_; }
    size_t total() const { return total_; }
    size_t each() const { return each_; }
    // The bytes held now (for tests and benchmarks).
    size_t used() const;

private:
    ByteBudget(size_t total, size_t each) : total_(total), each_(each) {}
    void giveBack(size_t bytes);

    const size_t total_, each_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    size_t used_ = 0;
};

}  // namespace qv
