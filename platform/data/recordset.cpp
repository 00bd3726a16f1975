/*
 * Walks a query's result forward one row at a time and inserts new rows into the table behind it.
 * open() runs the source, describes the columns into a RowCursor and fetches the first row;
 * moveNext() replaces that row in place, and Field objects read it through the same cursor.
 * addNew() starts a pending row there, assignments fill it, and update() sends it with a separate
 * INSERT statement. stmt_ doubles as the open flag: the setters demand that it is null, the row
 * and field calls that it is set, and releaseStatements() clears it with everything built on it.
 */
#include "platform/data/recordset.h"
#include "platform/automation/class_info.h"

#include <algorithm>

#include "platform/automation/platform_errors.h"
#include "platform/automation/text_case.h"
#include "platform/data/data_errors.h"
#include "platform/data/odbc_support.h"
#include "platform/data/row_cursor.h"
#include "platform/data/select_relation.h"

namespace qv {
namespace {

constexpr std::string_view kSource = "ADODB.Recordset";

// The first buffer of a column; long values grow it once and the larger
// buffer is kept for the following rows.
constexpr size_t kInitialBuffer = 256;

// Chooses the kind a cell's text is given. NUMERIC(10,0) counts as Integer and NUMERIC(10,2) as
// Real; types not listed, binary ones included, are handed on as Text.
ValueKind kindOf(SQLSMALLINT sqlType, SQLSMALLINT digits) {
    switch (sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return ValueKind::Integer;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return digits == 0 ? ValueKind::Integer : ValueKind::Real;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ValueKind::Real;
        case SQL_BIT:
            return ValueKind::Bit;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
            return ValueKind::DateTime;
        default:
            return ValueKind::Text;
    }
}

bool isCharacterType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return true;
        default:
            return false;
    }
}

// An attribute the driver fails to supply comes back as an empty string, which describeTable()
// takes as no table or no base name. A longer value is cut to 511 bytes.
std::string textAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    char buffer[512];
    SQLSMALLINT length = 0;
    if (!odbc::succeeded(SQLColAttribute(stmt, column, field, buffer, sizeof buffer, &length, nullptr))) return {};
    if (length < 0) return {};
    return std::string(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

}  // namespace

// One parameter of the INSERT: the C value that SQLBindParameter points
// at, stable while SQLExecute runs.
struct Recordset::InsertState {
    std::string table;                     // quoted, schema-qualified
    std::vector<std::string> baseColumns;  // per result column; "" = computed
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::vector<uint8_t> columns;  // which columns the prepared INSERT sets
    // This array and those below have one slot per INSERT parameter, not per result column.
    // SQLBindParameter keeps addresses into them, so prepareInsert() sizes them and they are not
    // resized until the next prepare.
    std::vector<SQLLEN> lengths;
    std::vector<SQLINTEGER> integers;
    std::vector<double> reals;
    std::vector<std::string> texts;

    ~InsertState() {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
};

Recordset::Recordset() = default;

Recordset::~Recordset() {
    if (stmt_) {
        if (connection_) connection_->detach(this);
        releaseStatements();
    }
}

void Recordset::raiseDriver(const char* action, void* stmt) const {
    static const std::vector<std::string> none;
    throw data_errors::driver(kSource, action,
                              odbc::diagnostics(SQL_HANDLE_STMT, stmt, connection_ ? connection_->secrets() : none));
}

void Recordset::requireOpen() const {
    if (!stmt_) throw data_errors::closed(kSource);
}

void Recordset::setActiveConnection(const Ref<Connection>& connection) {
    if (stmt_) throw data_errors::open(kSource);
    connection_ = connection;
}

void Recordset::setCursorType(int16_t type) {
    if (stmt_) throw data_errors::open(kSource);
    if (type < -1 || type > 3) throw data_errors::badArgument(kSource, "CursorType " + std::to_string(type));
    cursorType_ = type;
}

void Recordset::setLockType(int16_t type) {
    if (stmt_) throw data_errors::open(kSource);
    if (type < -1 || type > 4) throw data_errors::badArgument(kSource, "LockType " + std::to_string(type));
    lockType_ = type;
}

void Recordset::setSource(const std::string& sql) {
    if (stmt_) throw data_errors::open(kSource);
    source_ = sql;
}

bool Recordset::isOpen() const { return stmt_ != nullptr; }

// Runs the source and lands on the first row, so eof() gives an answer at once. When it raises
// over a query, the recordset stays closed.
void Recordset::open() {
    if (stmt_) throw data_errors::open(kSource);
    if (!connection_ || !connection_->isOpen()) throw data_errors::noConnection(kSource);
    if (source_.empty()) throw data_errors::badArgument(kSource, "the recordset has no Source");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_->handle(), &stmt)))
        throw data_errors::driver(kSource, "Open",
                                  odbc::diagnostics(SQL_HANDLE_DBC, connection_->handle(), connection_->secrets()));
    SQLRETURN r = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(source_.c_str())), SQL_NTS);
    SQLSMALLINT columns = 0;
    // ODBC 3 returns SQL_NO_DATA for a searched UPDATE or DELETE that touched no rows. That is not
    // an error: columns stays 0 and the statement is treated as one without a result set.
    if (r != SQL_NO_DATA) {
        if (!odbc::succeeded(r) || !odbc::succeeded(SQLNumResultCols(stmt, &columns))) {
            // The error is built before the handle is freed because the diagnostic records go away
            // with it.
            Error e = data_errors::driver(kSource, "Open",
                                          odbc::diagnostics(SQL_HANDLE_STMT, stmt, connection_->secrets()));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw e;
        }
    }
    if (columns == 0) {
        // A statement without a result set ran; there is nothing to walk.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        // The recordset stays closed, so a following eof() raises the closed error.
        return;
    }
    // stmt_ is set first because describeColumns() and fetch() work on it; a failure in either is
    // undone by the catch block.
    stmt_ = stmt;
    connection_->attach(this);
    try {
        cursor_ = std::make_shared<RowCursor>(std::string(kSource));
        describeColumns();
        fields_ = make<Fields>(cursor_);
        fetch();
    } catch (...) {
        connection_->detach(this);
        releaseStatements();
        throw;
    }
}

void Recordset::describeColumns() {
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt_, &count);
    std::vector<SQLCHAR> name(256);
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        Column c;
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN r = SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength, &type,
                                     &size, &digits, &nullable);
        // A 300-byte name needs 301 bytes with its terminator. The first call cut the name, so the
        // column is described again, and the enlarged buffer serves later columns too.
        if (odbc::succeeded(r) && static_cast<size_t>(nameLength) >= name.size()) {
            name.resize(static_cast<size_t>(nameLength) + 1);
            r = SQLDescribeCol(stmt_, i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size,
                               &digits, &nullable);
        }
        if (!odbc::succeeded(r)) raiseDriver("Open", stmt_);
        c.name.assign(reinterpret_cast<const char*>(name.data()), static_cast<size_t>(nameLength));
        c.sqlType = type;
        c.size = size;
        c.digits = digits;
        c.kind = kindOf(type, digits);
        c.buffer.resize(kInitialBuffer);
        cursor_->addColumn(std::move(c));
    }
}

void Recordset::fetch() {
    SQLRETURN r = SQLFetch(stmt_);
    if (r == SQL_NO_DATA) {
        cursor_->current = false;
        return;
    }
    // Cleared before any cell is read: if readCell() raises halfway, the buffers hold a mix of two
    // rows and must not pass for a current one.
    cursor_->current = false;
    if (!odbc::succeeded(r)) raiseDriver("MoveNext", stmt_);
    // Columns are read in ascending order, which SQLGetData requires unless a driver offers more.
    for (size_t i = 0; i < cursor_->count(); ++i) readCell(i);
    cursor_->current = true;
}

void Recordset::readCell(size_t i) {
    // Every value is read as text and typed by the column afterwards: drivers
    // that convert to numbers themselves turn a stored 'abc' into 0 or null
    // without an error. A long value arrives in pieces into a growing buffer.
    Column& c = cursor_->column(i);
    size_t used = 0;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN r = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, c.buffer.data() + used,
                                 static_cast<SQLLEN>(c.buffer.size() - used), &indicator);
        if (r == SQL_NO_DATA) break;
        if (!odbc::succeeded(r)) raiseDriver("MoveNext", stmt_);
        if (indicator == SQL_NULL_DATA) {
            c.isNull = true;
            c.length = 0;
            return;
        }
        size_t room = c.buffer.size() - used - 1;
        // Take a 1000-byte value and a fresh 256-byte buffer: 255 bytes arrive and the indicator
        // says 1000, so used becomes 255 and needed 255 + 745 + 1 = 1001. The second call writes
        // over the old terminator, gets the remaining 745 bytes and ends the loop. With
        // SQL_NO_TOTAL the remaining size is unknown and the buffer doubles.
        if (r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room)) {
            used += room;
            size_t needed = indicator == SQL_NO_TOTAL ? 0 : used + (static_cast<size_t>(indicator) - room) + 1;
            c.buffer.resize(std::max(needed, c.buffer.size() * 2));
            continue;
        }
        used += static_cast<size_t>(indicator);
        break;
    }
    c.isNull = false;
    c.length = used;
}

bool Recordset::eof() const {
    requireOpen();
    return !cursor_->current;
}

void Recordset::moveNext() {
    requireOpen();
    // A row still being added is sent first; if the driver refuses it, the error leaves the walk
    // on its present row.
    if (cursor_->adding) update();
    if (!cursor_->current) throw data_errors::noCurrentRecord(kSource);
    fetch();
}

Ref<Fields> Recordset::fields() const {
    requireOpen();
    return fields_;
}

size_t Recordset::fieldCount() const {
    requireOpen();
    return cursor_->count();
}

Variant Recordset::value(size_t i) const {
    requireOpen();
    return cursor_->value(i);
}

const std::string& Recordset::name(size_t i) const {
    requireOpen();
    return cursor_->column(i).name;
}

void Recordset::describeTable() {
    auto state = std::make_unique<InsertState>();
    // The relation that the query names takes the row, so that a view's
    // INSTEAD OF trigger runs (the driver's base table of a view's column is
    // the table under the view). The driver's description names the table
    // only for a query that names no single relation.
    const std::vector<SqlNamePart> named = selectedRelation(source_);
    std::string table, schema;
    for (size_t i = 0; i < cursor_->count(); ++i) {
        auto column = static_cast<SQLUSMALLINT>(i + 1);
        std::string t = textAttribute(stmt_, column, SQL_DESC_BASE_TABLE_NAME);
        std::string base;
        if (!t.empty()) {
            std::string s = textAttribute(stmt_, column, SQL_DESC_SCHEMA_NAME);
            // The first column that has a base table fixes the table and schema; a later mismatch
            // is an error only when the query text gave no single relation.
            if (table.empty()) {
                table = t;
                schema = s;
            } else if ((t != table || s != schema) && named.empty()) {
                throw data_errors::notUpdatable(kSource, "the query reads more than one table");
            }
            // A column that the driver traces to a table other than the
            // named relation (a view) is the view's column of the name the
            // query reads.
            if (!named.empty() && !equalsNoCase(t, named.back().text))
                base = cursor_->column(i).name;
            else
                base = textAttribute(stmt_, column, SQL_DESC_BASE_COLUMN_NAME);
            if (base.empty()) base = cursor_->column(i).name;
        }
        // Pushed for computed columns as well, with an empty name, to keep the indexes in step
        // with the cursor's columns. Such a column can be read and raises only when a row assigns
        // it.
        state->baseColumns.push_back(std::move(base));
    }
    if (!named.empty()) {
        state->table = connection_->quoteName(named);
    } else {
        if (table.empty()) throw data_errors::notUpdatable(kSource, "the driver names no table for the query");
        state->table = schema.empty() ? connection_->quoteIdentifier(table)
                                      : connection_->quoteIdentifier(schema) + "." + connection_->quoteIdentifier(table);
    }
    // Stored only when complete, so a refusal above leaves insert_ null and the next addNew()
    // examines the query again.
    insert_ = std::move(state);
}

void Recordset::addNew() {
    requireOpen();
    // Refuses -1, 0 and 1, although setLockType() accepts them.
    if (lockType_ < 2) throw data_errors::notUpdatable(kSource, "the recordset's LockType is read only");
    // A second addNew() without update() saves the first row instead of dropping it.
    if (cursor_->adding) update();
    if (!insert_) describeTable();
    // One slot per result column. The assigned marks separate a column set to Empty, which is sent
    // as null, from one not set, which is left out of the INSERT so that the table's default
    // applies.
    cursor_->pending.assign(cursor_->count(), Variant());
    cursor_->assigned.assign(cursor_->count(), 0);
    cursor_->adding = true;
}

void Recordset::setField(const Variant& index, const Variant& value) {
    requireOpen();
    cursor_->assign(cursor_->find(index), value);
}

// Builds and prepares the INSERT for the marked columns. Marks must be exactly 0 or 1: the loop
// tests for nonzero, but the parameter arrays are sized by counting ones.
void Recordset::prepareInsert(const std::vector<uint8_t>& columns) {
    InsertState& s = *insert_;
    // Rows that set the same columns reuse the statement, so a loop of addNew() and update()
    // prepares once.
    if (s.stmt && s.columns == columns) return;
    if (s.stmt) {
        SQLFreeHandle(SQL_HANDLE_STMT, s.stmt);
        // Nulled so that a failure below cannot leave a freed handle to be reused or freed again.
        s.stmt = SQL_NULL_HSTMT;
    }
    std::string names, marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i]) continue;
        if (s.baseColumns[i].empty())
            throw data_errors::notUpdatable(kSource, "the column '" + cursor_->column(i).name +
                                                         "' is computed by the query, not read from its table");
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += connection_->quoteIdentifier(s.baseColumns[i]);
        marks += '?';
    }
    std::string sql = "INSERT INTO " + s.table;
    // With columns a, b, c and marks 1, 0, 1 the text ends in (a, c) VALUES (?, ?), the names
    // quoted; with no marks it ends in DEFAULT VALUES.
    sql += names.empty() ? std::string(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")";
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!odbc::succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_->handle(), &stmt)))
        throw data_errors::driver(kSource, "Update",
                                  odbc::diagnostics(SQL_HANDLE_DBC, connection_->handle(), connection_->secrets()));
    if (!odbc::succeeded(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
        Error e = data_errors::driver(kSource, "Update",
                                      odbc::diagnostics(SQL_HANDLE_STMT, stmt, connection_->secrets()));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw e;
    }
    s.stmt = stmt;
    s.columns = columns;
    size_t n = static_cast<size_t>(std::count(columns.begin(), columns.end(), uint8_t(1)));
    s.lengths.assign(n, 0);
    s.integers.assign(n, 0);
    s.reals.assign(n, 0);
    s.texts.assign(n, std::string());
}

void Recordset::update() {
    requireOpen();
    if (!cursor_->adding) return;
    // The row is dropped whatever happens: a refused row is not retried by
    // the next addNew.
    cursor_->adding = false;
    prepareInsert(cursor_->assigned);
    InsertState& s = *insert_;
    SQLUSMALLINT parameter = 0;
    for (size_t i = 0; i < cursor_->count(); ++i) {
        if (!cursor_->assigned[i]) continue;
        const Column& c = cursor_->column(i);
        const Variant& v = cursor_->pending[i];
        // k counts from 0 for the arrays while parameter, now one higher, is ODBC's 1-based
        // number. Both skip unassigned columns, matching the order of the question marks.
        size_t k = parameter++;
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLPOINTER data = nullptr;
        SQLULEN size = c.size > 0 ? c.size : 1;
        switch (v.type()) {
            case VarType::Empty:
            case VarType::Null:
                s.lengths[k] = SQL_NULL_DATA;
                data = s.texts[k].data();
                break;
            case VarType::I2:
            case VarType::I4:
                s.integers[k] = v.toI4();
                cType = SQL_C_SLONG;
                data = &s.integers[k];
                s.lengths[k] = 0;
                break;
            case VarType::Bool:
                // A bit column takes 1 for true; any other column the
                // automation value -1.
                s.integers[k] = v.boolean() ? (c.sqlType == SQL_BIT ? 1 : -1) : 0;
                cType = SQL_C_SLONG;
                data = &s.integers[k];
                s.lengths[k] = 0;
                break;
            case VarType::R8:
                s.reals[k] = v.r8();
                cType = SQL_C_DOUBLE;
                data = &s.reals[k];
                s.lengths[k] = 0;
                break;
            case VarType::Text:
                // The pointer comes from the pending value rather than s.texts, so pending must
                // not change before SQLExecute reads it.
                data = const_cast<char*>(v.text().data());
                s.lengths[k] = static_cast<SQLLEN>(v.text().size());
                break;
            default:  // dates and anything else go as their text
                s.texts[k] = v.toText();
                data = s.texts[k].data();
                s.lengths[k] = static_cast<SQLLEN>(s.texts[k].size());
                break;
        }
        // A 15-byte text for a VARCHAR(10) column is bound with size 15, not 10, so the bound size
        // covers the data. Null has a negative length, which the inner max lifts to 1 before the
        // unsigned cast.
        if (cType == SQL_C_CHAR && isCharacterType(c.sqlType))
            size = std::max<SQLULEN>(size, static_cast<SQLULEN>(std::max<SQLLEN>(s.lengths[k], 1)));
        // Each row binds again because types and addresses can differ: a column may get a number
        // in one row and a text in the next.
        SQLRETURN r = SQLBindParameter(s.stmt, parameter, SQL_PARAM_INPUT, cType, c.sqlType, size, c.digits, data, 0,
                                       &s.lengths[k]);
        if (!odbc::succeeded(r)) raiseDriver("Update", s.stmt);
    }
    SQLRETURN r = SQLExecute(s.stmt);
    if (r != SQL_NO_DATA && !odbc::succeeded(r)) raiseDriver("Update", s.stmt);
}

void Recordset::close() {
    requireOpen();
    connection_->detach(this);
    releaseStatements();
}

// Shared by close(), the destructor and a failed open(), so it copes with a cursor or insert state
// that was not made yet.
void Recordset::releaseStatements() noexcept {
    insert_.reset();
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = nullptr;
    if (cursor_) {
        // Field and Fields objects held elsewhere share this cursor and keep it alive past the
        // reset below; the flag is how they learn that the recordset closed.
        cursor_->open = false;
        cursor_->adding = false;
    }
    cursor_.reset();
    fields_.reset();
}

const ClassInfo& Recordset::classInfo() const {
    // Fields is registered as a getter that returns the collection and as a setter with an index
    // that goes to setField(), so a column can be assigned on the recordset itself.
    static const ClassInfo info =
        ClassBuilder<Recordset>("Recordset", std::string(kSource))
            .get<&Recordset::activeConnection>("ActiveConnection")
            .set<&Recordset::setActiveConnection>("ActiveConnection", {byVal("Connection")})
            .get<&Recordset::cursorType>("CursorType")
            .let<&Recordset::setCursorType>("CursorType", {byVal("CursorType")})
            .get<&Recordset::lockType>("LockType")
            .let<&Recordset::setLockType>("LockType", {byVal("LockType")})
            .get<&Recordset::source>("Source")
            .let<&Recordset::setSource>("Source", {byVal("Source")})
            .method<&Recordset::open>("Open")
            .get<&Recordset::eof>("EOF")
            .method<&Recordset::moveNext>("MoveNext")
            .get<&Recordset::fields>("Fields")
            .let<&Recordset::setField>("Fields", {byVal("Index"), byVal("Value")})
            .method<&Recordset::addNew>("Addnew")
            .method<&Recordset::update>("Update")
            .method<&Recordset::close>("Close")
            .defaultMember("Fields")
            .build();
    return info;
}

}  // namespace qv
