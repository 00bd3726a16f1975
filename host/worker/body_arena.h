#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qv {

// The shared memory through which a worker hands page bodies to the front
// process without sending them over its socket: a memory file that the
// worker makes, sealed so that its size can never change, holding a page of
// slot states and then kSlots slots of kSlotBytes each. The worker writes a
// body into a free slot and answers with the slot's number and the body's
// length; the front sends the body to the client straight from its own
// mapping and frees the slot when the client has it. A body that does not
// fit, or finds every slot taken by slow clients, goes over the socket.
namespace body_arena {

inline constexpr size_t kSlots = 8;
inline constexpr size_t kSlotBytes = size_t(1) << 20;
inline constexpr size_t kStateBytes = 4096;
inline constexpr size_t kFileBytes = kStateBytes + kSlots * kSlotBytes;

}  // namespace body_arena

class BodyArena;

// A body in a slot of the front's mapping: the slot stays taken and the
// mapping alive until the last copy of this is gone, whatever happens to the
// worker meanwhile.
class SharedBody {
public:
    SharedBody(std::shared_ptr<BodyArena> arena, uint32_t slot, size_t length);
    ~SharedBody();
    SharedBody(const SharedBody&) = delete;
    SharedBody& operator=(const SharedBody&) = delete;

    std::string_view bytes() const;

private:
    std::shared_ptr<BodyArena> arena_;
    uint32_t slot_;
    size_t length_;
};

// The front's side: one worker's memory file, mapped.
class BodyArena : public std::enable_shared_from_this<BodyArena> {
public:
    // Takes the descriptor (closing it in every case) and maps it; nullptr
    // when it is not a memory file sealed at exactly the expected size.
    static std::shared_ptr<BodyArena> adopt(int fd);
    ~BodyArena();
    BodyArena(const BodyArena&) = delete;
    BodyArena& operator=(const BodyArena&) = delete;

    // The body that the worker says it wrote into `slot`; nullopt (and the
    // worker is not to be believed further) when the slot does not exist,
    // the length runs past it, or the front still holds that slot.
    std::optional<std::shared_ptr<const SharedBody>> claim(uint64_t slot, uint64_t length);

private:
    friend class SharedBody;
    explicit BodyArena(char* map) : map_(map) {}
    void release(uint32_t slot);

    char* const map_;
    // The front's own record of the slots it holds; the states in the
    // mapping are only what it tells the worker.
    std::atomic<bool> held_[body_arena::kSlots] = {};
};

// The worker's side: makes the memory file and places bodies in it.
class BodyArenaWriter {
public:
    // Makes and maps the memory file; when that fails, no body is ever
    // placed.
    BodyArenaWriter();
    ~BodyArenaWriter();
    BodyArenaWriter(const BodyArenaWriter&) = delete;
    BodyArenaWriter& operator=(const BodyArenaWriter&) = delete;

    // A free slot for a body to be written into where it lies: the lowest,
    // so that a worker whose bodies are sent quickly keeps touching the same
    // memory. Nullopt when none is free. The slot stays free (and may be
    // offered again) until taken.
    struct FreeSlot {
        uint32_t number;
        char* bytes;  // kSlotBytes of them
    };
    std::optional<FreeSlot> freeSlot() const;
    // Marks a slot that freeSlot() offered taken, by a body of `length`
    // bytes written into it, and returns its number; nullopt for an empty
    // body (which goes over the socket).
    std::optional<uint32_t> take(const FreeSlot& slot, size_t length);
    // Copies `body` into a free slot and returns its number; nullopt when it
    // is empty or larger than a slot or no slot is free (the body then goes
    // over the socket).
    std::optional<uint32_t> place(std::string_view body);
    // The memory file's descriptor while the front has not been sent it
    // (-1 otherwise); sent() closes it, the mapping being all the worker
    // needs from then on.
    int unsentFd() const { return fd_; }
    void sent();

private:
    int fd_ = -1;
    char* map_ = nullptr;
};

}  // namespace qv
