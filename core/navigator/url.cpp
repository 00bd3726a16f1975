/*
 * Splits, resolves, normalises and rejoins URLs. parse() cuts a text into a Url, resolve() applies
 * a reference to a base in the manner of RFC 3986, the normalise functions give equivalent
 * spellings one form, and compose() joins the parts again. The has flags tell an absent part from
 * an empty one, so "/a?" and "/a" stay different all the way through. The functions share no
 * state.
 */
#include "core/navigator/url.h"

#include "platform/automation/text_blanks.h"
#include "platform/automation/text_case.h"

namespace qv::url {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller has to check isHex() first; other characters give a meaningless number.
int hexValue(char c) { return isDigit(c) ? c - '0' : (foldAscii(c) - 'a' + 10); }
bool isUnreserved(unsigned char c) { return isAlpha(char(c)) || isDigit(char(c)) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Characters that may stand unescaped in a path, query or fragment.
bool mayStand(unsigned char c) {
    if (isUnreserved(c)) return true;
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
        case '=': case ':': case '@': case '/': case '?': case '#': case '[': case ']':
            return true;
        default:
            return false;
    }
}

// Links are read without the blanks around them, as browsers read hrefs.
std::string_view trimBlanks(std::string_view s) { return trimmed<isProfileBlank>(s); }

// The path of the base without its last segment, joined to the reference's
// path (RFC 3986, section 5.2.3).
std::string merge(const Url& base, const std::string& path) {
    // With base path "/a/b" the reference "c" gives "/a/c"; a base with a host but no path gives
    // "/c".
    if (base.hasAuthority && base.path.empty()) return "/" + path;
    size_t slash = base.path.rfind('/');
    if (slash == std::string::npos) return path;
    return base.path.substr(0, slash + 1) + path;
}

}  // namespace

Url parse(std::string_view text) {
    Url u;
    std::string_view rest = trimBlanks(text);
    size_t colon = rest.find(':');
    // A scheme starts with a letter and has only scheme characters before the first colon. "a/b:c"
    // therefore stays a path because of its slash, while "example.org:80" is read as scheme
    // "example.org" with path "80".
    if (colon != std::string_view::npos && colon > 0 && isAlpha(rest[0])) {
        bool scheme = true;
        for (size_t i = 1; i < colon && scheme; ++i) {
            char c = rest[i];
            scheme = isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
        }
        if (scheme) {
            // Lower-cased here because the other functions compare schemes exactly.
            u.scheme = toLowerAscii(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/?#");
        u.hasAuthority = true;
        u.authority = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // The fragment is cut off before the query is looked for, as a "?" after "#" belongs to the
    // fragment: "/a#b?c" has no query.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        u.hasFragment = true;
        u.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        u.hasQuery = true;
        u.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    u.path = std::string(rest);
    return u;
}

std::string removeDotSegments(std::string_view path) {
    // Without a dot there can be no dot segment, so the path is returned unchanged.
    if (path.find('.') == std::string_view::npos) return std::string(path);
    std::string out;
    out.reserve(path.size());
    std::string_view in = path;
    // Removes the last segment with its slash; at the top there is nothing left to remove, so
    // extra ".." segments have no effect.
    auto dropLastSegment = [&out] {
        size_t slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            // Two characters of "/./" are removed and the last slash stays, to begin the next
            // segment. In "/a/b/../c" the "/../" likewise leaves "/c" and drops "/b" from the
            // output, giving "/a/c".
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../") {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts at 1 to pass over the segment's own leading slash. At least one
            // character is consumed each time, so the loop ends even for empty segments as in
            // "//".
            size_t next = in.find('/', 1);
            std::string_view segment = in.substr(0, next);
            out.append(segment);
            in.remove_prefix(segment.size());
        }
    }
    return out;
}

Url resolve(const Url& base, const Url& reference) {
    Url t;
    // A reference with a scheme is taken as absolute and nothing comes from the base.
    if (!reference.scheme.empty()) {
        t = reference;
        t.path = removeDotSegments(reference.path);
        return t;
    }
    t.scheme = base.scheme;
    if (reference.hasAuthority) {
        t.hasAuthority = true;
        t.authority = reference.authority;
        t.path = removeDotSegments(reference.path);
        t.hasQuery = reference.hasQuery;
        t.query = reference.query;
    } else {
        t.hasAuthority = base.hasAuthority;
        t.authority = base.authority;
        // Only an empty path lets the base's query through. With base "/a/b?x=1", an empty
        // reference gives "/a/b?x=1", "?y=2" gives "/a/b?y=2" and "c" gives "/a/c" without a
        // query.
        if (reference.path.empty()) {
            t.path = base.path;
            t.hasQuery = reference.hasQuery || base.hasQuery;
            t.query = reference.hasQuery ? reference.query : base.query;
        } else {
            t.path = removeDotSegments(reference.path[0] == '/' ? reference.path : merge(base, reference.path));
            t.hasQuery = reference.hasQuery;
            t.query = reference.query;
        }
    }
    // The fragment comes from the reference in both relative cases; the base's is not inherited.
    t.hasFragment = reference.hasFragment;
    t.fragment = reference.fragment;
    return t;
}

std::string normaliseAuthority(std::string_view scheme, std::string_view authority) {
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string out = toLowerAscii(authority);
    auto dropPort = [&](std::string_view port) {
        // The port text includes its colon, so ":80" does not match the end of "example.org:8080".
        if (out.size() > port.size() && out.compare(out.size() - port.size(), port.size(), port) == 0)
            out.resize(out.size() - port.size());
    };
    if (scheme == "http") dropPort(":80");
    if (scheme == "https") dropPort(":443");
    // An empty port, as in "example.org:", means the default one as well.
    if (!out.empty() && out.back() == ':') out.pop_back();
    return out;
}

std::string normalisePercent(std::string_view component) {
    auto escape = [](std::string& out, unsigned char byte) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    };
    std::string out;
    out.reserve(component.size());
    for (size_t i = 0; i < component.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(component[i]);
        // A "%" without two hex digits after it is no escape and becomes "%25" below.
        if (c == '%' && i + 2 < component.size() && isHex(component[i + 1]) && isHex(component[i + 2])) {
            unsigned char v = static_cast<unsigned char>(hexValue(component[i + 1]) * 16 + hexValue(component[i + 2]));
            // Escapes of unreserved characters are decoded, so "%7e" becomes "~". Others stay
            // escaped with upper-case digits, so "%2f" becomes "%2F" and not a slash that would
            // split the segment. Applying the function again changes nothing.
            if (isUnreserved(v))
                out.push_back(char(v));
            else
                escape(out, v);
            i += 2;
        } else if (c != '%' && mayStand(c)) {
            out.push_back(char(c));
        } else {
            // Works byte by byte, so a UTF-8 character of two bytes becomes two escapes, as
            // "%C3%A9".
            escape(out, c);
        }
    }
    return out;
}

bool isNavigable(std::string_view href) {
    // Trimmed as parse() does, so both judge the same text.
    std::string_view h = trimBlanks(href);
    if (h.empty() || h[0] == '#') return false;
    return !startsWithNoCase(h, "javascript:");
}

bool isSafeScheme(std::string_view scheme) {
    // An exact comparison, so the scheme has to be lower-cased first; an empty one, from a
    // relative link, is accepted.
    return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string compose(const Url& u) {
    std::string out;
    out.reserve(u.scheme.size() + u.authority.size() + u.path.size() + u.query.size() + u.fragment.size() + 6);
    if (!u.scheme.empty()) out.append(u.scheme).push_back(':');
    if (u.hasAuthority) out.append("//").append(u.authority);
    out.append(u.path);
    // Follows the flag and not the text, so an empty query still writes its "?", and clearing a
    // flag is enough to leave a part out.
    if (u.hasQuery) out.append("?").append(u.query);
    if (u.hasFragment) out.append("#").append(u.fragment);
    return out;
}

}  // namespace qv::url
