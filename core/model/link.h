#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/model/snapshot_part.h"
#include "platform/automation/object_arena.h"
#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"

namespace qv {

// An item's hyperlink: four texts that the library stores and copies but
// never interprets.
//
// The four texts sit together in one piece of memory: the link's own buffer,
// or, for a link that a loader made in its arena, bytes of the arena beside
// the link (one allocation for the link and its texts). Assigning a text
// moves all four into a new buffer of the link's own.
class Link final : public Object, public LinkReader, public SnapshotPart {
public:
    Link() = default;
    ~Link() override;

    // A link with these texts, made in `arena` with the texts beside it.
    static Ref<Link> make(ObjectArena& arena, std::string_view text, std::string_view href,
                          std::string_view target, std::string_view icon);
    // A link of its own with the same texts as `from`.
    static Ref<Link> copyOf(const Link& from);

    std::string_view href() const { return field(kHref); }
    std::string_view target() const { return field(kTarget); }
    std::string_view text() const { return field(kText); }
    std::string_view icon() const { return field(kIcon); }
    void setHref(const std::string& v) { assign(kHref, v); }
    void setTarget(const std::string& v) { assign(kTarget, v); }
    void setText(const std::string& v) { assign(kText, v); }
    void setIcon(const std::string& v) { assign(kIcon, v); }

    std::string_view linkText() const override { return field(kText); }
    std::string_view linkHref() const override { return field(kHref); }
    std::string_view linkTarget() const override { return field(kTarget); }
    std::string_view linkIcon() const override { return field(kIcon); }

    const ClassInfo& classInfo() const override;

private:
    enum Field : uint8_t { kText, kHref, kTarget, kIcon, kFieldCount };
    using Texts = std::array<std::string_view, kFieldCount>;

    std::string_view field(Field f) const {
        size_t start = 0;
        for (size_t i = 0; i < f; ++i) start += sizes_[i];
        return std::string_view(base_ + start, sizes_[f]);
    }
    Texts texts() const { return {field(kText), field(kHref), field(kTarget), field(kIcon)}; }

    // Copies `texts` one after the other into `into` (their total size)
    // and makes them the link's texts.
    void place(const Texts& texts, char* into);
    void assign(Field field, std::string_view value);
    // Copies `texts` into a new buffer of the link's own.
    void own(const Texts& texts);

    // The texts lie one after the other from base_, in field order: in the
    // link's own buffer when owned_, else beside the link in its arena.
    const char* base_ = "";
    std::array<uint32_t, kFieldCount> sizes_{};
    bool owned_ = false;
};

}  // namespace qv
