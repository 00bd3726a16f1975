#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace qv::files {

// Cuts a text held in memory into lines without copying: a line feed ends
// a line and a carriage return just before it is dropped (so CR LF and a
// lone LF both end a line; a lone CR is part of the line). A last line
// without a line break is a line too; an empty text has none.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }

    // The next line, without its line break. REQUIRES !atEnd().
    std::string_view next() {
        const char* begin = text_.data() + pos_;
        size_t left = text_.size() - pos_;
        const void* lf = std::memchr(begin, '\n', left);
        size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : left;
        pos_ += lf ? length + 1 : length;
        if (lf && length > 0 && begin[length - 1] == '\r') --length;
        return std::string_view(begin, length);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Appends `line` and the CR LF that ends every line the library writes.
inline void appendLine(std::string& out, std::string_view line) {
    out.append(line);
    out.append("\r\n", 2);
}

}  // namespace qv::files
