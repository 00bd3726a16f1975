/*
 * Wraps one ODBC connection handle and turns failed driver calls into data_errors exceptions. The
 * handle dbc_ decides whether the object is open: open sets it as one of its last steps,
 * disconnect clears it, and the operations between check it first. A transaction runs in one of
 * two modes, by the driver's autocommit switch or by SQL statements, and statementTransaction_
 * tells commit, rollback and disconnect which one to end. Recordsets enter themselves in a list
 * through attach, so that disconnect can make them release their statements before the handle
 * goes.
 */
#include "platform/data/connection.h"
#include "platform/automation/class_info.h"

#include <algorithm>

#include "platform/automation/text_case.h"
#include "platform/data/connect_string.h"
#include "platform/data/data_errors.h"
#include "platform/data/odbc_support.h"
#include "platform/data/recordset.h"

namespace qv {
namespace {

constexpr std::string_view kSource = "ADODB.Connection";

// Frees a statement handle on every path out of a scope.
struct StatementGuard {
    // Starts as null, so a failed allocation leaves nothing to free.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ~StatementGuard() {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
};

}  // namespace

Connection::Connection() = default;

// Calls disconnect and not close, because close throws when the connection is not open.
Connection::~Connection() { disconnect(); }

// Reads the diagnostics from the handle that failed, so handleType must match it and no other ODBC
// call may use that handle in between: the next call replaces its records.
void Connection::raiseDriver(const char* action, short handleType, void* handle) const {
    throw data_errors::driver(kSource, action, odbc::diagnostics(handleType, handle, secrets_));
}

void Connection::open(const std::string& connectString) {
    if (isOpen()) throw data_errors::open(kSource);
    std::vector<std::string> secrets = connectStringSecrets(connectString);
    SQLHDBC dbc = SQL_NULL_HDBC;
    // No connection handle exists yet, so the diagnostics come from the environment handle.
    if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_DBC, odbc::environment(), &dbc)))
        throw data_errors::driver(kSource, "Open", odbc::diagnostics(SQL_HANDLE_ENV, odbc::environment(), {}));
    SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                                   SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!odbc::succeeded(r)) {
        // The text is taken before the handle is freed, since its diagnostic records go with it.
        // It is masked with the local list because secrets_ is filled only after a successful
        // connect.
        std::string text = odbc::diagnostics(SQL_HANDLE_DBC, dbc, secrets) + describeDatabase(connectString);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw data_errors::driver(kSource, "Open", text);
    }
    SQLCHAR quote[4] = {};
    SQLSMALLINT length = 0;
    // A driver that has no identifier quoting reports a blank. In that case, or for a quote longer
    // than one character, quote_ keeps the value it had.
    if (odbc::succeeded(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && length == 1 &&
        quote[0] != ' ')
        quote_ = static_cast<char>(quote[0]);
    SQLUSMALLINT identifierCase = 0;
    // 0 is neither SQL_IC_UPPER nor SQL_IC_LOWER, so quoteName then leaves bare names as written.
    if (!odbc::succeeded(SQLGetInfo(dbc, SQL_IDENTIFIER_CASE, &identifierCase, sizeof identifierCase, nullptr)))
        identifierCase = 0;
    identifierCase_ = identifierCase;
    SQLCHAR dbms[128] = {};
    dbmsName_.clear();
    if (odbc::succeeded(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)))
        dbmsName_ = reinterpret_cast<const char*>(dbms);
    // From here on isOpen() is true; the refusals above throw before this point and leave the
    // object closed.
    dbc_ = dbc;
    secrets_ = std::move(secrets);
    inTransaction_ = false;
}

int32_t Connection::beginTrans() {
    if (!isOpen()) throw data_errors::closed(kSource);
    if (inTransaction_) throw data_errors::transactionActive(kSource);
    // ODBC has no call to begin a transaction: with autocommit off, the next statement starts one.
    if (!odbc::succeeded(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)))
        raiseDriver("BeginTrans", SQL_HANDLE_DBC, dbc_);
    inTransaction_ = true;
    return 1;
}

void Connection::beginWriteTrans() {
    if (!isOpen()) throw data_errors::closed(kSource);
    if (inTransaction_) throw data_errors::transactionActive(kSource);
    if (dbmsName_ != "SQLite") {
        beginTrans();
        return;
    }
    // The flags are set only after this succeeds, so when the lock is refused the exception leaves
    // the object without a transaction.
    execute("BEGIN IMMEDIATE");
    inTransaction_ = true;
    statementTransaction_ = true;
}

void Connection::commitTrans() {
    if (!isOpen()) throw data_errors::closed(kSource);
    if (!inTransaction_) throw data_errors::noTransaction(kSource);
    if (statementTransaction_) {
        execute("COMMIT");  // a refused commit leaves the transaction open, as below
        inTransaction_ = statementTransaction_ = false;
        return;
    }
    // On a refusal this throws before the flag is cleared, which is what lets the caller still
    // roll back.
    if (!odbc::succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) raiseDriver("CommitTrans", SQL_HANDLE_DBC, dbc_);
    inTransaction_ = false;
    // Turning autocommit on makes ODBC commit whatever is still open, so it must come after the
    // transaction has ended.
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
}

void Connection::rollBackTrans() {
    if (!isOpen()) throw data_errors::closed(kSource);
    if (!inTransaction_) throw data_errors::noTransaction(kSource);
    if (statementTransaction_) {
        // Cleared before the statement runs, so the transaction counts as over even if ROLLBACK
        // throws.
        inTransaction_ = statementTransaction_ = false;
        execute("ROLLBACK");
        return;
    }
    SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    // Whatever the driver says, the transaction is over for this object: a
    // connection that went away has lost the transaction with it.
    inTransaction_ = false;
    if (!odbc::succeeded(r)) raiseDriver("RollBackTrans", SQL_HANDLE_DBC, dbc_);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
}

void Connection::execute(const std::string& sql) {
    if (!isOpen()) throw data_errors::closed(kSource);
    StatementGuard guard;
    if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &guard.stmt)))
        raiseDriver("Execute", SQL_HANDLE_DBC, dbc_);
    SQLRETURN r = SQLExecDirect(guard.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // SQLExecDirect returns SQL_NO_DATA when a searched UPDATE or DELETE touches no row. The guard
    // frees the statement after raiseDriver has read its diagnostics.
    if (r != SQL_NO_DATA && !odbc::succeeded(r)) raiseDriver("Execute", SQL_HANDLE_STMT, guard.stmt);
}

void Connection::close() {
    if (!isOpen()) throw data_errors::closed(kSource);
    disconnect();
}

void Connection::disconnect() noexcept {
    // Lets the destructor run after close without doing the work twice.
    if (!dbc_) return;
    // Recordsets detach themselves while closing; take the list first.
    std::vector<Recordset*> open = std::move(recordsets_);
    // A moved-from vector has no specified content, so it is emptied explicitly.
    recordsets_.clear();
    // SQLDisconnect frees the statements of the connection, so the recordsets must let go of
    // theirs while the handles are still valid.
    for (Recordset* rs : open) rs->releaseStatements();
    // Runs ROLLBACK directly instead of through execute, which throws: an exception leaving this
    // noexcept function would end the process. Driver failures are ignored here for the same
    // reason.
    if (inTransaction_ && statementTransaction_) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (odbc::succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
            SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("ROLLBACK")), SQL_NTS);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    } else if (inTransaction_) {
        // SQLDisconnect refuses to disconnect while a manual transaction is open, so it is rolled
        // back first.
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    }
    inTransaction_ = statementTransaction_ = false;
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
    // dbmsName_ is not cleared and keeps its value until the next open.
    secrets_.clear();
}

// Doubles a quote character inside the name, so it cannot end the identifier early: with the
// default quote, a"b becomes "a""b".
std::string Connection::quoteIdentifier(const std::string& name) const {
    std::string out;
    out.reserve(name.size() + 2);
    out += quote_;
    for (char c : name) {
        out += c;
        if (c == quote_) out += c;
    }
    out += quote_;
    return out;
}

// Joins the parts with dots. On a database that stores bare names in upper case, a bare dbo and a
// quoted My Table give "DBO"."My Table".
std::string Connection::quoteName(const std::vector<SqlNamePart>& parts) const {
    std::string out;
    for (const SqlNamePart& part : parts) {
        if (!out.empty()) out += '.';
        if (!part.quoted && identifierCase_ == SQL_IC_UPPER)
            out += quoteIdentifier(toUpperAscii(part.text));
        else if (!part.quoted && identifierCase_ == SQL_IC_LOWER)
            out += quoteIdentifier(toLowerAscii(part.text));
        else
            out += quoteIdentifier(part.text);
    }
    return out;
}

// The list holds plain pointers and owns nothing, so a recordset must detach before it is
// destroyed.
void Connection::attach(Recordset* rs) { recordsets_.push_back(rs); }

// A recordset that is not in the list is no error, which disconnect relies on: it empties the list
// before the recordsets detach.
void Connection::detach(Recordset* rs) {
    recordsets_.erase(std::remove(recordsets_.begin(), recordsets_.end(), rs), recordsets_.end());
}

// Built once, on the first call, and shared by all connections. beginWriteTrans and dbmsName are
// not entered, so they can be reached from C++ only.
const ClassInfo& Connection::classInfo() const {
    static const ClassInfo info = ClassBuilder<Connection>("Connection", std::string(kSource))
                                      .method<&Connection::open>("Open", {byVal("ConnectionString")})
                                      .method<&Connection::beginTrans>("BeginTrans")
                                      .method<&Connection::commitTrans>("CommitTrans")
                                      .method<&Connection::rollBackTrans>("RollBackTrans")
                                      .method<&Connection::execute>("Execute", {byVal("CommandText")})
                                      .method<&Connection::close>("Close")
                                      .build();
    return info;
}

}  // namespace qv
