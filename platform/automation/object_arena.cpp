#include "platform/automation/object_arena.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace qv {

// A block starts with its count of live objects. While the arena fills it,
// the count holds a large bias besides: objects made in it may already be
// released (on any thread) before the arena knows how many it made, and
// the bias keeps the count above zero until the arena stops filling the
// block and takes the bias back, less the number of objects it made.
struct alignas(std::max_align_t) ObjectArena::Block {
    static constexpr int64_t kBias = int64_t(1) << 40;
    std::atomic<int64_t> live{kBias};
};

namespace {

// Blocks double from the first size to the largest, so that a small tree
// holds a small block and a large one few blocks.
constexpr size_t kFirstBlockBytes = size_t(4) << 10;
constexpr size_t kBlockBytes = size_t(64) << 10;
// Anything larger gets a block of its own, so that a block holds many
// objects and little of it is left over unused.
constexpr size_t kLargeBytes = kFirstBlockBytes / 2;
constexpr size_t kAlign = alignof(std::max_align_t);
// Objects keep the distance back to their block in units of 8 bytes (an
// object's address is always a multiple of that).
constexpr size_t kDistanceUnit = 8;

size_t roundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

ObjectArena::Block* newBlock(size_t bytes) {
    void* memory = std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    return new (memory) ObjectArena::Block;
}

// Takes `count` from a block's live count; frees the block when that was
// the rest of it.
void dropFrom(ObjectArena::Block* block, int64_t count) {
    if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        std::free(block);
    }
}

}  // namespace

ObjectArena::~ObjectArena() { retire(); }

void ObjectArena::retire() {
    if (!block_) return;
    dropFrom(block_, Block::kBias - made_);
    block_ = nullptr;
    next_ = end_ = nullptr;
    made_ = 0;
}

ObjectArena::Room ObjectArena::allocate(size_t bytes) {
    bytes = roundUp(bytes);
    if (bytes > kLargeBytes) {
        Block* alone = newBlock(sizeof(Block) + bytes);
        return {reinterpret_cast<char*>(alone) + sizeof(Block), alone};
    }
    if (static_cast<size_t>(end_ - next_) < bytes) {
        const size_t size = std::min(kBlockBytes, std::max(kFirstBlockBytes, 2 * blockBytes_));
        // Room for the object in even the first block.
        static_assert(kFirstBlockBytes >= sizeof(Block) + kLargeBytes);
        Block* fresh = newBlock(size);
        retire();
        block_ = fresh;
        blockBytes_ = size;
        next_ = reinterpret_cast<char*>(fresh) + sizeof(Block);
        end_ = reinterpret_cast<char*>(fresh) + size;
    }
    char* at = next_;
    next_ += bytes;
    return {at, nullptr};
}

void ObjectArena::adopt(Object* object, const Room& room) {
    Block* block = room.block ? room.block : block_;
    const size_t distance = static_cast<size_t>(reinterpret_cast<char*>(object) - reinterpret_cast<char*>(block));
    object->arenaDistance_ = static_cast<uint32_t>(distance / kDistanceUnit);
    if (room.block)
        dropFrom(room.block, Block::kBias - 1);  // the block of one object
    else
        ++made_;
}

void ObjectArena::abandon(const Room& room) {
    if (room.block) dropFrom(room.block, Block::kBias);
}

void ObjectArena::objectGone(Object* destroyed, uint32_t blockDistance) {
    char* start = reinterpret_cast<char*>(destroyed) - size_t(blockDistance) * kDistanceUnit;
    dropFrom(reinterpret_cast<Block*>(start), 1);
}

}  // namespace qv
