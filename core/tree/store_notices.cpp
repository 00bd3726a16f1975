/*
 * Turns PostgreSQL notifications into bumps of the store generations. watch() files a tree's
 * identity under its database's Listener and opens the listening connection when there is none;
 * poll() then drains the open connections and matches each payload to an identity. Both work on
 * the same State without a lock, so they must run on one thread. A lost connection is dropped by
 * poll() and opened again only by a later watch().
 */
#include "core/tree/store_notices.h"

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/tree/libpq_library.h"
#include "core/tree/store_identity.h"
#include "platform/data/connect_string.h"
#include "core/tree/tree.h"
#include "platform/automation/text_case.h"
#include "platform/store_generations.h"

namespace qv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a database that could not be listened to is left alone.
constexpr auto kRetryAfter = std::chrono::seconds(10);

// libpq's parameters from an ODBC connection string of the PostgreSQL
// driver: as keyword and value arrays, so nothing is spliced into a text
// that libpq would parse again.
struct ConnectParameters {
    std::vector<std::string> keys, values;
    std::string name;  // what tells two databases apart (no password)

    static ConnectParameters from(const std::string& connectString) {
        ConnectParameters p;
        // Adds the first of the ODBC keys that has a value; when none has, the libpq keyword is
        // left out altogether.
        auto add = [&p, &connectString](const char* key, std::initializer_list<std::string_view> odbcKeys) {
            for (std::string_view odbcKey : odbcKeys) {
                std::string value = connectStringValue(connectString, odbcKey).value_or("");
                if (value.empty()) continue;
                p.keys.emplace_back(key);
                p.values.push_back(value);
                // The name becomes the key of State::byDatabase, so strings that differ only in
                // the password share one connection.
                if (std::string_view(key) != "password") p.name += std::string(key) + "=" + value + "\n";
                return;
            }
        };
        add("host", {"Server", "Servername", "Host"});
        add("port", {"Port"});
        add("dbname", {"Database", "DBName"});
        add("user", {"Uid", "UserName", "User"});
        add("password", {"Pwd", "Password"});
        add("sslmode", {"SSLmode", "SSLMode"});
        return p;
    }
};

bool isPostgres(const std::string& connectString) {
    return toLowerAscii(connectStringValue(connectString, "Driver").value_or("")).find("postgres") != std::string::npos;
}

}  // namespace

struct StoreNotices::Listener {
    PGconn* connection = nullptr;
    // The identities of the trees of this database, by their number.
    std::unordered_map<std::string, std::string> identities;
    // No new attempt to connect is made before this time; the zero default lets the first one
    // through at once.
    SteadyClock::time_point retryAt{};

    ~Listener() {
        if (connection) PQfinish(connection);
    }
    bool listening() const { return connection && PQstatus(connection) == CONNECTION_OK; }

    // Used where single notices may have been missed: every known tree of the database then counts
    // as changed.
    void bumpAll() const {
        for (const auto& [number, identity] : identities) storeGenerations().bump(identity);
    }
};

struct StoreNotices::State {
    std::unordered_map<std::string, std::unique_ptr<Listener>> byDatabase;
    // The open connections only, as plain pointers to listeners that byDatabase owns. They stay
    // valid because no entry is removed from the map and a rehash does not move what a unique_ptr
    // points to.
    std::vector<Listener*> listening;
};

StoreNotices::StoreNotices() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as its unique_ptr needs.
StoreNotices::~StoreNotices() = default;

StoreNotices& StoreNotices::instance() {
    // Never destroyed: its connections end with the process.
    static StoreNotices* notices = new StoreNotices;
    return *notices;
}

void StoreNotices::watch(const Tree& tree, const std::string& identity) {
    if (!isPostgres(tree.connectString()) || !libpq_library::available()) return;
    ConnectParameters parameters = ConnectParameters::from(tree.connectString());
    if (parameters.keys.empty() || parameters.name.find("host=") == std::string::npos) return;  // a DSN alone
    std::unique_ptr<Listener>& listener = state_->byDatabase[parameters.name];
    if (!listener) listener = std::make_unique<Listener>();
    // Remembered before any connecting, so a tree is known even if the attempt fails or is put
    // off. The number is kept as decimal text, the form in which a payload is looked up; adding a
    // known one changes nothing.
    listener->identities.emplace(std::to_string(identityNumber(identity)), identity);
    if (listener->listening() || SteadyClock::now() < listener->retryAt) return;

    // PQfinish must also free a connection that has failed; the exchange leaves null behind, so
    // the destructor cannot free it twice.
    if (listener->connection) PQfinish(std::exchange(listener->connection, nullptr));
    // Set before the attempt, so that each failing path below already has its pause.
    listener->retryAt = SteadyClock::now() + kRetryAfter;
    std::vector<const char*> keys, values;
    for (size_t i = 0; i < parameters.keys.size(); ++i) {
        keys.push_back(parameters.keys[i].c_str());
        values.push_back(parameters.values[i].c_str());
    }
    // Connecting blocks the calling thread, so libpq is told to give up on a host after two
    // seconds.
    keys.push_back("connect_timeout");
    values.push_back("2");
    // libpq finds the end of both arrays by a null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* connection = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(connection) != CONNECTION_OK) {
        PQfinish(connection);
        return;
    }
    PGresult* result = PQexec(connection, "LISTEN quorvel_trees");
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    // Nonblocking only after LISTEN, which waits for its result through PQexec.
    if (!ok || PQsetnonblocking(connection, 1) != 0) {
        PQfinish(connection);
        return;
    }
    // Stored only once everything has succeeded; until then each failure frees the local
    // connection itself.
    listener->connection = connection;
    state_->listening.push_back(listener.get());
    // What was saved before the listening began is not heard: read again.
    listener->bumpAll();
}

void StoreNotices::poll() {
    std::vector<Listener*>& listening = state_->listening;
    for (size_t i = 0; i < listening.size();) {
        Listener& listener = *listening[i];
        if (!PQconsumeInput(listener.connection) || PQstatus(listener.connection) != CONNECTION_OK) {
            // The database went away: what it said meanwhile is lost.
            listener.bumpAll();
            // The listener stays in byDatabase with its identities, so a later watch() can connect
            // it again.
            PQfinish(std::exchange(listener.connection, nullptr));
            // The next listener moves into place i, so i is not advanced here.
            listening.erase(listening.begin() + std::ptrdiff_t(i));
            continue;
        }
        while (PGnotify* notice = PQnotifies(listener.connection)) {
            const std::string payload = notice->extra ? notice->extra : "";
            // libpq allocated the notice and the caller must free it; the payload was copied first
            // because it lies in the same memory.
            PQfreemem(notice);
            auto named = listener.identities.find(payload);
            if (named != listener.identities.end())
                storeGenerations().bump(named->second);
            else if (payload.empty())
                listener.bumpAll();
        }
        ++i;
    }
}

}  // namespace qv
