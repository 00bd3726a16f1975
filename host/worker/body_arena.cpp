#include "host/worker/body_arena.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace qv {
namespace {

using body_arena::kFileBytes;
using body_arena::kSlotBytes;
using body_arena::kSlots;
using body_arena::kStateBytes;

// A slot's state word in the mapping: kFree when the front has let it go,
// kUsed from the moment the worker writes a body into it.
constexpr uint32_t kFree = 0;
constexpr uint32_t kUsed = 1;

std::atomic_ref<uint32_t> stateOf(char* map, size_t slot) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(map + slot * sizeof(uint32_t)));
}

char* slotOf(char* map, size_t slot) { return map + kStateBytes + slot * kSlotBytes; }

// Neither side may change the file's size once it is made, so no access
// within the size checked at the start can fault.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

}  // namespace

static_assert(kSlots * sizeof(uint32_t) <= kStateBytes);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

SharedBody::SharedBody(std::shared_ptr<BodyArena> arena, uint32_t slot, size_t length)
    : arena_(std::move(arena)), slot_(slot), length_(length) {}

SharedBody::~SharedBody() { arena_->release(slot_); }

std::string_view SharedBody::bytes() const { return {slotOf(arena_->map_, slot_), length_}; }

std::shared_ptr<BodyArena> BodyArena::adopt(int fd) {
    struct stat st;
    const int seals = ::fcntl(fd, F_GET_SEALS);
    void* map = MAP_FAILED;
    if (seals >= 0 && (seals & kSeals) == kSeals && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        uint64_t(st.st_size) == kFileBytes)
        map = ::mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return nullptr;
    return std::shared_ptr<BodyArena>(new BodyArena(static_cast<char*>(map)));
}

BodyArena::~BodyArena() { ::munmap(map_, kFileBytes); }

std::optional<std::shared_ptr<const SharedBody>> BodyArena::claim(uint64_t slot, uint64_t length) {
    if (slot >= kSlots || length > kSlotBytes || held_[slot].exchange(true)) return std::nullopt;
    return std::make_shared<const SharedBody>(shared_from_this(), uint32_t(slot), size_t(length));
}

void BodyArena::release(uint32_t slot) {
    // The front's record first: once the worker sees the slot free it may
    // answer with it at once.
    held_[slot].store(false);
    stateOf(map_, slot).store(kFree, std::memory_order_release);
}

BodyArenaWriter::BodyArenaWriter() {
    int fd = ::memfd_create("quorvel-bodies", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return;
    void* map = MAP_FAILED;
    if (::ftruncate(fd, off_t(kFileBytes)) == 0 && ::fcntl(fd, F_ADD_SEALS, kSeals) == 0)
        map = ::mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    map_ = static_cast<char*>(map);
}

BodyArenaWriter::~BodyArenaWriter() {
    if (map_) ::munmap(map_, kFileBytes);
    if (fd_ >= 0) ::close(fd_);
}

void BodyArenaWriter::sent() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<BodyArenaWriter::FreeSlot> BodyArenaWriter::freeSlot() const {
    if (!map_) return std::nullopt;
    // Acquire: the front is done with the slot's bytes once it says free.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (stateOf(map_, slot).load(std::memory_order_acquire) == kFree) return FreeSlot{slot, slotOf(map_, slot)};
    return std::nullopt;
}

std::optional<uint32_t> BodyArenaWriter::take(const FreeSlot& slot, size_t length) {
    if (length == 0) return std::nullopt;
    // Only the worker marks a slot used, so it is still free here.
    stateOf(map_, slot.number).store(kUsed, std::memory_order_relaxed);
    return slot.number;
}

std::optional<uint32_t> BodyArenaWriter::place(std::string_view body) {
    if (body.size() > kSlotBytes) return std::nullopt;
    std::optional<FreeSlot> slot = freeSlot();
    if (!slot || body.empty()) return std::nullopt;
    std::memcpy(slot->bytes, body.data(), body.size());
    return take(*slot, body.size());
}

}  // namespace qv
