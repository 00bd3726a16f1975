/*
 * Looks up members of an automation class by name or dispatch id and calls them with a vector of
 * Variants. assignDispIds() has to number the table before a ClassInfo is built from it, because
 * the constructor indexes members by those ids. A call then finds its entry through find() or
 * findDispId(), and invokeMember() fits the arguments to the entry's parameters and runs its
 * thunk, or passes the call on to the default member of a property's value. Lookups return
 * pointers into members_, and the name cache is kept per thread, so it needs no lock.
 */
#include "platform/automation/class_info.h"

#include <cstring>

#include "platform/automation/text_case.h"

namespace qv {
namespace {

// Splits kinds into two groups, Method with Get and the rest together, so a Let request accepts a
// Set entry but not a Get.
bool kindMatches(MemberKind entry, MemberKind wanted) {
    if (entry == wanted) return true;
    auto readLike = [](MemberKind k) { return k == MemberKind::Method || k == MemberKind::Get; };
    return readLike(entry) == readLike(wanted);
}

bool isAssignment(MemberKind k) { return k == MemberKind::Let || k == MemberKind::Set; }

}  // namespace

// Entries that share a name share an id, and the special ids use up no number. With default member
// Text, the entries Href (Get), Href (Let), Text, Name get 1, 1, 0, 2.
void assignDispIds(std::vector<MemberInfo>& members, std::string_view defaultMember,
                   std::string_view enumeratorMember) {
    int32_t next = 1;
    // The views point at the names inside `members`, so the vector must not grow or be reordered
    // during the loop.
    std::vector<std::pair<std::string_view, int32_t>> seen;
    for (MemberInfo& m : members) {
        int32_t id = 0;
        bool found = false;
        for (auto& [name, existing] : seen)
            if (equalsNoCase(name, m.name)) id = existing, found = true;
        if (!found) {
            if (!defaultMember.empty() && equalsNoCase(m.name, defaultMember))
                id = kDispIdDefault;
            else if (!enumeratorMember.empty() && equalsNoCase(m.name, enumeratorMember))
                id = kDispIdNewEnum;
            else
                id = next++;
            seen.emplace_back(m.name, id);
        }
        m.dispId = id;
        m.hidden = id == kDispIdNewEnum;
    }
}

ClassInfo::ClassInfo(std::string name, std::string source, std::vector<MemberInfo> members)
    : name_(std::move(name)), source_(std::move(source)), members_(std::move(members)) {
    for (size_t i = 0; i < members_.size(); ++i) {
        // Positions are stored in 16 bits, which limits a table to 65536 entries. Adding them in
        // slot order makes the fallback in pick() the earliest matching slot.
        byName_[members_[i].name].push_back(static_cast<uint16_t>(i));
        byDispId_[members_[i].dispId].push_back(static_cast<uint16_t>(i));
    }
}

namespace {

// The entry of `kind` among `candidates`, else the first of a matching kind.
const MemberInfo* pick(const std::vector<MemberInfo>& members, const std::vector<uint16_t>& candidates,
                       MemberKind kind) {
    const MemberInfo* fallback = nullptr;
    for (uint16_t i : candidates) {
        const MemberInfo& m = members[i];
        // An exact kind wins even after a fallback was seen: with Let before Set, a Set request
        // still gets the Set entry.
        if (m.kind == kind) return &m;
        if (!fallback && kindMatches(m.kind, kind)) fallback = &m;
    }
    return fallback;
}

}  // namespace

namespace {

// Late-bound callers ask the same classes for the same few names over and
// over (a renderer reads a dozen members of every item). A small per-thread
// cache keyed by the class, the name's address and length and the kind
// answers most of them; a hit is confirmed by comparing the name itself, so
// a reused buffer can never yield a stale member.
struct FindCacheEntry {
    const ClassInfo* info = nullptr;
    const char* name = nullptr;
    size_t size = 0;
    MemberKind kind = MemberKind::Method;
    const MemberInfo* member = nullptr;
};
thread_local FindCacheEntry t_findCache[256];

size_t cacheSlot(const ClassInfo* info, const char* name, MemberKind kind) {
    uintptr_t h = reinterpret_cast<uintptr_t>(info) * 31u ^ reinterpret_cast<uintptr_t>(name) ^
                  static_cast<uintptr_t>(kind);
    h ^= h >> 17;
    // The shift keeps the top 8 bits of the 64-bit product, giving 0 to 255, so it must change
    // together with the size of t_findCache.
    return (h * 0x9E3779B97F4A7C15ull) >> 56;
}

}  // namespace

const MemberInfo* ClassInfo::find(std::string_view name, MemberKind kind) const {
    if (name.empty()) return findDispId(kDispIdDefault, kind);
    FindCacheEntry& slot = t_findCache[cacheSlot(this, name.data(), kind)];
    // An unused slot has a null info and fails the first test, so slot.member is not read before
    // it is set. Comparing bytes first spares the case-blind comparison when the spelling is the
    // same.
    if (slot.info == this && slot.name == name.data() && slot.size == name.size() && slot.kind == kind &&
        (std::memcmp(slot.member->name.data(), name.data(), name.size()) == 0 ||
         equalsNoCase(slot.member->name, name)))
        return slot.member;
    auto it = byName_.find(name);
    const MemberInfo* found = it == byName_.end() ? nullptr : pick(members_, it->second, kind);
    // Failed lookups are not cached, and a new entry simply overwrites whatever shared its slot.
    if (found) slot = FindCacheEntry{this, name.data(), name.size(), kind, found};
    return found;
}

const MemberInfo* ClassInfo::findDispId(int32_t dispId, MemberKind kind) const {
    auto it = byDispId_.find(dispId);
    return it == byDispId_.end() ? nullptr : pick(members_, it->second, kind);
}

Variant ClassInfo::invoke(Object& self, std::string_view name, MemberKind kind, std::vector<Variant>& args) const {
    return invokeMember(self, find(name, kind), name, kind, args);
}

Variant ClassInfo::invokeDispId(Object& self, int32_t dispId, MemberKind kind, std::vector<Variant>& args) const {
    const MemberInfo* m = findDispId(dispId, kind);
    // The temporary text behind the view lives until the whole call expression ends, so it
    // outlasts invokeMember().
    return invokeMember(self, m, m ? std::string_view(m->name) : std::string_view("DISPID " + std::to_string(dispId)),
                        kind, args);
}

Variant ClassInfo::invokeMember(Object& self, const MemberInfo* m, std::string_view name, MemberKind kind,
                                std::vector<Variant>& args) const {
    if (!m) {
        // An assignment with arguments to a property that takes none goes to
        // the default member of the property's value: obj.Items(1) = x.
        if (isAssignment(kind) && args.size() > 1) {
            // For obj.Items(1) = x, args is {1, x}. Items is read with an empty list of its own,
            // so both values reach the default member unchanged.
            const MemberInfo* getter = find(name, MemberKind::Get);
            if (getter && getter->params.empty()) {
                std::vector<Variant> none;
                Ref<Object> target = invokeMember(self, getter, name, MemberKind::Get, none).toObject();
                if (!target) throw errors::objectNotSet(source_);
                return target->invokeDispId(kDispIdDefault, kind, args);
            }
        }
        throw errors::memberNotFound(name, source_);
    }
    // From here both counts leave out the assigned value, which is the last argument of a Let or
    // Set.
    size_t given = args.size();
    size_t indexParams = m->params.size();
    if (isAssignment(m->kind)) {
        if (given == 0) throw errors::wrongArgumentCount(m->name, source_);
        --given;
        --indexParams;
    }
    if (given > indexParams) {
        // A property that takes no argument passes the arguments on to the
        // default member of its value: tree.Items(2).
        if (indexParams == 0 && !isAssignment(m->kind)) {
            std::vector<Variant> none;
            Ref<Object> target = invokeMember(self, m, name, m->kind, none).toObject();
            if (!target) throw errors::objectNotSet(source_);
            return target->invokeDispId(kDispIdDefault, MemberKind::Get, args);
        }
        throw errors::wrongArgumentCount(m->name, source_);
    }
    size_t required = m->required;
    if (isAssignment(m->kind) && required > indexParams) required = indexParams;
    if (given < required) throw errors::wrongArgumentCount(m->name, source_);
    if (given < indexParams) {
        // The thunk reads one argument per C++ parameter without checking the size, so gaps must
        // be filled: {a} for three parameters becomes {a, omitted, omitted}. In an assignment the
        // filler goes before the last argument, which keeps the value in its place.
        auto where = isAssignment(m->kind) ? args.end() - 1 : args.end();
        args.insert(where, indexParams - given, Variant::omitted());
    }
    try {
        return m->thunk(self, args);
    } catch (Error& e) {
        // The error is caught by reference and rethrown with a bare throw, so the caller gets the
        // same object with the source filled in.
        e.setSourceIfEmpty(source_);
        throw;
    }
}

}  // namespace qv
