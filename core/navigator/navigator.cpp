/*
 * Works out which items of a tree one visitor may see and which of them stands for the current
 * page, and writes the results to the page's response. onStartPage() takes the visitor and the URL
 * from the request; visibleTree() then makes the visitor's view on first use, and currentNode()
 * finds the current item in it. Trails, views and JSON are derived from these two. The results are
 * kept between calls, so a setter that affects visibility has to call forgetVisitor(). While the
 * tree matches a cached snapshot, views come from shared caches; otherwise this object builds its
 * own.
 */
#include "core/navigator/navigator.h"

#include "core/navigator/breadcrumbs.h"
#include "core/navigator/current_item.h"
#include "core/core_errors.h"
#include "core/navigator/sitemap.h"
#include "core/navigator/tree_json.h"
#include "core/navigator/view_builder.h"
#include "core/tree/tree_cache.h"
#include "core/tree/tree_walk.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/platform_errors.h"

namespace qv {
namespace {

// A server variable, or the empty text when the request cannot give it.
std::string serverVariable(const Ref<Object>& request, const char* name) {
    try {
        return late_bound::invokeMethod(request, "ServerVariables", Variant(name)).toText();
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

void Navigator::onStartPage(Variant& myScriptingContext) {
    Ref<Object> context = late_bound::object(myScriptingContext);
    // Read outside the try block, so a failure here reaches the caller. It also comes before the
    // request, so the write methods have their response even when the context gives no request.
    response_ = late_bound::read(context, "Response").toObject();
    Ref<Object> request;
    try {
        request = late_bound::read(context, "Request").toObject();
    } catch (const Error&) {
        request = nullptr;  // a context without a request: no visitor, no page
    }
    if (!request) return;
    user_ = serverVariable(request, "LOGON_USER");
    currentUrl_ = serverVariable(request, "SCRIPT_NAME");
    std::string query = serverVariable(request, "QUERY_STRING");
    // SCRIPT_NAME "/a.asp" with QUERY_STRING "id=3" gives "/a.asp?id=3"; an empty query adds no
    // "?".
    if (!query.empty()) currentUrl_ += "?" + query;
    host_ = serverVariable(request, "HTTP_HOST");
    std::string https = serverVariable(request, "HTTPS");
    // A missing HTTPS variable reads as the empty text and so means http.
    scheme_ = equalsNoCase(https, "on") ? "https" : "http";
    // Emptied first so that a second start does not add to the old hosts. Both the requested host
    // and the server's own name with its port are listed, since links may use either.
    siteAuthorities_.clear();
    if (!host_.empty()) siteAuthorities_.push_back(host_);
    std::string serverName = serverVariable(request, "SERVER_NAME");
    if (!serverName.empty()) {
        std::string port = serverVariable(request, "SERVER_PORT");
        siteAuthorities_.push_back(port.empty() ? serverName : serverName + ":" + port);
    }
    forgetVisitor();
}

// Only the response is let go; the user, the tree and the kept view stay. The write methods raise
// an error from here on.
void Navigator::onEndPage() { response_ = nullptr; }

// These fields go together: current_ is a node index into visible_, and facts_ and visitorKey_
// belong to the snapshot named by stamp_. Keeping one without the others would mix two visitors or
// two trees.
void Navigator::forgetVisitor() {
    visibility_.reset();
    visible_.reset();
    stamp_ = 0;
    facts_.reset();
    visitorKey_.clear();
    current_.reset();
}

void Navigator::setTree(const Ref<Tree>& oTree) {
    tree_ = oTree;
    forgetVisitor();
}

void Navigator::setUser(const std::string& strUser) {
    user_ = strUser;
    forgetVisitor();
}

void Navigator::setDomain(const std::string& strDomain) {
    domain_ = strDomain;
    forgetVisitor();
}

void Navigator::setRegistry(const Ref<TreeDb>& oRegistry) {
    registry_ = oRegistry;
    forgetVisitor();
}

void Navigator::setCurrentUrl(const std::string& strUrl) {
    currentUrl_ = strUrl;
    // Visibility does not depend on the URL, so the visitor's view is kept and only the current
    // item is looked up again.
    current_.reset();
}

// The first non-empty domain wins: the one set here, then the registry's, then the tree's.
std::string Navigator::defaultDomain() const {
    if (!domain_.empty()) return domain_;
    if (registry_ && !registry_->domain().empty()) return registry_->domain();
    return tree_ ? tree_->domain() : std::string();
}

Visibility& Navigator::visibility() {
    // The user and domain are taken at first use, which is why their setters must reset this
    // object.
    if (!visibility_) visibility_.emplace(user_, defaultDomain());
    return *visibility_;
}

const VisibleTree& Navigator::visibleTree() {
    if (!tree_) throw errors::objectNotSet();
    if (!visible_) {
        Ref<Item> root = tree_->rootItem();  // loads the tree: only then may it hold a snapshot
        // Captures locals by reference, so it may only run before this call returns.
        auto build = [&] { return VisibleTree::build(root, visibility(), size_t(tree_->loadedItems()->count())); };
        const uint64_t stamp = tree_->cacheStamp();
        // Sharing needs a non-zero stamp that the cache still holds. Otherwise stamp_ stays 0 and
        // fromSnapshot() answers false.
        if (stamp != 0 && TreeCache::instance().holds(stamp)) {
            ViewCache& cache = ViewCache::instance();
            facts_ = cache.facts(*tree_);
            // The key is made from the trustees in facts_, so the facts have to be fetched first.
            visitorKey_ = visitorKey(facts_->trustees, visibility());
            visible_ = cache.visitorView(stamp, visitorKey_, build);
            stamp_ = stamp;
        } else {
            auto own = std::make_shared<VisitorView>();
            // Only the tree is filled in, not nodeOf: with stamp_ at 0, currentNode() searches the
            // tree itself.
            own->visible = build();
            visible_ = std::move(own);
        }
    }
    return visible_->visible;
}

// The test for 0 keeps a private view from matching a tree that has no stamp either. The tree's
// stamp is read anew on each call, so the answer can change while the view is kept.
bool Navigator::fromSnapshot() const { return stamp_ != 0 && tree_ && tree_->cacheStamp() == stamp_; }

int32_t Navigator::currentNode() {
    // Has to come first, as it sets the visible_, facts_ and stamp_ used below. A result of -1 is
    // kept too, so a page without a current item is not searched again.
    const VisibleTree& visible = visibleTree();
    if (!current_) {
        CurrentItemFinder finder(currentUrl_, siteAuthorities_);
        // The index holds the links as the snapshot had them; after a change
        // the links are read as they are now.
        current_ = fromSnapshot() ? finder.find(facts_->links, visible_->nodeOf) : finder.find(visible);
    }
    return *current_;
}

std::vector<Ref<Item>> Navigator::trailItems() {
    std::vector<Ref<Item>> out;
    // This call also fills visible_, which the lines below rely on.
    int32_t node = currentNode();
    if (node < 0) return out;
    const VisibleTree& visible = visible_->visible;
    for (int32_t index : visible.trail(node)) out.push_back(visible.nodes()[size_t(index)].item);
    return out;
}

bool Navigator::canSee(const Ref<Item>& oItem) {
    if (!oItem) throw errors::objectNotSet();
    // Asks the visitor's rules directly, so no tree needs to be set or loaded.
    return visibility().canSee(*oItem);
}

Variant Navigator::currentItem() {
    int32_t node = currentNode();
    if (node < 0) return Variant();
    return Variant(visible_->visible.nodes()[size_t(node)].item);
}

Ref<Items> Navigator::activeTrail() {
    Ref<Items> trail = make<Items>();
    for (const Ref<Item>& item : trailItems()) trail->add(item);
    return trail;
}

Ref<Tree> Navigator::view(Variant& vStartLevel, Variant& vMaxDepth, Variant& vActiveBranchOnly) {
    ViewSlice slice;
    slice.startLevel = optionalCount(vStartLevel, 0);
    slice.maxDepth = optionalCount(vMaxDepth, -1);
    // The omitted case is tested first so that a missing argument is never converted to a boolean.
    slice.activeBranchOnly = !vActiveBranchOnly.isOmitted() && vActiveBranchOnly.toBool();
    const VisibleTree& visible = visibleTree();
    // Only a start level or the branch-only view needs the current item.
    std::vector<int32_t> trail;
    // Stays -1 when the slice does not depend on the current item, so different pages pass the
    // same values to viewKey() and can share one kept copy.
    int32_t current = -1;
    if (slice.startLevel > 0 || slice.activeBranchOnly) {
        current = currentNode();
        if (current >= 0) trail = visible.trail(current);
    }
    Ref<Tree> result;
    if (fromSnapshot()) {
        // The same snapshot, visitor key, slice and current item give the
        // same items: a kept copy is lent, or this one is kept.
        result = emptyView(*tree_);
        auto fill = [&](Tree& view) { fillView(view, *tree_, visible, trail, slice); };
        // When the cache does not lend a view, the still empty result is filled directly.
        if (!TreeCache::instance().lendView(*result, stamp_, viewKey(visitorKey_, slice, current), fill))
            fill(*result);
    } else {
        result = buildView(*tree_, visible, trail, slice);
    }
    // Set outside `fill`, because the response belongs to this page and not to the items being
    // shared.
    result->setMResponse(response_);
    return result;
}

url::Url Navigator::pageUrl() const {
    url::Url page = url::parse(currentUrl_);
    // "a.asp" becomes "/a.asp", and an empty path becomes "/".
    if (page.path.empty() || page.path[0] != '/') page.path = "/" + page.path;
    // Scheme and host are filled in together, and only when the URL names no host itself. Without
    // a known host the URL stays relative.
    if (!page.hasAuthority && !host_.empty()) {
        page.scheme = scheme_;
        page.hasAuthority = true;
        page.authority = host_;
    }
    page.hasFragment = false;
    return page;
}

void Navigator::needResponse() const {
    if (!response_) throw errors::objectNotSet();
}

void Navigator::write(std::string text) const {
    late_bound::invokeMethod(response_, "Write", Variant(std::move(text)));
}

void Navigator::writeBreadcrumbs() {
    // Checked before the trail is worked out, so a missing response fails before the tree is
    // loaded.
    needResponse();
    write(breadcrumbsHtml(trailItems()));
}

void Navigator::writeBreadcrumbsJsonLd() {
    needResponse();
    write(breadcrumbsJsonLd(trailItems(), pageUrl()));
}

void Navigator::writeSitemap(const std::string& strBaseUrl) {
    needResponse();
    if (!tree_) throw errors::objectNotSet();
    // A separate visitor with an empty user name, so the sitemap does not depend on who requests
    // it and the kept view is left alone.
    Visibility anonymous("", defaultDomain());
    // Fetched before loadedItems() is counted, because this call loads the tree.
    Ref<Item> root = tree_->rootItem();
    write(buildSitemap(VisibleTree::build(root, anonymous, size_t(tree_->loadedItems()->count())), strBaseUrl));
}

void Navigator::writeJson(Variant& vFromItemId, Variant& vMaxDepth) {
    needResponse();
    const VisibleTree& visible = visibleTree();
    const int32_t maxDepth = optionalCount(vMaxDepth, -1);
    if (vFromItemId.isOmitted()) {
        // Without an id the output starts at node 0, which an empty tree does not have; "null"
        // keeps the output valid JSON.
        write(visible.empty() ? std::string("null") : buildTreeJson(visible, 0, maxDepth));
        return;
    }
    const int32_t id = vFromItemId.toI4();
    const int32_t node = visible.findId(id);
    // The search covers visible nodes only, so a hidden item and an unknown id raise the same
    // error.
    if (node < 0) throw core_errors::kNoVisibleItem.raised(std::to_string(id), {});
    write(buildTreeJson(visible, size_t(node), maxDepth));
}

const ClassInfo& Navigator::classInfo() const {
    // Built once, on the first call, and shared by all navigators. Tree and Registry take object
    // references and are registered with set; the text properties use let.
    static const ClassInfo info =
        ClassBuilder<Navigator>("Navigator", "Quorvel.Navigator")
            .method<&Navigator::onStartPage>("OnStartPage", {byRef("myScriptingContext")})
            .method<&Navigator::onEndPage>("OnEndPage")
            .get<&Navigator::tree>("Tree")
            .set<&Navigator::setTree>("Tree", {byRef("oTree")})
            .get<&Navigator::user>("User")
            .let<&Navigator::setUser>("User", {byRef("strUser")})
            .get<&Navigator::domain>("Domain")
            .let<&Navigator::setDomain>("Domain", {byRef("strDomain")})
            .get<&Navigator::registry>("Registry")
            .set<&Navigator::setRegistry>("Registry", {byRef("oRegistry")})
            .method<&Navigator::canSee>("CanSee", {byRef("oItem")})
            .get<&Navigator::currentUrl>("CurrentUrl")
            .let<&Navigator::setCurrentUrl>("CurrentUrl", {byRef("strUrl")})
            .get<&Navigator::currentItem>("CurrentItem")
            .get<&Navigator::activeTrail>("ActiveTrail")
            .method<&Navigator::view>("View", {optionalByRef("vStartLevel"), optionalByRef("vMaxDepth"),
                                               optionalByRef("vActiveBranchOnly")})
            .method<&Navigator::writeBreadcrumbs>("WriteBreadcrumbs")
            .method<&Navigator::writeBreadcrumbsJsonLd>("WriteBreadcrumbsJsonLd")
            .method<&Navigator::writeSitemap>("WriteSitemap", {byRef("strBaseUrl")})
            .method<&Navigator::writeJson>("WriteJson", {optionalByRef("vFromItemId"), optionalByRef("vMaxDepth")})
            .build();
    return info;
}

}  // namespace qv
