#pragma once

#include <string>

#include "core/model/snapshot_part.h"
#include "platform/automation/variant.h"

namespace qv {

// One access entry: a trustee (user or group name) with its domain, type
// and mask. Plain stored values; only the trustee takes part in checks.
class ACE final : public Object, public SnapshotPart {
public:
    ACE() = default;
    ACE(std::string trustee, std::string domain, int32_t accessMask, int32_t aceType)
        : trustee_(std::move(trustee)), domain_(std::move(domain)), aceType_(aceType), accessMask_(accessMask) {}

    const std::string& trustee() const { return trustee_; }
    const std::string& domain() const { return domain_; }
    int32_t aceType() const { return aceType_; }
    int32_t accessMask() const { return accessMask_; }
    void setTrustee(const std::string& v) { beforeChange(); trustee_ = v; }
    void setDomain(const std::string& v) { beforeChange(); domain_ = v; }
    void setAceType(int32_t v) { beforeChange(); aceType_ = v; }
    void setAccessMask(int32_t v) { beforeChange(); accessMask_ = v; }

    const ClassInfo& classInfo() const override;

private:
    std::string trustee_, domain_;
    int32_t aceType_ = 0;
    int32_t accessMask_ = 0;
};

}  // namespace qv
