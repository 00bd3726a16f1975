#pragma once

#include <string>

#include "addon/renderer.h"

namespace qv {

// The ticker renderer: writes the items of a tree as an HTML table that the
// client library QvFwTicker.js scrolls. Its names come from its NAME
// ("Ticker0"), not from its INDEX.
class Ticker final : public Renderer {
public:
    Ticker();

    // The three text classes. Built at the first call and kept.
    void buildStyle();
    // The library's script tag (every call).
    void insertJS();
    // Rebuilds the table when the tree has items (keeps the last one when
    // it has none) and writes the constructor call that shows it.
    void buildMenu();

    const ClassInfo& classInfo() const override;

private:
    void applyRules(const std::string& upperKey, Variant& value) override;
    // Rebuilds tableText_ from the tree's items; false (and the table kept)
    // when the tree has none.
    template <class Source>
    bool buildTable(Source& source);

    std::string styleSheet_;
    std::string tableText_;
    // The table when it came from the output cache (instead of tableText_).
    std::shared_ptr<const std::string> cachedTable_;
};

}  // namespace qv
