// quorvel tree show: the tree as an indented outline.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "host/tree_command/directory_option.h"
#include "host/tree_command/navigator_view.h"
#include "host/tree_command/number_option.h"
#include "host/tree_command/output.h"
#include "host/tree_command/progress_bar.h"
#include "host/tree_command/store_options.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/class_info.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"
#include "platform/page/response.h"

namespace qv::tree_command {
namespace {

struct ShowOptions {
    StoreOptions store;
    std::string depthText;
    int32_t depth = -1;  // -1: every level
    std::string from;
    bool fromGiven = false;
    bool json = false;
    std::string user, directory;
};

// Output is written in pieces of about this size, so a million items
// neither wait in one huge buffer nor cost a write each.
constexpr size_t kChunk = 1 << 20;

// One outline line: two spaces per depth, the text, then what else the
// item has: <href>, target=, shortcut=, [folder], acl=.
void appendItem(std::string& out, const Ref<Object>& item, int32_t depth) {
    Ref<Object> link = late_bound::read(item, "Link").toObject();
    out.append(size_t(depth) * 2, ' ');
    out += visible(late_bound::read(link, "Text").toText());
    const std::string href = late_bound::read(link, "Href").toText();
    if (!href.empty()) out += "  <" + visible(href) + ">";
    const std::string target = late_bound::read(link, "Target").toText();
    if (!target.empty()) out += "  target=" + visible(target);
    const std::string shortCut = late_bound::read(item, "ShortCut").toText();
    if (!shortCut.empty()) out += "  shortcut=" + visible(shortCut);
    if (late_bound::read(item, "LikeAFolder").toBool()) out += "  [folder]";
    Ref<Object> acl = late_bound::read(item, "ACL").toObject();
    const int32_t entries = late_bound::read(acl, "Count").toI4();
    for (int32_t k = 1; k <= entries; ++k) {
        out += k == 1 ? "  acl=" : ",";
        out += visible(late_bound::read(late_bound::read(acl, "Item", Variant(k)).toObject(), "Trustee").toText());
    }
    out += '\n';
}

// The tree as JSON, by the Navigator's writer: the branch an anonymous
// visitor (or --user) may see, from the item with the shortcut.
void writeJson(TreeSession& session, const ShowOptions& o, const Ref<Object>& tree, int32_t start) {
    Ref<Object> navigator = openNavigator(session, tree, o.user);
    Variant from = Variant::omitted(), depth = Variant::omitted();
    if (o.fromGiven)
        from = late_bound::read(
            late_bound::read(late_bound::read(tree, "Items").toObject(), "Item", Variant(start)).toObject(), "ID");
    if (o.depth >= 0) depth = Variant(o.depth);
    std::vector<Variant> args{from, depth};
    navigator->invoke("WriteJson", MemberKind::Method, args);
    writeOut(session.response()->body() + "\n");
}

int run(const ShowOptions& o) {
    if (!o.directory.empty()) loadDirectory(o.directory);
    TreeSession session(o.store);
    Ref<Object> tree = session.openLoadedTree();
    Ref<Object> items = late_bound::read(tree, "Items").toObject();
    const int32_t count = late_bound::read(items, "Count").toI4();
    late_bound::ArgumentList itemArgument;
    auto itemAt = [&](int32_t i) { return itemArgument.call(items, "Item", MemberKind::Get, Variant(i)).toObject(); };

    // The items are in depth-first order, each with its level: the outline
    // is one pass over them, from the start item to the first item that is
    // not below it.
    int32_t start = 1;
    if (o.fromGiven) {
        while (start <= count && late_bound::read(itemAt(start), "ShortCut").toText() != o.from) ++start;
        if (start > count)
            throw Failure("no item of " + o.store.describe() + " has the shortcut '" + visible(o.from) + "'");
    }
    if (o.json) {
        writeJson(session, o, tree, start);
        return 0;
    }
    if (count == 0) return 0;
    const int32_t startLevel = late_bound::read(itemAt(start), "Level").toI4();
    ProgressBar bar("listing");
    std::string out;
    for (int32_t i = start; i <= count; ++i) {
        Ref<Object> item = itemAt(i);
        const int32_t depth = late_bound::read(item, "Level").toI4() - startLevel;
        if (i > start && depth <= 0) break;
        if (o.depth >= 0 && depth > o.depth) continue;
        appendItem(out, item, depth);
        if (out.size() >= kChunk) {
            writeOut(out);
            out.clear();
        }
        bar.update(i, count);
    }
    writeOut(out);
    return 0;
}

}  // namespace

Subcommand addShowCommand(CLI::App& tree) {
    auto o = std::make_shared<ShowOptions>();
    CLI::App* app = tree.add_subcommand("show", "print the tree as an indented outline");
    app->footer(
        "Each item is one line, indented two spaces per level: its text, then <href>,\n"
        "target=, shortcut=, [folder] for folder-like items and acl= with its trustees.");
    o->store.addTo(*app);
    app->add_option("--depth", o->depthText, "show this many levels below the first item shown (0 to 100)")
        ->type_name("N");
    app->add_option("--from", o->from, "start at the first item with this shortcut")->type_name("SHORTCUT");
    app->add_flag("--json", o->json, "print the tree as JSON, as Quorvel.Navigator's WriteJson writes it");
    app->add_option("--user", o->user,
                    "with --json and --directory: the visitor whose view is shown (default: anonymous)")
        ->type_name("NAME");
    app->add_option("--directory", o->directory, "the directory file in which --user and the trustees bind")
        ->type_name("FILE");
    return {app,
            [o, app] {
                o->fromGiven = app->count("--from") > 0;
                o->store.validate();
                // Levels go down to 100: a deeper limit shows what no limit shows.
                if (app->count("--depth") > 0) o->depth = wholeNumber("--depth", o->depthText, 0, 100);
                if (!o->user.empty() && !o->json) throw UsageError("--user goes with --json");
                if (!o->user.empty() && o->directory.empty())
                    throw UsageError("--user needs --directory FILE, the directory that the user is found in");
            },
            [o] { return run(*o); }};
}

}  // namespace qv::tree_command
