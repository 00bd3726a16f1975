#pragma once

#include <string>

#include "platform/automation/variant.h"
#include "platform/export.h"

namespace qv {

class ScriptingContext;

// The server utilities of a page: path mapping under the site root, HTML
// and URL encoding, and object creation as a page server does it.
class QV_API Server final : public Object {
public:
    // `siteRoot` is the physical folder of the site; `pageVirtualPath` the
    // running page's virtual path ("/menus/index.asp"), against which
    // relative paths map.
    Server(std::string siteRoot, std::string pageVirtualPath);

    // The physical path for a virtual path: one beginning with "/" (or "\")
    // from the site root, any other from the page's folder. Raises
    // 0x80004005 (source "Server.MapPath()") for a path that leaves the root.
    std::string mapPath(const std::string& path) const;
    // Replaces &, <, > and " by their entities; every other byte stays.
    static std::string htmlEncode(const std::string& text);
    // Form encoding: letters, digits and -_.* stay, space becomes "+",
    // every other byte %XX.
    static std::string urlEncode(const std::string& text);
    // Creates the class registered as `progId`, calls its OnStartPage with
    // the page's scripting context and remembers it for OnEndPage. Raises
    // 429 for an unknown ProgID and whatever OnStartPage raises.
    Ref<Object> createObject(const std::string& progId);

    const std::string& siteRoot() const { return siteRoot_; }
    const ClassInfo& classInfo() const override;

private:
    friend class ScriptingContext;
    std::string siteRoot_;
    std::string pageVirtualPath_;
    ScriptingContext* context_ = nullptr;  // set while the page runs
};

}  // namespace qv
