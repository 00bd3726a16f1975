#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/page_failure.h"
#include "host/page_runner.h"

namespace qv {

// What a page run produced, as plain data: what the front process needs to
// answer (and what goes back over a worker's socket).
struct PageOutput {
    int statusCode = 200;
    std::string status = "200 OK";
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<PageFailure> failure;
    // Set when no worker became free in time (the page did not run).
    bool busy = false;
    // Set by a worker that should be replaced after this page (it grew past
    // its memory limit, or ran out of memory).
    bool retire = false;

    // Takes the response's body without copying it.
    static PageOutput of(PageResult&& result);
};

// The messages between the front process and a worker: a frame (a length of
// 8 bytes, then the fields, each text as its length and bytes) with the
// request, and two with the answer: its other fields, then its body on its
// own, so that the body is neither copied into a frame nor out of one. The
// peers are the same program, so byte order is the machine's.
namespace page_wire {

std::string encode(const PageRequest& request);
std::optional<PageRequest> decodeRequest(const std::string& frame);
// Everything but the body, which goes in a frame of its own.
std::string encode(const PageOutput& output);
std::optional<PageOutput> decodeOutput(const std::string& frame);

// Writes one frame; false when the peer is gone.
bool writeFrame(int fd, const std::string& payload);
// Reads one frame, waiting until `deadline` (none: for ever): Frame with
// the payload, Closed when the peer closed the socket, TimedOut.
enum class ReadEnd { Frame, Closed, TimedOut };
ReadEnd readFrame(int fd, std::string& payload,
                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace page_wire
}  // namespace qv
