#include "core/tree/store_identity.h"

#include <cstring>

#include "core/tree/digest.h"
#include "platform/automation/text_blanks.h"
#include "platform/automation/text_case.h"
#include "platform/data/select_relation.h"
#include "platform/services.h"

namespace qv {
namespace {

// The first of several keys that a driver accepts for one attribute.
std::string firstValue(std::string_view connectString, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        std::string value = connectStringValue(connectString, key);
        if (!value.empty()) return value;
    }
    return std::string();
}

}  // namespace

std::string connectStringValue(std::string_view connectString, std::string_view key) {
    size_t at = 0;
    while (at < connectString.size()) {
        const size_t eq = connectString.find('=', at);
        if (eq == std::string_view::npos) break;
        const std::string_view name = trimmed<isSpaceOrTab>(connectString.substr(at, eq - at));
        size_t valueStart = eq + 1;
        while (valueStart < connectString.size() && connectString[valueStart] == ' ') ++valueStart;
        std::string value;
        size_t next;
        if (valueStart < connectString.size() && connectString[valueStart] == '{') {
            size_t i = valueStart + 1;
            for (; i < connectString.size(); ++i) {
                if (connectString[i] != '}') {
                    value += connectString[i];
                } else if (i + 1 < connectString.size() && connectString[i + 1] == '}') {
                    value += '}';
                    ++i;
                } else {
                    break;
                }
            }
            next = connectString.find(';', i);
        } else {
            next = connectString.find(';', valueStart);
            value = std::string(trimmed<isSpaceOrTab>(
                connectString.substr(valueStart, next == std::string_view::npos ? std::string_view::npos
                                                                                : next - valueStart)));
        }
        if (equalsNoCase(name, key)) return value;
        if (next == std::string_view::npos) break;
        at = next + 1;
    }
    return std::string();
}

std::string fileStoreIdentity(const std::string& path) { return "file:" + currentFileSystem()->canonicalPath(path); }

std::string databaseStoreIdentity(std::string_view connectString, std::string_view selectString) {
    const std::string driver = toLowerAscii(connectStringValue(connectString, "Driver"));
    std::string database = firstValue(connectString, {"Database", "Dbq", "DBName"});
    if (driver.find("sqlite") != std::string::npos && !database.empty())
        database = currentFileSystem()->canonicalPath(database);
    std::string identity = "odbc:";
    auto part = [&identity](std::string_view value) {
        identity += std::to_string(value.size());
        identity += ':';
        identity += value;
    };
    part(driver);
    part(toLowerAscii(connectStringValue(connectString, "DSN")));
    part(toLowerAscii(firstValue(connectString, {"Server", "Servername", "Host"})));
    part(firstValue(connectString, {"Port"}));
    part(database);
    const std::vector<SqlNamePart> relation = selectedRelation(selectString);
    if (relation.empty()) {
        part(selectString);
    } else {
        std::string table;
        for (const SqlNamePart& name : relation) {
            if (!table.empty()) table += '.';
            table += name.quoted ? name.text : toLowerAscii(name.text);
        }
        part(table);
    }
    return identity;
}

int64_t identityNumber(std::string_view identity) {
    Digest digest;
    digest.add(identity);
    const std::string hex = digest.hex();
    uint64_t n = 0;
    for (size_t i = 0; i < 16; ++i) {
        const char c = hex[i];
        n = (n << 4) | uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    int64_t out;
    std::memcpy(&out, &n, sizeof out);
    return out;
}

}  // namespace qv
