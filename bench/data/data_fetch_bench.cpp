// Reading a 100,000-row menu table from SQLite through the SQLite ODBC
// driver: a minimal ODBC loop into plain strings (the yardstick), the
// Recordset through its typed API and through invoke (as the stores call
// it), and the sqlite3 tool printing the same rows. Also adding the rows
// back through the Recordset in one transaction.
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
#include "platform/automation/class_info.h"
#include "platform/data/connection.h"
#include "platform/data/recordset.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr const char* kSelect = "SELECT * FROM menu";

qv::bench::MenuDatabase& database() {
    static qv::bench::MenuDatabase db(kRows, "qv-data-bench");
    return db;
}

// The yardstick (bench/data/minimal_odbc_loop.h) over the same query.
void BM_MinimalOdbcLoop(benchmark::State& state) {
    qv::bench::MinimalOdbcLoop loop(database().connect);
    int64_t rows = 0;
    for (auto _ : state) rows += loop.fetchAll(kSelect);
    state.SetItemsProcessed(rows);
}

qv::Ref<qv::Recordset> openMenu(const qv::Ref<qv::Connection>& conn, int16_t cursor) {
    auto rs = qv::make<qv::Recordset>();
    rs->setActiveConnection(conn);
    rs->setCursorType(cursor);
    rs->setLockType(3);
    rs->setSource(kSelect);
    rs->open();
    return rs;
}

// Every value of every row as a typed variant, through the C++ API.
void BM_RecordsetTyped(benchmark::State& state) {
    auto conn = qv::make<qv::Connection>();
    conn->open(database().connect);
    int64_t rows = 0;
    for (auto _ : state) {
        auto rs = openMenu(conn, 1);
        size_t columns = rs->fieldCount();
        while (!rs->eof()) {
            for (size_t i = 0; i < columns; ++i) {
                qv::Variant v = rs->value(i);
                benchmark::DoNotOptimize(v);
            }
            ++rows;
            rs->moveNext();
        }
        rs->close();
    }
    state.SetItemsProcessed(rows);
}

// The loader's calls, by member name: EOF, Fields, Count, and each field's
// Value and Name, then MoveNext.
void BM_RecordsetInvoke(benchmark::State& state) {
    auto conn = qv::make<qv::Connection>();
    conn->open(database().connect);
    int64_t rows = 0;
    std::vector<qv::Variant> none, index(1);
    for (auto _ : state) {
        qv::Ref<qv::Object> rs = openMenu(conn, 1);
        while (!rs->invoke("EOF", qv::MemberKind::Get, none).toBool()) {
            qv::Ref<qv::Object> fields = rs->invoke("Fields", qv::MemberKind::Get, none).toObject();
            int32_t columns = fields->invoke("Count", qv::MemberKind::Get, none).toI4();
            for (int32_t i = 0; i < columns; ++i) {
                index[0] = qv::Variant(i);
                qv::Ref<qv::Object> field = fields->invoke("Item", qv::MemberKind::Get, index).toObject();
                qv::Variant value = field->invoke("Value", qv::MemberKind::Get, none);
                qv::Variant name = field->invoke("Name", qv::MemberKind::Get, none);
                benchmark::DoNotOptimize(value);
                benchmark::DoNotOptimize(name);
            }
            ++rows;
            rs->invoke("MoveNext", qv::MemberKind::Method, none);
        }
        rs->invoke("Close", qv::MemberKind::Method, none);
    }
    state.SetItemsProcessed(rows);
}

// The sqlite3 tool printing every row (to /dev/null).
void BM_Sqlite3Tool(benchmark::State& state) {
    std::string command = "sqlite3 '" + database().file.string() + "' '" + kSelect + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Replacing the rows in one transaction, as the saver does: delete, then
// AddNew, ten assignments by name and Update per row, then commit.
void BM_RecordsetInsertInOneTransaction(benchmark::State& state) {
    auto conn = qv::make<qv::Connection>();
    conn->open(database().connect);
    // The rows to write, read once as the saver would hold them.
    std::vector<std::vector<qv::Variant>> data;
    std::vector<qv::Variant> names;
    {
        auto rs = openMenu(conn, 1);
        for (size_t i = 0; i < rs->fieldCount(); ++i) names.emplace_back(rs->name(i));
        for (; !rs->eof(); rs->moveNext()) {
            data.emplace_back();
            for (size_t i = 0; i < rs->fieldCount(); ++i) data.back().push_back(rs->value(i));
        }
    }
    int64_t rows = 0;
    for (auto _ : state) {
        conn->beginTrans();
        conn->execute("DELETE FROM menu");
        auto rs = openMenu(conn, 2);
        for (const auto& row : data) {
            rs->addNew();
            for (size_t i = 0; i < row.size(); ++i) rs->setField(names[i], row[i]);
            rs->update();
            ++rows;
        }
        rs->close();
        conn->commitTrans();
    }
    state.SetItemsProcessed(rows);
}

BENCHMARK(BM_MinimalOdbcLoop)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RecordsetTyped)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RecordsetInvoke)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Sqlite3Tool)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_RecordsetInsertInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
