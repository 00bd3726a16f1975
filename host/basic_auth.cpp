#include "host/basic_auth.h"

#include <crypt.h>

#include <string.h>

#include <fstream>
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
        auth->hashes_[line.substr(0, colon)] = hash;
    }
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

bool BasicAuth::verify(const std::string& user, const std::string& password) const {
    auto found = hashes_.find(user);
    const std::string hash = found == hashes_.end() ? std::string(kDummyHash) : found->second;
    // crypt_data is large (tens of KiB): one per thread, reused.
    thread_local crypt_data data{};
    data.initialized = 0;
    const char* result = crypt_r(password.c_str(), hash.c_str(), &data);
    bool ok = result && result[0] != '*' && sameText(result, hash);
    explicit_bzero(data.input, sizeof data.input);
    // A NUL would end the passphrase early and let a longer text pass.
    return ok && found != hashes_.end() && password.find('\0') == std::string::npos;
}

}  // namespace qv
