#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

// HTTP Basic authentication against a users file in htpasswd form: one
// "name:hash" per line, the hash a bcrypt ($2y$, $2b$) or SHA-512 crypt ($6$)
// hash, checked with the system's crypt. Blank lines and lines starting with
// "#" are skipped. Passwords are only ever compared, never kept or shown.
class BasicAuth {
public:
    // Reads the users file. Raises std::runtime_error naming the file and the
    // line (never its hash) for an unreadable file, a line without ":" or a
    // hash of another kind.
    static std::unique_ptr<BasicAuth> load(const std::string& path);

    // The credentials of an Authorization header value "Basic <base64>", or
    // nothing when the value is not that form.
    struct Credentials {
        std::string user, password;
    };
    static std::optional<Credentials> parseHeader(std::string_view header);

    // True when `password` is the user's. Unknown users cost one hash too, so
    // timing does not tell which names exist. Safe to call from many threads.
    bool verify(const std::string& user, const std::string& password) const;

    size_t userCount() const { return hashes_.size(); }
    // What an unknown user's password is checked against: a hash of the
    // same scheme and cost as the file's costliest.
    const std::string& dummyHash() const { return dummyHash_; }

private:
    void chooseDummyHash();

    std::unordered_map<std::string, std::string> hashes_;
    std::string dummyHash_;
};

}  // namespace qv
