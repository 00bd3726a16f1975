// Which X-Forwarded-* headers the server believes: only a trusted peer's,
// the client found right to left past the trusted hops, and malformed
// values ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/forwarded_headers.h"

namespace qv {
namespace {

// One TrustedProxies object collects every entry and then answers the lookups. The rejected texts
// are offered to it before the lookups too, so a malformed entry that still left a range behind
// could show up as an address wrongly trusted.
TEST(TrustedProxies, MatchesAddressesAndRanges) {
    TrustedProxies proxies;
    for (const char* good : {"10.0.0.0/8", "192.168.1.7", "fd00::/8", "::1", "::ffff:172.16.0.0/108"})
        EXPECT_TRUE(proxies.add(good)) << good;
    // Prefixes may not exceed 32 bits for IPv4 or 128 for IPv6, and a mapped address needs at
    // least 96, since /95 would reach outside the mapped block. Short addresses, host names,
    // brackets, blanks and trailing characters are refused rather than trimmed or resolved.
    for (const char* bad : {"", "10.0.0.0/33", "fd00::/129", "10.0.0/8", "host.example", "10.0.0.0/", "10.0.0.0/8x",
                            "::ffff:1.2.3.4/95", "1.2.3.4 ", "[::1]"})
        EXPECT_FALSE(proxies.add(bad)) << bad;
    struct Case {
        const char* address;
        bool trusted;
    } cases[] = {
        {"10.200.3.4", true},      {"11.0.0.1", false},        {"192.168.1.7", true},
        {"192.168.1.8", false},    {"fd12::5", true},          {"fe80::1", false},
        {"::1", true},             {"::ffff:10.1.2.3", true},  // IPv4-mapped
        {"172.16.9.9", true},      {"172.32.0.1", false},      {"garbage", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(proxies.contains(c.address), c.trusted) << c.address;
}

// Each row is resolved against the same three trusted entries. The peer decides first whether the
// headers count at all; after that address, scheme and host are judged separately, so a bad value
// in one does not discard the others.
TEST(ResolveClient, BelievesOnlyTrustedPeersAndWalksPastTrustedHops) {
    TrustedProxies proxies;
    ASSERT_TRUE(proxies.add("127.0.0.1"));
    ASSERT_TRUE(proxies.add("10.0.0.0/8"));
    ASSERT_TRUE(proxies.add("fd00::/8"));
    // There is no comma in it, so it forms one 9000-character entry to the left of the real client
    // address in the oversized row.
    const std::string longList(9000, '1');
    struct Case {
        const char* what;
        std::string peer;
        // Three lists in the order client chain, scheme, host. Two strings within one list stand
        // for two headers of the same name: chains are joined, while a repeated scheme or host is
        // ignored.
        ForwardedHeaders headers;
        std::string address;
        bool https;
        // Lower-cased, with an explicit port kept in the text; empty when no host was accepted.
        std::string host;
        // The host's explicit port, else 443 with https and 80 without; 0 when no host was
        // accepted, even if the scheme was.
        unsigned port;
    } cases[] = {
        {"untrusted sender: all ignored", "203.0.113.9",
         {{"1.2.3.4"}, {"https"}, {"evil.example"}}, "203.0.113.9", false, "", 0},
        {"trusted, one hop", "127.0.0.1", {{"198.51.100.7"}, {"https"}, {"www.example.org"}},
         "198.51.100.7", true, "www.example.org", 443},
        {"trusted, no headers", "127.0.0.1", {}, "127.0.0.1", false, "", 0},
        {"chain: the right-most untrusted entry", "127.0.0.1",
         {{"6.6.6.6, 198.51.100.7, 10.1.1.1"}, {"http"}, {"Example.ORG:8443"}}, "198.51.100.7", false,
         "example.org:8443", 8443},
        {"a spoofed entry left of the client is never reached", "10.0.0.2",
         {{"127.0.0.1, 10.9.9.9, 198.51.100.7, 10.0.0.3"}, {}, {}}, "198.51.100.7", false, "", 0},
        {"every hop trusted: the left-most", "127.0.0.1", {{"10.0.0.5, 10.0.0.6"}, {}, {}}, "10.0.0.5", false, "", 0},
        {"several headers form one list", "127.0.0.1", {{"198.51.100.1, 10.0.0.1", "10.0.0.2"}, {}, {}},
         "198.51.100.1", false, "", 0},
        {"garbage on the right: the last trusted hop", "127.0.0.1", {{"198.51.100.7, not-an-ip"}, {}, {}},
         "127.0.0.1", false, "", 0},
        {"garbage past a trusted hop", "127.0.0.1", {{"junk, 10.0.0.8"}, {}, {}}, "10.0.0.8", false, "", 0},
        {"empty header", "127.0.0.1", {{""}, {}, {}}, "127.0.0.1", false, "", 0},
        {"empty entry", "127.0.0.1", {{"198.51.100.7,, 10.0.0.1"}, {}, {}}, "10.0.0.1", false, "", 0},
        {"oversized list: only the right end is read", "127.0.0.1", {{longList + ", 198.51.100.2"}, {}, {}},
         "198.51.100.2", false, "", 0},
        {"IPv6 with brackets and a port", "fd00::1", {{"[2001:db8::7]:4711"}, {}, {}}, "2001:db8::7", false, "", 0},
        {"IPv6 bare, IPv4 with a port", "::ffff:127.0.0.1", {{"2001:db8::8, 198.51.100.9:80"}, {}, {}},
         "198.51.100.9", false, "", 0},
        {"brackets around IPv4 are not an address", "127.0.0.1", {{"[198.51.100.9]"}, {}, {}}, "127.0.0.1", false,
         "", 0},
        {"a bad port", "127.0.0.1", {{"198.51.100.9:99999"}, {}, {}}, "127.0.0.1", false, "", 0},
        {"proto: only http or https", "127.0.0.1", {{}, {"ftp"}, {"example.org"}}, "127.0.0.1", false,
         "example.org", 80},
        {"proto: case and blanks", "127.0.0.1", {{}, {" HTTPS "}, {"example.org"}}, "127.0.0.1", true,
         "example.org", 443},
        {"proto: a list is not believed", "127.0.0.1", {{}, {"https, http"}, {}}, "127.0.0.1", false, "", 0},
        {"proto: two headers are not believed", "127.0.0.1", {{}, {"https", "https"}, {}}, "127.0.0.1", false, "",
         0},
        {"host: IPv6 with a port", "127.0.0.1", {{}, {"https"}, {"[2001:db8::1]:8443"}}, "127.0.0.1", true,
         "[2001:db8::1]:8443", 8443},
        {"host: a path is not a host", "127.0.0.1", {{}, {}, {"example.org/evil"}}, "127.0.0.1", false, "", 0},
        {"host: user info is not a host", "127.0.0.1", {{}, {}, {"a@example.org"}}, "127.0.0.1", false, "", 0},
        {"host: port zero", "127.0.0.1", {{}, {}, {"example.org:0"}}, "127.0.0.1", false, "", 0},
        {"host: a list is not believed", "127.0.0.1", {{}, {}, {"a.example, b.example"}}, "127.0.0.1", false, "",
         0},
        {"host: two headers are not believed", "127.0.0.1", {{}, {}, {"a.example", "b.example"}}, "127.0.0.1",
         false, "", 0},
        {"host: oversized", "127.0.0.1", {{}, {}, {std::string(300, 'a')}}, "127.0.0.1", false, "", 0},
        {"host: a line break", "127.0.0.1", {{}, {}, {"example.org\r\nX: y"}}, "127.0.0.1", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientView view = resolveClient(proxies, c.peer, c.headers);
        EXPECT_EQ(view.address, c.address);
        EXPECT_EQ(view.https, c.https);
        EXPECT_EQ(view.host, c.host);
        EXPECT_EQ(view.port, c.port);
    }
    // Without any trusted proxy nobody's headers count.
    ClientView none = resolveClient(TrustedProxies{}, "127.0.0.1", {{"1.2.3.4"}, {"https"}, {"example.org"}});
    EXPECT_EQ(none.address, "127.0.0.1");
    EXPECT_FALSE(none.https || none.viaProxy);
}

}  // namespace
}  // namespace qv
