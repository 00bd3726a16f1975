// An access check of a user through three levels of nested groups (deep in
// Level1 in Level2 in Level3) against the local test LDAP server, in both
// mapping presets: the first call of a page (a fresh request view over the
// open connection), a cached call (the same page again), and a call that
// also opens and binds the connection; the directory file for scale.
//
// Needs the server of scripts/slapd.sh: run
//   scripts/slapd.sh start /tmp/qv-ldap-bench
//   QV_LDAP_DIR=/tmp/qv-ldap-bench build/bin/ldap_directory_bench
//   scripts/slapd.sh stop /tmp/qv-ldap-bench
// from the source folder (the directory file row reads
// tests/core/registry/access_directory.ini).
#include <benchmark/benchmark.h>

#include "core/registry/tree_db.h"
#include "core/tree/tree.h"
#include "platform/directory/directory_service.h"
#include "platform/directory/file_directory.h"
#include "platform/directory/ldap_directory.h"
#include "tests/support/ldap_server.h"

namespace qv {
namespace {

const char* const kPresets[] = {"rfc2307bis", "ad"};

std::shared_ptr<LdapDirectory> openLdap(benchmark::State& state) {
    const auto server = testing::LdapServer::fromEnvironment();
    if (!server) return nullptr;
    const std::string preset = kPresets[state.range(0)];
    state.SetLabel(preset);
    return std::make_shared<LdapDirectory>(LdapConfig::load(server->url, server->config(preset)));
}

Ref<Tree> level3Tree() {
    Ref<Tree> tree = make<Tree>();
    tree->setDomain("CORP");
    tree->acl()->add("Level3", "", 0, 0);
    return tree;
}

bool check(TreeDb& db, const Ref<Tree>& tree) {
    std::string user = "CORP\\deep";
    Variant t(tree);
    return db.checkTreeAccess(t, user);
}

// `firstCall`: every iteration is a new page; else one page checks again.
void runChecks(benchmark::State& state, const std::shared_ptr<const Directory>& directory, bool firstCall) {
    setCurrentDirectory(directory);
    Ref<Tree> tree = level3Tree();
    Ref<TreeDb> db = make<TreeDb>();
    if (!check(*db, tree)) state.SkipWithError("not granted");  // connects, warms the server
    for (auto _ : state) {
        if (firstCall) db->onEndPage();
        if (!check(*db, tree)) state.SkipWithError("not granted");
    }
    setCurrentDirectory(nullptr);
}

void BM_LdapCheckFirstCall(benchmark::State& state) {
    auto directory = openLdap(state);
    if (!directory) return state.SkipWithError("no QV_LDAP_DIR");
    const long before = directory->searchCount();
    runChecks(state, directory, true);
    state.counters["searches"] = double(directory->searchCount() - before) / double(state.iterations() + 1);
}
BENCHMARK(BM_LdapCheckFirstCall)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_LdapCheckCached(benchmark::State& state) {
    auto directory = openLdap(state);
    if (!directory) return state.SkipWithError("no QV_LDAP_DIR");
    runChecks(state, directory, false);
}
BENCHMARK(BM_LdapCheckCached)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_LdapCheckWithNewConnection(benchmark::State& state) {
    const auto server = testing::LdapServer::fromEnvironment();
    if (!server) return state.SkipWithError("no QV_LDAP_DIR");
    const std::string preset = kPresets[state.range(0)];
    state.SetLabel(preset);
    const LdapConfig config = LdapConfig::load(server->url, server->config(preset));
    Ref<Tree> tree = level3Tree();
    for (auto _ : state) {
        setCurrentDirectory(std::make_shared<LdapDirectory>(config));
        Ref<TreeDb> db = make<TreeDb>();
        if (!check(*db, tree)) state.SkipWithError("not granted");
    }
    setCurrentDirectory(nullptr);
}
BENCHMARK(BM_LdapCheckWithNewConnection)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_FileCheck(benchmark::State& state) {
    runChecks(state, FileDirectory::load("tests/core/registry/access_directory.ini"), false);
}
BENCHMARK(BM_FileCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
