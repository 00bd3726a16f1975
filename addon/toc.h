#pragma once

#include "addon/renderer.h"

namespace qv {

// The table-of-contents renderer: writes a tree as the style sheet, script
// tag, node script and display call of the client library QvFwToc.js.
// JavaScript and CSS names carry the renderer's INDEX ("myToc1").
class TOC final : public Renderer {
public:
    TOC();

    // Six writes: the four item classes, with the current settings.
    void buildStyle();
    // The library's script tag, at most once per renderer.
    void insertJS();
    // The table-of-contents object, its options and one node per item of
    // the tree's Items; every item must follow its parent there.
    void buildScript();
    // Displays node 1 down to ExpandLevel.
    void buildMenu();
    // Link targets for an href attribute, without quotes or line break.
    void expandAllHref();
    void collapseAllHref();

    const ClassInfo& classInfo() const override;

private:
    bool scriptInserted_ = false;
};

}  // namespace qv
