#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "addon/register.h"
#include "core/register.h"
#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/page/scripting_context.h"
#include "tests/support/expect_error.h"

namespace qv::test {

inline void registerComponents() {
    static const bool done = [] {
        registerCoreComponents(ComponentRegistry::instance());
        registerAddonComponents(ComponentRegistry::instance());
        return true;
    }();
    (void)done;
}

// One running page with a factory made as a page makes it.
struct Page {
    Ref<ScriptingContext> ctx;
    Ref<Object> fenwix;

    Page() {
        registerComponents();
        ctx = make<ScriptingContext>("/tmp", "/test.asp");
        fenwix = ctx->server()->createObject("Quorvel.Fenwix");
    }
    ~Page() { ctx->endPage(); }

    // fenwix(type), with its tree pointed at a fixture file when one is named.
    Ref<Object> renderer(const std::string& type, const std::string& fixture = "") {
        std::vector<Variant> args{Variant(type)};
        Ref<Object> r = fenwix->invoke("", MemberKind::Get, args).toObject();
        if (r && !fixture.empty()) tree(r)->let("PhysicalPath", Variant("fixtures/" + fixture));
        return r;
    }
    static Ref<Object> tree(const Ref<Object>& r) { return r->get("Tree").toObject(); }

    // Everything written since the last take().
    std::string take() {
        std::string body = ctx->response()->body();
        ctx->response()->clear();
        return body;
    }
    // Runs one method of `r` and returns what it wrote.
    std::string run(const Ref<Object>& r, const std::string& method) {
        take();
        r->call(method, {});
        return take();
    }
};

inline Variant prop(const Ref<Object>& r, const std::string& key) {
    std::vector<Variant> args{Variant(key)};
    return r->invoke("", MemberKind::Get, args);
}
inline void setProp(const Ref<Object>& r, const std::string& key, const Variant& value) {
    std::vector<Variant> args{Variant(key), value};
    r->invoke("", MemberKind::Let, args);
}

// The item at a position of a tree's Items, reached as a page reaches it.
inline Ref<Object> itemAt(const Ref<Object>& tree, int position) {
    std::vector<Variant> args{Variant(int32_t(position))};
    return tree->invoke("Items", MemberKind::Get, args).toObject();
}
inline void setLinkText(const Ref<Object>& item, const std::string& member, const std::string& value) {
    item->get("Link").toObject()->let(member, Variant(value));
}

using qv::testing::expectError;

}  // namespace qv::test
