#include "addon/renderer.h"

#include <vector>

#include "addon/addon_errors.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/text_case.h"

namespace qv {

void Renderer::giveTreeOurResponse() const {
    late_bound::set(tree_, "m_Response", response_);
}

Ref<Object> Renderer::tree() {
    giveTreeOurResponse();
    return tree_;
}

void Renderer::setTree(const Ref<Object>& oTree) {
    tree_ = oTree;
    giveTreeOurResponse();
}

Variant Renderer::property(std::string& sKey) const { return settings_.value(sKey); }

void Renderer::setProperty(std::string& sKey, Variant& value) {
    const std::string key = toUpperAscii(sKey);
    Variant stored = value;
    if (key == "NAME") {
        if (nameSet_) return;
        nameSet_ = true;
    } else if (key == "INDEX") {
        if (indexSet_) return;
        indexSet_ = true;
    } else if (!settings_.find(key)) {
        // Refused before any rule runs, so a rule cannot change a paired
        // setting for an assignment that then fails.
        throw addon_errors::invalidProperty(errorPrefix_, sKey, errors::missingKey(sKey).description());
    } else {
        applyRules(key, stored);
    }
    try {
        settings_.replace(key, std::move(stored));
    } catch (const Error& e) {
        throw addon_errors::invalidProperty(errorPrefix_, sKey, e.description());
    }
}

void Renderer::write(std::string text) const {
    if (!response_) throw errors::objectNotSet();
    calls_.call(response_, "Write", MemberKind::Method, Variant(std::move(text)));
}

void Renderer::writeKeeping(std::string& text) const {
    if (!response_) throw errors::objectNotSet();
    calls_.callLending(response_, "Write", MemberKind::Method, text);
}

Variant Renderer::htmlEncodeValue(std::string text) const {
    return calls_.call(server_, "HTMLEncode", MemberKind::Method, Variant(std::move(text)));
}

Variant Renderer::itemAt(const Ref<Object>& collection, int16_t position) const {
    return calls_.call(collection, "", MemberKind::Get, Variant(position));
}

}  // namespace qv
