#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/automation/object.h"
#include "platform/export.h"

namespace qv {

// Makes objects side by side in large blocks of memory instead of one heap
// allocation each: for a loader that makes a million items and links in a
// row. Each object keeps its own count and is destroyed on its own as
// usual; a block is given back when the last object made in it has been
// destroyed (so one item kept by a page keeps its block: 4 to 64 KiB).
//
// One thread fills an arena; the objects may be released on any thread.
class QV_API ObjectArena {
public:
    ObjectArena() = default;
    // Lets go of the block being filled; the objects live on.
    ~ObjectArena();
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

    template <class T, class... A>
    Ref<T> make(A&&... args) {
        char* unused = nullptr;
        return makeWithBytes<T>(0, unused, std::forward<A>(args)...);
    }

    // A new T followed by `extra` bytes of its own in the same block, handed
    // out in `bytes`: they stay valid as long as the object does (the texts
    // of a link, for example).
    template <class T, class... A>
    Ref<T> makeWithBytes(size_t extra, char*& bytes, A&&... args) {
        static_assert(std::is_base_of_v<Object, T>);
        static_assert(alignof(T) <= alignof(std::max_align_t));
        Room room = allocate(sizeof(T) + extra);
        T* object;
        try {
            object = new (room.at) T(std::forward<A>(args)...);
        } catch (...) {
            abandon(room);
            throw;
        }
        adopt(static_cast<Object*>(object), room);
        bytes = static_cast<char*>(room.at) + sizeof(T);
        return Ref<T>::adopt(object);
    }

    // Called by Object once an object of an arena has been destroyed, with
    // the distance to its block that adopt() gave it: the block goes when
    // its last object has.
    static void objectGone(Object* destroyed, uint32_t blockDistance);

    // A piece of memory that objects are made in (see object_arena.cpp).
    struct Block;

private:
    struct Room {
        void* at;
        Block* block;  // the block of a large object made alone, or null
    };

    // Room for `bytes`: in the block being filled, in a new block, or in a
    // block of its own for a large object.
    Room allocate(size_t bytes);
    // Counts the object in its block and tells it where the block starts.
    void adopt(Object* object, const Room& room);
    // Gives back the room of an object whose constructor failed.
    void abandon(const Room& room);
    // Stops filling the current block.
    void retire();

    Block* block_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    int64_t made_ = 0;  // objects made in block_ so far
    size_t blockBytes_ = 0;  // the size of the last block made
};

}  // namespace qv
