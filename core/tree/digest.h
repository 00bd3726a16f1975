#pragma once

#include <nettle/sha2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// A SHA-256 digest of a sequence of byte strings, given as 32 lower-case
// hex digits: its first 16 bytes, plenty to tell versions or stores apart.
class Digest {
public:
    Digest() { sha256_init(&context_); }

    void add(std::string_view bytes) {
        sha256_update(&context_, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    }
    // A value with its length in front, so that no two sequences of values
    // give the same bytes.
    void addValue(std::string_view value) {
        add(std::to_string(value.size()));
        add(":");
        add(value);
    }
    std::string hex() {
        constexpr size_t kBytes = 16;
        uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_digest(&context_, sizeof digest, digest);
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        out.reserve(2 * kBytes);
        for (size_t i = 0; i < kBytes; ++i) {
            out.push_back(kHex[digest[i] >> 4]);
            out.push_back(kHex[digest[i] & 15]);
        }
        return out;
    }

private:
    sha256_ctx context_;
};

}  // namespace qv
