/*
 * Builds the page by appending to one string. A sample line is made in two halves: start writes
 * the name and labels up to a space, and value adds the number and the line feed, so the two must
 * be called in pairs. The order of the output is the order of the calls, so family has to come
 * before the samples it describes.
 */
#include "host/metrics/prometheus_text.h"

#include <charconv>
#include <cmath>

namespace qv {
namespace {

// Help text passes false for `quotes`, since a double quote stands for itself there.
void appendEscaped(std::string& out, std::string_view text, bool quotes) {
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out.push_back(c);
    }
}

}  // namespace

void PrometheusText::family(std::string_view name, std::string_view type, std::string_view help) {
    text_ += "# HELP ";
    text_ += name;
    text_.push_back(' ');
    appendEscaped(text_, help, false);
    text_ += "\n# TYPE ";
    text_ += name;
    text_.push_back(' ');
    text_ += type;
    text_.push_back('\n');
}

// The extra label lets histogram add "le" to the caller's labels, as an initializer_list cannot be
// extended.
void PrometheusText::start(std::string_view name, std::string_view suffix, Labels labels, std::string_view extraName,
                           std::string_view extraValue) {
    text_ += name;
    text_ += suffix;
    if (labels.size() == 0 && extraName.empty()) {
        text_.push_back(' ');
        return;
    }
    // The first label opens the brace and later ones get a comma: {a="1",b="2"}.
    char separator = '{';
    const auto label = [&](std::string_view key, std::string_view v) {
        text_.push_back(separator);
        separator = ',';
        text_ += key;
        text_ += "=\"";
        appendEscaped(text_, v, true);
        text_.push_back('"');
    };
    for (const auto& [key, v] : labels) label(key, v);
    if (!extraName.empty()) label(extraName, extraValue);
    text_ += "} ";
}

void PrometheusText::value(uint64_t v) {
    // The largest uint64_t has 20 digits, so the conversion always fits.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    text_.append(digits, end);
    text_.push_back('\n');
}

void PrometheusText::value(double v) {
    // Handled apart because to_chars would write "nan" and "inf", not the format's spellings.
    if (std::isnan(v)) {
        text_ += "NaN\n";
    } else if (std::isinf(v)) {
        text_ += v > 0 ? "+Inf\n" : "-Inf\n";
    } else {
        char digits[32];
        auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        text_.append(digits, end);
        text_.push_back('\n');
    }
}

void PrometheusText::sample(std::string_view name, Labels labels, uint64_t v) {
    start(name, "", labels);
    value(v);
}

void PrometheusText::sample(std::string_view name, Labels labels, double v) {
    start(name, "", labels);
    value(v);
}

void PrometheusText::histogram(std::string_view name, Labels labels, const double* bounds, const uint64_t* cumulative,
                               size_t buckets, uint64_t count, double sum) {
    for (size_t i = 0; i < buckets; ++i) {
        char le[32];
        // Fixed notation ("0.0005", not "5e-04"): queries name a bucket
        // by this text.
        auto end = std::to_chars(le, le + sizeof le, bounds[i], std::chars_format::fixed).ptr;
        start(name, "_bucket", labels, "le", std::string_view(le, size_t(end - le)));
        value(cumulative[i]);
    }
    // `count` serves both this bucket and _count, so the two lines cannot disagree.
    start(name, "_bucket", labels, "le", "+Inf");
    value(count);
    start(name, "_sum", labels);
    value(sum);
    start(name, "_count", labels);
    value(count);
}

}  // namespace qv
