#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace qv {

// The one error type of the system: an automation error with the 32-bit
// number, the source that raised it and a description. Errors travel from
// where they are raised to the page without being rewritten.
class QV_API Error : public std::exception {
public:
    Error(uint32_t number, std::string source, std::string description);

    // The 32-bit code as a signed value (0x8004044C reads as a negative number).
    int32_t number() const { return number_; }
    uint32_t code() const { return static_cast<uint32_t>(number_); }
    const std::string& source() const { return source_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Fills in the source when the raiser did not know it (platform helpers
    // raise with an empty source; the first class boundary names itself).
    void setSourceIfEmpty(std::string_view source);

private:
    int32_t number_;
    std::string source_;
    std::string description_;
};

// The code of a library error: 0x80040000 plus the number its text shows.
constexpr uint32_t libraryCode(uint32_t n) { return 0x80040000u + n; }

}  // namespace qv
