#pragma once

#include <string>

#include "platform/automation/variant.h"
#include "platform/automation/enumerator.h"
#include "platform/automation/keyed_collection.h"

namespace qv {

// The template factory (ProgID Quorvel.Fenwix), a page object: hands out a
// new renderer per Item call, bound to a new Quorvel.Tree made through the
// page's Server.CreateObject, and keeps every renderer it made. Names number
// all renderers of one factory from 0; each kind's indexes run from 1.
class Fenwix final : public Object {
public:
    Fenwix() = default;

    // Keeps the context's Response and Server (read by name).
    void onStartPage(Variant& oCtx);
    // Drops both; the renderers keep theirs.
    void onEndPage();
    // A new renderer for "TICKER", "TOC" or "POPUPMENU" (any case); an empty
    // reference for any other type. Raises the "invalid Template" error when
    // making the renderer or its tree fails (for instance before
    // OnStartPage); counters advanced before the failure stay advanced.
    Ref<Object> item(const std::string& strTemplateType);
    int32_t count() const { return static_cast<int32_t>(templates_.count()); }
    // A snapshot of the renderers in creation order.
    Ref<Enumerator> newEnum() const;

    // Drops the page objects and the renderers.
    void breakCycles() override {
        response_ = nullptr;
        server_ = nullptr;
        templates_.clear();
    }

    const ClassInfo& classInfo() const override;

private:
    Ref<Object> response_, server_;
    KeyedCollection<Variant> templates_;
    int16_t created_ = 0;
    int16_t menuIndex_ = 0, tocIndex_ = 0, tickerIndex_ = 0;
};

}  // namespace qv
