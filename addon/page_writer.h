#pragma once

#include <string>
#include <string_view>

#include "platform/automation/late_bound.h"
#include "platform/automation/tree_reader.h"

namespace qv {

// Where one drawing call writes: a sequence of writes, each built in text()
// and completed by endWrite(). On a page output of the platform the writes
// are gathered in a buffer kept by the thread and appended in large pieces;
// on any other Response each write is one call of its Write member, as a
// page would make it. Either way the page receives the same bytes, and a
// write whose text was not completed (its building raised) never reaches it.
class PageWriter {
public:
    explicit PageWriter(OutputSink& output);
    // Raises 91 at the first completed write when `response` is empty.
    PageWriter(const Ref<Object>& response, late_bound::ArgumentList& calls);
    // Appends the completed writes still gathered; drops an incomplete one.
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Where the write being built is appended. Earlier completed writes may
    // still stand before it: append only.
    std::string& text() { return *text_; }
    void endWrite();
    // One whole write.
    void write(std::string_view text);
    // Appends `bytes` to the write being built, as text().append would. On a
    // page output a large piece is not copied into the buffer: the write
    // built so far goes to the page, then the piece. So nothing that
    // follows in the same write may raise: take the texts it needs first.
    void appendPiece(std::string_view bytes);

    // Appends the completed writes gathered so far now.
    void flush() {
        if (output_) appendCompleted();
    }

    // On a page output: also appends every completed write to `*recording`
    // (for the renderers' output cache). REQUIRES: nothing written yet.
    void record(std::string* recording) { recording_ = recording; }

private:
    void appendCompleted();

    OutputSink* output_ = nullptr;
    Ref<Object> response_;
    late_bound::ArgumentList* calls_ = nullptr;
    std::string* text_;
    std::string own_;
    size_t completed_ = 0;  // bytes of text() that belong to completed writes
    std::string* recording_ = nullptr;
    bool usesThreadBuffer_ = false;
};

}  // namespace qv
