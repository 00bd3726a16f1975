#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A page turned into one JavaScript program. Literal text stays out of the
// script: the program writes literal k by calling $qvLit(k), so the page's
// bytes reach the response exactly as they stand, whatever they contain.
struct PageProgram {
    struct Origin {
        uint32_t file = 0;  // index into files
        int line = 1;
    };
    std::string script;
    std::vector<std::string> literals;
    // The page and its includes, each as the user named it (for messages).
    std::vector<std::string> files;
    // The source of each script line: lines[n - 1] for line n.
    std::vector<Origin> lines;

    // The file and line that script line `line` came from (the last one for
    // a line past the end).
    Origin origin(int line) const;
};

// Reads a page and its includes and builds its program:
//   text                         written as it stands ($qvLit)
//   <% code %>                   the code, as it stands
//   <%= expression %>            $qvWrite(expression)
//   <%@ Language=JavaScript %>   optional, first in the page only
//   <!-- #include file="x" -->   the file, relative to the including file
//   <!-- #include virtual="/x" --> the file, relative to the site root
// Script lines keep the line structure of their sources, and every script
// line is mapped back to its file and line.
class PageParser {
public:
    // `pagePath` as the user gave it; `sitePhysicalRoot` absolute. Raises a
    // PageFailure (source kHostSource) for a page or include that cannot be
    // read, an include outside the site root, an include cycle, an unclosed
    // script block and an unsupported language.
    static PageProgram parse(const std::string& pagePath, const std::string& sitePhysicalRoot);

    // Whether `path` (absolute, normalised) lies in `root` (the same form).
    static bool isInside(std::string_view path, std::string_view root);
};

}  // namespace qv
