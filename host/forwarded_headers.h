#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The peers (reverse proxies) whose X-Forwarded-* headers the server
// believes: single addresses or CIDR ranges, IPv4 and IPv6. An IPv4 address
// seen as IPv4-mapped IPv6 (::ffff:a.b.c.d) matches its IPv4 ranges.
class TrustedProxies {
public:
    // Adds "ADDR" or "ADDR/BITS"; false (and nothing added) when the text is
    // neither.
    bool add(std::string_view text);
    bool empty() const { return ranges_.empty(); }
    // True when the numeric address `address` lies in one of the ranges.
    bool contains(std::string_view address) const;

private:
    struct Range {
        bool v6 = false;
        std::array<uint8_t, 16> bytes{};
        unsigned bits = 0;
    };
    std::vector<Range> ranges_;
};

// The X-Forwarded-* headers of one request, every occurrence in order.
struct ForwardedHeaders {
    std::vector<std::string> forwardedFor, proto, host;
};

// Who a request comes from and how the visitor reached the site, with the
// forwarded headers believed only from a trusted peer.
struct ClientView {
    // The client's address: the right-most X-Forwarded-For entry that is not
    // itself a trusted proxy, else the peer's own address.
    std::string address;
    bool https = false;
    // The visitor's host[:port] (lower case) when a trusted peer named a
    // valid one; empty otherwise. `port` is its port, or the scheme's.
    std::string host;
    uint16_t port = 0;
    // True when the peer is a trusted proxy (its headers were looked at).
    bool viaProxy = false;
};

// Works out the ClientView of a request from `peer` (its numeric address).
// Untrusted peers' headers are ignored. From a trusted one, X-Forwarded-For
// entries are walked from the right past trusted proxies (an entry may be
// "[v6]", "[v6]:port" or "v4:port"; at most 64 hops are looked at); an
// entry that is not an address stops the walk at the last trusted hop.
// X-Forwarded-Proto ("http" or "https") and X-Forwarded-Host (a host name,
// IPv4 address or [IPv6], with an optional port) are believed only as one
// well-formed value; a list, several headers or anything else is ignored.
ClientView resolveClient(const TrustedProxies& proxies, const std::string& peer, const ForwardedHeaders& headers);

// The numeric address in an X-Forwarded-For entry, in its canonical text
// form (IPv4-mapped IPv6 as IPv4); nothing when the entry is not one.
std::optional<std::string> forwardedAddress(std::string_view entry);

// `text` lower-cased when it is a valid host[:port]; nothing otherwise.
std::optional<std::string> validHostPort(std::string_view text);

}  // namespace qv
