/*
 * Cuts a WinNT path into views of the caller's text, which must therefore outlive the result.
 */
#include "platform/directory/winnt_path.h"

#include "platform/automation/text_case.h"

namespace qv {

std::optional<WinNtPathNames> splitWinNtPath(std::string_view path) {
    if (path.size() <= kWinNtPrefix.size() || !startsWithNoCase(path, kWinNtPrefix)) {
        return std::nullopt;
    }
    WinNtPathNames names;
    std::string_view rest = path.substr(kWinNtPrefix.size());
    for (;;) {
        const std::size_t slash = rest.find('/');
        std::string_view name = rest.substr(0, slash);
        if (name.empty() || names.size() == 3) return std::nullopt;
        names.push_back(name);
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    return names;
}

}  // namespace qv
