#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/items.h"
#include "core/navigator/url.h"
#include "core/navigator/view_cache.h"
#include "core/navigator/visibility.h"
#include "core/navigator/visible_tree.h"
#include "core/registry/tree_db.h"
#include "core/tree/tree.h"
#include "platform/automation/class_info.h"

namespace qv {

// Quorvel.Navigator: one visitor's view of a tree. It hides the items whose
// access lists do not admit the visitor (with their branches), finds the
// item of the page being shown and its trail from the top, and gives the
// tree as filtered copies for the renderers, as breadcrumbs, as a sitemap
// and as JSON.
//
// The visible items are worked out once, at the first member that needs
// them, and kept: assigning Tree, User, Domain or Registry starts again, and
// assigning CurrentUrl finds the current item again. Changes a page makes to
// the tree's items afterwards are seen after Tree is assigned again.
class Navigator final : public Object {
public:
    Navigator() = default;

    // Keeps the context's Response, and from its Request (when it has one)
    // the visitor (LOGON_USER), the page (SCRIPT_NAME and QUERY_STRING) and
    // this site's host (HTTP_HOST, SERVER_NAME). Without a Request, as
    // outside a web request, the visitor is anonymous and the page unknown.
    // Raises 91 for a missing context and what reading its Response raises.
    void onStartPage(Variant& myScriptingContext);
    void onEndPage();

    Ref<Tree> tree() const { return tree_; }
    void setTree(const Ref<Tree>& oTree);
    const std::string& user() const { return user_; }
    void setUser(const std::string& strUser);
    const std::string& domain() const { return domain_; }
    void setDomain(const std::string& strDomain);
    Ref<TreeDb> registry() const { return registry_; }
    void setRegistry(const Ref<TreeDb>& oRegistry);

    // Whether the item and all its ancestors admit the visitor. Raises 91
    // for a missing item.
    bool canSee(const Ref<Item>& oItem);

    const std::string& currentUrl() const { return currentUrl_; }
    void setCurrentUrl(const std::string& strUrl);
    // The visible item of the current page (see current_item.h), or empty.
    Variant currentItem();
    // The items from the top item to the current item (empty without one).
    Ref<Items> activeTrail();

    // A filtered copy of the tree for the renderers (see view_builder.h).
    // Omitted or negative: start level 0, no depth limit; branch only false.
    Ref<Tree> view(Variant& vStartLevel, Variant& vMaxDepth, Variant& vActiveBranchOnly);

    // Write through the page's Response; raise 91 without one.
    void writeBreadcrumbs();
    void writeBreadcrumbsJsonLd();
    // The items an anonymous visitor may see, whoever the visitor is.
    void writeSitemap(const std::string& strBaseUrl);
    // The visible branch under the item with ID vFromItemId (default: the
    // top item); raises 1402 when no visible item has that ID.
    void writeJson(Variant& vFromItemId, Variant& vMaxDepth);

    const ClassInfo& classInfo() const override;

private:
    std::string defaultDomain() const;
    Visibility& visibility();
    const VisibleTree& visibleTree();
    // Whether the visible items came from the view cache and the tree still
    // holds the snapshot they were worked out for.
    bool fromSnapshot() const;
    int32_t currentNode();
    std::vector<Ref<Item>> trailItems();
    // The page's own URL, absolute when this site's host is known.
    url::Url pageUrl() const;
    // Raises 91 without a Response: the writers call it before any work.
    void needResponse() const;
    void write(std::string text) const;
    void forgetVisitor();

    Ref<Object> response_;
    Ref<Tree> tree_;
    Ref<TreeDb> registry_;
    std::string user_, domain_, currentUrl_;
    std::string host_, scheme_ = "http";
    std::vector<std::string> siteAuthorities_;

    std::optional<Visibility> visibility_;
    std::shared_ptr<const VisitorView> visible_;
    // With visible items from the view cache: the snapshot's stamp, its
    // facts and the visitor's key; else 0, null and empty.
    uint64_t stamp_ = 0;
    std::shared_ptr<const SnapshotFacts> facts_;
    std::string visitorKey_;
    std::optional<int32_t> current_;
};

}  // namespace qv
