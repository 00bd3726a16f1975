#pragma once

// The yardstick of the database benchmarks: SQLFetch, then SQLGetData of
// every column as text into a reused buffer, copied into a reused row of
// plain strings. No objects, no records, no conversions.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::bench {

class MinimalOdbcLoop {
public:
    explicit MinimalOdbcLoop(std::string connect) {
        check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), "env");
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), "dbc");
        check(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              "connect");
    }
    ~MinimalOdbcLoop() {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    MinimalOdbcLoop(const MinimalOdbcLoop&) = delete;
    MinimalOdbcLoop& operator=(const MinimalOdbcLoop&) = delete;

    // Runs `select` and fetches every row; returns the number of rows.
    int64_t fetchAll(const char* select) {
        SQLHSTMT stmt;
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), "stmt");
        check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select)), SQL_NTS), "select");
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        row_.resize(static_cast<size_t>(columns));
        int64_t rows = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                SQLLEN length = 0;
                SQLGetData(stmt, c, SQL_C_CHAR, buffer_, sizeof buffer_, &length);
                row_[c - 1].assign(buffer_, length == SQL_NULL_DATA ? 0 : static_cast<size_t>(length));
            }
            benchmark::DoNotOptimize(row_.data());
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rows;
    }

private:
    static void check(SQLRETURN r, const char* what) {
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) throw std::runtime_error(what);
    }
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    std::vector<std::string> row_;
    char buffer_[4096];
};

}  // namespace qv::bench
