#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::url {

// A URL reference split into its parts (RFC 3986, section 3). The scheme is
// kept lower-cased; the other parts are kept as written.
struct Url {
    std::string scheme;  // empty: a relative reference
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

Url parse(std::string_view text);

// The reference resolved against an absolute base (RFC 3986, section 5.2),
// dot segments removed. The fragment of `reference` is kept.
Url resolve(const Url& base, const Url& reference);

// The authority compared without regard to case, without user information
// and without the scheme's default port: "Example.org:80" gives
// "example.org" for http.
std::string normaliseAuthority(std::string_view scheme, std::string_view authority);

// Percent-encoding made canonical: escapes of unreserved characters
// decoded, the hex digits of the others upper-cased, a stray "%" written
// "%25", and spaces, controls, bytes above 0x7F and the characters that may
// not stand in a URL ("\"<>\\^`{|}") escaped. Reserved characters keep their
// meaning, so "%2F" stays "%2F".
std::string normalisePercent(std::string_view component);

// The path with "." and ".." segments removed (RFC 3986, section 5.2.4).
std::string removeDotSegments(std::string_view path);

// Whether a link text names something to navigate to: not empty, not only
// a fragment ("#", "#top") and not a "javascript:" link.
bool isNavigable(std::string_view href);

// Whether the scheme may be written into an href attribute: none (a
// relative reference), http, https or mailto.
bool isSafeScheme(std::string_view scheme);

// Writes the parts back as one text.
std::string compose(const Url& u);

}  // namespace qv::url
