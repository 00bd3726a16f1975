/*
 * Turns the path of a request into a decision: run a page, send a file, redirect to a folder, or
 * refuse. resolve() decodes the path, applies the name rules to the text, and only then looks at
 * the disk, trying default documents when the path ends in "/". What it finds goes to finish(),
 * which follows links to the real file and applies the rules again to that name. The constructor
 * fills the canonical root and the private files, so paths compared with them must be canonical
 * too.
 */
#include "host/static_files.h"
#include "platform/automation/text_case.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qv {
namespace {

// The extension of the last segment, lower case, with its dot ("" if none).
std::string extensionOf(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A dot in front belongs to the name and starts no extension: "/a.b/.css" gives "", while
    // "/x/Logo.PNG" gives ".png".
    return dot == std::string_view::npos || dot == 0 ? std::string() : toLowerAscii(name.substr(dot));
}

// Segment rules shared by the requested path and the file it lands on.
bool segmentAllowed(std::string_view segment) {
    if (segment.empty()) return true;
    if (segment[0] == '.') return false;  // "..", ".", hidden files and folders
    return toLowerAscii(segment) != "data";      // the site's stores and databases
}

bool segmentsAllowed(std::string_view path) {
    size_t start = 0;
    // The bound is <= so that an empty piece after a final "/" is still visited. For "/a" the
    // pieces start at 0 and 1; start then becomes 3, past the size of 2, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (!segmentAllowed(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool isPageName(std::string_view path) { return extensionOf(path) == ".asp"; }

std::string canonical(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::string();
    return buffer;
}

bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return !path.empty() && path[0] == '/';
    // The character after the prefix must be "/": with root "/srv/site", "/srv/site/a" is inside
    // and "/srv/site2/a" is not. Root "/" needs its own case, because there the slash is the
    // prefix itself.
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* const kDefaultDocuments[] = {"default.asp", "index.asp", "index.html", "index.htm"};

}  // namespace

StaticFiles::StaticFiles(const std::string& root, const std::vector<std::string>& privateFiles) {
    root_ = canonical(root);
    if (root_.empty()) throw std::runtime_error("The site root '" + root + "' does not exist.");
    for (const std::string& f : privateFiles) {
        // Kept in canonical form because isPrivate() compares whole strings with the real path
        // that finish() found, so a link to a private file is recognised as well.
        std::string c = canonical(f);
        if (!c.empty()) privateFiles_.push_back(c);
    }
}

namespace {

// The only files sent as they are: web assets, by extension.
const struct {
    const char* extension;
    const char* type;
} kTypes[] = {
    {".html", "text/html; charset=utf-8"},      {".htm", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},        {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"}, {".json", "application/json"},
    {".gif", "image/gif"},                      {".png", "image/png"},
    {".jpg", "image/jpeg"},                     {".jpeg", "image/jpeg"},
    {".svg", "image/svg+xml"},                  {".ico", "image/vnd.microsoft.icon"},
    {".webp", "image/webp"},                    {".woff", "font/woff"},
    {".woff2", "font/woff2"},                   {".pdf", "application/pdf"},
};

}  // namespace

std::vector<std::string> StaticFiles::servedExtensions() {
    std::vector<std::string> out;
    for (const auto& t : kTypes) out.push_back(t.extension);
    return out;
}

std::string StaticFiles::contentType(std::string_view path) {
    std::string ext = extensionOf(path);
    for (const auto& t : kTypes)
        if (ext == t.extension) return t.type;
    return std::string();
}

bool StaticFiles::decodePath(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            // Two digits must follow: for "%4" both i + 2 and the size are 2, so it is refused;
            // "%41" has size 3 and becomes 4 * 16 + 1 = 65, "A".
            if (i + 2 >= raw.size()) return false;
            int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = char(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so raw and escaped control bytes are refused alike. Where char is
        // signed, UTF-8 bytes from 0x80 up would be negative without the cast and count as below
        // 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        out.push_back(c);
    }
    return true;
}

bool StaticFiles::isPrivate(const std::string& path) const {
    for (const std::string& f : privateFiles_)
        if (f == path) return true;
    return false;
}

StaticFiles::Resolution StaticFiles::resolve(std::string_view rawPath) const {
    Resolution r;
    std::string path;
    // Decoding happens once and before the name rules, so an escaped "/" or "." is judged as the
    // character it stands for.
    if (!decodePath(rawPath, path) || path.empty() || path[0] != '/' || path.find('\\') != std::string::npos) {
        r.kind = Kind::BadRequest;
        return r;
    }
    // Collapse repeated slashes so that "//x" and "/x" are one name.
    std::string clean;
    for (char c : path)
        if (c != '/' || clean.empty() || clean.back() != '/') clean.push_back(c);
    r.virtualPath = clean;
    if (!segmentsAllowed(clean)) {
        r.kind = Kind::Forbidden;
        return r;
    }
    const bool folder = clean.back() == '/';
    if (!folder) {
        std::string ext = extensionOf(clean);
        // A name without an extension passes here, since it may be a folder; finish() then judges
        // what it lands on.
        if (!ext.empty() && ext != ".asp" && contentType(clean).empty()) {
            r.kind = Kind::Forbidden;
            return r;
        }
    }
    r.physical = root_ == "/" ? clean : root_ + clean;
    if (folder) {
        for (const char* name : kDefaultDocuments) {
            Resolution d = r;
            d.physical += name;
            d.virtualPath += name;
            struct stat st;
            // The first regular file decides: if finish() refuses it, the later names are not
            // tried.
            if (::stat(d.physical.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return finish(std::move(d));
        }
        struct stat st;
        r.kind = ::stat(r.physical.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? Kind::Forbidden : Kind::NotFound;
        return r;
    }
    return finish(std::move(r));
}

// Checks the file that a name lands on: it must exist inside the root, and
// the target of any link must pass the same name rules as the request.
StaticFiles::Resolution StaticFiles::finish(Resolution r) const {
    std::string real = canonical(r.physical);
    if (real.empty()) {
        r.kind = Kind::NotFound;
        return r;
    }
    if (!inside(real, root_) || isPrivate(real)) {
        r.kind = Kind::Forbidden;
        return r;
    }
    std::string relative = root_ == "/" ? real : real.substr(root_.size());
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) {
        r.kind = Kind::NotFound;
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!segmentsAllowed(relative)) {
            r.kind = Kind::Forbidden;
            return r;
        }
        r.kind = Kind::Redirect;
        // The slashes of virtualPath are collapsed, so the location cannot begin with "//", which
        // a browser would read as a host name.
        r.location = r.virtualPath + "/";
        return r;
    }
    // The name asked for and the real file must agree on being a page: a link "/a.css" to "b.asp"
    // is refused, and so is "/a.asp" to "b.html".
    if (!S_ISREG(st.st_mode) || !segmentsAllowed(relative) ||
        (!isPageName(relative) && contentType(relative).empty()) || isPageName(relative) != isPageName(r.virtualPath)) {
        r.kind = Kind::Forbidden;
        return r;
    }
    // Hands on the path that was examined, not the link that led to it.
    r.physical = real;
    r.kind = isPageName(relative) ? Kind::Page : Kind::File;
    return r;
}

}  // namespace qv
