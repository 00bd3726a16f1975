/*
 * Gives a page its path mapping, text encoding and object creation, and publishes them to scripts
 * through the class info. mapPath works on a list of path segments and never asks the file system.
 * The encoders need no state, while createObject depends on the context pointer that
 * ScriptingContext sets and clears.
 */
#include "platform/page/server.h"
#include "platform/automation/class_info.h"

#include <vector>

#include "platform/automation/component_registry.h"
#include "platform/automation/platform_errors.h"
#include "platform/page/scripting_context.h"

namespace qv {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Splits a path at "/" and "\" and applies "." and ".." to `segments`.
// False when ".." would climb above the start.
bool applySegments(const std::string& path, std::vector<std::string>& segments) {
    size_t i = 0;
    // The "<=" allows a last pass at the end of the path, where the segment is empty and is
    // skipped: "a/" gives "a", then an empty segment.
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && !isSeparator(path[j])) ++j;
        std::string seg = path.substr(i, j - i);
        if (seg == "..") {
            if (segments.empty()) return false;
            segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(std::move(seg));
        }
        i = j + 1;
    }
    return true;
}

}  // namespace

Server::Server(std::string siteRoot, std::string pageVirtualPath)
    : siteRoot_(std::move(siteRoot)), pageVirtualPath_(std::move(pageVirtualPath)) {
    while (siteRoot_.size() > 1 && isSeparator(siteRoot_.back())) siteRoot_.pop_back();
}

std::string Server::mapPath(const std::string& path) const {
    std::vector<std::string> segments;
    if (path.empty() || !isSeparator(path[0])) {
        // Relative to the folder of the running page.
        std::string folder = pageVirtualPath_;
        // For the page "/menus/index.asp" the folder is "/menus". The path "../img/a.gif" then
        // pops "menus" and adds "img" and "a.gif", giving the site root plus "/img/a.gif".
        size_t cut = folder.find_last_of("/\\");
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
        applySegments(folder, segments);
    }
    if (!applySegments(path, segments))
        throw errors::pathLeavesSiteRoot(path);
    std::string out = siteRoot_;
    for (const std::string& seg : segments) {
        // A site root of "/" keeps its only character in the constructor, and this test stops it
        // from giving "//img".
        if (out.empty() || out.back() != '/') out += '/';
        out += seg;
    }
    return out;
}

std::string Server::htmlEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t start = 0;
    for (size_t i = text.find_first_of("&<>\""); i != std::string::npos; i = text.find_first_of("&<>\"", start)) {
        // Copies the run of ordinary bytes before the special one. The search reads only the
        // input, so the "&" of an added entity is not encoded again.
        out.append(text, start, i - start);
        switch (text[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += "&quot;"; break;
        }
        start = i + 1;
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::string Server::urlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3 / 2);
    // The bytes must be unsigned: 0xE9 gives the digits 14 and 9, hence "%E9", where a negative
    // char would index outside kHex.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '*') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Ref<Object> Server::createObject(const std::string& progId) {
    Ref<Object> object = ComponentRegistry::instance().create(progId);
    // Without a running page the object is returned as created, with no OnStartPage call.
    if (context_) context_->startObject(object);
    return object;
}

const ClassInfo& Server::classInfo() const {
    static const ClassInfo info = ClassBuilder<Server>("Server", "Server")
                                      .method<&Server::mapPath>("MapPath", {byVal("Path")})
                                      .method<&Server::htmlEncode>("HTMLEncode", {byVal("String")})
                                      .method<&Server::urlEncode>("URLEncode", {byVal("String")})
                                      .method<&Server::createObject>("CreateObject", {byVal("ProgID")})
                                      .build();
    return info;
}

}  // namespace qv
