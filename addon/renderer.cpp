/*
 * Handles the settings, page output and cache keys that the renderers share. setProperty checks a
 * key, runs the subclass's applyRules and then stores the value that the rules left. write sends a
 * text to the Response by member name, and outputCacheKey packs what a drawing depends on into one
 * byte string.
 */
#include "addon/renderer.h"

#include <vector>

#include "addon/addon_errors.h"
#include "addon/render_cache.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/text_case.h"

namespace qv {

void Renderer::giveTreeOurResponse() const {
    late_bound::set(tree_, "m_Response", response_);
}

Ref<Object> Renderer::tree() {
    // The Response may have been replaced since setTree, so the tree is given the current one
    // again on each read.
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
        // The flag decides, not the stored value: assigning an empty name also uses up the one
        // assignment.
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

std::string Renderer::outputCacheKey(std::string_view method, uint64_t stamp) const {
    if (stamp == 0 || RenderCache::instance().limit() == 0) return {};
    std::string key;
    // The length in front keeps neighbouring fields apart: without it "AB", "C" and "A", "BC"
    // would give the same key.
    auto appendSized = [&key](std::string_view text) {
        const uint64_t size = text.size();
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
        key.append(text);
    };
    appendSized(classInfo().name());
    appendSized(method);
    key.append(reinterpret_cast<const char*>(&stamp), sizeof stamp);
    for (size_t i = 1; i <= settings_.count(); ++i) {
        const Variant& value = settings_.valueAt(i);
        appendSized(settings_.keyAt(i));
        // Tells the number 1 from the text "1", which have the same text form.
        key += static_cast<char>(value.type());
        try {
            appendSized(value.toText());
        } catch (const Error&) {
            return {};  // drawing raises the same when it reads this setting
        }
    }
    return key;
}

}  // namespace qv
