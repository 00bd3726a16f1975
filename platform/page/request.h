#pragma once

#include <string>
#include <string_view>

#include "platform/automation/variant.h"
#include "platform/automation/keyed_collection.h"
#include "platform/export.h"

namespace qv {

// The running page's request: server variables, the query string, form
// fields and the raw body. Every lookup returns text, the empty text for a
// name that is not there; names compare without regard to case. A name
// given twice reads as its values joined by ", ".
class QV_API Request final : public Object {
public:
    Request() = default;

    // Reads; an omitted name gives the whole raw text (query string, form
    // body) or, for server variables, the empty text.
    std::string serverVariables(const Variant& name) const;
    std::string queryString(const Variant& name) const;
    std::string form(const Variant& name) const;
    const std::string& body() const { return body_; }

    // Set by the host before the page runs.
    void setServerVariable(const std::string& name, const std::string& value);
    void setQueryString(const std::string& raw);
    // Form fields in application/x-www-form-urlencoded form.
    void setForm(const std::string& raw);
    void setBody(std::string body) { body_ = std::move(body); }

    const ClassInfo& classInfo() const override;

    // Decodes %XX escapes and "+" of a URL-encoded text.
    static std::string urlDecode(std::string_view text);

private:
    static void parseFields(const std::string& raw, KeyedCollection<std::string>& into);
    static std::string lookup(const KeyedCollection<std::string>& fields, const std::string& raw, const Variant& name);

    KeyedCollection<std::string> serverVariables_;
    KeyedCollection<std::string> query_;
    KeyedCollection<std::string> form_;
    std::string rawQuery_, rawForm_, body_;
};

}  // namespace qv
