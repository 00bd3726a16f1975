// quorvel tree sitemap: the sitemap of the tree, by the Navigator's rules.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "host/tree_command/navigator_view.h"
#include "host/tree_command/output.h"
#include "host/tree_command/store_options.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/class_info.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/object.h"
#include "platform/page/response.h"

namespace qv::tree_command {
namespace {

struct SitemapOptions {
    StoreOptions store;
    std::string base;
};

// The sitemap collects in the session's response and is written only after WriteSitemap returns,
// so an error there prints no partial XML.
int run(const SitemapOptions& o) {
    TreeSession session(o.store);
    Ref<Object> tree = session.openLoadedTree();
    // The empty user keeps the visitor anonymous, whatever account runs the command.
    Ref<Object> navigator = openNavigator(session, tree, "");
    late_bound::invokeMethod(navigator, "WriteSitemap", Variant(o.base));
    writeOut(session.response()->body());
    return 0;
}

}  // namespace

Subcommand addSitemapCommand(CLI::App& tree) {
    // Held by both callbacks, which keeps the strings bound by add_option alive through parsing
    // and the run.
    auto o = std::make_shared<SitemapOptions>();
    CLI::App* app = tree.add_subcommand("sitemap", "write the sitemap (sitemaps.org XML) of the tree");
    app->footer(
        "Lists the links an anonymous visitor may see, made absolute against --base, as\n"
        "Quorvel.Navigator's WriteSitemap writes them for a page.");
    o->store.addTo(*app);
    app->add_option("--base", o->base, "the site's base URL (https://www.example.org/)")->type_name("URL")->required();
    // Only the store needs a check here: required() already makes the parser refuse a command line
    // without --base, and the URL text itself goes to the navigator as given.
    return {app, [o] { o->store.validate(); }, [o] { return run(*o); }};
}

}  // namespace qv::tree_command
