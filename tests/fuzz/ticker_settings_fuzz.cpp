// The ticker's setting rules: values of every variant kind assigned to
// POSITION, SCROLLDIRECTION and CELLWIDTH (and a few others) through
// Properties on a Ticker made by the factory. After each assignment the
// stored value must be what the rules allow; the ticker is then drawn from
// a small tree.
#include <cmath>
#include <cstdint>

#include "addon/register.h"
#include "core/register.h"
#include "platform/automation/component_registry.h"
#include "platform/page/scripting_context.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

namespace {

// Builds random settings, assigns them to one ticker by key and reads each back to test it against
// the rule for that key. The function below turns a selector into a variant kind and a payload;
// the entry point loops over key and value pairs until the input is used up. Assignments add up on
// the same ticker, so the final drawing calls see whatever mixture was left.
Variant anyValue(FuzzedDataProvider& in) {
    // With no bytes left the selector is 0, so a key drawn from the last byte is assigned an empty
    // Variant.
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
        case 0: return Variant();
        case 1: return Variant::null();
        case 2: return Variant(in.ConsumeIntegral<int16_t>());
        case 3: return Variant(in.ConsumeIntegral<int32_t>());
        case 4: return Variant(in.ConsumeFloatingPoint<double>());
        case 5: return Variant(in.ConsumeBool());
        case 6: return Variant(Date{in.ConsumeFloatingPoint<double>()});
        case 7: return Variant::nothing();
        default: return Variant(in.ConsumeRandomLengthString(32));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process: the registration and the tree file are shared by every later input,
    // which only reads the file.
    static const bool registered = [] {
        registerCoreComponents(ComponentRegistry::instance());
        registerAddonComponents(ComponentRegistry::instance());
        fuzz::writeFile(fuzz::scratchDir() + "/ticker.txt",
                        "0;News;;;;;;;;\r\n1;First;/a.htm;;;;;;;\r\n1;Second;;;;;;;;\r\n");
        return true;
    }();
    (void)registered;
    FuzzedDataProvider in(data, size);
    Ref<ScriptingContext> ctx = make<ScriptingContext>(fuzz::scratchDir(), "/ticker.asp");
    {
        Ref<Object> fenwix = ctx->server()->createObject("Quorvel.Fenwix");
        std::vector<Variant> type{Variant("ticker")};
        Ref<Object> ticker = fenwix->invoke("", MemberKind::Get, type).toObject();
        ticker->get("Tree").toObject()->let("PhysicalPath", Variant(fuzz::scratchDir() + "/ticker.txt"));
        static const char* const kKeys[] = {"POSITION", "SCROLLDIRECTION", "CELLWIDTH", "position",
                                            "CellWidth", "WRAPMODE", "CELLALIGN", "BGCOLOR"};
        // Picking a key uses at least one byte, so the loop ends.
        while (in.remaining_bytes() > 0) {
            const std::string key = kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)];
            std::vector<Variant> args{Variant(key), anyValue(in)};
            fuzz::tolerateErrors([&] { ticker->invoke("", MemberKind::Let, args); });
            std::vector<Variant> get{Variant(key)};
            // Read outside tolerateErrors, so an Error here stops the fuzzer. It also runs after a
            // refused assignment: the value then in place must still satisfy the rule.
            const Variant stored = ticker->invoke("", MemberKind::Get, get);
            std::string upper = key;
            // Keys listed in another case, such as "position", come under the same rule as their
            // upper-case form.
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (upper == "POSITION") {
                if (stored.type() != VarType::Text || (stored.toText() != "relative" && stored.toText() != "absolute"))
                    std::abort();
            } else if (upper == "SCROLLDIRECTION") {
                if (stored.type() != VarType::I2 || (stored.toI4() != 0 && stored.toI4() != 1)) std::abort();
            } else if (upper == "CELLWIDTH") {
                // Any I2 passes; otherwise only a finite whole R8 does: 12.0 is accepted, 12.5
                // aborts. Infinity equals its own floor, hence the separate isfinite test.
                if (stored.type() == VarType::I2) continue;
                if (stored.type() != VarType::R8) std::abort();
                const double d = stored.toDouble();
                if (!std::isfinite(d) || d != std::floor(d)) std::abort();
            }
        }
        for (const char* method : {"BuildStyle", "InsertJS", "BuildMenu"})
            fuzz::tolerateErrors([&] { ticker->call(method, {}); });
    }
    // The inner block has already dropped its references to the factory and the ticker when the
    // page ends.
    ctx->endPage();
    return 0;
}
