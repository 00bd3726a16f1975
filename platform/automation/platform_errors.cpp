/*
 * Pairs each platform error number with its message text and hands both to make(), which builds
 * the Error. The factories return the error and do not throw it, so a call site has to write the
 * throw itself. Most take the source from the caller; two name a fixed Server method instead.
 */
#include "platform/automation/platform_errors.h"

#include <string>

namespace qv::errors {
namespace {

// Copies the source view into a string of its own; an empty source is passed on as an empty
// string.
Error make(uint32_t number, std::string_view source, std::string description) {
    return Error(number, std::string(source), std::move(description));
}

}  // namespace

Error overflow(std::string_view source) { return make(kOverflow, source, "Overflow"); }
Error typeMismatch(std::string_view source) { return make(kTypeMismatch, source, "Type mismatch"); }
Error objectNotSet(std::string_view source) { return make(kObjectNotSet, source, "Object variable not set"); }
Error invalidUseOfNull(std::string_view source) { return make(kInvalidUseOfNull, source, "Invalid use of Null"); }
Error badIndex(std::string_view source) { return make(kBadIndex, source, "Subscript out of range"); }

// Shares number 5 with invalidArgument(), so only the description tells the two apart. An empty
// key shows as '' at the end of the text.
Error missingKey(std::string_view key, std::string_view source) {
    return make(kInvalidArgument, source, "Invalid procedure call or argument: no entry under the key '" +
                                              std::string(key) + "'");
}

Error duplicateKey(std::string_view key, std::string_view source) {
    return make(kDuplicateKey, source,
                "This key is already associated with an element of this collection: '" + std::string(key) + "'");
}

Error memberNotFound(std::string_view member, std::string_view source) {
    return make(kMemberNotFound, source,
                "Object doesn't support this property or method: '" + std::string(member) + "'");
}

Error wrongArgumentCount(std::string_view member, std::string_view source) {
    return make(kWrongArgumentCount, source,
                "Wrong number of arguments or invalid property assignment: '" + std::string(member) + "'");
}

// Takes no source argument: the error names Server.CreateObject whichever code raises it.
Error cannotCreateObject(std::string_view progId) {
    return make(kCannotCreateObject, "Server.CreateObject",
                "Cannot create object: no class is registered as '" + std::string(progId) + "'");
}

Error columnNotFound(std::string_view column, std::string_view source) {
    return make(kColumnNotFound, source,
                "Item cannot be found in the collection corresponding to the requested name or ordinal: '" +
                    std::string(column) + "'");
}

// The limit in the text comes from kMaxDefaultValueDepth, now 64, so the message reads "more than
// 64 nested default values" and follows any change to the constant.
Error defaultValueTooDeep(std::string_view source) {
    return make(kOutOfStackSpace, source,
                "Out of stack space: more than " + std::to_string(kMaxDefaultValueDepth) + " nested default values");
}

Error invalidArgument(std::string_view what, std::string_view source) {
    return make(kInvalidArgument, source, "Invalid procedure call or argument: " + std::string(what));
}

// Carries the general number 0x80004005, which other host failures may share, so a handler cannot
// recognise this case by number alone. The refused path is quoted in the text as the caller passed
// it.
Error pathLeavesSiteRoot(std::string_view path) {
    return make(kUnspecified, "Server.MapPath()",
                "The Path parameter for the MapPath method leaves the site root: '" + std::string(path) + "'");
}

}  // namespace qv::errors
