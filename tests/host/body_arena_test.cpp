// The shared memory through which workers hand page bodies to the front:
// what the front accepts as a worker's memory file, the slots it accepts a
// body in, that a body stays readable after the worker is gone, and a page
// body written straight into a slot.
#include "host/worker/body_arena.h"
#include "platform/page/response_body.h"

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

// A page's body placed in a free slot, written as a page writes it, then
// answered with as the worker does: in its slot while it fit, else from the
// body's own memory (which a slot never takes: it is too large).
TEST(BodyArena, APageBodyIsWrittenStraightIntoAFreeSlotWhileItFits) {
    const std::string big(size_t(3) << 20, 'b');
    // Each write: `bytes` of big's letters, or a Clear for 0.
    struct Case {
        const char* what;
        std::vector<size_t> writes;
        size_t length;
        bool inSlot;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0, true},
        {"one byte", {1}, 1, true},
        {"a slot less one, in two writes", {kSlotBytes - 2, 1}, kSlotBytes - 1, true},
        {"a slot, in two writes", {kSlotBytes - 1, 1}, kSlotBytes, true},
        {"a slot and one, the last write", {kSlotBytes, 1}, kSlotBytes + 1, false},
        {"a slot and one, in one write", {kSlotBytes + 1}, kSlotBytes + 1, false},
        {"3 MiB in 64 KiB writes", std::vector<size_t>(48, 65536), big.size(), false},
        {"cleared after 3 MiB", {big.size(), 0, 5}, 5, true},
        {"cleared after a slot and one, then a slot", {kSlotBytes + 1, 0, kSlotBytes}, kSlotBytes, true},
    };
    BodyArenaWriter writer;
    std::shared_ptr<BodyArena> arena = adoptFrom(writer);
    ASSERT_NE(arena, nullptr);
    ResponseBody body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<BodyArenaWriter::FreeSlot> slot = writer.freeSlot();
        ASSERT_TRUE(slot);
        body.placeIn(slot->bytes, kSlotBytes);
        std::string expected;
        for (size_t n : c.writes) {
            if (n == 0) {
                body.clear();
                expected.clear();
                continue;
            }
            // Each write its own letters, so a piece out of place shows.
            const std::string piece(n, char('a' + expected.size() % 26));
            body.append(piece);
            expected += piece;
        }
        ASSERT_EQ(expected.size(), c.length);
        EXPECT_EQ(body.inRegion(), c.inSlot);
        EXPECT_TRUE(body.bytes() == expected) << body.size() << " bytes";
        if (!c.inSlot) {
            EXPECT_FALSE(writer.place(body.bytes()));
            continue;
        }
        const std::optional<uint32_t> taken = writer.take(*slot, body.size());
        if (c.length == 0) {
            // An empty body goes over the socket; the slot stays free.
            EXPECT_FALSE(taken);
            continue;
        }
        ASSERT_EQ(taken, slot->number);
        auto sent = arena->claim(*taken, body.size());
        ASSERT_TRUE(sent);
        EXPECT_TRUE((*sent)->bytes() == expected);
        // The next body goes into another slot while the front holds this one.
        std::optional<BodyArenaWriter::FreeSlot> next = writer.freeSlot();
        ASSERT_TRUE(next);
        EXPECT_NE(next->number, slot->number);
    }
}

TEST(BodyArena, WithEverySlotHeldAPageBodyHasItsOwnMemory) {
    BodyArenaWriter writer;
    std::shared_ptr<BodyArena> arena = adoptFrom(writer);
    ASSERT_NE(arena, nullptr);
    std::vector<std::shared_ptr<const SharedBody>> held;
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        ASSERT_EQ(writer.place("held"), slot);
        held.push_back(*arena->claim(slot, 4));
    }
    EXPECT_FALSE(writer.freeSlot());
    ResponseBody body;
    body.placeIn(nullptr, kSlotBytes);
    body.append("over the socket");
    EXPECT_FALSE(body.inRegion());
    EXPECT_EQ(body.bytes(), "over the socket");
    // The front's bodies are untouched.
    for (const auto& h : held) EXPECT_EQ(h->bytes(), "held");
}

// The body as a string (what in-process callers read) moves out of its
// slot; later writes stay out of it until a Clear.
TEST(BodyArena, APageBodyReadAsTextLeavesItsSlot) {
    BodyArenaWriter writer;
    std::optional<BodyArenaWriter::FreeSlot> slot = writer.freeSlot();
    ASSERT_TRUE(slot);
    ResponseBody body;
    body.placeIn(slot->bytes, kSlotBytes);
    body.append("in the slot");
    EXPECT_EQ(body.text(), "in the slot");
    EXPECT_FALSE(body.inRegion());
    body.append(", then out");
    EXPECT_EQ(body.bytes(), "in the slot, then out");
    body.clear();
    body.append("back");
    EXPECT_TRUE(body.inRegion());
    EXPECT_EQ(std::string_view(slot->bytes, 4), "back");
}

}  // namespace
}  // namespace qv
