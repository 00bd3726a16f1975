// The Navigator on a 30,000-item tree for a user in three levels of nested
// groups: a View of what the user sees, and finding the current item. Each
// iteration is one page's work: a new Navigator resolves the user's groups
// and walks the tree again, or, with the worker caches on, takes them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <string>

#include "core/navigator/navigator.h"
#include "core/navigator/view_cache.h"
#include "core/tree/tree_cache.h"
#include "platform/automation/page_scope.h"
#include "platform/cache_settings.h"
#include "platform/directory/file_directory.h"
#include "platform/services.h"

namespace qv {
namespace {

// 20 sections of 30 folders of 49 pages (30,021 items). A third of the
// folders admit Readers, a third admit Others only; every seventh page
// lists both.
const std::string& treeFile() {
    static const std::string path = [] {
        std::string p = "/tmp/qv_navigator_bench.txt";
        std::ofstream out(p, std::ios::binary);
        out << "0;Home;/;;;;;;\r\n";
        for (int s = 0; s < 20; ++s) {
            out << "1;Section " << s << ";/s" << s << "/;;;;;YES;\r\n";
            for (int f = 0; f < 30; ++f) {
                const char* acl = f % 3 == 1 ? "Readers" : f % 3 == 2 ? "Others" : "";
                out << "2;Folder " << f << ";/s" << s << "/f" << f << "/;;;;2026-12-01;YES;" << acl << "\r\n";
                for (int i = 0; i < 49; ++i)
                    out << "3;Page " << i << ";/s" << s << "/f" << f << "/page" << i << ".asp;;;;;;"
                        << (i % 7 == 3 ? "Readers,Others" : "") << "\r\n";
            }
        }
        return p;
    }();
    return path;
}

// reader42 is in Team, Team in Department, Department in Readers; 1,000
// other users fill the groups.
std::string directoryText() {
    std::string text = "[WinNT://CORP]\nClass=Domain\n";
    std::string members;
    for (int u = 0; u < 1000; ++u) {
        text += "[WinNT://CORP/reader" + std::to_string(u) + "]\nClass=User\n";
        members += "WinNT://CORP/reader" + std::to_string(u) + ",";
    }
    text += "[WinNT://CORP/Team]\nClass=Group\nMembers=" + members + "\n";
    text += "[WinNT://CORP/Department]\nClass=Group\nMembers=WinNT://CORP/Team\n";
    text += "[WinNT://CORP/Readers]\nClass=Group\nMembers=WinNT://CORP/Department\n";
    text += "[WinNT://CORP/Others]\nClass=Group\nMembers=WinNT://CORP/reader1\n";
    return text;
}

Ref<Tree> loadedTree() {
    Ref<Tree> tree = make<Tree>();
    tree->setDataSource("TEXT");
    tree->setDomain("CORP");
    tree->setPhysicalPath(treeFile());
    tree->rootItem();
    return tree;
}

Ref<Navigator> navigatorFor(const Ref<Tree>& tree) {
    Ref<Navigator> nav = make<Navigator>();
    nav->setTree(tree);
    nav->setUser("CORP\\reader42");
    return nav;
}

void withDirectory(benchmark::State& state, void (*body)(benchmark::State&, const Ref<Tree>&)) {
    installServices({.directory = std::shared_ptr<const Directory>(FileDirectory::parse(directoryText(), "bench"))});
    Ref<Tree> tree = loadedTree();
    body(state, tree);
    installServices({});
}

void BM_View30000(benchmark::State& state) {
    withDirectory(state, [](benchmark::State& st, const Ref<Tree>& tree) {
        int32_t items = 0;
        for (auto _ : st) {
            Ref<Navigator> nav = navigatorFor(tree);
            Variant start = Variant::omitted(), depth = Variant::omitted(), branch = Variant::omitted();
            items = nav->view(start, depth, branch)->loadedItems()->count();
        }
        st.counters["visible"] = items;
    });
}
BENCHMARK(BM_View30000)->Unit(benchmark::kMillisecond);

void BM_CurrentItem30000(benchmark::State& state) {
    withDirectory(state, [](benchmark::State& st, const Ref<Tree>& tree) {
        for (auto _ : st) {
            Ref<Navigator> nav = navigatorFor(tree);
            nav->setCurrentUrl("/s19/f28/page48.asp?x=1");
            if (!nav->currentItem().isObject()) st.SkipWithError("no current item");
        }
    });
}
BENCHMARK(BM_CurrentItem30000)->Unit(benchmark::kMillisecond);

// The floor of a View on a shared machine: making and freeing as many items
// with links as the View copies, nothing else (no walk, no checks, no
// linking). View's figure is read beside it.
void BM_AnchorMakeItems20021(benchmark::State& state) {
    Ref<Tree> tree = loadedTree();
    for (auto _ : state) {
        std::vector<Ref<Item>> copies;
        copies.reserve(20021);
        for (int32_t i = 1; i <= 20021; ++i) {
            const Link& from = *tree->loadedItems()->at(size_t(i))->link();
            Ref<Item> item = make<Item>();
            item->setLink(Link::copyOf(from));
            copies.push_back(std::move(item));
        }
        benchmark::DoNotOptimize(copies.data());
    }
}
BENCHMARK(BM_AnchorMakeItems20021)->Unit(benchmark::kMillisecond);

// Another URL on the same Navigator: the visible items are kept.
void BM_CurrentItemAgain30000(benchmark::State& state) {
    withDirectory(state, [](benchmark::State& st, const Ref<Tree>& tree) {
        Ref<Navigator> nav = navigatorFor(tree);
        nav->currentItem();
        int n = 0;
        for (auto _ : st) {
            nav->setCurrentUrl("/s" + std::to_string(n++ % 20) + "/f0/page5.asp");
            if (!nav->currentItem().isObject()) st.SkipWithError("no current item");
        }
    });
}
BENCHMARK(BM_CurrentItemAgain30000)->Unit(benchmark::kMillisecond);

// One page of a worker whose caches hold the tree: the tree is loaded from
// the tree cache, and the View and the current item of a visitor seen
// before come from the view cache. Compare with View30000 plus
// CurrentItem30000, a page's work without the caches.
void BM_CachedPage30000(benchmark::State& state) {
    withDirectory(state, [](benchmark::State& st, const Ref<Tree>&) {
        // The tree cache keeps only a file version older than a clock step.
        timespec when{};
        ::clock_gettime(CLOCK_REALTIME, &when);
        when.tv_sec -= 60;
        const timespec times[2] = {when, when};
        ::utimensat(AT_FDCWD, treeFile().c_str(), times, 0);
        installCacheSettings({.treeCacheBytes = size_t(256) << 20});
        int32_t items = 0;
        for (auto _ : st) {
            PageScope page;
            Ref<Tree> tree = make<Tree>();
            tree->setDataSource("TEXT");
            tree->setDomain("CORP");
            tree->setPhysicalPath(treeFile());
            Ref<Navigator> nav = navigatorFor(tree);
            nav->setCurrentUrl("/s19/f28/page48.asp?x=1");
            if (!nav->currentItem().isObject()) st.SkipWithError("no current item");
            Variant start = Variant::omitted(), depth = Variant::omitted(), branch = Variant::omitted();
            Ref<Tree> view = nav->view(start, depth, branch);
            if (view->cacheStamp() == 0) st.SkipWithError("the view was not kept");
            items = view->loadedItems()->count();
        }
        st.counters["visible"] = items;
        TreeCache::instance().clear();
        ViewCache::instance().clear();
        installCacheSettings({});
    });
}
BENCHMARK(BM_CachedPage30000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
