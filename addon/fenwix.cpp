/*
 * Makes a page's renderers and keeps them. OnStartPage must come first, because item() needs the
 * Server it stored to create a tree; item() then wires the renderer to that tree and the page
 * objects, names and numbers it, and files it in the collection that newEnum reads. An Error
 * raised while doing so leaves item() as the "invalid Template" error.
 */
#include "addon/fenwix.h"
#include "platform/automation/class_info.h"

#include <limits>

#include "addon/addon_errors.h"
#include "platform/automation/late_bound.h"
#include "addon/popup_menu.h"
#include "addon/ticker.h"
#include "addon/toc.h"
#include "platform/automation/text_case.h"

namespace qv {
namespace {

// The factory's counters are 16-bit: going past 32767 overflows.
int16_t incremented(int16_t counter) {
    // Tested before adding: the sum is an int, so 32768 would only go wrong in the cast back to 16
    // bits.
    if (counter == std::numeric_limits<int16_t>::max()) throw errors::overflow();
    return int16_t(counter + 1);
}

}  // namespace

void Fenwix::onStartPage(Variant& oCtx) {
    // Raises 91 when the argument holds no object, before either member changes.
    const Ref<Object> context = late_bound::object(oCtx);
    response_ = late_bound::read(context, "Response").toObject();
    server_ = late_bound::read(context, "Server").toObject();
}

void Fenwix::onEndPage() {
    response_ = nullptr;
    server_ = nullptr;
}

Ref<Object> Fenwix::item(const std::string& strTemplateType) {
    // Used for comparing only; the error below reports the type as the page spelled it.
    const std::string type = toUpperAscii(strTemplateType);
    const char* prefix;
    int16_t* index;
    Ref<Renderer> renderer;
    try {
        if (type == "TICKER") {
            prefix = "Ticker";
            index = &tickerIndex_;
            renderer = make<Ticker>();
        } else if (type == "TOC") {
            prefix = "Toc";
            index = &tocIndex_;
            renderer = make<TOC>();
        } else if (type == "POPUPMENU") {
            prefix = "Menu";
            index = &menuIndex_;
            renderer = make<PopupMenu>();
        } else {
            // Leaves before any counter moves, so an unknown type uses up no number.
            return {};
        }
        // Before OnStartPage server_ is empty, so this raises 91, which the handler below wraps.
        const Ref<Object> tree = late_bound::object(late_bound::invokeMethod(server_, "CreateObject", "Quorvel.Tree"));
        renderer->setTree(tree);
        renderer->setResponse(response_);
        renderer->setServer(server_);

        // The number is shared by all kinds: a menu and then a ticker become "Menu0" and
        // "Ticker1".
        const std::string name = prefix + std::to_string(created_);
        std::string key = "Name";
        Variant value(name);
        renderer->setProperty(key, value);

        // Lifts a fresh counter so that the first index is 1, leaving 2 for the next renderer of
        // the kind.
        if (*index == 0) *index = 1;
        key = "Index";
        value = Variant(*index);
        renderer->setProperty(key, value);
        *index = incremented(*index);

        // Checked before the renderer is filed, so that a factory at the end
        // of its numbers files nothing.
        const int16_t nextCreated = incremented(created_);
        templates_.add(name, Variant(Ref<Object>(renderer)));
        Ref<Object> result = templates_.get(name).toObject();
        // Advanced last, so that when add raises, the next call uses the same number again.
        created_ = nextCreated;
        return result;
    } catch (const Error& e) {
        // Only the description survives as the cause; the inner error's own code is replaced.
        throw addon_errors::invalidTemplate(strTemplateType, e.description());
    }
}

Ref<Enumerator> Fenwix::newEnum() const {
    std::vector<Variant> renderers;
    renderers.reserve(templates_.count());
    // Copied, so that renderers made during an enumeration do not disturb it.
    for (const auto& entry : templates_) renderers.push_back(entry.value);
    return Enumerator::create(std::move(renderers));
}

const ClassInfo& Fenwix::classInfo() const {
    static const ClassInfo info = ClassBuilder<Fenwix>("Fenwix", std::string(addon_errors::kFenwixSource))
                                      .method<&Fenwix::onStartPage>("OnStartPage", {byRef("oCtx")})
                                      .method<&Fenwix::onEndPage>("OnEndPage")
                                      .get<&Fenwix::item>("Item", {byVal("strTemplateType")})
                                      .get<&Fenwix::count>("Count")
                                      .get<&Fenwix::newEnum>("NewEnum")
                                      .defaultMember("Item")
                                      .build();
    return info;
}

}  // namespace qv
