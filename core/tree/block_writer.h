#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file/file_system.h"

namespace qv {

// The new content of a file, written in large blocks: bytes gather in a
// buffer that goes to the file each time it fills, so a large content is
// never held whole. Once the content passes one block, the blocks are
// written on a thread of their own while the next one fills, so that the copy into the
// file system overlaps the making of the content (where no thread or
// second buffer can be had, they are written in turn). The file is replaced through
// FileSystem::openReplacing, which starts at the first full block: a
// content that fits one block is made whole before the file system is
// touched. Nothing shows at the path until commit(); a writer dropped
// before it leaves the old file untouched.
class BlockWriter {
public:
    static constexpr size_t kBlockSize = size_t(1) << 20;

    BlockWriter(std::shared_ptr<FileSystem> files, std::string path);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void append(std::string_view bytes) {
        if (bytes.size() <= static_cast<size_t>(end_ - next_)) {
            std::memcpy(next_, bytes.data(), bytes.size());
            next_ += bytes.size();
        } else {
            appendOverflowing(bytes);
        }
    }
    void push_back(char c) {
        if (next_ == end_) writeBlock();
        *next_++ = c;
    }

    // Writes what is left, flushes the file to disk and puts it in place of
    // the old one. Raises the file error of the first step that failed, a
    // block's write included (the old file is then untouched).
    // REQUIRES: called at most once.
    void commit();

private:
    class Background;

    // Kept out of line, so that append stays small enough to be inlined at
    // every call.
    void appendOverflowing(std::string_view bytes);
    // Sends the filled part of the buffer to the file and starts an empty one.
    void writeBlock();
    ReplacingFile& file();

    const std::shared_ptr<FileSystem> files_;
    const std::string path_;
    std::unique_ptr<ReplacingFile> file_;
    std::unique_ptr<char[]> buffers_[2];
    int current_ = 0;  // the buffer being filled
    char* next_;       // where the next byte goes
    char* end_;        // the end of the current buffer
    bool inTurn_ = false;  // no thread or second buffer: blocks are written in turn
    // Declared last: stopped before the file and the buffers go.
    std::unique_ptr<Background> background_;
};

}  // namespace qv
