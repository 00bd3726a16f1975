/*
 * Runs the store checker over a tree and turns what it finds into text for the commands.
 * checkStore drives the checker by late-bound calls and copies its results into a StoreFindings,
 * which formatFindings prints line by line and hintsFor searches for a common cause. failLoad
 * joins these for a load that failed: it checks the store again to explain the error. The counting
 * in hintsFor relies on the findings coming in line order.
 */
#include "host/tree_command/findings_report.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>
#include <unordered_map>

#include "host/tree_command/command_errors.h"
#include "host/tree_command/output.h"
#include "host/tree_command/progress_bar.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/class_info.h"
#include "platform/automation/error.h"
#include "platform/automation/late_bound.h"

namespace qv::tree_command {
namespace {

// The object that the checker tells of its progress, by a late-bound call
// of Progress(dblDone, dblTotal).
class ProgressTarget final : public Object {
public:
    // Keeps only a reference, so the bar must outlive every Progress call made on this object.
    explicit ProgressTarget(ProgressBar& bar) : bar_(bar) {}
    void progress(double dblDone, double dblTotal) { bar_.update(dblDone, dblTotal); }
    const ClassInfo& classInfo() const override {
        // Built once on the first call and kept for the life of the process, so the returned
        // reference stays valid.
        static const ClassInfo info =
            ClassBuilder<ProgressTarget>("ProgressTarget", "quorvel tree check")
                .method<&ProgressTarget::progress>("Progress", {byVal("dblDone"), byVal("dblTotal")})
                .build();
        return info;
    }

private:
    ProgressBar& bar_;
};

std::string textOf(const Ref<Object>& object, std::string_view member) {
    return late_bound::read(object, member).toText();
}

// A tree whose DataSource is empty counts as a text store.
bool isTextStore(const std::string& source) { return source.empty() || source == "TEXT"; }

// What a finding says without the values it quotes and the numbers it
// names: "the level '...' is not a number" for every line with a level that
// is not a number.
std::string kindOf(std::string_view message) {
    std::string kind;
    kind.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\'') {
            // A quote without a partner, such as an apostrophe, is copied like any other
            // character.
            size_t close = message.find('\'', i + 1);
            if (close != std::string_view::npos) {
                kind += "'...'";
                i = close;
                continue;
            }
        }
        // The cast is needed because isdigit is undefined for negative char values, which bytes of
        // UTF-8 text can be.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i + 1 < message.size() && std::isdigit(static_cast<unsigned char>(message[i + 1]))) ++i;
            kind += 'N';
            continue;
        }
        kind += c;
    }
    return kind;
}

// Accepts blanks or tabs around the number and one leading minus: " -3 " passes, while "", "-",
// "+3" and "3a" do not.
bool isWholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The separator shown as an option's value.
std::string shown(const std::string& separator) { return separator == "\t" ? "$'\\t'" : "'" + separator + "'"; }

// A separator that the first item line of `file` reads with where
// `separator` does not: its level is a number when split at the other one.
std::string betterSeparator(const std::string& file, const std::string& separator) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // Stops at the first line that is not blank. A file that cannot be opened leaves the line
    // empty, which ends in no suggestion.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) break;
    }
    if (line.empty() || separator.empty()) return "";
    // When the separator does not occur, find gives npos and the whole line is tested, so a line
    // holding just a number counts as read correctly.
    if (isWholeNumber(std::string_view(line).substr(0, line.find(separator)))) return "";
    // The first candidate that fits wins. With "," set and the line "0;Home,Start", the first
    // field "0;Home" is no number, but splitting at ";" gives "0", so ";" is returned.
    for (const char* candidate : {";", ",", "\t", "|", ":"}) {
        if (candidate == separator) continue;
        const size_t at = line.find(candidate);
        if (at != std::string::npos && isWholeNumber(std::string_view(line).substr(0, at))) return candidate;
    }
    return "";
}

}  // namespace

StoreFindings checkStore(TreeSession& session, const Ref<Object>& tree, const CheckSettings& settings) {
    Ref<Object> checker = session.create("Quorvel.TreeCheck");
    late_bound::let(checker, "MaxLineLength", Variant(settings.maxLineLength));
    late_bound::let(checker, "CheckTrustees", Variant(settings.checkTrustees));
    int32_t count = 0;
    {
        // The checker outlives this block but the bar does not, so Progress is set back to an
        // empty object before the block ends.
        ProgressBar bar("checking");
        Ref<ProgressTarget> target = make<ProgressTarget>(bar);
        late_bound::set(checker, "Progress", target);
        count = late_bound::invokeMethod(checker, "CheckTree", Variant(tree)).toI4();
        late_bound::set(checker, "Progress", Ref<Object>());
    }
    StoreFindings out;
    out.unit = textOf(checker, "Unit");
    // Left empty for a database, where findings are named by row and not by file.
    if (out.unit != "row") out.file = textOf(tree, "PhysicalPath");
    out.entries.reserve(size_t(count));
    late_bound::ArgumentList index;
    // The checker's results are indexed from 1.
    for (int32_t i = 1; i <= count; ++i) {
        StoreFindings::Entry entry{int64_t(index.call(checker, "Line", MemberKind::Get, Variant(i)).toDouble()),
                                   index.call(checker, "Severity", MemberKind::Get, Variant(i)).toText() == "error",
                                   index.call(checker, "Message", MemberKind::Get, Variant(i)).toText()};
        // Any severity other than "error" is counted as a warning.
        ++(entry.error ? out.errors : out.warnings);
        out.entries.push_back(std::move(entry));
    }
    return out;
}

std::string formatFindings(const StoreFindings& findings, size_t limit, const std::string& forTheRest,
                           bool errorsOnly) {
    std::string text;
    size_t written = 0, left = 0;
    const bool database = findings.unit == "row";
    for (const StoreFindings::Entry& f : findings.entries) {
        // Skipped before the limit is looked at, so warnings neither use it up nor add to the
        // count of what is not shown.
        if (errorsOnly && !f.error) continue;
        // With a limit of 2 and five findings, two are printed and the last line reports 3 more.
        if (limit != 0 && written == limit) {
            ++left;
            continue;
        }
        ++written;
        if (database)
            text += f.line > 0 ? "row " + std::to_string(f.line) : std::string("query");
        else
            text += f.line > 0 ? findings.file + ":" + std::to_string(f.line) : findings.file;
        text += f.error ? ": error: " : ": warning: ";
        text += visible(f.message);
        text += '\n';
    }
    if (left > 0)
        text += "... " + std::to_string(left) + (left == 1 ? " more finding" : " more findings") + " not shown (" +
                forTheRest + ")\n";
    return text;
}

std::string hintsFor(const StoreFindings& findings, const Ref<Object>& tree, const std::string& domainOption) {
    std::string hints;
    // Most lines failing the same way (a wrong separator, a file of another
    // kind) are worth one line: the lines of each kind of finding are
    // counted once each (the findings come in line order).
    struct Kind {
        size_t lines = 0;
        int64_t last = -1;
        // The order of first appearance settles ties, so the hint does not depend on how the
        // unordered map happens to iterate.
        size_t order = 0;
    };
    std::unordered_map<std::string, Kind> kinds;
    size_t lines = 0;
    int64_t lastLine = -1;
    for (const StoreFindings::Entry& f : findings.entries) {
        if (f.line == 0) continue;  // the store as a whole
        if (f.line != lastLine) ++lines;
        lastLine = f.line;
        Kind& kind = kinds.try_emplace(kindOf(f.message), Kind{0, -1, kinds.size()}).first->second;
        // Two findings of one kind on the same line count once, so a kind never has more lines
        // than the total.
        if (kind.last != f.line) ++kind.lines;
        kind.last = f.line;
    }
    const std::pair<const std::string, Kind>* top = nullptr;
    for (const auto& entry : kinds)
        if (!top || entry.second.lines > top->second.lines ||
            (entry.second.lines == top->second.lines && entry.second.order < top->second.order))
            top = &entry;
    // Needs at least ten lines and a strict majority: 6 of 10 gives the hint, 5 of 10 does not.
    if (lines >= 10 && top && top->second.lines * 2 > lines)
        hints += "hint: " + std::to_string(top->second.lines) + " of the " + std::to_string(lines) + " " +
                 findings.unit + "s with findings fail the same way: " + visible(top->first) + "\n";
    const std::string source = textOf(tree, "DataSource");
    if (findings.errors > 0 && isTextStore(source)) {
        const std::string separator = textOf(tree, "TextSeparator");
        const std::string better = betterSeparator(findings.file, separator);
        if (!better.empty())
            hints += "hint: the lines read as separated by " + shown(better) + ", not " + shown(separator) +
                     ": try --separator " + shown(better) + "\n";
    }
    // Matches on the wording of the checker's message, so a change to that text would silence this
    // hint.
    const bool unbound = std::any_of(findings.entries.begin(), findings.entries.end(), [](const auto& f) {
        return f.message.find("does not bind") != std::string::npos;
    });
    if (unbound && textOf(tree, "Domain").empty())
        hints += "hint: the tree names no domain, so its trustees are looked up as written; " + domainOption + "\n";
    return hints;
}

// Never returns normally: each path throws a Failure that starts from the load's own error.
void failLoad(TreeSession& session, const Ref<Object>& tree, const Error& error) {
    const std::string what = describe(error);
    StoreFindings findings;
    try {
        findings = checkStore(session, tree, CheckSettings{.maxLineLength = 0});  // loads take any length
    } catch (const Error&) {
        throw Failure(what);  // the store cannot be read: the load's own error says why
    }
    // Warnings do not explain a failed load, so without errors the load's message goes out alone.
    if (findings.errors == 0) throw Failure(what);
    throw Failure(what, formatFindings(findings, 10, "'quorvel tree check' lists them all", true));
}

}  // namespace qv::tree_command
