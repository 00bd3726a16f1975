/*
 * Runs the shared tree text check and sorts its findings into two bounded reports, errors and
 * warnings, each with its own limit, so many warnings cannot crowd out an error.
 */
#include "core/guard/tree_text_check.h"

#include "core/check/findings.h"
#include "core/check/store_checks.h"

namespace qv {
namespace {

// Collects the messages of one severity, each on its own line, up to a limit.
class Problems {
public:
    explicit Problems(size_t limit) : limit_(limit) {}

    void add(const check::Finding& finding) {
        // Counting goes on past the limit so that take() can report the rest: with a limit of 20
        // and 23 findings, "and 3 more problems" follows.
        if (++count_ > limit_) return;
        if (finding.line > 0) text_ += "line " + std::to_string(finding.line) + ": ";
        text_ += finding.message;
        text_ += '\n';
    }
    std::string take() {
        if (count_ > limit_) text_ += "and " + std::to_string(count_ - limit_) + " more problems\n";
        return std::move(text_);
    }

private:
    size_t limit_;
    size_t count_ = 0;
    std::string text_;
};

}  // namespace

TreeTextProblems checkTreeText(std::string_view text, const Tree& tree, size_t maxProblems) {
    check::Findings findings;
    check::CheckTreeText(text, "text", tree, check::CheckOptions{}, findings, nullptr);
    // Sorted before the limit applies, so the findings kept are the first ones by line.
    findings.sortByLine();
    Problems errors(maxProblems), warnings(maxProblems);
    for (const check::Finding& finding : findings.all())
        (finding.severity == check::Finding::Severity::Error ? errors : warnings).add(finding);
    return TreeTextProblems{errors.take(), warnings.take()};
}

}  // namespace qv
