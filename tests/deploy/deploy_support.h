#pragma once

// What the tests of deployed sites share: a free port, a request over a
// fresh connection, and the sample site copied with its Products tree moved
// into a PostgreSQL table of its own.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/data/connection.h"
#include "tests/http/http_client.h"
#include "tests/support/file_helpers.h"

namespace qv::testing {

inline std::string slurp(const std::filesystem::path& path) { return readFile(path.string()); }

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A request over a fresh connection; status 0 when it could not be made.
inline HttpReply fetch(int port, const std::string& method, const std::string& target, const std::string& extra,
                       const std::string& body = "") {
    try {
        HttpConnection c(port);
        return c.request(requestText(method, target, port, extra + "Connection: close\r\n", body));
    } catch (const std::runtime_error&) {
        return HttpReply{};
    }
}

// Creates `table` on `admin`'s database with the sample site's Products
// rows (site/data/menu.sql) and points the site's quorvel.ini at it through
// `connect` (the file holds the password: 0600).
inline void moveProductsToPostgres(const std::filesystem::path& site, Connection& admin, const std::string& connect,
                                   const std::string& table) {
    namespace fs = std::filesystem;
    admin.execute("DROP TABLE IF EXISTS " + table);
    std::istringstream sql(slurp(site / "data" / "menu.sql"));
    std::string statement, line;
    while (std::getline(sql, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        if (line.empty() || line.back() != ';') continue;
        const size_t name = statement.find(" menu");
        statement.replace(name, 5, " " + table);
        admin.execute(statement);
        statement.clear();
    }
    std::string ini = slurp(site / "quorvel.ini");
    const std::string sqlite = "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=data/menu.db";
    if (!contains(ini, sqlite)) throw std::runtime_error("the sample quorvel.ini has no SQLite Products tree");
    ini.replace(ini.find(sqlite), sqlite.size(), connect);
    for (const char* query : {"SELECT * FROM menu", "DELETE FROM menu"})
        for (size_t at; (at = ini.find(query)) != std::string::npos;)
            ini.replace(at, std::strlen(query), std::string(query).replace(std::string(query).find("menu"), 4, table));
    {
        std::ofstream out(site / "quorvel.ini", std::ios::trunc);
        out << ini;
    }
    fs::permissions(site / "quorvel.ini", fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace qv::testing
