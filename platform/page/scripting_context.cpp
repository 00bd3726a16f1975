/*
 * Links the page's Server back to the context, so that objects made through the Server come to
 * startObject, which records them for the end of the page. endPage then notifies them, breaks the
 * cycles in the page's scope and cuts the link; the destructor also cuts it but calls no
 * OnEndPage.
 */
#include "platform/page/scripting_context.h"
#include "platform/automation/class_info.h"

#include <optional>

namespace qv {

ScriptingContext::ScriptingContext(const std::string& siteRoot, const std::string& pageVirtualPath)
    : response_(make<Response>()),
      request_(make<Request>()),
      server_(make<Server>(siteRoot, pageVirtualPath)),
      scope_(std::make_unique<PageScope>()) {
    server_->context_ = this;
}

ScriptingContext::~ScriptingContext() {
    server_->context_ = nullptr;
    started_.clear();
}

void ScriptingContext::startObject(const Ref<Object>& object) {
    if (object->classInfo().find("OnStartPage", MemberKind::Method)) {
        std::vector<Variant> args{Variant(Ref<Object>::share(this))};
        object->invoke("OnStartPage", MemberKind::Method, args);
    }
    // Reached only when OnStartPage did not raise, so an object whose start failed gets no
    // OnEndPage.
    started_.push_back(object);
}

void ScriptingContext::endPage() {
    if (ended_) return;
    // Set before any handler runs, so an endPage called from within an OnEndPage returns at once.
    ended_ = true;
    std::optional<Error> first;
    for (const Ref<Object>& object : started_) {
        if (!object->classInfo().find("OnEndPage", MemberKind::Method)) continue;
        try {
            std::vector<Variant> none;
            object->invoke("OnEndPage", MemberKind::Method, none);
        } catch (const Error& e) {
            if (!first) first = e;
        }
    }
    started_.clear();
    scope_->breakCycles();
    server_->context_ = nullptr;
    if (first) throw *first;
}

const ClassInfo& ScriptingContext::classInfo() const {
    static const ClassInfo info = ClassBuilder<ScriptingContext>("ScriptingContext", "ScriptingContext")
                                      .get<&ScriptingContext::response>("Response")
                                      .get<&ScriptingContext::request>("Request")
                                      .get<&ScriptingContext::server>("Server")
                                      .build();
    return info;
}

}  // namespace qv
