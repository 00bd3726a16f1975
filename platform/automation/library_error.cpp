/*
 * Builds Error values from a table entry, with the entry's source or one given by the caller.
 */
#include "platform/automation/library_error.h"

namespace qv {

// With text "No %s", word "Error", shown 12, subject "a.txt" and an empty cause, the result is " :
// No a.txt (Error 12) ", trailing space included. A later "%s" stays as it is.
std::string LibraryError::description(std::string_view subject, std::string_view cause) const {
    std::string out = " : ";
    const size_t at = text.find("%s");
    if (at == std::string_view::npos) {
        out += text;
    } else {
        out.append(text.substr(0, at)).append(subject).append(text.substr(at + 2));
    }
    out.append(" (").append(word).append(" ").append(std::to_string(shown)).append(") ");
    out += cause;
    return out;
}

Error LibraryError::raised(std::string_view subject, std::string_view cause) const {
    return Error(code, std::string(source), description(subject, cause));
}

Error LibraryError::raisedBy(std::string errorSource, std::string_view subject, std::string_view cause) const {
    return Error(code, std::move(errorSource), description(subject, cause));
}

}  // namespace qv
