// The shared memory through which workers hand page bodies to the front:
// what the front accepts as a worker's memory file, the slots it accepts a
// body in, and that a body stays readable after the worker is gone.
#include "host/worker/body_arena.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace qv {
namespace {

using body_arena::kFileBytes;
using body_arena::kSlotBytes;
using body_arena::kSlots;

// A memory file of `bytes`, sealed with `seals` (0: none).
int memoryFile(size_t bytes, int seals) {
    int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, off_t(bytes)), 0);
    if (seals != 0) {
        EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
    }
    return fd;
}

// What the front makes of the writer's file, as a worker passes it.
std::shared_ptr<BodyArena> adoptFrom(const BodyArenaWriter& writer) { return BodyArena::adopt(::dup(writer.unsentFd())); }

TEST(BodyArena, TakesOnlyAMemoryFileThatCannotChangeSize) {
    constexpr int kSized = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    struct Case {
        const char* what;
        int fd;
    };
    char plain[] = "/tmp/qv-body-arena-XXXXXX";
    const int plainFd = ::mkstemp(plain);
    ASSERT_GE(plainFd, 0);
    ::unlink(plain);
    ASSERT_EQ(::ftruncate(plainFd, off_t(kFileBytes)), 0);
    const std::vector<Case> refused = {
        {"not sealed", memoryFile(kFileBytes, 0)},
        {"may still shrink", memoryFile(kFileBytes, F_SEAL_GROW | F_SEAL_SEAL)},
        {"smaller", memoryFile(kFileBytes - 1, kSized)},
        {"larger", memoryFile(kFileBytes + 4096, kSized)},
        {"a plain file", plainFd},
    };
    for (const Case& c : refused) EXPECT_EQ(BodyArena::adopt(c.fd), nullptr) << c.what;
    // Each descriptor was closed, taken or not.
    for (const Case& c : refused) EXPECT_EQ(::fcntl(c.fd, F_GETFD), -1) << c.what;

    BodyArenaWriter writer;
    ASSERT_GE(writer.unsentFd(), 0);
    // A worker cannot take memory from under the front's mapping.
    EXPECT_EQ(::ftruncate(writer.unsentFd(), 4096), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(adoptFrom(writer), nullptr);
}

TEST(BodyArena, RefusesASlotOrLengthOutsideItAndASlotStillBeingSent) {
    BodyArenaWriter writer;
    std::shared_ptr<BodyArena> arena = adoptFrom(writer);
    ASSERT_NE(arena, nullptr);
    EXPECT_FALSE(arena->claim(kSlots, 1));
    EXPECT_FALSE(arena->claim(uint64_t(-1), 1));
    EXPECT_FALSE(arena->claim(0, kSlotBytes + 1));
    EXPECT_FALSE(arena->claim(0, uint64_t(-1)));
    auto last = arena->claim(kSlots - 1, kSlotBytes);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)->bytes().size(), kSlotBytes);
    // Held until the last copy is gone, then free again.
    EXPECT_FALSE(arena->claim(kSlots - 1, 1));
    last.reset();
    EXPECT_TRUE(arena->claim(kSlots - 1, 1));
}

TEST(BodyArena, TheWorkerWritesOnlyFreeSlotsAndABodyOutlivesIt) {
    std::shared_ptr<BodyArena> arena;
    std::shared_ptr<const SharedBody> first, second;
    {
        BodyArenaWriter writer;
        arena = adoptFrom(writer);
        ASSERT_NE(arena, nullptr);
        EXPECT_FALSE(writer.place(""));
        EXPECT_FALSE(writer.place(std::string(kSlotBytes + 1, 'x')));
        ASSERT_EQ(writer.place("first"), 0u);
        first = *arena->claim(0, 5);
        ASSERT_EQ(writer.place(std::string(kSlotBytes, 's')), 1u);
        second = *arena->claim(1, kSlotBytes);
        // The lowest slot that the front does not hold; a slot it has let
        // go is written again.
        ASSERT_EQ(writer.place("sent at once"), 2u);
        ASSERT_TRUE(arena->claim(2, 12));
        // Every slot taken, a body goes over the socket instead.
        std::vector<std::shared_ptr<const SharedBody>> all;
        for (uint32_t slot = 2; slot < kSlots; ++slot) {
            ASSERT_EQ(writer.place("held"), slot);
            all.push_back(*arena->claim(slot, 4));
        }
        EXPECT_FALSE(writer.place("none free"));
        first.reset();
        EXPECT_EQ(writer.place("again"), 0u);
        first = *arena->claim(0, 5);
    }
    // The worker's mapping and descriptor are gone; the front's bodies stay.
    arena.reset();
    EXPECT_EQ(first->bytes(), "again");
    EXPECT_EQ(second->bytes(), std::string(kSlotBytes, 's'));
}

}  // namespace
}  // namespace qv
