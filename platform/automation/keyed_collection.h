#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/platform_errors.h"
#include "platform/automation/text_case.h"

namespace qv {

// The one ordered keyed collection: entries in insertion order, each under
// a unique text key compared without regard to ASCII case. Lookup by
// position (1-based) and by key is O(1); removal is linear in the entries
// behind the removed one. Small collections (an item's attributes) are
// searched directly; the hash index is built once they grow past a few
// entries, so most collections never pay for one. Failures raise the platform's collection errors:
// 9 for a bad position, 5 for a missing key, 457 for a duplicate key.
template <class T>
class KeyedCollection {
public:
    struct Entry {
        std::string key;
        T value;
    };

    size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // REQUIRES nothing; raises 9 when `position` is outside 1..count().
    const T& at(int64_t position) const { return entries_[checked(position)].value; }
    T& at(int64_t position) { return entries_[checked(position)].value; }
    const std::string& keyAt(int64_t position) const { return entries_[checked(position)].key; }

    // The entry under `key`, or null.
    const T* find(std::string_view key) const {
        size_t i = indexOf(key);
        return i == kNone ? nullptr : &entries_[i].value;
    }
    T* find(std::string_view key) {
        size_t i = indexOf(key);
        return i == kNone ? nullptr : &entries_[i].value;
    }
    // Raises 5 when no entry has `key`.
    const T& get(std::string_view key) const {
        const T* v = find(key);
        if (!v) throw errors::missingKey(key);
        return *v;
    }
    T& get(std::string_view key) {
        T* v = find(key);
        if (!v) throw errors::missingKey(key);
        return *v;
    }
    // 1-based position of `key`, 0 when absent.
    size_t positionOf(std::string_view key) const {
        size_t i = indexOf(key);
        return i == kNone ? 0 : i + 1;
    }

    // Appends; raises 457 (and changes nothing) when `key` is present.
    void add(std::string key, T value) {
        if (indexOf(key) != kNone) throw errors::duplicateKey(key);
        entries_.push_back(Entry{std::move(key), std::move(value)});
        if (!index_.empty()) {
            index_.emplace(entries_.back().key, entries_.size() - 1);
        } else if (entries_.size() > kDirectSearch) {
            for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
        }
    }

    // Raises 9 for a bad position.
    void removeAt(int64_t position) { erase(checked(position)); }
    // Raises 5 when no entry has `key`.
    void remove(std::string_view key) {
        size_t i = indexOf(key);
        if (i == kNone) throw errors::missingKey(key);
        erase(i);
    }

    // Makes room for `n` entries in all (callers that know their size).
    void reserve(size_t n) { entries_.reserve(n); }

    void clear() {
        index_.clear();
        entries_.clear();
    }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    size_t checked(int64_t position) const {
        if (position < 1 || static_cast<uint64_t>(position) > entries_.size()) throw errors::badIndex();
        return static_cast<size_t>(position - 1);
    }
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kDirectSearch = 16;

    size_t indexOf(std::string_view key) const {
        if (index_.empty()) {
            for (size_t i = 0; i < entries_.size(); ++i)
                if (equalsNoCase(entries_[i].key, key)) return i;
            return kNone;
        }
        auto it = index_.find(key);
        return it == index_.end() ? kNone : it->second;
    }
    void erase(size_t i) {
        if (!index_.empty()) index_.erase(index_.find(std::string_view(entries_[i].key)));
        entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
        if (!index_.empty())
            for (size_t j = i; j < entries_.size(); ++j) index_.find(std::string_view(entries_[j].key))->second = j;
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> index_;
};

}  // namespace qv
