#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace qv {

// A page's body: the bytes written, in order. It grows in memory of its own
// unless it is given a region first (memory that the host sends from, such
// as a slot of a worker's shared memory): then the bytes are written
// straight there while they fit, and move to its own memory, once, when the
// body outgrows the region. Clearing the body starts it in its region again.
class QV_API ResponseBody {
public:
    ResponseBody() = default;
    // Starts empty in `memory`'s allocation (a previous page's body).
    explicit ResponseBody(std::string memory) : own_(std::move(memory)) { own_.clear(); }
    // A moved-from body is empty and has no region.
    ResponseBody(ResponseBody&& other) noexcept;
    ResponseBody& operator=(ResponseBody&& other) noexcept;
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;

    // Empties the body and writes it into `capacity` bytes at `region` from
    // now on (the region must outlive the body's use of it); a null region
    // gives the body its own memory again.
    void placeIn(char* region, size_t capacity);

    void append(std::string_view bytes);
    // Drops everything written (back into the region, if there is one).
    void clear();

    std::string_view bytes() const { return inRegion() ? std::string_view(region_, regionSize_) : own_; }
    size_t size() const { return inRegion() ? regionSize_ : own_.size(); }
    // True while the bytes lie in the region given to placeIn.
    bool inRegion() const { return region_ && !outgrown_; }

    // The bytes as a string of the body's own, moving them out of the region
    // first if they are there (the region is not used again until clear()).
    const std::string& text();
    // The memory of its own, for a later body (capacity() tells its size).
    size_t capacity() const { return own_.capacity(); }

private:
    void leaveRegion(size_t more);

    std::string own_;
    char* region_ = nullptr;
    size_t regionCapacity_ = 0;
    size_t regionSize_ = 0;
    bool outgrown_ = false;
};

}  // namespace qv
