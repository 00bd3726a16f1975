#include "host/tree_command/standard_table.h"

#include <regex>

#include "platform/automation/text_case.h"
#include "platform/data/connect_string.h"

namespace qv::tree_command {

std::string standardTableStatement(const std::string& table) {
    return "CREATE TABLE " + table + " (" + kStandardColumns + ")";
}

std::string tableOfQuery(const std::string& query) {
    // A name: a plain identifier or a "quoted" one, with a schema before it.
    static const std::string name = R"((?:[A-Za-z_][A-Za-z0-9_$]*|"[^"]+"))";
    static const std::regex pattern(R"(^\s*select\s+\*\s+from\s+()" + name + R"((?:\.)" + name + R"()?)\s*;?\s*$)",
                                    std::regex::icase);
    std::smatch match;
    return std::regex_match(query, match, pattern) ? match[1].str() : std::string();
}

std::string sqliteDatabaseFile(const std::string& connectString) {
    const std::string driver = toLowerAscii(connectStringValue(connectString, "Driver").value_or(""));
    if (driver.find("sqlite") == std::string::npos) return "";
    return connectStringValue(connectString, "Database").value_or("");
}

}  // namespace qv::tree_command
