#pragma once

namespace qv {

// Whether this build runs under AddressSanitizer (with gcc or clang). Such a
// build reserves terabytes of address space and handles fatal signals
// itself, so the host bounds no address space and leaves those signals to
// the sanitizer's reports.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace qv
