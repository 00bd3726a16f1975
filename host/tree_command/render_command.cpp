// quorvel tree render: the output of a renderer for the tree, as a page
// that draws it writes it.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/tree_command/findings_report.h"
#include "host/tree_command/output.h"
#include "host/tree_command/progress_bar.h"
#include "host/tree_command/store_options.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/class_info.h"
#include "platform/automation/error.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/object.h"
#include "platform/page/response.h"

namespace qv::tree_command {
namespace {

// The parser fills settings; validate splits them into parsed, which is what run reads. Without a
// prior validate the settings would be silently ignored.
struct RenderOptions {
    StoreOptions store;
    std::string kind;
    std::vector<std::string> settings;  // KEY=VALUE
    std::vector<std::pair<std::string, std::string>> parsed;

    void validate() {
        store.validate();
        for (const std::string& s : settings) {
            // Only the first '=' splits, so a value may hold more of them: A=b=c gives the key A
            // and the value b=c. An empty value passes, an empty key does not.
            size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--set " + s + ": write KEY=VALUE");
            parsed.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        }
    }
};

// The template type the factory knows each kind by.
std::string templateType(const std::string& kind) {
    if (kind == "toc") return "TOC";
    if (kind == "popup") return "POPUPMENU";
    // The option check on kind admits just toc, popup and ticker, so what falls through to here is
    // ticker.
    return "TICKER";
}

int run(const RenderOptions& o) {
    TreeSession session(o.store);
    // As a page does it: the factory makes the renderer with a tree of its
    // own, which the page configures, or the page hands it a registry tree.
    Ref<Object> factory = session.create("Quorvel.Fenwix");
    Ref<Object> renderer = late_bound::read(factory, "Item", Variant(templateType(o.kind))).toObject();
    Ref<Object> tree;
    if (!o.store.ini.empty()) {
        tree = session.openTree();
        late_bound::set(renderer, "Tree", tree);
    } else {
        tree = late_bound::read(renderer, "Tree").toObject();
        session.configure(tree);
        TreeSession::requireReadableStore(tree);
    }
    for (const auto& [key, value] : o.parsed) {
        std::vector<Variant> args{Variant(key), Variant(value)};
        renderer->invoke("Properties", MemberKind::Let, args);
    }
    try {
        ProgressBar bar("rendering");
        late_bound::invokeMethod(renderer, "BuildStyle");
        late_bound::invokeMethod(renderer, "InsertJS");
        if (o.kind == "toc") late_bound::invokeMethod(renderer, "BuildScript");
        late_bound::invokeMethod(renderer, "BuildMenu");
    } catch (const Error& e) {
        // The renderer loads the tree itself: a load that failed is told
        // with the store's errors.
        if (e.source() == "Quorvel.Tree") failLoad(session, tree, e);
        throw;
    }
    writeOut(session.response()->body());
    return 0;
}

}  // namespace

Subcommand addRenderCommand(CLI::App& tree) {
    // The parser keeps references to these members and both callbacks run after this function
    // returns, so the callbacks share ownership of the options.
    auto o = std::make_shared<RenderOptions>();
    CLI::App* app = tree.add_subcommand("render", "write a renderer's output for the tree, as a page writes it");
    app->footer(
        "Writes BuildStyle, InsertJS, BuildScript (toc only) and BuildMenu in that order,\n"
        "byte for byte what a page writes that makes the renderer through Quorvel.Fenwix,\n"
        "sets the same settings and calls the same methods: a site can pre-render static\n"
        "menus. --set assigns a renderer setting, as Properties(KEY) = VALUE does.");
    app->add_option("kind", o->kind, "toc, popup or ticker")
        ->required()
        ->check(CLI::IsMember({"toc", "popup", "ticker"}));
    o->store.addTo(*app);
    // Each --set takes one word. A vector option could otherwise go on to take the words after it,
    // such as the kind.
    app->add_option("--set", o->settings, "a renderer setting (repeatable)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
    return {app, [o] { o->validate(); }, [o] { return run(*o); }};
}

}  // namespace qv::tree_command
