/*
 * Scans a page for literal text, script blocks and include comments, and writes one script with a
 * table that maps each of its lines back to a source line. PageParser::parse hands the page to a
 * Builder, whose addFile walks the text from one piece of markup to the next and calls itself
 * through include() for nested files. The builder's script, literals, files and line table grow
 * together across that recursion. A rule that the page breaks is thrown as a PageFailure, which
 * abandons the half-built program.
 */
#include "host/page_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/page_failure.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/text_blanks.h"
#include "platform/automation/text_case.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxIncludeDepth = 32;
// Includes expand in place, so a few files that include each other many
// times would multiply without end; a page stops at these totals.
constexpr int kMaxIncludes = 1000;
constexpr size_t kMaxPageBytes = size_t(64) << 20;

PageFailure failure(std::string description, std::string file, int line) {
    return PageFailure{kHostSource, errors::kUnspecified, std::move(description), std::move(file), line};
}

// An include may be written with backslashes, which are ordinary characters in a POSIX path:
// "inc\top.inc" has to become "inc/top.inc" before it is split into folders.
std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// One include directive found in literal text.
struct Include {
    bool isVirtual = false;
    std::string path;
    size_t end = 0;  // just past "-->"
};

// Recognises <!-- #include file="x" --> (or virtual=, any case, blanks
// between the parts) at `at`; false for any other comment, which stays text.
bool matchInclude(std::string_view text, size_t at, Include& out) {
    size_t i = at + 4;  // past "<!--"
    auto skip = [&] {
        while (i < text.size() && isLineBlank(text[i])) ++i;
    };
    skip();
    if (!startsWithNoCase(text.substr(i), "#include")) return false;
    i += 8;
    skip();
    if (startsWithNoCase(text.substr(i), "file")) {
        i += 4;
    } else if (startsWithNoCase(text.substr(i), "virtual")) {
        // Set before the match is complete, so a failed match can leave it true; findMarkup and
        // addFile therefore pass a fresh Include for each attempt.
        out.isVirtual = true;
        i += 7;
    } else {
        return false;
    }
    skip();
    if (i >= text.size() || text[i] != '=') return false;
    ++i;
    skip();
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
    char quote = text[i++];
    size_t close = text.find(quote, i);
    if (close == std::string_view::npos) return false;
    out.path = std::string(text.substr(i, close - i));
    i = close + 1;
    skip();
    if (text.compare(i, 3, "-->") != 0) return false;
    out.end = i + 3;
    return true;
}

// Opens without blocking and reads only a plain file: an include that names
// a FIFO or a device fails (errno set) instead of holding the page.
bool readFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    // The check is made on the open descriptor, not on the path, so it is about the very file that
    // is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            errno = err;
            return n == 0;
        }
        out.append(buffer, size_t(n));
    }
}

int countLines(std::string_view text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Builds the program in one pass. Its invariant is that program_.lines has one entry for each line
// of program_.script: newline() adds to both, and no other code may append text holding a line
// break. After an exception active_ is not unwound, so a builder serves one page only.
class Builder {
public:
    explicit Builder(std::string root) : root_(std::move(root)) { program_.lines.push_back({0, 1}); }

    void addFile(const std::string& display, const std::string& physical, int depth) {
        std::string text;
        if (!readFile(physical, text)) {
            const char* why = errno ? std::strerror(errno) : "unreadable";
            if (depth == 0) throw failure("The page cannot be read: " + std::string(why), display, 0);
            // An unreadable include is blamed on the line of the directive that named it, since
            // the file itself has no line to show.
            throw failure("The include file '" + display + "' cannot be read: " + why, includer_, includerLine_);
        }
        if ((bytes_ += text.size()) > kMaxPageBytes)
            throw failure("The page and its includes exceed " + std::to_string(kMaxPageBytes >> 20) + " MiB", display, 0);
        uint32_t file = uint32_t(program_.files.size());
        program_.files.push_back(display);
        active_.push_back(physical);
        int line = 1;
        // An include starts and ends on script lines of its own, so every
        // line maps to one file.
        if (depth == 0)
            newFileLine(file, line);
        else
            newline(file, line);
        size_t pos = 0;
        bool first = true;
        while (pos < text.size()) {
            size_t open = findMarkup(text, pos);
            literal(std::string_view(text).substr(pos, open - pos), file, line);
            // Blanks alone keep `first` true, so an @ directive may follow empty lines; when only
            // blanks remain the search yields a position at or beyond `open`, npos included.
            if (open - pos > 0 && text.find_first_not_of(" \t\r\n", pos) < open) first = false;
            if (open >= text.size()) break;
            // findMarkup returns only the start of a script block or of a full include directive,
            // so '!' is enough to tell them apart, and this second match cannot fail.
            if (text[open + 1] == '!') {  // an include directive
                Include inc;
                matchInclude(text, open, inc);
                include(inc, display, physical, line, depth);
                // The directive may span lines. The included file moved the script's line table to
                // itself, so a new script line is opened to map what follows back to this file.
                line += countLines(std::string_view(text).substr(open, inc.end - open));
                newline(file, line);
                pos = inc.end;
                first = false;
                continue;
            }
            size_t close = text.find("%>", open + 2);
            if (close == std::string::npos)
                throw failure("The script block is not closed with '%>'", display, line);
            std::string_view body = std::string_view(text).substr(open + 2, close - open - 2);
            if (!body.empty() && body[0] == '@') {
                if (!first || depth > 0)
                    throw failure("The @ directive must come first in the page", display, line);
                directive(body.substr(1), display, line);
                // A directive emits no script, yet its line breaks are still emitted, so that
                // `line` and the table move on with the text.
                code(std::string_view(), file, line, countLines(body));
            } else if (!body.empty() && body[0] == '=') {
                program_.script += "$qvWrite(";
                code(body.substr(1), file, line, 0);
                newline(file, line);
                program_.script += ");";
            } else {
                code(body, file, line, 0);
                // The break keeps a trailing "//" comment from swallowing the script of the text
                // that follows.
                newline(file, line);
            }
            first = false;
            pos = close + 2;
        }
        active_.pop_back();
    }

    PageProgram take() { return std::move(program_); }

private:
    // The next "<%" or include directive at or after `pos`; text.size() when
    // there is none. Other comments are literal text.
    size_t findMarkup(const std::string& text, size_t pos) {
        while (true) {
            size_t lt = text.find('<', pos);
            if (lt == std::string::npos || lt + 1 >= text.size()) return text.size();
            if (text[lt + 1] == '%') return lt;
            Include inc;
            if (text.compare(lt, 4, "<!--") == 0 && matchInclude(text, lt, inc)) return lt;
            pos = lt + 1;
        }
    }

    void literal(std::string_view text, uint32_t file, int& line) {
        if (text.empty()) return;
        program_.script += "$qvLit(" + std::to_string(program_.literals.size()) + ");";
        program_.literals.emplace_back(text);
        for (char c : text)
            if (c == '\n') newline(file, ++line);
    }

    // Copies script text; `extraLines` blank lines stand for text that is
    // not copied (a directive's lines).
    void code(std::string_view text, uint32_t file, int& line, int extraLines) {
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') continue;
            program_.script.append(text.substr(start, i - start));
            newline(file, ++line);
            start = i + 1;
        }
        program_.script.append(text.substr(start));
        for (int i = 0; i < extraLines; ++i) newline(file, ++line);
    }

    void newline(uint32_t file, int line) {
        program_.script += '\n';
        program_.lines.push_back({file, line});
    }
    // The script line that is being written now comes from (file, line).
    void newFileLine(uint32_t file, int line) { program_.lines.back() = {file, line}; }

    void directive(std::string_view body, const std::string& display, int line) {
        // name=value pairs; only Language is checked.
        std::string text(body);
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && isLineBlank(text[i])) ++i;
            size_t nameStart = i;
            while (i < text.size() && !isLineBlank(text[i]) && text[i] != '=') ++i;
            std::string name = text.substr(nameStart, i - nameStart);
            while (i < text.size() && isLineBlank(text[i])) ++i;
            std::string value;
            if (i < text.size() && text[i] == '=') {
                ++i;
                while (i < text.size() && isLineBlank(text[i])) ++i;
                if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                    char quote = text[i++];
                    size_t close = text.find(quote, i);
                    if (close == std::string::npos) close = text.size();
                    value = text.substr(i, close - i);
                    i = close + 1;
                } else {
                    size_t start = i;
                    while (i < text.size() && !isLineBlank(text[i])) ++i;
                    value = text.substr(start, i - start);
                }
            }
            if (name.empty()) break;
            // With the length test the prefix match becomes a whole-word match. "Language" without
            // a value has an empty one and is refused.
            if (startsWithNoCase(name, "language") && name.size() == 8) {
                bool known = false;
                for (const char* ok : {"javascript", "jscript", "ecmascript"})
                    known = known || (value.size() == std::strlen(ok) && startsWithNoCase(value, ok));
                if (!known)
                    throw failure("The scripting language '" + value + "' is not supported: pages are JavaScript",
                                  display, line);
            }
        }
    }

    void include(const Include& inc, const std::string& display, const std::string& physical, int line, int depth) {
        std::string target = slashes(inc.path);
        // relative_path drops the leading slash, since joining an absolute path would discard
        // root_. A file= path that is absolute does replace the folder, and has to pass the checks
        // below like any other.
        fs::path full = inc.isVirtual ? fs::path(root_) / fs::path(target).relative_path()
                                      : fs::path(physical).parent_path() / target;
        std::string fullText = full.lexically_normal().string();
        std::string shown = inc.isVirtual ? target : (fs::path(display).parent_path() / target).lexically_normal().string();
        // This test works on the path's text, with ".." folded away, so it answers before the disk
        // is touched.
        if (!PageParser::isInside(fullText, root_))
            throw failure("The include file '" + inc.path + "' lies outside the site root", display, line);
        std::error_code ec;
        fs::path real = fs::canonical(full, ec);
        if (ec) throw failure("The include file '" + inc.path + "' was not found", display, line);
        // Symbolic links are resolved now, so a link inside the root that leads out of it is
        // refused; the root is resolved too, or a root reached through a link would match nothing.
        if (!PageParser::isInside(real.string(), realRoot()))
            throw failure("The include file '" + inc.path + "' lies outside the site root", display, line);
        // active_ holds the chain of files being expanded, not the finished ones, so including a
        // file twice side by side is allowed. Both forms are compared because the page itself is
        // stored unresolved while includes are stored resolved.
        for (const std::string& open : active_)
            if (open == real.string() || open == fullText)
                throw failure("The include file '" + inc.path + "' includes itself", display, line);
        if (depth + 1 > kMaxIncludeDepth)
            throw failure("Includes are nested more than " + std::to_string(kMaxIncludeDepth) + " deep", display, line);
        if (++includes_ > kMaxIncludes)
            throw failure("The page has more than " + std::to_string(kMaxIncludes) + " includes", display, line);
        includer_ = display;
        includerLine_ = line;
        errno = 0;
        addFile(shown, real.string(), depth + 1);
    }

    const std::string& realRoot() {
        if (realRoot_.empty()) {
            std::error_code ec;
            fs::path r = fs::canonical(root_, ec);
            realRoot_ = ec ? root_ : r.string();
        }
        return realRoot_;
    }

    PageProgram program_;
    std::string root_, realRoot_;
    std::vector<std::string> active_;
    std::string includer_;
    int includerLine_ = 0;
    int includes_ = 0;
    size_t bytes_ = 0;
};

}  // namespace

PageProgram::Origin PageProgram::origin(int line) const {
    if (lines.empty()) return {};
    if (line < 1) line = 1;
    size_t at = std::min(size_t(line), lines.size()) - 1;
    return lines[at];
}

bool PageParser::isInside(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    // The prefix must end at a path separator: "/srv/site2/a" starts with "/srv/site" but lies
    // outside it. A root of "/" is its own case, as the separator is already part of it.
    if (path.substr(0, root.size()) != root) return false;
    return path.size() == root.size() || root == "/" || path[root.size()] == '/';
}

PageProgram PageParser::parse(const std::string& pagePath, const std::string& sitePhysicalRoot) {
    Builder builder(fs::path(sitePhysicalRoot).lexically_normal().string());
    std::string physical = fs::absolute(pagePath).lexically_normal().string();
    errno = 0;
    builder.addFile(pagePath, physical, 0);
    return builder.take();
}

}  // namespace qv
