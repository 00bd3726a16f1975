/*
 * Works out a visitor's address, scheme and host from a request's peer address and its forwarded
 * headers. The headers count only when the peer lies in a configured range. Addresses from the
 * ranges, the peer and the header entries all go through parseAddress(), so they are compared as
 * bytes in one form, with mapped IPv6 reduced to IPv4. A malformed header value is dropped without
 * an error, and the view keeps what it had.
 */
#include "host/forwarded_headers.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/automation/text_case.h"

namespace qv {
namespace {

constexpr size_t kMaxHops = 64;
constexpr size_t kMaxEntry = 64;   // longer than any address with a port
constexpr size_t kMaxHost = 261;   // a 253-character name and ":65535"

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A numeric address as 4 or 16 bytes; IPv4-mapped IPv6 comes back as IPv4.
bool parseAddress(std::string_view text, bool& v6, std::array<uint8_t, 16>& bytes) {
    // INET6_ADDRSTRLEN includes the terminator, so a shorter text fits the buffer with its zero
    // byte, which inet_pton needs.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    char buffer[INET6_ADDRSTRLEN];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    bytes = {};
    if (inet_pton(AF_INET, buffer, bytes.data()) == 1) {
        v6 = false;
        return true;
    }
    if (inet_pton(AF_INET6, buffer, bytes.data()) != 1) return false;
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(bytes.data(), kMapped, 12) == 0) {
        // The IPv4 address is in the last 4 of the 16 bytes; it moves to the front, where a plain
        // IPv4 address is stored, and the rest is cleared.
        std::memmove(bytes.data(), bytes.data() + 12, 4);
        std::memset(bytes.data() + 4, 0, 12);
        v6 = false;
        return true;
    }
    v6 = true;
    return true;
}

std::string addressText(bool v6, const std::array<uint8_t, 16>& bytes) {
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
    return text;
}

bool isPort(std::string_view digits) {
    // Five digits at most keep the sum below from overflowing; 99999 gets through here and fails
    // the range test.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + unsigned(ch - '0');
    }
    return value >= 1 && value <= 65535;
}

// A dotted IPv4 address passes too, as it consists of digits and dots.
bool isHostName(std::string_view name) {
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.') return false;
    return true;
}

// The one value of a header that must occur once with one value.
std::optional<std::string_view> single(const std::vector<std::string>& values) {
    // A comma means a list, which is refused just like a repeated header, because nothing tells
    // which value to take.
    if (values.size() != 1 || values[0].find(',') != std::string::npos) return std::nullopt;
    return trim(values[0]);
}

}  // namespace

bool TrustedProxies::add(std::string_view text) {
    Range range;
    std::string_view address = text;
    size_t slash = text.find('/');
    if (slash != std::string_view::npos) address = text.substr(0, slash);
    if (!parseAddress(address, range.v6, range.bytes)) return false;
    // An IPv4-mapped range given in IPv6 form is the IPv4 range it maps.
    const bool mapped = !range.v6 && address.find(':') != std::string_view::npos;
    const unsigned most = range.v6 ? 128 : 32;
    // Without a slash all bits count, so the range is a single address.
    range.bits = most;
    if (slash != std::string_view::npos) {
        std::string_view digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 3) return false;
        unsigned bits = 0;
        for (char ch : digits) {
            if (ch < '0' || ch > '9') return false;
            bits = bits * 10 + unsigned(ch - '0');
        }
        // The prefix of a mapped range also counts the 96 fixed bits in front of the IPv4 part:
        // /104 becomes /8, and anything below /96 would reach outside the mapped block.
        if (mapped) {
            if (bits < 96 || bits > 128) return false;
            bits -= 96;
        }
        if (bits > most) return false;
        range.bits = bits;
    }
    ranges_.push_back(range);
    return true;
}

// Compares the whole bytes of the prefix first and then the bits left over. A /20 has whole = 2
// and rest = 4, so two bytes must be equal and the third is compared under the mask 0xf0. Bits of
// the range after its prefix are ignored, and a /0 matches every address of its family.
bool TrustedProxies::contains(std::string_view address) const {
    bool v6 = false;
    std::array<uint8_t, 16> bytes;
    if (!parseAddress(address, v6, bytes)) return false;
    for (const Range& range : ranges_) {
        if (range.v6 != v6) continue;
        const unsigned whole = range.bits / 8, rest = range.bits % 8;
        if (std::memcmp(range.bytes.data(), bytes.data(), whole) != 0) continue;
        // With no bits left over there is no further byte to look at; for a /128, index 16 would
        // be past the end of the array.
        if (rest != 0) {
            const uint8_t mask = uint8_t(0xff << (8 - rest));
            if ((range.bytes[whole] & mask) != (bytes[whole] & mask)) continue;
        }
        return true;
    }
    return false;
}

std::optional<std::string> forwardedAddress(std::string_view entry) {
    entry = trim(entry);
    if (entry.empty() || entry.size() > kMaxEntry) return std::nullopt;
    std::string_view address = entry;
    if (entry.front() == '[') {
        size_t close = entry.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        address = entry.substr(1, close - 1);
        std::string_view after = entry.substr(close + 1);
        if (!after.empty() && (after.front() != ':' || !isPort(after.substr(1)))) return std::nullopt;
        if (address.find(':') == std::string_view::npos) return std::nullopt;  // brackets are for IPv6
    } else if (size_t colon = entry.find(':');
               colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        address = entry.substr(0, colon);  // v4:port
        if (!isPort(entry.substr(colon + 1))) return std::nullopt;
    }
    bool v6 = false;
    std::array<uint8_t, 16> bytes;
    if (!parseAddress(address, v6, bytes)) return std::nullopt;
    return addressText(v6, bytes);
}

std::optional<std::string> validHostPort(std::string_view text) {
    if (text.empty() || text.size() > kMaxHost) return std::nullopt;
    std::string_view host = text, port;
    if (text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        bool v6 = false;
        std::array<uint8_t, 16> bytes;
        std::string_view inside = text.substr(1, close - 1);
        // Brackets must hold a numeric IPv6 address; one in IPv4 form is refused for lack of a
        // colon.
        if (inside.find(':') == std::string_view::npos || !parseAddress(inside, v6, bytes)) return std::nullopt;
        std::string_view after = text.substr(close + 1);
        if (!after.empty() && (after.front() != ':' || !isPort(after.substr(1)))) return std::nullopt;
    } else {
        size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (!isPort(port)) return std::nullopt;
        }
        if (!isHostName(host)) return std::nullopt;
    }
    return toLowerAscii(text);
}

// An untrusted peer returns early with its own address, https false, and no host or port. For a
// trusted one the address is settled first, then the scheme, then the host, whose default port
// depends on the scheme.
ClientView resolveClient(const TrustedProxies& proxies, const std::string& peer, const ForwardedHeaders& headers) {
    ClientView view;
    view.address = peer;
    if (proxies.empty() || !proxies.contains(peer)) return view;
    view.viaProxy = true;

    // Right to left over every X-Forwarded-For header and entry: each hop
    // that is a trusted proxy passes the question on to the one before it.
    size_t hops = 0;
    bool done = false;
    for (auto header = headers.forwardedFor.rbegin(); header != headers.forwardedFor.rend() && !done; ++header) {
        std::string_view list = *header;
        while (!done) {
            size_t comma = list.rfind(',');
            std::string_view entry = comma == std::string_view::npos ? list : list.substr(comma + 1);
            // An empty entry after a comma is malformed and ends the walk, while an empty header
            // or an empty left-most entry is passed over.
            if (!trim(entry).empty() || comma != std::string_view::npos) {
                std::optional<std::string> address = forwardedAddress(entry);
                // The 65th address ends the walk without being taken.
                if (!address || ++hops > kMaxHops) {
                    done = true;
                    break;
                }
                // Taken before the trust test, so the walk ends on the first untrusted address; if
                // all entries are trusted proxies, the left-most one stays. With "C, A" and only A
                // trusted, A is taken first and then replaced by C.
                view.address = *address;
                if (!proxies.contains(*address)) done = true;
            }
            if (comma == std::string_view::npos) break;
            list = list.substr(0, comma);
        }
    }

    if (std::optional<std::string_view> proto = single(headers.proto)) {
        if (equalsNoCase(*proto, "https") || equalsNoCase(*proto, "http")) view.https = equalsNoCase(*proto, "https");
    }
    if (std::optional<std::string_view> host = single(headers.host)) {
        if (std::optional<std::string> valid = validHostPort(*host)) {
            view.host = *valid;
            size_t close = view.host.rfind(']');
            size_t colon = view.host.rfind(':');
            // Only a colon after the closing bracket starts a port; those inside the brackets
            // belong to the IPv6 address. validHostPort() has already limited the port to 1 to
            // 65535, so the conversion cannot fail or be cut short.
            if (colon != std::string::npos && (close == std::string::npos || colon > close))
                view.port = uint16_t(std::stoul(view.host.substr(colon + 1)));
            else
                view.port = view.https ? 443 : 80;
        }
    }
    return view;
}

}  // namespace qv
