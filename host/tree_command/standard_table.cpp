/*
 * Recognises, from text alone, the table that a simple query reads and the file that a SQLite
 * connection string names, and builds the statement that creates a standard table. The query is
 * matched by a small cursor that moves left to right over it; an empty string is the answer
 * whenever the text does not fit.
 */
#include "host/tree_command/standard_table.h"

#include <string_view>

#include "platform/automation/text_case.h"
#include "platform/data/connect_string.h"

namespace qv::tree_command {

std::string standardTableStatement(const std::string& table) {
    return "CREATE TABLE " + table + " (" + kStandardColumns + ")";
}

namespace {

bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Reads what `text` holds at `at`, moving past it: blanks, a keyword (any
// case), one name (bare, or "quoted").
class QueryCursor {
public:
    explicit QueryCursor(std::string_view text) : text_(text) {}
    // Fails only when a blank is required and none was there.
    bool blanks(bool required) {
        const size_t from = at_;
        while (at_ < text_.size() && isBlankChar(text_[at_])) ++at_;
        return !required || at_ > from;
    }
    // Matches a prefix, not a whole word: the caller must ask for blanks next, which is what
    // refuses "selected".
    bool word(std::string_view keyword) {
        if (!startsWithNoCase(text_.substr(at_), keyword)) return false;
        at_ += keyword.size();
        return true;
    }
    bool name() {
        if (at_ < text_.size() && text_[at_] == '"') {
            const size_t close = text_.find('"', at_ + 1);
            // A quote that is never closed, or a pair with nothing between, is no name.
            if (close == std::string_view::npos || close == at_ + 1) return false;
            at_ = close + 1;
            return true;
        }
        if (at_ >= text_.size() || !isNameStart(text_[at_])) return false;
        while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
        return true;
    }
    bool atEnd() const { return at_ == text_.size(); }
    size_t at() const { return at_; }
    void skip(char c) {
        if (at_ < text_.size() && text_[at_] == c) ++at_;
    }
    bool next(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

std::string tableOfQuery(const std::string& query) {
    // SELECT * FROM name, a schema before the name allowed, a ";" after it.
    QueryCursor q(query);
    q.blanks(false);
    // The steps run in order and stop at the first that fails, since each starts where the one
    // before left the cursor. Blanks are required around the star, so "select *from t" is not
    // recognised.
    if (!q.word("select") || !q.blanks(true) || !q.next('*') || !q.blanks(true) || !q.word("from") || !q.blanks(true))
        return std::string();
    const size_t start = q.at();
    if (!q.name()) return std::string();
    // A dot promises a second name, so "main." is refused while "main.items" passes.
    if (q.next('.') && !q.name()) return std::string();
    const size_t end = q.at();
    q.blanks(false);
    q.skip(';');
    q.blanks(false);
    // Anything left over, such as a WHERE clause, gives an empty result. Otherwise the name is cut
    // from the query as written, with its schema and quotes: "select * from main.items ;" gives
    // "main.items".
    return q.atEnd() ? query.substr(start, end - start) : std::string();
}

std::string sqliteDatabaseFile(const std::string& connectString) {
    const std::string driver = toLowerAscii(connectStringValue(connectString, "Driver").value_or(""));
    if (driver.find("sqlite") == std::string::npos) return "";
    return connectStringValue(connectString, "Database").value_or("");
}

}  // namespace qv::tree_command
