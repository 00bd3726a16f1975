#include "platform/data/select_relation.h"

#include <initializer_list>

#include "platform/automation/text_case.h"

namespace qv {
namespace {

enum class Kind { End, Word, Quoted, Other, Bad };

// Words are bare identifiers and keywords as written; Quoted holds an
// identifier's text; Other one punctuation character or a literal (whose
// content does not matter here); Bad text the lexer cannot follow.
struct Token {
    Kind kind = Kind::End;
    std::string_view text;
    std::string quoted;
};

bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

class Lexer {
public:
    explicit Lexer(std::string_view sql) : sql_(sql) {}

    Token next() {
        if (!skipBlanksAndComments()) return bad();
        if (at_ >= sql_.size()) return {};
        const size_t start = at_;
        const unsigned char c = static_cast<unsigned char>(sql_[at_]);
        if (c == '\'') return literal(start, false);
        if ((c == 'e' || c == 'E') && at_ + 1 < sql_.size() && sql_[at_ + 1] == '\'') {
            ++at_;
            return literal(start, true);
        }
        if (c == '$') return dollarLiteral(start);
        if (c == '"' || c == '`') return quotedIdentifier(static_cast<char>(c), true);
        if (c == '[') return quotedIdentifier(']', false);
        if (isWordByte(c)) {
            while (at_ < sql_.size() && isWordByte(static_cast<unsigned char>(sql_[at_]))) ++at_;
            return {Kind::Word, sql_.substr(start, at_ - start), {}};
        }
        ++at_;
        return {Kind::Other, sql_.substr(start, 1), {}};
    }

private:
    static Token bad() { return {Kind::Bad, {}, {}}; }

    // False for an unclosed block comment, and for one that opens another
    // inside it (one database nests them, another does not).
    bool skipBlanksAndComments() {
        while (at_ < sql_.size()) {
            const char c = sql_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++at_;
            } else if (sql_.compare(at_, 2, "--") == 0) {
                size_t end = sql_.find('\n', at_);
                at_ = end == std::string_view::npos ? sql_.size() : end + 1;
            } else if (sql_.compare(at_, 2, "/*") == 0) {
                size_t end = sql_.find("*/", at_ + 2);
                if (end == std::string_view::npos) return false;
                if (sql_.substr(at_ + 2, end - at_ - 2).find("/*") != std::string_view::npos) return false;
                at_ = end + 2;
            } else {
                return true;
            }
        }
        return true;
    }

    // A string literal: '' stands for one apostrophe; in an E'' string a
    // backslash also escapes the next character.
    Token literal(size_t start, bool backslashEscapes) {
        for (++at_; at_ < sql_.size(); ++at_) {
            if (backslashEscapes && sql_[at_] == '\\') {
                ++at_;
            } else if (sql_[at_] == '\'') {
                if (at_ + 1 < sql_.size() && sql_[at_ + 1] == '\'') {
                    ++at_;
                } else {
                    ++at_;
                    return {Kind::Other, sql_.substr(start, at_ - start), {}};
                }
            }
        }
        return bad();
    }

    // $tag$ ... $tag$ (the tag may be empty); a lone "$" (as in $1) is
    // punctuation.
    Token dollarLiteral(size_t start) {
        size_t end = at_ + 1;
        while (end < sql_.size() && isWordByte(static_cast<unsigned char>(sql_[end])) && sql_[end] != '$') ++end;
        if (end >= sql_.size() || sql_[end] != '$' || (end > at_ + 1 && sql_[at_ + 1] >= '0' && sql_[at_ + 1] <= '9')) {
            ++at_;
            return {Kind::Other, sql_.substr(start, 1), {}};
        }
        std::string_view tag = sql_.substr(at_, end - at_ + 1);
        size_t close = sql_.find(tag, end + 1);
        if (close == std::string_view::npos) return bad();
        at_ = close + tag.size();
        return {Kind::Other, sql_.substr(start, at_ - start), {}};
    }

    // "name" or `name` (a doubled delimiter is one), [name] (no escape).
    Token quotedIdentifier(char close, bool doubles) {
        Token t{Kind::Quoted, {}, {}};
        for (++at_; at_ < sql_.size(); ++at_) {
            if (sql_[at_] != close) {
                t.quoted += sql_[at_];
            } else if (doubles && at_ + 1 < sql_.size() && sql_[at_ + 1] == close) {
                t.quoted += close;
                ++at_;
            } else {
                ++at_;
                if (t.quoted.empty()) return bad();
                return t;
            }
        }
        return bad();
    }

    std::string_view sql_;
    size_t at_ = 0;
};

bool isWord(const Token& t, std::string_view word) { return t.kind == Kind::Word && equalsNoCase(t.text, word); }

bool isAnyWord(const Token& t, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (isWord(t, w)) return true;
    return false;
}

bool isOther(const Token& t, char c) { return t.kind == Kind::Other && t.text.size() == 1 && t.text[0] == c; }

bool isSetOperation(const Token& t) { return isAnyWord(t, {"UNION", "INTERSECT", "EXCEPT"}); }

// The clauses that may follow the relation of a single-relation SELECT.
bool isTrailingClause(const Token& t) {
    return isAnyWord(t, {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "OFFSET", "FETCH", "FOR", "WINDOW"});
}

// A token that can be a relation's name or alias: a quoted identifier, or a
// bare one that is not a keyword with a meaning in this place.
bool isName(const Token& t) {
    if (t.kind == Kind::Quoted) return true;
    if (t.kind != Kind::Word || (t.text[0] >= '0' && t.text[0] <= '9') || t.text[0] == '$') return false;
    return !isTrailingClause(t) && !isSetOperation(t) &&
           !isAnyWord(t, {"AS", "ONLY", "LATERAL", "SELECT", "FROM", "JOIN", "ON", "USING", "NATURAL", "CROSS",
                          "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "VALUES", "TABLE", "WITH"});
}

SqlNamePart partOf(const Token& t) {
    if (t.kind == Kind::Quoted) return {t.quoted, true};
    return {std::string(t.text), false};
}

// True when the tokens left end the statement: at most one ";" and then
// nothing, with every parenthesis closed and no set operation on the top
// level.
bool restIsOneStatement(Lexer& lex, Token t) {
    int depth = 0;
    for (;; t = lex.next()) {
        switch (t.kind) {
            case Kind::End: return depth == 0;
            case Kind::Bad: return false;
            case Kind::Word:
                if (depth == 0 && isSetOperation(t)) return false;
                break;
            default:
                if (isOther(t, '(')) ++depth;
                if (isOther(t, ')') && --depth < 0) return false;
                if (isOther(t, ';') && depth == 0) return lex.next().kind == Kind::End;
                break;
        }
    }
}

}  // namespace

std::vector<SqlNamePart> selectedRelation(std::string_view sql) {
    Lexer lex(sql);
    if (!isWord(lex.next(), "SELECT")) return {};

    // The select list, up to the FROM of the top level ("IS [NOT] DISTINCT
    // FROM" compares values).
    int depth = 0;
    bool afterDistinct = false;
    for (;;) {
        Token t = lex.next();
        if (t.kind == Kind::End || t.kind == Kind::Bad) return {};
        if (t.kind == Kind::Other) {
            if (isOther(t, '(')) ++depth;
            if (isOther(t, ')') && --depth < 0) return {};
            if (isOther(t, ';') && depth == 0) return {};
        } else if (depth == 0 && t.kind == Kind::Word) {
            if (isWord(t, "FROM") && !afterDistinct) break;
            if (isSetOperation(t)) return {};
        }
        afterDistinct = depth == 0 && isWord(t, "DISTINCT");
    }

    std::vector<SqlNamePart> name;
    Token t = lex.next();
    for (;;) {
        if (!isName(t)) return {};
        name.push_back(partOf(t));
        t = lex.next();
        if (!isOther(t, '.')) break;
        if (name.size() == 3) return {};
        t = lex.next();
    }
    if (isWord(t, "AS")) {
        if (!isName(t = lex.next())) return {};
        t = lex.next();
    } else if (isName(t)) {
        t = lex.next();
    }
    if (!isTrailingClause(t) && !isOther(t, ';') && t.kind != Kind::End) return {};
    if (!restIsOneStatement(lex, std::move(t))) return {};
    return name;
}

}  // namespace qv
