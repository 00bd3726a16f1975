// Opening a quorvel.ini of 10,000 tree sections, and an access check in a
// directory of 10,000 users in 1,000 nested groups.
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

// Groups G0..G999 form a chain: G(i) holds G(i+1) and ten users; the user
// sought sits in the last group, so the check walks every group.
std::string directoryText() {
    std::string text = "[WinNT://CORP]\nClass=Domain\n";
    for (int u = 0; u < 10000; ++u) text += "[WinNT://CORP/user" + std::to_string(u) + "]\nClass=User\n";
    for (int g = 0; g < 1000; ++g) {
        text += "[WinNT://CORP/G" + std::to_string(g) + "]\nClass=Group\nMembers=";
        for (int u = 0; u < 10; ++u) text += "WinNT://CORP/user" + std::to_string(g * 10 + u) + ",";
        if (g + 1 < 1000) text += "WinNT://CORP/G" + std::to_string(g + 1);
        text += "\n";
    }
    return text;
}

void BM_CheckThroughNestedGroups(benchmark::State& state) {
    installServices({.directory = std::shared_ptr<const Directory>(FileDirectory::parse(directoryText(), "bench"))});
    Ref<Tree> tree = make<Tree>();
    tree->setDomain("CORP");
    tree->acl()->add("G0", "", 0, 0);
    Ref<TreeDb> db = make<TreeDb>();
    for (auto _ : state) {
        std::string user = "CORP\\user9999";
        Variant t(tree);
        if (!db->checkTreeAccess(t, user)) state.SkipWithError("not granted");
    }
    installServices({});
}
BENCHMARK(BM_CheckThroughNestedGroups)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
