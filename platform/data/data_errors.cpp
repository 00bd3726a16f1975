/*
 * Builds the error values of the data layer. Each factory joins a fixed number and wording with
 * the source that the caller names, and returns the Error without throwing it, so the raise site
 * writes the throw. They all end in make; driverManagerMissing gets there through driver.
 */
#include "platform/data/data_errors.h"

namespace qv::data_errors {
namespace {

// The number is unsigned because the transaction codes, such as 0x8004D00E, lie beyond the signed
// 32-bit range.
Error make(uint32_t number, std::string_view source, std::string description) {
    return Error(number, std::string(source), std::move(description));
}

}  // namespace

Error driver(std::string_view source, std::string_view action, std::string_view diagnostics) {
    std::string text(action);
    text += " failed: ";
    text += diagnostics;
    return make(kDriver, source, std::move(text));
}

// Goes through driver, so a page sees the same number as for an Open that the driver refused.
Error driverManagerMissing(std::string_view soname, std::string_view why) {
    return driver("ADODB.Connection", "Open",
                  "the ODBC driver manager '" + std::string(soname) + "' cannot be loaded: " + std::string(why));
}

// The fixed sentence ends in a colon, so `what` should be a short phrase that completes it.
Error badArgument(std::string_view source, std::string_view what) {
    return make(kBadArgument, source,
                "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
                "another: " +
                    std::string(what));
}

Error noCurrentRecord(std::string_view source) {
    return make(kNoCurrentRecord, source,
                "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
                "requires a current record.");
}

Error notUpdatable(std::string_view source, std::string_view why) {
    return make(kNotUpdatable, source, "Current Recordset does not support updating: " + std::string(why));
}

Error closed(std::string_view source) {
    return make(kClosed, source, "Operation is not allowed when the object is closed.");
}

Error open(std::string_view source) {
    return make(kOpen, source, "Operation is not allowed when the object is open.");
}

Error noConnection(std::string_view source) {
    return make(kNoConnection, source,
                "The connection cannot be used to perform this operation. It is either closed or invalid in "
                "this context.");
}

Error noTransaction(std::string_view source) { return make(kNoTransaction, source, "No transaction is active."); }

Error transactionActive(std::string_view source) {
    return make(kTransactionActive, source, "Only one transaction can be active on this connection.");
}

}  // namespace qv::data_errors
