// The LDAP directory's settings file on any bytes, and the escaping of names
// for filters and the DN helpers on any text. An escaped name must never
// hold a filter's special characters unescaped.
#include <cctype>
#include <cstdint>

#include "platform/directory/ldap_config.h"
#include "platform/directory/ldap_text.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string name = in.ConsumeRandomLengthString(64);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    const std::string escaped = ldap_text::filterValue(name);
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '*' || c == '(' || c == ')' || c == '\0') std::abort();
        if (c == '\\') {
            // always followed by two hex digits
            if (i + 2 >= escaped.size() || !std::isxdigit(static_cast<unsigned char>(escaped[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(escaped[i + 2])))
                std::abort();
            i += 2;
        }
    }
    (void)ldap_text::dnKey(name);
    (void)ldap_text::parentDn(name);
    (void)ldap_text::firstRdnType(name);
    (void)ldap_text::rdnValue(name, "dc");

    fuzz::tolerateErrors([&] { (void)LdapConfig::parse("ldap://127.0.0.1:1/", bytes, "fuzz"); });
    return 0;
}
