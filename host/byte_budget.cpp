/*
 * Counts bytes under one mutex: used_ is the sum of what live holds have taken, and each hold
 * remembers its own share. Destroying a hold returns that share and wakes the callers waiting in
 * take(). A hold shares ownership of its budget, so the budget outlives it.
 */
#include "host/byte_budget.h"

namespace qv {

std::shared_ptr<ByteBudget> ByteBudget::make(size_t total, size_t each) {
    return std::shared_ptr<ByteBudget>(new ByteBudget(total, std::min(each, total)));
}

ByteBudget::Hold::~Hold() {
    if (bytes_ != 0) budget_->giveBack(bytes_);
}

bool ByteBudget::Hold::grow(size_t more) {
    ByteBudget& b = *budget_;
    std::lock_guard<std::mutex> lock(b.mutex_);
    // Compares with the room left, so a huge `more` cannot overflow a sum: with each_ at 100 and
    // bytes_ at 80, 30 is refused because 30 > 20.
    if (more > b.each_ - bytes_ || more > b.total_ - b.used_) return false;
    b.used_ += more;
    bytes_ += more;
    return true;
}

std::unique_ptr<ByteBudget::Hold> ByteBudget::open() { return std::unique_ptr<Hold>(new Hold(shared_from_this())); }

std::unique_ptr<ByteBudget::Hold> ByteBudget::take(size_t bytes, Clock::time_point until) {
    if (!fitsOne(bytes)) return nullptr;
    std::unique_ptr<Hold> hold(new Hold(shared_from_this()));
    std::unique_lock<std::mutex> lock(mutex_);
    if (!freed_.wait_until(lock, until, [&] { return bytes <= total_ - used_; })) return nullptr;
    used_ += bytes;
    hold->bytes_ = bytes;
    return hold;
}

size_t ByteBudget::used() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
}

void ByteBudget::giveBack(size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}

}  // namespace qv
