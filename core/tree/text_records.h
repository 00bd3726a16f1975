#pragma once

#include <string>
#include <string_view>

#include "core/model/link.h"
#include "core/tree/item_record.h"
#include "platform/file/text_lines.h"
#include "platform/services.h"

namespace qv {

// The lines of a text tree file, read whole once, handed out as item
// records one after the other. Shared by the loader and the shortcut
// lookup, which differ only in where they start and stop.
class TextRecords {
public:
    TextRecords(const std::string& path, std::string separator)
        : content_(currentFileSystem()->readWhole(path)), separator_(std::move(separator)), lines_(content_) {}

    bool atEnd() const { return lines_.atEnd(); }
    // The next raw line (REQUIRES !atEnd()).
    std::string_view nextLine() { return lines_.next(); }
    // Parses `line` into record().
    void parse(std::string_view line) {
        record_.clear();
        parseTextRecord(record_, line, separator_);
    }
    // Reads the next line into record(); raises 62 when none is left.
    void read() {
        if (atEnd()) throw files::inputPastEnd();
        parse(nextLine());
    }

    const ItemRecord& record() const { return record_; }
    ItemRecord& record() { return record_; }
    // The level column as text, exactly as written.
    std::string_view levelText() { return record_.text(ItemRecord::kLevel, scratch_); }
    bool isBackLink() { return levelText() == "-1"; }
    int32_t level() const { return record_.toI4(ItemRecord::kLevel); }
    std::string_view text(ItemRecord::Column column) { return record_.text(column, scratch_); }
    // Copies the back-link values of the current record (text, href,
    // target) into `link`, each where the record has it.
    void copyBackLink(Link& link) { copyBackLinkFields(record_, link); }

private:
    const std::string content_;
    const std::string separator_;
    files::LineCursor lines_;
    ItemRecord record_;
    std::string scratch_;
};

}  // namespace qv
