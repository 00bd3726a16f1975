/*
 * Measures a configured tree's store at its source, by a route that the tree's DataSource picks.
 * "ODBC" runs the tree's own select query and steps through its rows; any other source is read as
 * a file from PhysicalPath, line by line, and "QVE" differs from the rest only in which lines
 * count. The session is used just to create the database objects.
 */
#include "host/tree_command/source_size.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "host/tree_command/command_errors.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/object.h"
#include "platform/automation/text_case.h"
#include "platform/automation/variant.h"

namespace qv::tree_command {
namespace {

// Calls `each` with every line of the file (without its line break), read
// in large blocks.
template <typename Each>
void forEachLine(const std::string& path, Each each) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw Failure("cannot read " + path);
    // Holds the start of a line whose break has not been read yet. Blocks "ab\ncd" and "ef\n" give
    // the lines "ab" and "cdef".
    std::string block(1 << 20, '\0'), partial;
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        std::string_view rest(block.data(), got);
        for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
            // A line that lies within one block is passed as a view into it, without a copy, so
            // `each` must not keep the view after it returns.
            if (partial.empty()) {
                each(rest.substr(0, end));
            } else {
                partial.append(rest.substr(0, end));
                each(std::string_view(partial));
                partial.clear();
            }
        }
        partial.append(rest);
    }
    // A last line without a line break still counts; a file that ends in one leaves nothing here,
    // so no extra empty line is reported.
    if (!partial.empty()) each(std::string_view(partial));
}

// Also drops the "\r" that a CRLF file leaves before the split at "\n", so its blank lines come
// out empty.
std::string_view trimmedLine(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

int64_t countRows(TreeSession& session, const Ref<Object>& tree) {
    Ref<Object> connection = session.create("ADODB.Connection");
    late_bound::invokeMethod(connection, "Open", late_bound::read(tree, "ConnectString"));
    Ref<Object> rows = session.create("ADODB.Recordset");
    late_bound::set(rows, "ActiveConnection", connection);
    late_bound::let(rows, "Source", late_bound::read(tree, "SQLSelectString"));
    late_bound::invokeMethod(rows, "Open");
    int64_t count = 0;
    // EOF is tested before the first MoveNext, so a query without rows gives 0.
    for (; !late_bound::read(rows, "EOF").toBool(); ++count) late_bound::invokeMethod(rows, "MoveNext");
    late_bound::invokeMethod(rows, "Close");
    late_bound::invokeMethod(connection, "Close");
    return count;
}

}  // namespace

SourceSize sourceSize(TreeSession& session, const Ref<Object>& tree) {
    const std::string source = late_bound::read(tree, "DataSource").toText();
    SourceSize size;
    if (source == "ODBC") {
        size = {countRows(session, tree), "row"};
    } else if (source == "QVE") {
        size.unit = "record";
        forEachLine(late_bound::read(tree, "PhysicalPath").toText(), [&](std::string_view line) {
            if (startsWithNoCase(trimmedLine(line), "[LID")) ++size.count;
        });
    } else {
        size.unit = "line";
        forEachLine(late_bound::read(tree, "PhysicalPath").toText(), [&](std::string_view line) {
            if (!trimmedLine(line).empty()) ++size.count;
        });
    }
    return size;
}

}  // namespace qv::tree_command
