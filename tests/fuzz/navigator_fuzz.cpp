// The Navigator on outside input: the page's URL, the sitemap's base URL,
// the View's arguments and a tree file (its links, dates and access lists).
#include <cstdint>

#include "core/navigator/navigator.h"
#include "platform/page/scripting_context.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

// Cuts one input in a fixed order into the page URL, the base URL, the view's arguments and the
// tree file, then runs a single Navigator through its calls. No result is checked: what counts is
// that nothing but an Error is thrown and nothing crashes. Each call has its own tolerateErrors,
// so an Error in one still lets the later ones run on the same navigator and tree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string path = fuzz::scratchDir() + "/nav.txt";
    Ref<ScriptingContext> ctx = make<ScriptingContext>(fuzz::scratchDir(), "/page.asp");
    ctx->request()->setServerVariable("HTTP_HOST", "www.example.org");
    Variant context(ctx);
    Ref<Navigator> nav = make<Navigator>();
    nav->onStartPage(context);
    nav->setCurrentUrl(in.ConsumeRandomLengthString(256));
    const std::string base = in.ConsumeRandomLengthString(128);
    Variant start = fuzz::positionArgument(in), depth = fuzz::positionArgument(in);
    Variant branch(in.ConsumeBool());
    // Taken last because it uses up the input; the write truncates, so nothing of an earlier
    // input's file remains.
    fuzz::writeFile(path, in.ConsumeRemainingBytesAsString());
    Ref<Tree> tree = make<Tree>();
    tree->setPhysicalPath(path);
    nav->setTree(tree);
    fuzz::tolerateErrors([&] { nav->currentItem(); });
    fuzz::tolerateErrors([&] { nav->activeTrail(); });
    fuzz::tolerateErrors([&] { nav->view(start, depth, branch); });
    fuzz::tolerateErrors([&] { nav->writeBreadcrumbs(); });
    fuzz::tolerateErrors([&] { nav->writeBreadcrumbsJsonLd(); });
    fuzz::tolerateErrors([&] { nav->writeSitemap(base); });
    Variant from = Variant::omitted();
    fuzz::tolerateErrors([&] { nav->writeJson(from, depth); });
    nav = nullptr;
    ctx->endPage();
    return 0;
}
