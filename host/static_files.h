#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Maps request paths to files of one site root and decides what may be
// served. Pages (.asp) run; other files are served only when their type is
// on a short list of web assets (markup, styles, scripts, images, fonts), so
// page sources, includes, INI files, users and directory files, databases,
// tree stores and anything unforeseen are refused. Hidden names (a segment
// starting with "."), folders named "data" and ".." segments are refused
// too, and no path reaches outside the root, also through a symbolic link.
class StaticFiles {
public:
    enum class Kind {
        Page,        // run `physical` as a page
        File,        // serve `physical` as it is
        Redirect,    // a folder asked for without its "/": go to `location`
        NotFound,
        Forbidden,
        BadRequest,  // not a path (malformed escape, NUL, no leading "/")
    };

    struct Resolution {
        Kind kind = Kind::NotFound;
        std::string physical;     // the file's canonical physical path
        std::string virtualPath;  // the decoded path under the root
        std::string location;     // for Redirect
    };

    // `root` must be an existing folder. `privateFiles` (the users file, the
    // directory file) are refused wherever they lie, whatever their names.
    StaticFiles(const std::string& root, const std::vector<std::string>& privateFiles);

    // Resolves the path part of a request target, still percent-encoded
    // (no query string). Touches the file system only for names that pass
    // the name rules, so a refused name answers Forbidden whether it exists
    // or not.
    Resolution resolve(std::string_view rawPath) const;

    // The canonical site root.
    const std::string& root() const { return root_; }

    // The Content-Type for a served file, chosen by its extension; empty for
    // a type that is not served.
    static std::string contentType(std::string_view path);
    // The extensions of the served types, with their dots, in the order the
    // help text lists them.
    static std::vector<std::string> servedExtensions();

    // Decodes %XX escapes of a URL path ("+" stays). False for a malformed
    // escape or a decoded NUL or other control byte.
    static bool decodePath(std::string_view raw, std::string& out);

private:
    bool isPrivate(const std::string& canonical) const;
    Resolution finish(Resolution r) const;

    std::string root_;
    std::vector<std::string> privateFiles_;
};

}  // namespace qv
