#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"
#include "platform/export.h"
#include "platform/page/response_body.h"

namespace qv {

// Thrown by Response.End to stop the running page; the host catches it and
// ends the page normally. It is not an automation error.
struct QV_API PageEnded : std::exception {
    const char* what() const noexcept override { return "Response.End"; }
};

// The page's output. Write appends exactly what it is given, in call order,
// with nothing between calls; the host sends body() with the status and the
// headers.
class QV_API Response final : public Object, public OutputSink {
public:
    Response() = default;

    void write(const std::string& text);
    // The same for code that builds its output in its own buffer.
    void appendOutput(std::string_view bytes) override {
        if (!ended_) body_.append(bytes);
    }
    // Drops what was written so far (headers stay).
    void clear() { body_.clear(); }
    // Ends the page: later writes are ignored; raises PageEnded.
    void end();
    const std::string& contentType() const { return contentType_; }
    void setContentType(const std::string& type) { contentType_ = type; }
    const std::string& status() const { return status_; }
    void setStatus(const std::string& status) { status_ = status; }
    void addHeader(const std::string& name, const std::string& value) { headers_.emplace_back(name, value); }

    // The body as a string (moved out of a region that the host gave it,
    // see ResponseBody, if it lies there).
    const std::string& body() { return body_.text(); }
    // For the host: moves the body out (the response is left empty), and
    // starts an empty body in `body`'s memory, so that a host running page
    // after page reuses one buffer (or writes into memory it sends from).
    ResponseBody takeBody() { return std::move(body_); }
    void writeInto(ResponseBody body) {
        body.clear();
        body_ = std::move(body);
    }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
    bool ended() const { return ended_; }
    // The number in the status text ("404 Not Found" gives 404; 200 when
    // the text does not start with one).
    int statusCode() const;

    const ClassInfo& classInfo() const override;

private:
    ResponseBody body_;
    std::string contentType_ = "text/html";
    std::string status_ = "200 OK";
    std::vector<std::pair<std::string, std::string>> headers_;
    bool ended_ = false;
};

}  // namespace qv
