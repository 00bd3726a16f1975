#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::check {

// One problem that a check found in a store: where (the line of a file or
// the row of a query, from 1; 0 for the store as a whole), how bad, and
// what, in a plain sentence.
struct Finding {
    enum class Severity : uint8_t { Error, Warning };
    int64_t line = 0;
    Severity severity = Severity::Error;
    std::string message;
};

// The findings of one check, in the order they were found.
class Findings {
public:
    void error(int64_t line, std::string message) { add(line, Finding::Severity::Error, std::move(message)); }
    void warning(int64_t line, std::string message) { add(line, Finding::Severity::Warning, std::move(message)); }

    // Puts the findings in store order (a finding about an earlier line
    // can be found later, such as an unreachable record); equal lines keep
    // the order they were found in.
    void sortByLine();

    const std::vector<Finding>& all() const { return findings_; }

private:
    void add(int64_t line, Finding::Severity severity, std::string message) {
        findings_.push_back(Finding{line, severity, std::move(message)});
    }
    std::vector<Finding> findings_;
};

// What a check looks at beyond the store's own rules.
struct CheckOptions {
    // Lines longer than this many bytes are reported; 0 turns it off.
    int64_t maxLineLength = 4096;
    // Whether each access-list trustee must bind in the current directory.
    bool checkTrustees = false;
};

// Told how far a long check has come: `done` of `total` units (bytes of a
// file, rows of a query; `total` 0 when not known in advance).
class ProgressSink {
public:
    virtual void progress(double done, double total) = 0;

protected:
    ~ProgressSink() = default;
};

}  // namespace qv::check
