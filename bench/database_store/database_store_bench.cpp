// Loading a 100,000-row tree from SQLite through the database store, every
// column of every row an attribute, beside a minimal ODBC loop that fetches
// the same rows into plain strings and the sqlite3 tool printing them; and
// saving the loaded tree back in one transaction.
//   ./bin/database_store_bench
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/data/menu_database.h"
#include "bench/data/minimal_odbc_loop.h"
#include "core/tree/tree.h"
#include "platform/automation/component_registry.h"
#include "platform/register.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr const char* kSelect = "SELECT * FROM menu ORDER BY QVITEMID";

qv::bench::MenuDatabase& database() {
    static qv::bench::MenuDatabase db(kRows + 1, "qv-db-store-bench");
    return db;
}

qv::Ref<qv::Tree> menuTree() {
    static const bool registered = (qv::registerPlatformComponents(qv::ComponentRegistry::instance()), true);
    (void)registered;
    qv::Ref<qv::Tree> tree = qv::make<qv::Tree>();
    tree->setName("Menu");
    tree->setDataSource("ODBC");
    tree->setConnectString(database().connect);
    tree->setSqlSelectString(kSelect);
    tree->setSqlCleanString("DELETE FROM menu");
    tree->setSqlAddString("SELECT * FROM menu");
    return tree;
}

// The yardstick (bench/data/minimal_odbc_loop.h) over the same query.
void BM_MinimalOdbcLoop(benchmark::State& state) {
    qv::bench::MinimalOdbcLoop loop(database().connect);
    int64_t rows = 0;
    for (auto _ : state) rows += loop.fetchAll(kSelect);
    state.SetItemsProcessed(rows);
}

// Tree.LoadItems of the whole table: every row an item with ten
// attributes. Releasing the tree is not timed.
void BM_LoadItemsFromDatabase(benchmark::State& state) {
    int64_t rows = 0;
    for (auto _ : state) {
        qv::Ref<qv::Tree> tree = menuTree();
        qv::Variant from = qv::Variant::omitted(), maxLevel = qv::Variant::omitted();
        tree->loadItems(from, maxLevel);
        rows += tree->loadedItems()->count() + 1;  // the back-link row is read too
        if (tree->loadedItems()->count() != kRows || tree->root()->attributes()->count() != 10)
            state.SkipWithError("unexpected load");
        state.PauseTiming();
        tree = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(rows);
}

// The sqlite3 tool printing every row (to /dev/null).
void BM_Sqlite3Tool(benchmark::State& state) {
    std::string command = "sqlite3 '" + database().file.string() + "' '" + kSelect + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * (kRows + 1));
}

// Tree.SaveItems of the loaded tree: the clean statement, then the
// back-link row and 100,000 item rows, in one transaction.
void BM_SaveItemsToDatabase(benchmark::State& state) {
    qv::Ref<qv::Tree> tree = menuTree();
    qv::Variant from = qv::Variant::omitted(), maxLevel = qv::Variant::omitted();
    tree->loadItems(from, maxLevel);
    int64_t rows = 0;
    for (auto _ : state) {
        tree->saveItems();
        rows += kRows + 1;
    }
    state.SetItemsProcessed(rows);
}

BENCHMARK(BM_MinimalOdbcLoop)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadItemsFromDatabase)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Sqlite3Tool)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_SaveItemsToDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
