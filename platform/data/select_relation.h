#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace qv {

// One part of a name as a query writes it: the identifier's text (for a
// quoted identifier without its delimiters, a doubled delimiter read as
// one) and whether it was quoted, which decides whether the database folds
// its case.
struct SqlNamePart {
    std::string text;
    bool quoted = false;
    bool operator==(const SqlNamePart&) const = default;
};

// The relation that a query of the form
//     SELECT ... FROM relation [[AS] alias] [WHERE | GROUP | ORDER | ...]
// reads: the parts of its name in order (schema.table gives two, up to
// three). Identifiers may be bare or quoted with "", `` or []; strings,
// comments and parenthesised text in the select list and the trailing
// clauses are skipped over.
//
// Empty when the query names no single relation: not a SELECT (a WITH
// clause included), a subquery, function or ONLY in FROM, a join or a list
// of relations, a set operation (UNION, INTERSECT, EXCEPT), more than one
// statement, or text this reader does not follow (an unclosed quote or
// comment). It never guesses: what it does not recognise gives empty.
QV_API std::vector<SqlNamePart> selectedRelation(std::string_view sql);

}  // namespace qv
