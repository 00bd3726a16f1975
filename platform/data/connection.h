#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/data/select_relation.h"
#include "platform/export.h"

namespace qv {

class Recordset;

// An ADO-style connection to an ODBC data source ("ADODB.Connection").
// One connection runs one transaction at a time; recordsets opened on it
// run inside that transaction. Errors carry the source "ADODB.Connection";
// driver failures are data_errors::kDriver with the driver's SQLSTATE and
// message, and never show the connection string's password.
class QV_API Connection final : public Object {
public:
    Connection();
    ~Connection() override;

    // Connects with `connectString` handed to the driver manager unchanged
    // (a DSN, or Driver=...;Database=... without any DSN set up). Raises
    // kOpen when already open, kDriver when the driver refuses.
    void open(const std::string& connectString);
    // Starts a transaction: everything that follows on this connection is
    // kept back until commitTrans or undone by rollBackTrans. Returns the
    // nesting level (always 1: ODBC has no nested transactions, so a second
    // beginTrans raises kTransactionActive).
    int32_t beginTrans();
    // Stores, or undoes, what the transaction did and returns the
    // connection to automatic commit. Raise kNoTransaction without one. A
    // commit that the driver refuses raises kDriver and leaves the
    // transaction open, so the caller can still roll it back.
    void commitTrans();
    void rollBackTrans();
    // Runs one statement that returns no rows the caller needs (a DELETE,
    // an UPDATE, DDL). A statement that changes no row is no failure.
    void execute(const std::string& sql);
    // Closes every recordset still open on the connection, rolls back an
    // open transaction (closing never stores one) and disconnects. Raises
    // kClosed when not open.
    void close();

    // Not automation members, for the stores' checked saves:
    // The database system as the driver names it (SQL_DBMS_NAME, such as
    // "SQLite" or "PostgreSQL"); empty before open.
    const std::string& dbmsName() const { return dbmsName_; }
    // Starts a transaction as beginTrans does, one that holds the
    // database's write lock from its first statement where the database
    // has one to take (SQLite: BEGIN IMMEDIATE, waiting as the driver's
    // busy timeout says), so two transactions that read before they write
    // cannot both go on to write. commitTrans and rollBackTrans end it.
    void beginWriteTrans();

    bool isOpen() const { return dbc_ != nullptr; }
    bool inTransaction() const { return inTransaction_; }

    const ClassInfo& classInfo() const override;

private:
    friend class Recordset;
    // For recordsets: the ODBC connection handle, the secrets to mask in
    // their diagnostics, and the list of recordsets that close with it.
    void* handle() const { return dbc_; }
    const std::vector<std::string>& secrets() const { return secrets_; }
    std::string quoteIdentifier(const std::string& name) const;
    // A name as a query wrote it, each part quoted: a bare part first takes
    // the case in which the database stores bare names, so the quoted name
    // means what the bare one did.
    std::string quoteName(const std::vector<SqlNamePart>& parts) const;
    void attach(Recordset* rs);
    void detach(Recordset* rs);
    [[noreturn]] void raiseDriver(const char* action, short handleType, void* handle) const;
    void disconnect() noexcept;

    void* dbc_ = nullptr;
    bool inTransaction_ = false;
    // The transaction was begun by a statement (BEGIN IMMEDIATE), so a
    // statement ends it too; the driver's autocommit stayed on.
    bool statementTransaction_ = false;
    std::string dbmsName_;
    char quote_ = '"';
    // How the database stores bare identifiers (SQL_IDENTIFIER_CASE).
    unsigned short identifierCase_ = 0;
    std::vector<std::string> secrets_;
    std::vector<Recordset*> recordsets_;
};

}  // namespace qv
