#pragma once

#include <cstdint>
#include <string>

namespace qv::tree_command {

// The whole number that option `name` was given as `text`, from `least`
// to `most`. Raises UsageError that says the range in words for anything
// else ("--depth needs a whole number from 0 to 100, not '-1'"); `meaning`
// names what the ends of the range mean, if anything (", 0 for all").
int32_t wholeNumber(const std::string& name, const std::string& text, int32_t least, int32_t most,
                    const std::string& meaning = "");

}  // namespace qv::tree_command
