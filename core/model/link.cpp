/*
 * A link keeps its four texts back to back in one block and stores only their sizes, from which
 * field() works out each view. place() does the layout for both kinds of memory: make() hands it
 * arena bytes, own() a heap buffer, and owned_ records which one it was. Each setter goes through
 * assign(), which rewrites all four texts, so views taken from a link that owns its buffer end
 * with the next assignment.
 */
#include "core/model/link.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/automation/class_info.h"

namespace qv {

Ref<Link> Link::make(ObjectArena& arena, std::string_view text, std::string_view href, std::string_view target,
                     std::string_view icon) {
    const Texts texts{text, href, target, icon};
    char* bytes = nullptr;
    Ref<Link> link = arena.makeWithBytes<Link>(text.size() + href.size() + target.size() + icon.size(), bytes);
    // owned_ stays false here, so the destructor leaves the bytes to the arena.
    link->place(texts, bytes);
    return link;
}

namespace {

uint32_t checkedSize(std::string_view text) {
    // Sizes are stored in 32 bits; a longer text fails here instead of being cut to a wrong size.
    if (text.size() > UINT32_MAX) throw std::bad_alloc();
    return static_cast<uint32_t>(text.size());
}

}  // namespace

void Link::place(const Texts& texts, char* into) {
    // `into` may be null when all four texts are empty; the literal keeps base_ a valid pointer
    // for field().
    base_ = into ? into : "";
    for (size_t i = 0; i < kFieldCount; ++i) {
        // memcpy must not be given a null pointer, even for zero bytes, so empty texts are
        // skipped.
        if (!texts[i].empty()) std::memcpy(into, texts[i].data(), texts[i].size());
        sizes_[i] = checkedSize(texts[i]);
        // Texts of sizes 4, 1, 0 and 2 start at offsets 0, 4, 5 and 5.
        into += texts[i].size();
    }
}

Ref<Link> Link::copyOf(const Link& from) {
    Ref<Link> link = qv::make<Link>();
    link->own(from.texts());
    return link;
}

void Link::assign(Field field, std::string_view value) {
    beforeChange();
    Texts now = texts();
    // The other three entries still view the current buffer, which own() keeps until they are
    // copied.
    now[field] = value;
    own(now);
}

void Link::own(const Texts& texts) {
    size_t bytes = 0;
    // An oversized text throws here, before anything is allocated or the link is altered.
    for (std::string_view t : texts) bytes += checkedSize(t);
    // The new buffer is filled before the old one goes: the texts may be
    // views of the old one.
    char* fresh = bytes ? new char[bytes] : nullptr;
    // This must be read before place() replaces base_. It is null for arena bytes and for the
    // literal, and delete[] ignores null.
    const char* old = owned_ ? base_ : nullptr;
    place(texts, fresh);
    owned_ = fresh != nullptr;
    delete[] old;
}

Link::~Link() {
    if (owned_) delete[] base_;
}

const ClassInfo& Link::classInfo() const {
    static const ClassInfo info = ClassBuilder<Link>("Link", "Quorvel.Link")
                                      .get<&Link::href>("Href")
                                      .get<&Link::target>("Target")
                                      .get<&Link::text>("Text")
                                      .get<&Link::icon>("Icon")
                                      .let<&Link::setHref>("Href", {byVal("strHref")})
                                      .let<&Link::setTarget>("Target", {byVal("strTarget")})
                                      .let<&Link::setText>("Text", {byVal("strText")})
                                      .let<&Link::setIcon>("Icon", {byVal("strIcon")})
                                      .build();
    return info;
}

}  // namespace qv
