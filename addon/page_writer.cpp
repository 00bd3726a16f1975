#include "addon/page_writer.h"

namespace qv {
namespace {

// Gathered writes go to the page output once this many bytes are waiting.
constexpr size_t kAppendSize = 64 * 1024;
// A thread's buffer that grew beyond this (one very large write) is given
// back when the call ends.
constexpr size_t kKeptCapacity = 8 * 1024 * 1024;

// One buffer per thread, reused by call after call; a call that starts while
// another holds it (a setting's default member that draws) uses its own.
struct ThreadBuffer {
    std::string text;
    bool busy = false;
};
thread_local ThreadBuffer threadBuffer;

}  // namespace

PageWriter::PageWriter(OutputSink& output) : output_(&output), text_(&own_) {
    if (!threadBuffer.busy) {
        threadBuffer.busy = true;
        usesThreadBuffer_ = true;
        text_ = &threadBuffer.text;
        text_->clear();
    }
}

PageWriter::PageWriter(const Ref<Object>& response, late_bound::ArgumentList& calls)
    : response_(response), calls_(&calls), text_(&own_) {}

PageWriter::~PageWriter() {
    if (output_) {
        try {
            appendCompleted();
        } catch (...) {
            // Only an allocation can fail here; the call is unwinding already.
        }
    }
    if (usesThreadBuffer_) {
        text_->clear();
        if (text_->capacity() > kKeptCapacity) text_->shrink_to_fit();
        threadBuffer.busy = false;
    }
}

void PageWriter::endWrite() {
    if (!output_) {
        calls_->callLending(response_, "Write", MemberKind::Method, *text_);
        text_->clear();
        return;
    }
    completed_ = text_->size();
    if (completed_ >= kAppendSize) appendCompleted();
}

void PageWriter::write(std::string_view text) {
    if (output_ && text_->empty() && text.size() >= kAppendSize) {
        // Large and alone: straight to the page, without the copy.
        output_->appendOutput(text);
        if (recording_) recording_->append(text);
        return;
    }
    text_->append(text);
    endWrite();
}

void PageWriter::appendPiece(std::string_view bytes) {
    if (!output_ || bytes.size() < kAppendSize) {
        text_->append(bytes);
        return;
    }
    completed_ = text_->size();
    appendCompleted();
    output_->appendOutput(bytes);
    if (recording_) recording_->append(bytes);
}

void PageWriter::appendCompleted() {
    const std::string_view done(text_->data(), completed_);
    output_->appendOutput(done);
    if (recording_) recording_->append(done);
    text_->erase(0, completed_);
    completed_ = 0;
}

}  // namespace qv
