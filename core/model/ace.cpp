/*
 * Publishes the four values of an access entry to scripts, each readable and writable; every
 * setter calls beforeChange before it stores.
 */
#include "core/model/ace.h"
#include "platform/automation/class_info.h"

namespace qv {

const ClassInfo& ACE::classInfo() const {
    // Built on the first call and then shared by all entries. Property names pair each getter with
    // its setter, so a renamed property has to change in both lists.
    static const ClassInfo info = ClassBuilder<ACE>("ACE", "Quorvel.ACE")
                                      .get<&ACE::trustee>("Trustee")
                                      .get<&ACE::domain>("Domain")
                                      .get<&ACE::aceType>("AceType")
                                      .get<&ACE::accessMask>("AccessMask")
                                      .let<&ACE::setTrustee>("Trustee", {byRef("strTrustee")})
                                      .let<&ACE::setDomain>("Domain", {byRef("strDomain")})
                                      .let<&ACE::setAceType>("AceType", {byRef("lngAceType")})
                                      .let<&ACE::setAccessMask>("AccessMask", {byRef("lngAccessMask")})
                                      .build();
    return info;
}

}  // namespace qv
