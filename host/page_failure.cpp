/*
 * Words the failure texts: the report printed for a failed page, and the two messages about the
 * memory limit, which share one way of printing mebibytes and one hint on how to raise the limit.
 */
#include "host/page_failure.h"

#include <cstdio>

#include "platform/automation/variant.h"

namespace qv {

std::string PageFailure::report() const {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", code);
    return source + " error '" + hex + "'\n" + description + "\n" + file + ", line " + std::to_string(line) + "\n";
}

namespace {

// 67108864 bytes divide to 64, and half a mebibyte gives a fraction.
std::string mebibytes(size_t bytes) { return formatDouble(double(bytes) / 1048576.0) + " MiB"; }

constexpr const char* kRaise = "raise it with --memory-limit MIB";

}  // namespace

std::string memoryLimitReached(size_t memoryBytes) {
    return "The page used more memory than its limit of " + mebibytes(memoryBytes) + " and was stopped (" + kRaise +
           ")";
}

std::string withMemoryLimitNote(std::string description, size_t memoryBytes) {
    std::string_view text = description;
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.remove_suffix(1);
    constexpr std::string_view kOutOfMemory = "Out of memory";
    if (text.size() < kOutOfMemory.size() || text.substr(text.size() - kOutOfMemory.size()) != kOutOfMemory)
        return description;
    // Drops the trailing dots and blanks, so that "Out of memory." goes on as "Out of memory: the
    // page reached".
    description.resize(text.size());
    return description + ": the page reached its memory limit of " + mebibytes(memoryBytes) + " (" + kRaise + ")";
}

}  // namespace qv
