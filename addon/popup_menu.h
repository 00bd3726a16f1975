#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "addon/renderer.h"

namespace qv {

// The popup menu renderer: writes a tree as cascading menus of the client
// library QvFwPopup.js, one JavaScript array per menu. The children of the
// root make the top-level menu; names carry the renderer's INDEX.
class PopupMenu final : public Renderer {
public:
    PopupMenu();

    // The five item classes. Built from the settings at the first call and
    // kept: later style assignments do not change it.
    void buildStyle();
    // The library's global options and its script tag (every call).
    void insertJS();
    // The menu arrays, appended to the text kept by earlier calls and
    // written whole. Raises 91 for a tree without a root.
    void buildMenu();
    // The handler call for the mouse events of the opening element.
    void onMouseOver();
    void onMouseOut();

    // The value of `property` in a CSS style text, without surrounding
    // spaces and quotes; empty when the style does not name it.
    static std::string getStyleValue(std::string_view style, std::string_view property);

    const ClassInfo& classInfo() const override;

private:
    void applyRules(const std::string& upperKey, Variant& value) override;
    // Appends the arrays of the menu that starts at `firstItem` and of its
    // sub-menus to menuText_.
    template <class Source>
    void buildMenuArrays(Source& source, const typename Source::ItemOrEmpty& firstItem, const std::string& menuId);

    // The arrays of every BuildMenu call so far, each call writing them
    // all: while they are one call's arrays from the output cache, they
    // stay there (cachedMenu_) and menuText_ is empty.
    std::string_view menuSoFar() const { return cachedMenu_ ? std::string_view(*cachedMenu_) : menuText_; }
    std::string& menuTextToExtend();

    std::string styleSheet_;
    std::string menuText_;
    std::shared_ptr<const std::string> cachedMenu_;
};

}  // namespace qv
