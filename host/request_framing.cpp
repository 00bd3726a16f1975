/*
 * One pass over the headers collects what the later tests need, then the tests run in a fixed
 * order. The 501 comes last, so a request that also breaks another rule gets a 400. A blank in a
 * header name is refused inside the loop, before later headers are seen. An empty result means the
 * framing is accepted.
 */
#include "host/request_framing.h"

#include "platform/automation/text_case.h"

namespace qv {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<FramingFault> checkFraming(const std::vector<std::pair<std::string, std::string>>& headers,
                                         std::string_view version) {
    const std::string* length = nullptr;
    bool lengthsDiffer = false, encoded = false, onlyChunked = true;
    unsigned hosts = 0;
    for (const auto& [name, value] : headers) {
        if (name.find_first_of(" \t") != std::string::npos)
            return FramingFault{400, "A header name holds a blank (whitespace before the colon)."};
        if (equalsNoCase(name, "Content-Length")) {
            // Each length is compared with the one before it, which is enough to notice any
            // difference. The comparison is of text, so "5" and "05" differ.
            if (length && trimmed(*length) != trimmed(value)) lengthsDiffer = true;
            length = &value;
        } else if (equalsNoCase(name, "Transfer-Encoding")) {
            // The codings of every Transfer-Encoding header in turn: only
            // one, chunked, is understood.
            std::string_view codings = value;
            while (!codings.empty()) {
                const size_t comma = codings.find(',');
                std::string_view coding = trimmed(codings.substr(0, comma));
                if (!coding.empty()) {
                    // A second coding clears the flag even when it is chunked again: "chunked,
                    // chunked" and "gzip, chunked" both end in the 501.
                    onlyChunked = onlyChunked && !encoded && equalsNoCase(coding, "chunked");
                    encoded = true;
                }
                codings = comma == std::string_view::npos ? std::string_view() : codings.substr(comma + 1);
            }
            // A first Transfer-Encoding header that names no coding, such as an empty one or ",",
            // counts as unsupported rather than as absent.
            if (!encoded) onlyChunked = false;
            encoded = true;
        } else if (equalsNoCase(name, "Host")) {
            ++hosts;
        }
    }
    if (encoded && length)
        return FramingFault{400, "A request may not have both Content-Length and Transfer-Encoding."};
    if (lengthsDiffer) return FramingFault{400, "The request has Content-Length headers that differ."};
    if (hosts > 1) return FramingFault{400, "The request has more than one Host header."};
    if (encoded && version == "HTTP/1.0")
        return FramingFault{400, "An HTTP/1.0 request may not use Transfer-Encoding."};
    if (encoded && !onlyChunked)
        return FramingFault{501, "The request's transfer coding is not supported (only chunked is)."};
    return std::nullopt;
}

}  // namespace qv
