#pragma once

#include <string>

#include "core/model/snapshot_part.h"
#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"

namespace qv {

// An item's hyperlink: four texts that the library stores and copies but
// never interprets.
class Link final : public Object, public LinkReader, public SnapshotPart {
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

    std::string_view linkText() const override { return text_; }
    std::string_view linkHref() const override { return href_; }
    std::string_view linkTarget() const override { return target_; }
    std::string_view linkIcon() const override { return icon_; }

    const ClassInfo& classInfo() const override;

private:
    std::string href_, target_, text_, icon_;
};

}  // namespace qv
