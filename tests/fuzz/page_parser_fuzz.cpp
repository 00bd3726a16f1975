// The page template parser and its includes: the input gives the texts of
// two include files (a.inc beside the page, sub/b.inc below it) and then
// the page itself. Includes may name each other, themselves, files that do
// not exist or paths outside the site root; each must end in a program or a
// page failure.
#include <cstdint>
#include <filesystem>

#include "host/page_failure.h"
#include "host/page_parser.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string root = fuzz::scratchDir() + "/site";
    static const bool made = std::filesystem::create_directories(root + "/sub");
    (void)made;
    fuzz::writeFile(root + "/a.inc", in.ConsumeRandomLengthString(size));
    fuzz::writeFile(root + "/sub/b.inc", in.ConsumeRandomLengthString(size));
    fuzz::writeFile(root + "/page.asp", in.ConsumeRemainingBytesAsString());
    try {
        PageProgram program = PageParser::parse(root + "/page.asp", root);
        // Every script line maps back to a file that the program lists.
        int lines = 1;
        for (char c : program.script) lines += c == '\n';
        for (int line = 1; line <= lines; ++line)
            if (program.origin(line).file >= program.files.size()) std::abort();
    } catch (const PageFailure&) {
    }
    return 0;
}
