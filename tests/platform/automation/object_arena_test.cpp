// Objects made side by side in an arena: each lives and dies on its own,
// and the memory they share outlives the last of them (the sanitizer build
// reports any block freed too early or never).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/class_info.h"
#include "platform/automation/object_arena.h"

namespace qv {
namespace {

// An object carrying bytes of its own beside it in the arena.
// A base before Object puts a Piece's Object part away from its start: the
// arena must find the block from the Object part.
struct SecondBase {
    virtual ~SecondBase() = default;
    int64_t padding = 0;
};

class Piece final : public SecondBase, public Object {
public:
    explicit Piece(int id, bool fail = false) : id_(id) {
        if (fail) throw std::runtime_error("refused");
    }
    int id() const { return id_; }
    char* bytes = nullptr;
    size_t size = 0;
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<Piece>("Piece", "Test.Piece").build();
        return info;
    }

private:
    int id_;
};

Ref<Piece> makePiece(ObjectArena& arena, int id, size_t extra) {
    char* bytes = nullptr;
    Ref<Piece> p = arena.makeWithBytes<Piece>(extra, bytes, id);
    p->bytes = bytes;
    p->size = extra;
    std::memset(bytes, 'a' + id % 26, extra);
    return p;
}

bool intact(const Piece& p) {
    return std::all_of(p.bytes, p.bytes + p.size, [&](char c) { return c == 'a' + p.id() % 26; });
}

TEST(ObjectArena, ObjectsOutliveTheArenaAndEachOtherInAnyOrder) {
    const int64_t before = Object::liveCount();
    std::vector<Ref<Piece>> pieces;
    {
        ObjectArena arena;
        // Small ones over many blocks, and some too large to share a block.
        for (int i = 0; i < 20000; ++i) pieces.push_back(makePiece(arena, i, i % 1000 == 0 ? 100000 : size_t(i % 97)));
    }
    EXPECT_EQ(Object::liveCount() - before, 20000);
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(7));
    // Drop all but every 500th; the kept ones, spread over the blocks, stay whole.
    std::vector<Ref<Piece>> kept;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (i % 500 == 0) kept.push_back(pieces[i]);
    pieces.clear();
    ASSERT_EQ(kept.size(), 40u);
    for (const Ref<Piece>& p : kept) EXPECT_TRUE(intact(*p)) << p->id();
    kept.clear();
    EXPECT_EQ(Object::liveCount(), before);
}

TEST(ObjectArena, ObjectsReleasedWhileTheArenaStillFillsTheirBlock) {
    const int64_t before = Object::liveCount();
    ObjectArena arena;
    for (int i = 0; i < 1000; ++i) makePiece(arena, i, 8);  // each released at once
    Ref<Piece> last = makePiece(arena, 1, 8);
    EXPECT_TRUE(intact(*last));
    last = nullptr;
    EXPECT_EQ(Object::liveCount(), before);
}

TEST(ObjectArena, ObjectsReleasedOnOtherThreads) {
    const int64_t before = Object::liveCount();
    std::vector<Ref<Piece>> halves[2];
    {
        ObjectArena arena;
        for (int i = 0; i < 20000; ++i) halves[i % 2].push_back(makePiece(arena, i, 24));
    }
    std::thread a([&] { halves[0].clear(); });
    std::thread b([&] { halves[1].clear(); });
    a.join();
    b.join();
    EXPECT_EQ(Object::liveCount(), before);
}

TEST(ObjectArena, AFailedConstructorLeavesNothingBehind) {
    const int64_t before = Object::liveCount();
    {
        ObjectArena arena;
        Ref<Piece> kept = arena.make<Piece>(1);
        char* bytes = nullptr;
        for (size_t extra : {size_t(0), size_t(100000)})
            EXPECT_THROW(arena.makeWithBytes<Piece>(extra, bytes, 2, true), std::runtime_error);
        EXPECT_EQ(Object::liveCount() - before, 1);
    }
    EXPECT_EQ(Object::liveCount(), before);
}

}  // namespace
}  // namespace qv
