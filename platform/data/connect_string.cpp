/*
 * Finds password attributes and other values in ODBC connection strings, and in free text that
 * quotes one, and replaces the passwords with a fixed mask. findSecret scans for one password
 * attribute at a time; maskConnectString and connectStringSecrets call it in a loop, restarting at
 * the end of the last value found, the first to hide the values and the second to collect them.
 * maskSecrets applies such a collected list to a text and then masks by attribute as well.
 * connectStringValue has a parser of its own for an attribute of any name, and describeDatabase
 * builds an error suffix from it.
 */
#include "platform/data/connect_string.h"

#include <filesystem>
#include <system_error>

#include "platform/automation/text_case.h"
#include "platform/automation/text_blanks.h"

namespace qv {
namespace {

// The mask has one length whatever it replaces, so the output does not tell how long a password
// was.
constexpr std::string_view kMask = "****";

// A password attribute found in `text`: the value runs over [valueBegin,
// valueEnd); `braced` says whether it was written as {value}.
struct SecretSpan {
    size_t valueBegin, valueEnd;
    bool braced;
};

// Finds the next password attribute at or after `from`. A key counts only
// at the start of an attribute: at the start of the text, after ";" or
// after a blank (free text quoting a connection string).
bool findSecret(std::string_view text, size_t from, SecretSpan& out) {
    for (size_t i = from; i < text.size(); ++i) {
        // A quote before the key counts as well, for text that puts the whole string in quotes. In
        // "MyPwd=x" the "Pwd" follows a "y" and is passed over.
        if (i > 0 && text[i - 1] != ';' && !isSpaceOrTab(text[i - 1]) && text[i - 1] != '\'' && text[i - 1] != '"')
            continue;
        size_t keyLength = 0;
        for (std::string_view key : {std::string_view("password"), std::string_view("pwd")}) {
            if (text.size() - i >= key.size() && equalsNoCase(text.substr(i, key.size()), key)) {
                keyLength = key.size();
                break;
            }
        }
        if (keyLength == 0) continue;
        size_t j = i + keyLength;
        while (j < text.size() && isSpaceOrTab(text[j])) ++j;
        // Without "=" the word is ordinary prose, as in "password expired", and the scan goes on.
        if (j >= text.size() || text[j] != '=') continue;
        ++j;
        while (j < text.size() && isSpaceOrTab(text[j])) ++j;
        if (j < text.size() && text[j] == '{') {
            // "}}" inside braces is a literal "}"; an unclosed brace runs to the end.
            size_t k = j + 1;
            while (k < text.size()) {
                if (text[k] == '}') {
                    if (k + 1 < text.size() && text[k + 1] == '}') {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            // The span takes in both braces. In "PWD={a}}b};X=1" the value begins at 4 and ends at
            // 10, on the ";". When the brace is unclosed, k is already the size of the text and
            // there is no brace to step over.
            out = {j, k < text.size() ? k + 1 : k, true};
        } else {
            size_t k = text.find(';', j);
            out = {j, k == std::string_view::npos ? text.size() : k, false};
        }
        return true;
    }
    return false;
}

}  // namespace

std::string maskConnectString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    SecretSpan span;
    // A span ends beyond its key and "=", so done grows on each round and the loop ends. "PWD=;"
    // has an empty value and still gets the mask.
    while (findSecret(text, done, span)) {
        out.append(text.substr(done, span.valueBegin - done));
        out.append(kMask);
        done = span.valueEnd;
    }
    out.append(text.substr(done));
    return out;
}

std::vector<std::string> connectStringSecrets(std::string_view connectString) {
    std::vector<std::string> secrets;
    size_t from = 0;
    SecretSpan span;
    while (findSecret(connectString, from, span)) {
        std::string_view raw = connectString.substr(span.valueBegin, span.valueEnd - span.valueBegin);
        std::string value;
        if (span.braced) {
            raw.remove_prefix(1);
            // An unclosed brace may leave no "}" to take off.
            if (!raw.empty() && raw.back() == '}') raw.remove_suffix(1);
            for (size_t i = 0; i < raw.size(); ++i) {
                value += raw[i];
                // Skips the second half of a doubled brace: "a}}b" gives "a}b".
                if (raw[i] == '}' && i + 1 < raw.size() && raw[i + 1] == '}') ++i;
            }
        } else {
            while (!raw.empty() && isSpaceOrTab(raw.back())) raw.remove_suffix(1);
            value = std::string(raw);
        }
        if (!value.empty()) secrets.push_back(std::move(value));
        from = span.valueEnd;
    }
    return secrets;
}

std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const std::string& secret : secrets) {
        // An empty string is found at any position and would not move done forward, so the loop
        // below would not end.
        if (secret.empty()) continue;
        std::string next;
        next.reserve(out.size());
        size_t done = 0;
        // The search runs over the old text while the result grows in next, so an inserted mask is
        // not searched again for the same secret.
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, done)) {
            next.append(out, done, at - done);
            next.append(kMask);
            done = at + secret.size();
        }
        next.append(out, done);
        out = std::move(next);
    }
    // Catches password attributes in the text whose values are not in the list.
    return maskConnectString(out);
}

std::optional<std::string> connectStringValue(std::string_view connectString, std::string_view key) {
    std::optional<std::string> found;
    size_t i = 0;
    while (i < connectString.size()) {
        // The first "=" ends the name, so later ones belong to the value: "Extra=a=b" gives "a=b".
        size_t eq = connectString.find_first_of("=;", i);
        if (eq == std::string_view::npos) break;
        if (connectString[eq] == ';') {  // an attribute without a value
            i = eq + 1;
            continue;
        }
        const std::string_view name = trimmed<isSpaceOrTab>(connectString.substr(i, eq - i));
        size_t j = eq + 1;
        while (j < connectString.size() && isSpaceOrTab(connectString[j])) ++j;
        std::string value;
        if (j < connectString.size() && connectString[j] == '{') {
            for (++j; j < connectString.size(); ++j) {
                if (connectString[j] == '}') {
                    if (j + 1 < connectString.size() && connectString[j + 1] == '}') {
                        value += '}';
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += connectString[j];
            }
            // Anything between the closing brace and the next ";" is dropped.
            size_t end = connectString.find(';', j);
            i = end == std::string_view::npos ? connectString.size() : end + 1;
        } else {
            size_t end = connectString.find(';', j);
            if (end == std::string_view::npos) end = connectString.size();
            value = std::string(trimmed<isSpaceOrTab>(connectString.substr(j, end - j)));
            // Without a closing ";" this is one past the size, which ends the loop.
            i = end + 1;
        }
        // Overwrites an earlier match: "Database=a;DATABASE = b" gives "b" for "database".
        if (equalsNoCase(name, key)) found = std::move(value);
    }
    return found;
}

std::string describeDatabase(std::string_view connectString) {
    std::optional<std::string> database = connectStringValue(connectString, "Database");
    if (!database || database->empty()) database = connectStringValue(connectString, "DBQ");
    if (!database || database->empty()) return "";
    std::string text = "; the database is " + *database;
    const std::filesystem::path path(*database);
    std::error_code ec;
    // A bare name such as "sales" may be a database on a server, so only a relative path with a
    // folder part, such as "data/site.db", gets the current folder.
    if (path.is_relative() && path.has_parent_path()) {
        const std::filesystem::path here = std::filesystem::current_path(ec);
        // If the current folder cannot be read, the message goes without it instead of throwing.
        if (!ec) text += ", under " + here.string();
    }
    // A braced value may itself hold a password attribute: "Database={x;PWD=abc}" is shown as
    // "x;PWD=****".
    return maskConnectString(text);
}

}  // namespace qv
