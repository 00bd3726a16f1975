/*
 * Checks levels, links, dates, shortcuts, trustees and raw lines, adding each breach to the shared
 * Findings instead of stopping at the first. LevelChecks compares a record with the ones before
 * it, so next must run once per record in store order. ItemChecks takes one record's values at a
 * time, but its shortcut table and its cache of trustee answers build up over the store, so one
 * object has to serve the whole check. LineChecks looks only at a line's size and encoding.
 */
#include "core/check/item_checks.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>

#include "core/model/acl.h"
#include "core/registry/access_checks.h"
#include "core/tree/access_list_text.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "platform/automation/text_blanks.h"
#include "platform/services.h"

namespace qv::check {
namespace {

constexpr int64_t kDeepestLevel = 100;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A value of the record as text; empty when missing, null or without a
// text form.
std::string_view textOf(const ItemRecord& record, ItemRecord::Column column, std::string& scratch) {
    // The view may point into scratch, so scratch must outlive it and must not be reused while the
    // view is needed.
    std::string_view out;
    return record.tryText(column, out, scratch) ? out : std::string_view();
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of a URL ("http" of "http://x"), empty when the text has none.
std::string_view schemeOf(std::string_view href) {
    // A character outside the scheme set before the first colon means there is no scheme:
    // "img/a:b" stops at the slash and gives none, while "mailto:x" gives "mailto".
    if (href.empty() || !isAlpha(href[0])) return {};
    for (size_t i = 1; i < href.size(); ++i) {
        char c = href[i];
        if (c == ':') return href.substr(0, i);
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

// Only a is folded, so b must be given in lower-case letters: 'H' (0x48) | 0x20 is 'h' (0x68).
bool equalsAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != b[i]) return false;
    return true;
}

// A link whose scheme runs script where it is followed.
bool runsScript(std::string_view href) {
    href = trimmed<isLineBlank>(href);
    std::string_view scheme = schemeOf(href);
    return equalsAscii(scheme, "javascript") || equalsAscii(scheme, "vbscript") || equalsAscii(scheme, "data");
}

// A date as the sitemap reads one: YYYY-MM-DD of a real day, optionally
// followed by a time.
bool isDate(std::string_view date) {
    date = trimmed<isLineBlank>(date);
    if (date.size() < 10 || date[4] != '-' || date[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (date[i] < '0' || date[i] > '9') return false;
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    // February has 29 days here so that the leap test below decides: 2000-02-29 passes because
    // 2000 divides by 400, while 1900-02-29 fails because 1900 divides by 100 but not by 400.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month's range is tested first because month - 1 indexes kDays.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return false;
    return date.size() == 10 || date[10] == ' ' || date[10] == 'T';
}

}  // namespace

// An empty href passes, having no bad byte and no scheme, so callers test for emptiness where it
// matters. Bytes from 0x80 up are accepted, and text without a scheme counts as a path.
bool isUrlOrPath(std::string_view href) {
    for (size_t i = 0; i < href.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(href[i]);
        if (c <= 0x20 || c == 0x7F || c == '\\' || c == '"' || c == '<' || c == '>' || c == '`') return false;
        // Both hex digits must lie inside the text: in "a%4" the percent sign is at 1, and 1 + 2
        // is not below the size 3, so it fails.
        if (c == '%' && !(i + 2 < href.size() && isHex(href[i + 1]) && isHex(href[i + 2]))) return false;
    }
    std::string_view scheme = schemeOf(href);
    if (equalsAscii(scheme, "http") || equalsAscii(scheme, "https")) {
        std::string_view rest = href.substr(scheme.size() + 1);
        if (rest.substr(0, 2) != "//") return false;
        rest.remove_prefix(2);
        return !rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#';
    }
    // Another scheme needs something after its colon: "mailto:" has 7 bytes, not more than 6 + 1,
    // and fails.
    return scheme.empty() || href.size() > scheme.size() + 1;
}

// The offset returned is that of the sequence's first byte, even when a later byte is the bad one;
// a sequence cut off by the end of the text is invalid too.
std::optional<size_t> firstInvalidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlong forms
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return i;
        }
        // The length test must come first, as it keeps s[i + 1] and the bytes read below inside
        // the text.
        if (i + length > n || s[i + 1] < low || s[i + 1] > high) return i;
        for (size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
        i += length;
    }
    return std::nullopt;
}

void LineChecks::line(int64_t number, std::string_view line, bool text) {
    if (options_.maxLineLength > 0 && int64_t(line.size()) > options_.maxLineLength)
        findings_.error(number, "the line is " + std::to_string(line.size()) +
                                    " bytes long, longer than the limit of " + std::to_string(options_.maxLineLength));
    // The warning is given once per LineChecks object, and the flag also spares later lines the
    // scan. Callers pass text as false for lines that hold raw bytes, such as scrambled rights.
    if (text && !utf8Reported_ && firstInvalidUtf8(line)) {
        utf8Reported_ = true;
        findings_.warning(number, "the file is not valid UTF-8 (the first bad byte is on this line)");
    }
}

ItemChecks::ItemChecks(Findings& findings, const Tree& tree, const CheckOptions& options, std::string noun,
                       size_t expectedItems)
    : findings_(findings), tree_(tree), options_(options), noun_(std::move(noun)) {
    shortCuts_.reserve(expectedItems);
}

void ItemChecks::values(int64_t line, std::string_view text, std::string_view href, std::string_view shortCut,
                        std::string_view accessList, std::string_view date) {
    if (!hasNonSpace(text)) findings_.error(line, "the item has no text");
    // A link gets at most one finding: the script test runs only on links that are empty or passed
    // as a URL or path.
    if (!href.empty() && !isUrlOrPath(href))
        findings_.error(line, "the link " + quoted(href) + " is not a URL or a path");
    else if (runsScript(href))
        findings_.warning(line, "the link " + quoted(href) + " runs a script in the visitor's browser");
    if (hasNonSpace(date) && !isDate(date))
        findings_.warning(line, "the date " + quoted(date) + " is not a date (YYYY-MM-DD)");
    if (!shortCut.empty()) {
        auto found = shortCuts_.find(shortCut);
        if (found == shortCuts_.end())
            shortCuts_.emplace(keys_.keep(shortCut), line);
        else
            findings_.error(line, "the shortcut " + quoted(shortCut) + " is already used on " + noun_ + " " +
                                      std::to_string(found->second));
    }
    if (options_.checkTrustees && hasNonSpace(accessList)) trustees(line, accessList);
}

std::string_view ItemChecks::TextArena::keep(std::string_view text) {
    // The unused rest of the current block is given up when a text does not fit, and a text larger
    // than kBlock gets a block of its own size. Blocks are never resized, so views handed out
    // earlier stay valid when blocks_ grows.
    if (text.size() > left_) {
        const size_t size = std::max(kBlock, text.size());
        blocks_.push_back(std::make_unique<char[]>(size));
        next_ = blocks_.back().get();
        left_ = size;
    }
    char* at = next_;
    std::memcpy(at, text.data(), text.size());
    next_ += text.size();
    left_ -= text.size();
    return std::string_view(at, text.size());
}

void ItemChecks::values(int64_t line, const ItemRecord& record) {
    using R = ItemRecord;
    // Each column has its own buffer because all five views are in use at once in the call below.
    std::string text, href, shortCut, acl, date;
    values(line, textOf(record, R::kText, text), textOf(record, R::kHref, href), textOf(record, R::kShortCut, shortCut),
           textOf(record, R::kAcl, acl), textOf(record, R::kDate, date));
}

void ItemChecks::valueCount(int64_t line, std::string_view text, std::string_view separator) {
    // An empty separator would be found at the same place each time, and every non-empty line
    // would be reported.
    if (separator.empty()) return;
    size_t at = 0;
    for (int i = 0; i < 9; ++i) {
        at = text.find(separator, at);
        if (at == std::string_view::npos) return;
        at += separator.size();
    }
    // Here at is just past the ninth separator. With ";", a line ending in "8;9;" has nothing left
    // and passes, while "8;9;x" is reported.
    if (at < text.size())
        findings_.error(line, "the line has more than nine values; a value cannot hold " + quoted(separator) +
                                  " and the values after the ninth are not read");
}

void ItemChecks::backLinkHref(int64_t line, std::string_view href) {
    if (!href.empty() && !isUrlOrPath(href))
        findings_.error(line, "the back link " + quoted(href) + " is not a URL or a path");
}

void ItemChecks::trustees(int64_t line, std::string_view accessList) {
    // The names exactly as a load makes them.
    Ref<ACL> list = make<ACL>();
    addAccessListEntries(*list, accessList, tree_.textSeparator(), tree_.domain());
    for (const Ref<ACE>& entry : list->entries()) {
        const std::string& trustee = entry->trustee();
        if (!binds(trustee))
            findings_.error(line, "the trustee " + quoted(trustee) + " does not bind in the directory");
    }
}

bool ItemChecks::binds(const std::string& trustee) {
    // Answers are cached, failures included, so a trustee repeated on many items is looked up
    // once.
    auto known = bound_.find(trustee);
    if (known != bound_.end()) return known->second;
    if (!directory_) {
        directory_ = currentDirectory();
        if (directory_) view_ = directory_->openRequest();
        // When the directory opens no request view, the directory itself answers the lookups.
        if (!view_) view_ = directory_;
    }
    bool ok = false;
    try {
        std::string path = access::GetAdsPath(view_.get(), tree_.domain(), trustee);
        ok = !path.empty() && view_ && view_->classOf(path) != nullptr;
    } catch (const std::exception&) {
        ok = false;  // a domain the name needs does not bind
    }
    bound_.emplace(trustee, ok);
    return ok;
}

std::optional<int64_t> LevelChecks::levelOf(int64_t line, const ItemRecord& record, std::string& scratch) {
    using R = ItemRecord;
    std::string_view text;
    if (!record.has(R::kLevel) || !record.tryText(R::kLevel, text, scratch) || !hasNonSpace(text)) {
        findings_.error(line, "the " + noun_ + " has no level");
        return std::nullopt;
    }
    int64_t level = 0;
    // The quick path counts only if it consumes the whole text: "12" is taken here, while " 12" or
    // "2.5" goes on to toI4.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
    if (ec == std::errc() && end == text.data() + text.size()) return level;
    // Anything else reads as the loaders read it: the automation conversion.
    try {
        return record.toI4(R::kLevel);
    } catch (const std::exception&) {
        findings_.error(line, "the level " + quoted(text) + " is not a number");
        return std::nullopt;
    }
}

LevelChecks::Outcome LevelChecks::next(int64_t line, const ItemRecord& record) {
    // The flag is cleared even when this record proves unreadable, so a back link is accepted only
    // as the very first record.
    const bool first = first_;
    first_ = false;
    std::string scratch;
    std::optional<int64_t> level = levelOf(line, record, scratch);
    if (!level) return Outcome::Unreadable;
    if (*level == -1 && first) return Outcome::BackLink;
    if (!root_) {
        if (*level < 0) {
            findings_.error(line, "the root's level " + std::to_string(*level) + " is negative");
            return Outcome::Unreadable;
        }
        // The root may start at any level from 0 up, and later levels are measured against it.
        root_ = previous_ = level;
        return Outcome::Item;
    }
    if (*level == -1) {
        findings_.error(line, "a back-link " + noun_ + " (level -1) may only come first; here it ends the tree");
        return Outcome::TreeEnds;
    }
    if (*level <= *root_) {
        findings_.error(line, "level " + std::to_string(*level) + " is not below the root's level " +
                                  std::to_string(*root_) + "; here the tree ends and the " + noun_ +
                                  "s from here on are not read");
        return Outcome::TreeEnds;
    }
    if (*level > kDeepestLevel) {
        findings_.error(line, "level " + std::to_string(*level) + " is deeper than the deepest level, " +
                                  std::to_string(kDeepestLevel));
        // previous_ is left alone, so the next record is compared with the last one accepted.
        return Outcome::Unreadable;
    }
    if (*level > *previous_ + 1)
        findings_.error(line, "level " + std::to_string(*level) + " is more than one deeper than the " + noun_ +
                                  " before it (level " + std::to_string(*previous_) + ")");
    // A jump is reported but still accepted: after levels 0 and 1, a 3 is an error (3 > 1 + 1),
    // yet a following 4 passes because previous_ is now 3. One gap thus gives one finding.
    previous_ = level;
    return Outcome::Item;
}

}  // namespace qv::check
