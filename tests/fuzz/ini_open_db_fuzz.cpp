// The INI reader on any bytes, then TreeDb.OpenDb on the same bytes as a
// quorvel.ini. The input starts with a section and a key to look up; the
// rest is the file.
#include <cstdint>

#include "core/registry/tree_db.h"
#include "platform/ini/ini_file.h"
#include "platform/page/scripting_context.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(16);
    const std::string key = in.ConsumeRandomLengthString(16);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    IniFile ini = IniFile::parse(bytes);
    (void)ini.value(section, key);
    (void)ini.sectionLines(section);
    (void)ini.hasSection(section);
    std::vector<std::string> names = ini.sectionNames();
    if (names.size() != ini.sectionCount()) std::abort();
    // Every listed name finds its section again.
    for (size_t i = 0; i < names.size() && i < 64; ++i)
        if (!ini.sectionLines(names[i])) std::abort();

    const std::string path = fuzz::scratchDir() + "/quorvel.ini";
    fuzz::writeFile(path, bytes);
    Ref<ScriptingContext> ctx = make<ScriptingContext>(fuzz::scratchDir(), "/menu.asp");
    {
        Ref<TreeDb> db = make<TreeDb>();
        std::vector<Variant> start{Variant(ctx)};
        db->invoke("OnStartPage", MemberKind::Method, start);
        std::vector<Variant> args{Variant(path)};
        fuzz::tolerateErrors([&] { db->invoke("OpenDb", MemberKind::Method, args); });
        (void)db->trees()->count();
    }
    ctx->endPage();
    return 0;
}
