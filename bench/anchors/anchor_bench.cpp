// Measures our operations and, in the same run, the anchor each is compared
// with: a minimal loop that does only the unavoidable work. Prints one line
// per row: name, our median seconds, the anchor's median seconds, extra
// figures. bench/run turns the lines into the results table.
//
//   anchor_bench DATA_DIR [RUNS]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../text_store/tree_file_generator.h"
#include "addon/register.h"
#include "core/register.h"
#include "core/tree/tree.h"
#include "platform/automation/component_registry.h"
#include "platform/file/posix_file_system.h"
#include "platform/page/scripting_context.h"

namespace qv {
namespace {

double seconds(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The middle of some timings.
double middleOf(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The median of `runs` timings of `f`; `prepare` runs untimed before each.
double median(int runs, const std::function<void()>& f, const std::function<void()>& prepare = [] {}) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        prepare();
        t.push_back(seconds(f));
    }
    return middleOf(std::move(t));
}

// The minimal text loop: read the file, split each line into its nine
// fields and link the items by level, with plain integers (no objects, no
// records). What it makes is left in `into`, so that its release can be
// timed too.
struct MinimalTree {
    struct Node {
        int32_t level, parent;
        std::string_view fields[9];
    };
    std::string content;
    std::vector<Node> nodes;
};

size_t minimalTextLoad(const std::string& path, MinimalTree& into) {
    into.content = posixFileSystem()->readWhole(path);
    const std::string& content = into.content;
    std::vector<MinimalTree::Node>& nodes = into.nodes;
    nodes.clear();
    nodes.reserve(content.size() / 48);
    int32_t lastAtLevel[101];
    std::fill(std::begin(lastAtLevel), std::end(lastAtLevel), -1);
    std::string_view rest(content);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        MinimalTree::Node n{};
        for (int f = 0; f < 9; ++f) {
            size_t sep = line.find(';');
            n.fields[f] = line.substr(0, sep);
            line = sep == std::string_view::npos ? std::string_view() : line.substr(sep + 1);
        }
        n.level = std::atoi(std::string(n.fields[0]).c_str());
        if (n.level < 0 || n.level > 100) continue;
        n.parent = n.level > 0 ? lastAtLevel[n.level - 1] : -1;
        lastAtLevel[n.level] = int32_t(nodes.size());
        nodes.push_back(n);
    }
    return nodes.size();
}

// The medians of `runs` timings of `ours` and of `anchor`, taken in turn
// (each after its own untimed `prepare`), so that a change in the speed of
// a shared machine weighs on both alike.
std::pair<double, double> medianInTurn(int runs, const std::function<void()>& ours,
                                       const std::function<void()>& prepareOurs, const std::function<void()>& anchor,
                                       const std::function<void()>& prepareAnchor) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        prepareOurs();
        a.push_back(seconds(ours));
        prepareAnchor();
        b.push_back(seconds(anchor));
    }
    return {middleOf(std::move(a)), middleOf(std::move(b))};
}

void writeWithOneFwrite(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The floor of a durable save: one fwrite of the bytes, then one fsync of
// that file, each timed alone (seconds added to `write` and `sync`).
void writeAndSync(const std::string& path, const std::string& bytes, double& write, double& sync) {
    FILE* f = nullptr;
    write = seconds([&] {
        f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
    });
    sync = seconds([&] { ::fsync(::fileno(f)); });
    std::fclose(f);
}

void row(const char* name, double ours, double anchor, const std::string& extra = "") {
    std::printf("%s|%.6f|%.6f|%s\n", name, ours, anchor, extra.c_str());
    std::fflush(stdout);
}

void textRows(const std::string& dir, int runs) {
    const std::string file = dir + "/tree-1m.txt";
    if (!posixFileSystem()->exists(file)) bench::generateTreeFile(file, 1000000);
    Ref<Tree> kept;
    auto load = [&] {
        Ref<Tree> t = make<Tree>();
        t->setPhysicalPath(file);
        Variant from = Variant::omitted(), depth = Variant::omitted();
        t->loadItems(from, depth);
        kept = t;
    };
    MinimalTree minimal;
    auto [ours, anchor] = medianInTurn(runs, load, [&] { kept = nullptr; }, [&] { minimalTextLoad(file, minimal); },
                                       [&] { minimal = {}; });
    int32_t items = kept->loadedItems()->count();
    row("text_load", ours, anchor, std::to_string(items) + " items");

    // Releasing the loaded tree, which a page pays when it ends, beside the
    // minimal loop's own release (its nodes and the file's bytes).
    auto [release, anchorRelease] = medianInTurn(runs, [&] { kept = nullptr; }, load, [&] { minimal = {}; },
                                                 [&] { minimalTextLoad(file, minimal); });
    row("text_release", release, anchorRelease, std::to_string(items) + " items");

    // Bytes per loaded item: the heap growth of one load.
    kept = nullptr;
    malloc_trim(0);
    size_t before = mallinfo2().uordblks;
    load();
    size_t after = mallinfo2().uordblks;
    row("memory", double(after - before) / items, 0, "bytes per item");

    const std::string saved = dir + "/tree-1m-saved.txt";
    kept->setPhysicalPath(saved);
    double save = median(runs, [&] { kept->saveItems(); });
    const std::string bytes = posixFileSystem()->readWhole(saved);
    std::vector<double> writes, syncs;
    for (int i = 0; i < runs; ++i) {
        double w = 0, s = 0;
        writeAndSync(dir + "/tree-1m-fwrite.txt", bytes, w, s);
        writes.push_back(w);
        syncs.push_back(s);
    }
    const double fw = middleOf(std::move(writes)), fs = middleOf(std::move(syncs));
    char extra[128];
    std::snprintf(extra, sizeof extra, "%zu bytes; fwrite %.1f ms + fsync %.1f ms", bytes.size(), fw * 1000, fs * 1000);
    row("text_save", save, fw + fs, extra);
    kept = nullptr;
}

void rendererRows(const std::string& dir, int runs) {
    registerCoreComponents(ComponentRegistry::instance());
    registerAddonComponents(ComponentRegistry::instance());
    const std::string file = dir + "/tree-30k.txt";
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        std::fputs("0;Home;/;main;;;;;;\r\n", out);
        int written = 1;
        for (int a = 1; a <= 20; ++a) {
            std::fprintf(out, "1;Section %d;/s%d/;main;;;;;;\r\n", a, a), ++written;
            for (int b = 1; b <= 20; ++b) {
                std::fprintf(out, "2;Topic %d.%d;;;;;;;;\r\n", a, b), ++written;
                for (int c = 1; c <= 74 && written < 30000; ++c, ++written)
                    std::fprintf(out, "3;Page %d.%d.%d;/p/%d/%d/%d.htm;main;;;;;;\r\n", a, b, c, a, b, c);
            }
        }
        std::fclose(out);
    }
    Ref<ScriptingContext> ctx = make<ScriptingContext>(dir, "/bench.asp");
    Ref<Object> fenwix = ctx->server()->createObject("Quorvel.Fenwix");
    struct Case {
        const char* row;
        const char* type;
        const char* method;
    } cases[] = {{"toc_30k", "TOC", "BuildScript"},
                 {"popup_30k", "POPUPMENU", "BuildMenu"},
                 {"ticker_30k", "TICKER", "BuildMenu"}};
    for (const Case& c : cases) {
        Ref<Object> renderer;
        auto fresh = [&] {
            ctx->response()->clear();
            renderer = fenwix->call("Item", {Variant(c.type)}).toObject();
            Ref<Object> tree = renderer->get("Tree").toObject();
            tree->let("PhysicalPath", Variant(file));
            tree->get("RootItem");
        };
        double ours = median(runs, [&] { renderer->call(c.method, {}); }, fresh);
        const std::string bytes = ctx->response()->body();
        double fw = median(runs, [&] { writeWithOneFwrite(dir + "/render.out", bytes); });
        row(c.row, ours, fw, std::to_string(bytes.size()) + " bytes");
    }
    ctx->endPage();
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: anchor_bench DATA_DIR [RUNS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
    qv::textRows(dir, runs);
    qv::rendererRows(dir, runs);
    return 0;
}
