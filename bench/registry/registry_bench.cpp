// Opening a quorvel.ini of 10,000 tree sections, and the access checks of
// one request in a directory of 1,000 and 10,000 nested groups (ten users
// each): one check, and fifty checks of one page.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "core/registry/tree_db.h"
#include "platform/directory/file_directory.h"
#include "platform/services.h"

namespace qv {
namespace {

std::string configFile() {
    static const std::string path = [] {
        std::string p = "/tmp/qv_registry_bench.ini";
        std::ofstream out(p, std::ios::binary);
        out << "[_Global]\r\nDomain=CORP\r\nACL=Admins,\r\n";
        for (int i = 0; i < 10000; ++i)
            out << "\r\n[Tree" << i << "]\r\nDescription=Tree number " << i
                << "\r\nTreeType=TREE\r\nDataSource=TEXT\r\nFilePathName=D:\\data\\tree" << i
                << ".txt\r\nTextSeparator=;\r\nConnectString=\r\nSQLSelectString=SELECT * FROM t" << i
                << "\r\nSQLAddString=\r\nSQLCleanString=\r\nDomain=CORP\r\nACL=Editors,Writers,\r\n";
        return p;
    }();
    return path;
}

void BM_OpenDb10000Trees(benchmark::State& state) {
    std::string path = configFile();
    for (auto _ : state) {
        Ref<TreeDb> db = make<TreeDb>();
        std::string p = path;
        db->openDb(p);
        benchmark::DoNotOptimize(db->trees()->count());
    }
}
BENCHMARK(BM_OpenDb10000Trees)->Unit(benchmark::kMillisecond);

// Groups G0..G(n-1) form a chain: G(i) holds G(i+1) and ten users; the
// user sought sits in the last group, so a check walks every group.
std::string directoryText(int groups) {
    std::string text = "[WinNT://CORP]\nClass=Domain\n";
    for (int u = 0; u < groups * 10; ++u) text += "[WinNT://CORP/user" + std::to_string(u) + "]\nClass=User\n";
    for (int g = 0; g < groups; ++g) {
        text += "[WinNT://CORP/G" + std::to_string(g) + "]\nClass=Group\nMembers=";
        for (int u = 0; u < 10; ++u) text += "WinNT://CORP/user" + std::to_string(g * 10 + u) + ",";
        if (g + 1 < groups) text += "WinNT://CORP/G" + std::to_string(g + 1);
        text += "\n";
    }
    return text;
}

// One request's checks of `checks` trees, each listing G0, for the last
// group's last user: the first check walks the chain, the others reuse the
// user's groups. A new request (OnEndPage) each iteration.
void BM_RequestThroughNestedGroups(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0)), checks = static_cast<int>(state.range(1));
    installServices({.directory = std::shared_ptr<const Directory>(FileDirectory::parse(directoryText(groups), "bench"))});
    Ref<Tree> tree = make<Tree>();
    tree->setDomain("CORP");
    tree->acl()->add("G0", "", 0, 0);
    Ref<TreeDb> db = make<TreeDb>();
    const std::string last = "CORP\\user" + std::to_string(groups * 10 - 1);
    for (auto _ : state) {
        for (int i = 0; i < checks; ++i) {
            std::string user = last;
            Variant t(tree);
            if (!db->checkTreeAccess(t, user)) state.SkipWithError("not granted");
        }
        db->onEndPage();
    }
    state.counters["groups"] = groups;
    installServices({});
}
BENCHMARK(BM_RequestThroughNestedGroups)
    ->Args({1000, 1})
    ->Args({3000, 1})
    ->Args({10000, 1})
    ->Args({30000, 1})
    ->Args({1000, 50})
    ->Args({10000, 50})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
