#include "core/tree/block_writer.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {

// The thread that writes the blocks handed to it, one at a time, in order.
// A failed write is kept and raised to the caller at its next hand() or at
// finish(); the blocks after it are not written.
class BlockWriter::Background {
public:
    // Raises std::system_error when no thread can be started.
    explicit Background(ReplacingFile& file) : file_(file), thread_([this] { run(); }) {}
    ~Background() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Waits for the block handed before, raises its failure, then starts
    // writing `block`, whose bytes the caller leaves alone until the next
    // hand() or finish() returns.
    void hand(std::string_view block) {
        std::unique_lock<std::mutex> lock(mutex_);
        waitIdle(lock);
        pending_ = block;
        busy_ = true;
        changed_.notify_all();
    }
    // Waits until every block handed is written; raises the first failure.
    void finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        waitIdle(lock);
    }

private:
    void waitIdle(std::unique_lock<std::mutex>& lock) {
        changed_.wait(lock, [this] { return !busy_; });
        if (failure_) std::rethrow_exception(failure_);
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return busy_ || stop_; });
            if (!busy_) return;
            if (!failure_) {
                const std::string_view block = pending_;
                lock.unlock();
                std::exception_ptr failure;
                try {
                    file_.write(block);
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                failure_ = failure;
            }
            busy_ = false;
            changed_.notify_all();
        }
    }

    ReplacingFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string_view pending_;
    bool busy_ = false, stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: started once the rest is ready
};

BlockWriter::BlockWriter(std::shared_ptr<FileSystem> files, std::string path)
    : files_(std::move(files)), path_(std::move(path)) {
    buffers_[0].reset(new char[kBlockSize]);
    next_ = buffers_[0].get();
    end_ = next_ + kBlockSize;
}

BlockWriter::~BlockWriter() = default;

void BlockWriter::appendOverflowing(std::string_view bytes) {
    // Fills the buffer, sends it, and keeps the rest; a rest of a block or
    // more goes to the file straight away.
    const size_t room = static_cast<size_t>(end_ - next_);
    std::memcpy(next_, bytes.data(), room);
    next_ = end_;
    bytes.remove_prefix(room);
    writeBlock();
    if (bytes.size() >= kBlockSize) {
        if (background_) background_->finish();
        file().write(bytes);
    } else {
        std::memcpy(next_, bytes.data(), bytes.size());
        next_ += bytes.size();
    }
}

void BlockWriter::writeBlock() {
    char* start = buffers_[current_].get();
    const std::string_view block(start, static_cast<size_t>(next_ - start));
    if (block.empty()) return;
    if (!background_ && !inTurn_) {
        ReplacingFile& target = file();
        try {
            buffers_[1].reset(new char[kBlockSize]);
            background_ = std::make_unique<Background>(target);
        } catch (const std::system_error&) {
            inTurn_ = true;
        } catch (const std::bad_alloc&) {  // a tight address-space limit: one buffer will do
            inTurn_ = true;
        }
    }
    if (background_) {
        background_->hand(block);
        current_ = 1 - current_;
    } else {
        file().write(block);
    }
    next_ = buffers_[current_].get();
    end_ = next_ + kBlockSize;
}

void BlockWriter::commit() {
    if (background_) {
        writeBlock();
        background_->finish();
    } else {
        // Only one block (or writing in turn): no thread for it.
        char* start = buffers_[current_].get();
        if (next_ != start) file().write(std::string_view(start, static_cast<size_t>(next_ - start)));
        next_ = start;
    }
    file().commit();
}

ReplacingFile& BlockWriter::file() {
    if (!file_) file_ = files_->openReplacing(path_);
    return *file_;
}

}  // namespace qv
