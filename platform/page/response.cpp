/*
 * Collects a page's output until the page ends and describes the object to automation callers.
 * Writes reach the body only while the ended flag is clear; end() sets it and leaves by exception.
 */
#include "platform/page/response.h"
#include "platform/automation/class_info.h"

#include <cstdlib>

namespace qv {

void Response::write(const std::string& text) {
    if (!ended_) body_.append(text);
}

void Response::end() {
    // Set before the throw, so that writes made during unwinding are dropped too.
    ended_ = true;
    throw PageEnded();
}

int Response::statusCode() const {
    // atoi gives 0 for text without a leading number; that, like "99 Low", falls outside the range
    // and reads as 200.
    int code = std::atoi(status_.c_str());
    return code >= 100 && code <= 999 ? code : 200;
}

const ClassInfo& Response::classInfo() const {
    static const ClassInfo info = ClassBuilder<Response>("Response", "Response")
                                      .method<&Response::write>("Write", {byVal("varText")})
                                      .method<&Response::clear>("Clear")
                                      .method<&Response::end>("End")
                                      .get<&Response::contentType>("ContentType")
                                      .let<&Response::setContentType>("ContentType", {byVal("value")})
                                      .get<&Response::status>("Status")
                                      .let<&Response::setStatus>("Status", {byVal("value")})
                                      .method<&Response::addHeader>("AddHeader", {byVal("name"), byVal("value")})
                                      .build();
    return info;
}

}  // namespace qv
