#include "core/model/link.h"
#include "platform/automation/class_info.h"

namespace qv {

const ClassInfo& Link::classInfo() const {
    static const ClassInfo info = ClassBuilder<Link>("Link", "Quorvel.Link")
                                      .get<&Link::href>("Href")
                                      .get<&Link::target>("Target")
                                      .get<&Link::text>("Text")
                                      .get<&Link::icon>("Icon")
                                      .let<&Link::setHref>("Href", {byVal("strHref")})
                                      .let<&Link::setTarget>("Target", {byVal("strTarget")})
                                      .let<&Link::setText>("Text", {byVal("strText")})
                                      .let<&Link::setIcon>("Icon", {byVal("strIcon")})
                                      .build();
    return info;
}

}  // namespace qv
