#include "host/basic_auth.h"

#include <crypt.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>
#include <stdexcept>

namespace qv {
namespace {

// A SHA-512 crypt hash of a random text, checked for unknown users.
constexpr const char* kDummyHash =
    "$6$qvDummySalt$Q3J0Gm2YJd7uVt3LkVf8n1r1zqSx4WbHq2v0mGvZ0h3pX9xj1tQ6n8dK7cT5yL2wE4sA6uB8oR1iN3jM5kH9f.";

bool supportedHash(const std::string& hash) {
    return hash.rfind("$2y$", 0) == 0 || hash.rfind("$2b$", 0) == 0 || hash.rfind("$6$", 0) == 0;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        int v = base64Value(text[i]);
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((buffer >> bits) & 0xff));
        }
    }
    for (; i < text.size(); ++i)
        if (text[i] != '=') return std::nullopt;
    return out;
}

// The scheme and cost of a hash, as crypt_gensalt takes them: "$2b$" and
// the bcrypt cost, or "$6$" and the SHA-512 rounds (0: the default).
struct Setting {
    const char* prefix;
    unsigned long count;
    bool operator==(const Setting& o) const { return std::strcmp(prefix, o.prefix) == 0 && count == o.count; }
};

Setting settingOf(const std::string& hash) {
    if (hash.rfind("$6$", 0) == 0) {
        if (hash.rfind("$6$rounds=", 0) == 0) return {"$6$", std::strtoul(hash.c_str() + 10, nullptr, 10)};
        return {"$6$", 0};
    }
    return {"$2b$", std::strtoul(hash.c_str() + 4, nullptr, 10)};
}

// A hash of a random text made with `setting`, and how long checking it
// took; empty when the system cannot make one.
std::string dummyHashFor(const Setting& setting, std::chrono::nanoseconds& took) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(setting.prefix, setting.count, nullptr, 0, salt, sizeof salt)) return {};
    thread_local crypt_data data{};
    data.initialized = 0;
    auto start = std::chrono::steady_clock::now();
    const char* hash = crypt_r(salt + 4, salt, &data);  // the salt's own random text
    took = std::chrono::steady_clock::now() - start;
    if (!hash || hash[0] == '*') return {};
    return hash;
}

// Compares without stopping at the first difference.
bool sameText(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::unique_ptr<BasicAuth> BasicAuth::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("The users file '" + path + "' cannot be read.");
    auto auth = std::make_unique<BasicAuth>();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            throw std::runtime_error("The users file '" + path + "' has no name:hash pair on line " +
                                     std::to_string(number) + ".");
        std::string hash = line.substr(colon + 1);
        if (!supportedHash(hash))
            throw std::runtime_error("The users file '" + path + "' has a hash on line " + std::to_string(number) +
                                     " that is neither bcrypt ($2y$, $2b$) nor SHA-512 crypt ($6$).");
        auth->hashes_[line.substr(0, colon)] = Entry{hash, 0};
    }
    auth->chooseDummyHashes();
    return auth;
}

std::optional<BasicAuth::Credentials> BasicAuth::parseHeader(std::string_view header) {
    size_t start = 0;
    while (start < header.size() && header[start] == ' ') ++start;
    std::string_view scheme = header.substr(start, 6);
    if (scheme.size() < 6) return std::nullopt;
    for (size_t i = 0; i < 5; ++i)
        if ((scheme[i] | 0x20) != "basic"[i]) return std::nullopt;
    if (scheme[5] != ' ') return std::nullopt;
    std::string_view encoded = header.substr(start + 6);
    while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
    while (!encoded.empty() && encoded.back() == ' ') encoded.remove_suffix(1);
    std::optional<std::string> decoded = base64Decode(encoded);
    if (!decoded) return std::nullopt;
    size_t colon = decoded->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return Credentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

void BasicAuth::chooseDummyHashes() {
    // One hash of a random text for each scheme and cost of the file, and
    // the costliest of them (measured, since the schemes differ) for
    // dummyHash().
    dummyHash_ = kDummyHash;
    std::vector<Setting> seen;
    std::chrono::nanoseconds slowest{-1};
    for (auto& [user, entry] : hashes_) {
        Setting s = settingOf(entry.hash);
        auto known = std::find(seen.begin(), seen.end(), s);
        if (known != seen.end()) {
            entry.setting = size_t(known - seen.begin());
            continue;
        }
        entry.setting = seen.size();
        seen.push_back(s);
        std::chrono::nanoseconds took{};
        std::string dummy = dummyHashFor(s, took);
        // Should the system make none, the user's own hash stands in: as
        // costly, and no password found by it lets anyone in.
        if (dummy.empty()) dummy = entry.hash;
        if (took > slowest) {
            slowest = took;
            dummyHash_ = dummy;
        }
        dummies_.push_back(std::move(dummy));
    }
    if (dummies_.empty()) dummies_.push_back(dummyHash_);
}

bool BasicAuth::verify(const std::string& user, const std::string& password) const {
    auto found = hashes_.find(user);
    const Entry* entry = found == hashes_.end() ? nullptr : &found->second;
    // Every check hashes the password once with each scheme and cost of the
    // file: with the user's own hash for theirs and a dummy for the others
    // (all dummies for an unknown name), so every refusal costs the same,
    // whatever the name, and never less than the costliest hash.
    // crypt_data is large (tens of KiB): one per thread, reused.
    thread_local crypt_data data{};
    bool ok = false;
    for (size_t i = 0; i < dummies_.size(); ++i) {
        const bool own = entry && entry->setting == i;
        const std::string& hash = own ? entry->hash : dummies_[i];
        data.initialized = 0;
        const char* result = crypt_r(password.c_str(), hash.c_str(), &data);
        const bool match = result && result[0] != '*' && sameText(result, hash);
        if (own) ok = match;
    }
    explicit_bzero(data.input, sizeof data.input);
    // A NUL would end the passphrase early and let a longer text pass.
    return ok && password.find('\0') == std::string::npos;
}

bool BasicAuth::sameUsers(const BasicAuth& other) const {
    if (hashes_.size() != other.hashes_.size()) return false;
    for (const auto& [user, entry] : hashes_) {
        auto found = other.hashes_.find(user);
        if (found == other.hashes_.end() || found->second.hash != entry.hash) return false;
    }
    return true;
}

}  // namespace qv
