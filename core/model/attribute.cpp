/*
 * Publishes an attribute's name and value to scripts without setters, and makes the value the
 * default member, so an attribute can stand where its value is wanted.
 */
#include "core/model/attribute.h"
#include "platform/automation/class_info.h"

namespace qv {

const ClassInfo& Attribute::classInfo() const {
    static const ClassInfo info = ClassBuilder<Attribute>("Attribute", "Quorvel.Attribute")
                                      .get<&Attribute::name>("Name")
                                      .get<&Attribute::value>("Value")
                                      .defaultMember("Value")
                                      .build();
    return info;
}

}  // namespace qv
