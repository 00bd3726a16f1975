#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/data/connection.h"
#include "platform/data/fields.h"
#include "platform/export.h"

namespace qv {

class RowCursor;

// An ADO-style recordset over an ODBC statement ("ADODB.Recordset"): the
// rows of its Source query, read forward one at a time, and new rows added
// to the query's table.
//
// Rows are read forward only, whatever the cursor type: MoveNext is the
// only movement offered. Values come back typed by the column's declared
// type (integers as I4, or R8 beyond 32 bits; decimals and floats as R8;
// dates as Date; everything else as text; SQL null as Null). A value that
// does not fit its column's type (SQLite stores any value in any column)
// comes back as the text the database holds.
//
// Rows are added with addNew, assignments by column name and update, which
// runs a parameterized INSERT into the one relation the Source query reads:
// the table or view that its FROM names (see selectedRelation), or, for a
// query that names no single relation, the one table the driver describes
// the result as read from. Column names come from the driver's description
// of the result (for a view, the names the query reads); every name is
// quoted as an identifier and values are only ever parameters.
//
// Errors carry the source "ADODB.Recordset"; see data_errors.h.
class QV_API Recordset final : public Object {
public:
    Recordset();
    ~Recordset() override;

    // The connection the recordset runs on. Raises kOpen while open.
    void setActiveConnection(const Ref<Connection>& connection);
    Ref<Connection> activeConnection() const { return connection_; }
    // Recorded as given (ADO values: cursor -1..3, lock -1..4; raises
    // kBadArgument otherwise, kOpen while open). The lock type decides
    // whether rows can be added: 2, 3 and 4 allow it, the default 1
    // (read only) does not.
    void setCursorType(int16_t type);
    int16_t cursorType() const { return cursorType_; }
    void setLockType(int16_t type);
    int16_t lockType() const { return lockType_; }
    // The statement Open runs, as it stands. Raises kOpen while open.
    void setSource(const std::string& sql);
    const std::string& source() const { return source_; }

    // Runs Source on the active connection; the first row is current (or
    // eof() is true). Raises kNoConnection without an open connection,
    // kBadArgument without a Source, kDriver when the statement fails. A
    // statement that returns no result set leaves the recordset closed.
    void open();
    bool isOpen() const;
    // True when no row is current. Raises kClosed when closed.
    bool eof() const;
    // Makes the next row current. Raises kNoCurrentRecord at the end.
    void moveNext();
    // The columns of the open recordset. Raises kClosed when closed.
    Ref<Fields> fields() const;

    // Typed shortcuts to the same data as fields(): the number of columns,
    // the current row's value and a column's name by 0-based position.
    // REQUIRES i < fieldCount(); raise kClosed when closed.
    size_t fieldCount() const;
    Variant value(size_t i) const;
    const std::string& name(size_t i) const;

    // Starts a new row with every column unassigned; a row still being
    // added is stored first. Raises kNotUpdatable for a read-only lock type.
    void addNew();
    // Assigns a column of the new row by name (any case) or 0-based number.
    // Raises 3265 (errors::columnNotFound) for a column the recordset
    // lacks, which callers can tell apart from every other failure.
    void setField(const Variant& index, const Variant& value);
    // Stores the new row: INSERT of the assigned columns (unassigned ones
    // take the table's defaults), Empty and Null as SQL null. Without a new
    // row it does nothing. Raises kNotUpdatable when the query does not read
    // a single table, kDriver when the database refuses the row; either
    // way the new row is dropped.
    void update();
    // Closes the statement; Field objects still held read kClosed after.
    // Raises kClosed when not open.
    void close();

    const ClassInfo& classInfo() const override;

private:
    friend class Connection;
    // Called by the connection when it closes under the recordset.
    void releaseStatements() noexcept;
    void describeColumns();
    void fetch();
    void readCell(size_t i);
    void describeTable();
    void prepareInsert(const std::vector<uint8_t>& columns);
    void requireOpen() const;
    [[noreturn]] void raiseDriver(const char* action, void* stmt) const;

    Ref<Connection> connection_;
    int16_t cursorType_ = 0;
    int16_t lockType_ = 1;
    std::string source_;
    void* stmt_ = nullptr;
    std::shared_ptr<RowCursor> cursor_;
    Ref<Fields> fields_;
    // The table, column names and prepared INSERT of added rows (made on
    // the first addNew).
    struct InsertState;
    std::unique_ptr<InsertState> insert_;
};

}  // namespace qv
