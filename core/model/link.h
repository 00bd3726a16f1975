#pragma once

#include <string>

#include "core/model/snapshot_part.h"
#include "platform/automation/variant.h"

namespace qv {

// An item's hyperlink: four texts that the library stores and copies but
// never interprets.
class Link final : public Object, public SnapshotPart {
public:
    Link() = default;

    const std::string& href() const { return href_; }
    const std::string& target() const { return target_; }
    const std::string& text() const { return text_; }
    const std::string& icon() const { return icon_; }
    void setHref(const std::string& v) { beforeChange(); href_ = v; }
    void setTarget(const std::string& v) { beforeChange(); target_ = v; }
    void setText(const std::string& v) { beforeChange(); text_ = v; }
    void setIcon(const std::string& v) { beforeChange(); icon_ = v; }

    const ClassInfo& classInfo() const override;

private:
    std::string href_, target_, text_, icon_;
};

}  // namespace qv
