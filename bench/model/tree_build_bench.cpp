// Builds and releases a 1,000,000-item tree (fan-out 8) through the typed
// API, the way a loader links items, and reports time and heap bytes per
// item. Links stay empty.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>

#include "core/tree/tree.h"

namespace qv {
namespace {

constexpr int kItems = 1000000;
constexpr int kFanOut = 8;

size_t heapInUse() { return mallinfo2().uordblks; }

// Breadth-first: every item gets up to kFanOut children, ids and levels set
// as a loader sets them.
Ref<Tree> buildTree() {
    Ref<Tree> tree = make<Tree>();
    Ref<Item> root = make<Item>();
    root->setId(1);
    tree->setRoot(root);
    tree->loadedItems()->add(root);
    int made = 1;
    for (size_t parentPos = 1; made < kItems; ++parentPos) {
        Ref<Item> parent = tree->loadedItems()->at(parentPos);
        Ref<Item> child = parent->addChild();
        for (int i = 0; i < kFanOut && made < kItems; ++i) {
            if (i > 0) child = child->addSibling();
            child->setId(++made);
            child->setLevel(parent->level() + 1);
            child->setParentId(parent->id());
            child->link();  // every item has its Link
            tree->loadedItems()->add(child);
        }
    }
    tree->setLoaded(true);
    return tree;
}

void BM_BuildAndReleaseTree(benchmark::State& state) {
    double buildSeconds = 0, releaseSeconds = 0, bytesPerItem = 0;
    for (auto _ : state) {
        size_t heapBefore = heapInUse();
        auto t0 = std::chrono::steady_clock::now();
        Ref<Tree> tree = buildTree();
        auto t1 = std::chrono::steady_clock::now();
        bytesPerItem = double(heapInUse() - heapBefore) / kItems;
        tree = nullptr;
        auto t2 = std::chrono::steady_clock::now();
        buildSeconds += std::chrono::duration<double>(t1 - t0).count();
        releaseSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = double(state.iterations());
    state.counters["build_ms"] = buildSeconds / n * 1e3;
    state.counters["release_ms"] = releaseSeconds / n * 1e3;
    state.counters["bytes_per_item"] = bytesPerItem;
    state.counters["items_per_s"] = benchmark::Counter(double(kItems) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildAndReleaseTree)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
