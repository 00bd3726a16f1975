#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// Writes metrics in the Prometheus text exposition format (version 0.0.4):
// for each family a HELP and a TYPE line, then its samples, one a line:
// the name, the labels in braces, the value. Label values and help texts
// are escaped as the format asks (backslash, double quote in label values,
// line feed); values are written in the shortest form that reads back as
// the same number. Names are the caller's: they must be valid metric and
// label names (letters, digits, underscores, colons; no digit first).
class PrometheusText {
public:
    using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    // Starts a family. `type` is "counter", "gauge" or "histogram".
    void family(std::string_view name, std::string_view type, std::string_view help);
    void sample(std::string_view name, Labels labels, uint64_t value);
    void sample(std::string_view name, Labels labels, double value);
    // A histogram's samples: `cumulative[i]` observations at most
    // `bounds[i]` (each in the unit that `bounds` are given in), `count`
    // in all, summing to `sum`. The +Inf bucket is `count`.
    void histogram(std::string_view name, Labels labels, const double* bounds, const uint64_t* cumulative,
                   size_t buckets, uint64_t count, double sum);

    const std::string& text() const { return text_; }

private:
    void start(std::string_view name, std::string_view suffix, Labels labels, std::string_view extraName = {},
               std::string_view extraValue = {});
    void value(uint64_t v);
    void value(double v);
    std::string text_;
};

// The content type of the text format.
inline constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace qv
