#pragma once

#include <string>

#include "core/check/findings.h"
#include "platform/automation/class_info.h"

namespace qv {

// Quorvel.TreeCheck: checks the store of a configured tree and keeps every
// finding, where loading the tree would stop at the first failure. A page
// (or the host's `tree check`) sets the options, calls CheckTree and reads
// the findings by position, from 1 to Count.
class TreeCheck final : public Object {
public:
    // Checks the store that oTree's DataSource names ("TEXT" or empty, "ODBC",
    // "QVE") and returns the number of findings; the tree itself is not
    // loaded or changed. Replaces the findings of an earlier call. Raises 13
    // when oTree is not a Quorvel.Tree, and 1410 when the store cannot be
    // read (a missing file, a failing connection or query).
    int32_t checkTree(Variant& oTree);

    int32_t count() const { return static_cast<int32_t>(findings_.all().size()); }
    // The finding at 1-based `lngIndex`: its line or row (0: the whole
    // store), "error" or "warning", and its message. Raise 9 out of range.
    double line(int32_t lngIndex) const { return double(at(lngIndex).line); }
    std::string severity(int32_t lngIndex) const;
    std::string message(int32_t lngIndex) const { return at(lngIndex).message; }
    // "row" after checking a database, "line" otherwise.
    const std::string& unit() const { return unit_; }

    // Lines longer than this many bytes are findings (0: no limit).
    int32_t maxLineLength() const { return int32_t(options_.maxLineLength); }
    void setMaxLineLength(int32_t v) { options_.maxLineLength = v < 0 ? 0 : v; }
    // Whether every access-list trustee must bind in the directory.
    bool checkTrustees() const { return options_.checkTrustees; }
    void setCheckTrustees(bool v) { options_.checkTrustees = v; }
    // An object whose method Progress(dblDone, dblTotal) is called now and
    // then during a long check (total 0 when unknown); empty for none.
    Ref<Object> progress() const { return progress_; }
    void setProgress(const Ref<Object>& v) { progress_ = v; }

    const ClassInfo& classInfo() const override;

private:
    const check::Finding& at(int32_t index) const;

    check::CheckOptions options_;
    check::Findings findings_;
    std::string unit_ = "line";
    Ref<Object> progress_;
};

}  // namespace qv
