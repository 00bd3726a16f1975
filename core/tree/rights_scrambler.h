#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The legacy editor stores each item's access list ("Rights") scrambled:
// every byte is combined by exclusive or with the matching byte of a key
// (the file header's "Date", repeated as often as needed) and with one fixed
// mask. Exclusive or undoes itself, so one operation both scrambles and
// unscrambles; the two names say which way the caller means it.
//
// The mask has its high bit set. Text and key of 7-bit characters therefore
// scramble to bytes 0x80 and above only: never a line break, a NUL or a
// blank that the file reader would trim, so a scrambled list always
// survives as one value line of the file. Bytes above 0x7F in the
// text (UTF-8 names) lose that guarantee; isStorableRights() tells.
inline constexpr uint8_t kRightsMask = 0xA5;

// The access-list text of a "Rights" value. An empty key unscrambles
// nothing: the result is empty, so the item gets no access entries.
std::string UnscrambleRights(std::string_view text, std::string_view key);

// The "Rights" value that unscrambles to `accessList` with `key` (the
// file's header "Date"). Empty for an empty key, which no file can use.
std::string ScrambleRights(std::string_view accessList, std::string_view key);

// True when `value` can be written as the value of a file line and read
// back unchanged: no CR, LF or NUL, and no blank at either end (the file
// reader trims blanks around values).
bool isStorableRights(std::string_view value);

}  // namespace qv
