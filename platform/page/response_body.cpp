#include "platform/page/response_body.h"

#include <cstring>
#include <utility>

namespace qv {

ResponseBody::ResponseBody(ResponseBody&& other) noexcept { *this = std::move(other); }

ResponseBody& ResponseBody::operator=(ResponseBody&& other) noexcept {
    if (this == &other) return *this;
    own_ = std::move(other.own_);
    other.own_.clear();
    region_ = std::exchange(other.region_, nullptr);
    regionCapacity_ = std::exchange(other.regionCapacity_, 0);
    regionSize_ = std::exchange(other.regionSize_, 0);
    outgrown_ = std::exchange(other.outgrown_, false);
    return *this;
}

void ResponseBody::placeIn(char* region, size_t capacity) {
    own_.clear();
    region_ = region;
    regionCapacity_ = region ? capacity : 0;
    regionSize_ = 0;
    outgrown_ = false;
}

void ResponseBody::append(std::string_view bytes) {
    if (!inRegion()) {
        own_.append(bytes);
        return;
    }
    if (bytes.size() > regionCapacity_ - regionSize_) {
        leaveRegion(bytes.size());
        own_.append(bytes);
        return;
    }
    // An empty view may have no data pointer, which memcpy must not see.
    if (!bytes.empty()) std::memcpy(region_ + regionSize_, bytes.data(), bytes.size());
    regionSize_ += bytes.size();
}

void ResponseBody::clear() {
    own_.clear();
    regionSize_ = 0;
    outgrown_ = false;
}

const std::string& ResponseBody::text() {
    if (inRegion()) leaveRegion(0);
    return own_;
}

void ResponseBody::leaveRegion(size_t more) {
    // Reserved at twice the size, so that a body that keeps growing is
    // copied a logarithmic number of times, as a string's own growth is.
    own_.reserve(2 * (regionSize_ + more));
    own_.assign(region_, regionSize_);
    regionSize_ = 0;
    outgrown_ = true;
}

}  // namespace qv
