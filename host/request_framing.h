#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// Why a request's framing is refused: the status (400 or 501) and the text
// for the error page. After such a refusal the connection is closed, since
// where the next request starts is no longer known.
struct FramingFault {
    unsigned status;
    std::string text;
};

// Checks the headers that decide where a request ends, and Host, more
// strictly than the HTTP library does, so that this server never reads a
// request differently from a proxy in front of it: Content-Length together
// with Transfer-Encoding, Content-Length headers that differ, a header name
// with blanks in it (whitespace before the colon), Transfer-Encoding in
// HTTP/1.0 and more than one Host are 400; a transfer coding other than
// chunked is 501. `headers` are the request's headers in order, as
// received. A missing Host in HTTP/1.1 the library refuses itself.
std::optional<FramingFault> checkFraming(const std::vector<std::pair<std::string, std::string>>& headers,
                                         std::string_view version);

}  // namespace qv
