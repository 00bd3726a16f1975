// The shared library as the host sees it: it must not need the core
// library, and once loaded it must draw a core tree through late binding
// alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/register.h"
#include "platform/automation/component_registry.h"
#include "platform/page/scripting_context.h"

namespace qv {
namespace {

// With QV_BIN_DIR unset the result is "./libquorvelfw.so"; the slash makes dlopen take it as a
// path instead of searching the library directories.
std::string libraryPath() {
    const char* dir = std::getenv("QV_BIN_DIR");
    return std::string(dir ? dir : ".") + "/libquorvelfw.so";
}

// Returns what the command wrote to its standard output, or an empty string if popen fails. The
// exit status is not passed on, so callers must judge by the text.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(Linkage, LibraryNeedsThePlatformButNotTheCore) {
    const std::string dynamic = commandOutput("readelf -d '" + libraryPath() + "' 2>&1");
    // Must come before the check for the core library: the output of a failed readelf names no
    // library at all and would satisfy that check too.
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("[libqvplatform.so]"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("[libquorvel.so]"), std::string::npos) << dynamic;
}

TEST(Linkage, LoadedLibraryDrawsACoreTree) {
    // RTLD_NOW resolves every undefined function at load, so a missing one fails here and not at
    // its first call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(handle) << dlerror();
    auto registerFn = reinterpret_cast<RegisterComponentsFn>(dlsym(handle, "quorvelfw_register_components"));
    ASSERT_TRUE(registerFn);
    registerCoreComponents(ComponentRegistry::instance());
    registerFn(&ComponentRegistry::instance());
    {
        Ref<ScriptingContext> ctx = make<ScriptingContext>("/tmp", "/test.asp");
        Ref<Object> fenwix = ctx->server()->createObject("Quorvel.Fenwix");
        Ref<Object> toc = fenwix->call("Item", {Variant("TOC")}).toObject();
        ASSERT_TRUE(toc);
        toc->get("Tree").toObject()->let("PhysicalPath", Variant("fixtures/home_guide.txt"));
        toc->call("BuildScript", {});
        const std::string& body = ctx->response()->body();
        // Both nodes are created before insertNode links them, with the root Home as node 1 and
        // its child Guide as node 2.
        EXPECT_NE(body.find("myToc1_node1= myToc1.makeFolder('Home','','','');\r\n"
                            "myToc1_node2= myToc1.makeItem('Guide', 'guide.htm','main','');\r\n"
                            "myToc1.insertNode(myToc1_node1, myToc1_node2);\r\n"),
                  std::string::npos)
            << body;
        ctx->endPage();
    }
    // The library's classes stay registered for the process: it is not
    // unloaded.
}

}  // namespace
}  // namespace qv
