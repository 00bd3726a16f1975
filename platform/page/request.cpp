/*
 * Turns URL-encoded text into named fields and answers lookups on them. The setters for the query
 * string and the form keep the raw text and also split it into a collection, so a read returns
 * either the raw text or one decoded value. Server variables arrive as separate pairs and skip the
 * decoding. Reads parse nothing themselves, so the setters have to run first.
 */
#include "platform/page/request.h"
#include "platform/automation/class_info.h"

namespace qv {
namespace {

// Gives -1 for a character that is no hex digit, which urlDecode tests before it combines two
// digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Request::urlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. An escape that is cut short or holds
            // another character stays as written.
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void Request::parseFields(const std::string& raw, KeyedCollection<std::string>& into) {
    into.clear();
    size_t start = 0;
    while (start <= raw.size()) {
        size_t end = raw.find('&', start);
        if (end == std::string::npos) end = raw.size();
        std::string_view pair(raw.data() + start, end - start);
        if (!pair.empty()) {
            // Splitting comes before decoding, so an encoded "%3D" or "%26" stays part of its name
            // or value. Without "=" the whole pair is the name.
            size_t eq = pair.find('=');
            std::string name = urlDecode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : urlDecode(pair.substr(eq + 1));
            if (std::string* existing = into.find(name))
                *existing += ", " + value;
            else
                into.add(std::move(name), std::move(value));
        }
        // After the last pair this is raw.size() + 1, which ends the loop.
        start = end + 1;
    }
}

std::string Request::lookup(const KeyedCollection<std::string>& fields, const std::string& raw, const Variant& name) {
    if (name.isOmitted()) return raw;
    const std::string* v = fields.find(name.toText());
    return v ? *v : std::string();
}

std::string Request::serverVariables(const Variant& name) const { return lookup(serverVariables_, {}, name); }
std::string Request::queryString(const Variant& name) const { return lookup(query_, rawQuery_, name); }
std::string Request::form(const Variant& name) const { return lookup(form_, rawForm_, name); }

// Replaces an earlier value, where a repeated query or form field is joined to it.
void Request::setServerVariable(const std::string& name, const std::string& value) {
    if (std::string* existing = serverVariables_.find(name))
        *existing = value;
    else
        serverVariables_.add(name, value);
}

void Request::setQueryString(const std::string& raw) {
    rawQuery_ = raw;
    parseFields(raw, query_);
}

void Request::setForm(const std::string& raw) {
    rawForm_ = raw;
    parseFields(raw, form_);
}

const ClassInfo& Request::classInfo() const {
    static const ClassInfo info = ClassBuilder<Request>("Request", "Request")
                                      .get<&Request::serverVariables>("ServerVariables", {optionalByVal("name")})
                                      .get<&Request::queryString>("QueryString", {optionalByVal("name")})
                                      .get<&Request::form>("Form", {optionalByVal("name")})
                                      .get<&Request::body>("Body")
                                      .build();
    return info;
}

}  // namespace qv
