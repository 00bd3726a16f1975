#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/automation/platform_errors.h"
#include "platform/export.h"

namespace qv::data_errors {

// The errors of the data-access layer, in one place. Every raise site uses
// these factories. The numbers are the ones a page would see from the
// classic data-access objects for the same failure, so script code written
// against those numbers keeps working. A column that a recordset lacks is
// the platform's errors::columnNotFound (3265) and is not repeated here.
enum : std::uint32_t {
    // The driver or the driver manager refused an operation. The description
    // carries each diagnostic record as "[SQLSTATE] message".
    kDriver = errors::kUnspecified,
    // A value that no operation accepts (a cursor or lock type out of range,
    // a recordset without a Source).
    kBadArgument = 3001,
    // Reading a field when no row is current (end of rows, or before Open).
    kNoCurrentRecord = 3021,
    // Adding rows through a read-only recordset, or through one whose query
    // does not name a single table.
    kNotUpdatable = 3251,
    // The object is closed and the operation needs it open.
    kClosed = 3704,
    // The object is open and the operation needs it closed.
    kOpen = 3705,
    // The recordset has no connection, or its connection is closed.
    kNoConnection = 3709,
    // CommitTrans or RollBackTrans without a transaction.
    kNoTransaction = 0x8004D00Eu,
    // BeginTrans while a transaction is active (no nesting over ODBC).
    kTransactionActive = 0x8004D013u,
};

// `action` says what failed ("Open", "Execute", "Update"); `diagnostics` is
// the driver's text, already free of secrets.
// "<action> failed: <diagnostics>"
QV_API Error driver(std::string_view source, std::string_view action, std::string_view diagnostics);
// The ODBC driver manager cannot be loaded (it is loaded by the first
// Connection.Open of the process): a driver error of "ADODB.Connection",
// "Open failed: the ODBC driver manager '" + soname + "' cannot be loaded: "
// + why.
QV_API Error driverManagerMissing(std::string_view soname, std::string_view why);
// "Arguments are of the wrong type, are out of acceptable range, or are in
// conflict with one another: <what>"
QV_API Error badArgument(std::string_view source, std::string_view what);
// "Either BOF or EOF is True, or the current record has been deleted.
// Requested operation requires a current record."
QV_API Error noCurrentRecord(std::string_view source);
// "Current Recordset does not support updating: <why>"
QV_API Error notUpdatable(std::string_view source, std::string_view why);
// "Operation is not allowed when the object is closed."
QV_API Error closed(std::string_view source);
// "Operation is not allowed when the object is open."
QV_API Error open(std::string_view source);
// "The connection cannot be used to perform this operation. It is either
// closed or invalid in this context."
QV_API Error noConnection(std::string_view source);
// "No transaction is active."
QV_API Error noTransaction(std::string_view source);
// "Only one transaction can be active on this connection."
QV_API Error transactionActive(std::string_view source);

}  // namespace qv::data_errors
