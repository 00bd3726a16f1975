#pragma once

// The menu table of the database benchmarks, made in a temporary SQLite
// file by the sqlite3 tool: a back-link row (QVITEMID 0), a root, then items
// at levels 1 to 4 in turn, ten columns each.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace qv::bench {

struct MenuDatabase {
    std::filesystem::path dir, file;
    std::string connect;

    // `rows` rows in all, QVITEMID 0 to rows - 1; `tag` names the folder.
    MenuDatabase(int rows, const std::string& tag) {
        dir = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        file = dir / "menu.db";
        connect = "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" + file.string();
        std::string sql =
            "CREATE TABLE menu (QVITEMID INTEGER PRIMARY KEY, QVLEVEL INTEGER, QVTEXT TEXT, QVHREF TEXT, "
            "QVTARGET TEXT, QVICON TEXT, QVSHORTCUT TEXT, QVDATE TEXT, QVLIKEAFOLDER TEXT, QVACL TEXT); "
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows - 1) +
            ") INSERT INTO menu SELECT i, CASE WHEN i = 0 THEN -1 WHEN i = 1 THEN 0 ELSE 1 + (i - 2) % 4 END, "
            "'Menu entry number ' || i, '/pages/section-' || (i % 50) || '/entry-' || i || '.htm', "
            "CASE WHEN i % 3 = 0 THEN '_blank' END, CASE WHEN i % 4 = 1 THEN 'folder.gif' END, 'sc' || i, "
            "'2024-05-' || (1 + i % 28), CASE WHEN i % 4 = 1 THEN 'YES' END, 'Everyone,Editors,' FROM n;";
        std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\"";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot create " + file.string());
    }
    ~MenuDatabase() { std::filesystem::remove_all(dir); }
    MenuDatabase(const MenuDatabase&) = delete;
    MenuDatabase& operator=(const MenuDatabase&) = delete;
};

}  // namespace qv::bench
