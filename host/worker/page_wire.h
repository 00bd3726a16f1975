#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/byte_budget.h"
#include "host/page_failure.h"
#include "host/page_runner.h"
#include "host/worker/body_arena.h"

namespace qv {

// What a page run produced, as plain data: what the front process needs to
// answer (and what goes back over a worker's socket).
struct PageOutput {
    int statusCode = 200;
    std::string status = "200 OK";
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set instead of `body` when the body lies in a worker's shared memory.
    std::shared_ptr<const SharedBody> sharedBody;
    std::optional<PageFailure> failure;
    // Set when no worker became free in time (the page did not run), or no
    // room for its body in the front's memory (see Worker::run).
    bool busy = false;
    // Set by the pool for a page stopped because its client went away:
    // nobody is there to answer.
    bool clientGone = false;
    // The room in the front's memory that `body` takes, given back with it.
    std::shared_ptr<ByteBudget::Hold> room;
    // Set by a worker that should be replaced after this page (it grew past
    // its memory limit, or ran out of memory).
    bool retire = false;

    // Everything but the body, which moves into `body` without being
    // copied (it may lie in the memory that the body was given).
    static PageOutput of(PageResult&& result, ResponseBody& body);
    // The body, wherever it lies.
    std::string_view bodyBytes() const { return sharedBody ? sharedBody->bytes() : std::string_view(body); }
};

// The messages between the front process and a worker: a frame (a length of
// 8 bytes, then the fields, each text as its length and bytes) with the
// request, and one or two with the answer: its other fields and where its
// body is, then, unless the body lies in the worker's shared memory (see
// BodyArena), the body in a frame of its own, so that the body is neither
// copied into a frame nor out of one. The peers are the same program, so
// byte order is the machine's.
namespace page_wire {

std::string encode(const PageRequest& request);
std::optional<PageRequest> decodeRequest(const std::string& frame);

// Where an answer's body is: in the next frame, or `length` bytes in a slot
// of the worker's shared memory.
struct BodyPlace {
    bool shared = false;
    uint64_t slot = 0;
    uint64_t length = 0;
};
// Everything but the body, and where the body is.
std::string encode(const PageOutput& output, const BodyPlace& place);
std::optional<PageOutput> decodeOutput(const std::string& frame, BodyPlace& place);

// Writes frames with one system call where the socket takes them, and
// `passFd` (unless -1) with the first byte; false when the peer is gone.
bool writeFrames(int fd, std::initializer_list<std::string_view> payloads, int passFd = -1);
inline bool writeFrame(int fd, std::string_view payload) { return writeFrames(fd, {payload}); }
// Reads one frame, waiting until `deadline` (none: for ever): Frame with
// the payload, Closed when the peer closed the socket, TimedOut, TooLong
// (nothing of the payload read) for a frame of more than `most` bytes. With
// `passedFd`, a descriptor passed with the frame lands there (-1: none;
// further ones are closed); without, any passed descriptor is closed.
enum class ReadEnd { Frame, Closed, TimedOut, TooLong };
ReadEnd readFrame(int fd, std::string& payload,
                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                  int* passedFd = nullptr, uint64_t most = UINT64_MAX);
// Reads one frame and drops its payload, holding at most 64 KiB of it at a
// time: an answer that is not to be kept still leaves the socket in step.
ReadEnd skipFrame(int fd, std::chrono::steady_clock::time_point deadline);

}  // namespace page_wire
}  // namespace qv
