// The popup menu's style parser, alone and through the settings: the input
// gives a property name and a style text for GetStyleValue, then a style
// assigned to each of the item styles of a PopupMenu made by the factory,
// whose paired colours the assignment updates; the style sheet is built at
// the end.
#include <cstdint>

#include "addon/popup_menu.h"
#include "addon/register.h"
#include "core/register.h"
#include "platform/automation/component_registry.h"
#include "platform/page/scripting_context.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        registerCoreComponents(ComponentRegistry::instance());
        registerAddonComponents(ComponentRegistry::instance());
        return true;
    }();
    (void)registered;
    FuzzedDataProvider in(data, size);
    const std::string property = in.ConsumeRandomLengthString(24);
    const std::string style = in.ConsumeRandomLengthString(size);
    const std::string value = PopupMenu::getStyleValue(style, property);
    // The value is a piece of the style.
    if (value.size() > style.size()) std::abort();
    if (!value.empty() && style.find(value) == std::string::npos) std::abort();

    Ref<ScriptingContext> ctx = make<ScriptingContext>(fuzz::scratchDir(), "/menu.asp");
    {
        Ref<Object> fenwix = ctx->server()->createObject("Quorvel.Fenwix");
        std::vector<Variant> type{Variant("POPUPMENU")};
        Ref<Object> menu = fenwix->invoke("", MemberKind::Get, type).toObject();
        for (const char* key : {"ITEMLINK", "ITEMNOLINK", "ITEMHILIGHT", "ITEMFOLDERLINK", "ITEMFOLDERNOLINK"}) {
            if (in.remaining_bytes() == 0) break;
            std::vector<Variant> args{Variant(key), Variant(in.ConsumeRandomLengthString(size))};
            fuzz::tolerateErrors([&] { menu->invoke("", MemberKind::Let, args); });
        }
        fuzz::tolerateErrors([&] { menu->call("BuildStyle", {}); });
    }
    ctx->endPage();
    return 0;
}
