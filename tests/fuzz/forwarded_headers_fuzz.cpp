// The reverse-proxy headers: the input gives a range for the trusted
// proxies, then X-Forwarded-For, -Proto and -Host values (one per line,
// each line one header). Whatever comes, the client is the peer or a
// well-formed address, the host empty or well-formed, and an untrusted
// peer's headers change nothing.
#include <cstdint>

#include "host/forwarded_headers.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    TrustedProxies proxies;
    proxies.add(in.ConsumeRandomLengthString(64));
    proxies.add("127.0.0.0/8");
    proxies.add("fd00::/8");
    ForwardedHeaders headers;
    std::vector<std::string>* lists[] = {&headers.forwardedFor, &headers.proto, &headers.host};
    const std::string peer = in.ConsumeBool() ? "127.0.0.1" : "203.0.113.5";
    while (in.remaining_bytes() > 0) {
        auto* list = lists[in.ConsumeIntegralInRange<int>(0, 2)];
        list->push_back(in.ConsumeRandomLengthString(size));
    }
    const ClientView view = resolveClient(proxies, peer, headers);
    if (!proxies.contains(peer)) {
        if (view.address != peer || view.https || !view.host.empty() || view.viaProxy) std::abort();
        return 0;
    }
    if (view.address != peer && forwardedAddress(view.address) != view.address) std::abort();
    if (!view.host.empty() && (validHostPort(view.host) != view.host || view.port == 0)) std::abort();
    return 0;
}
