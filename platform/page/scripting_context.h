#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/automation/page_scope.h"
#include "platform/export.h"
#include "platform/page/request.h"
#include "platform/page/response.h"
#include "platform/page/server.h"

namespace qv {

// The scripting context of one running page: its Response, Request and
// Server, handed to OnStartPage of the objects that the page creates.
// Making a context starts the page on this thread (it installs the page's
// PageScope); endPage() ends it. A context is made, used and destroyed on
// one thread.
class QV_API ScriptingContext final : public Object {
public:
    ScriptingContext(const std::string& siteRoot, const std::string& pageVirtualPath);
    ~ScriptingContext() override;

    Ref<Response> response() const { return response_; }
    Ref<Request> request() const { return request_; }
    Ref<Server> server() const { return server_; }

    // Calls OnStartPage(context) on `object` when its class has that member,
    // and remembers the object for endPage(). Raises what OnStartPage raises.
    void startObject(const Ref<Object>& object);
    // Ends the page: OnEndPage on every started object in creation order,
    // then every item the page's objects still link is unlinked so that
    // nothing the page made outlives it. Raises the first OnEndPage error
    // after all of them ran. A second call does nothing.
    void endPage();

    const ClassInfo& classInfo() const override;

private:
    Ref<Response> response_;
    Ref<Request> request_;
    Ref<Server> server_;
    std::vector<Ref<Object>> started_;
    std::unique_ptr<PageScope> scope_;
    bool ended_ = false;
};

}  // namespace qv
