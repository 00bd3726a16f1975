#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

    // True when `password` is the user's. Every check, of any name, known or
    // not, hashes the password once with each scheme and cost of the file,
    // so timing does not tell which names exist. Safe to call from many
    // threads.
    bool verify(const std::string& user, const std::string& password) const;
    // True when `other` holds the same names with the same hashes.
    bool sameUsers(const BasicAuth& other) const;

    size_t userCount() const { return hashes_.size(); }
    // What an unknown user's password is checked against: a hash of the
    // same scheme and cost as the file's costliest.
    const std::string& dummyHash() const { return dummyHash_; }

private:
    void chooseDummyHashes();

    struct Entry {
        std::string hash;
        size_t setting;  // its scheme and cost: an index into dummies_
    };
    std::unordered_map<std::string, Entry> hashes_;
    // A hash of a random text for each scheme and cost in the file.
    std::vector<std::string> dummies_;
    std::string dummyHash_;
};

}  // namespace qv
