#pragma once

// A file system for tests that passes every call to a real one (the POSIX
// file system unless told otherwise) and fails the calls it is told to, as
// the real one fails them: the error is the file error of the errno that
// the system call would have given, and a failed write leaves the files as
// they were, as the real implementation promises. Install it with
// ScopedServices::useFiles.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file/file_system.h"
#include "platform/file/posix_file_system.h"

namespace qv::testing {

class FaultFileSystem final : public FileSystem {
public:
    explicit FaultFileSystem(std::shared_ptr<FileSystem> inner = posixFileSystem()) : inner_(std::move(inner)) {}

    // The `n`th write (counting from 1, from now on) of any new content fails
    // with `err`; a replacement (however many blocks it is written in),
    // createNew, createUnique and createHeld each write once.
    void failWrite(int n, int err = EIO) { arm(write_, n, err); }
    // The `n`th flush to disk (one per replacement) fails with `err`.
    void failFsync(int n, int err = EIO) { arm(fsync_, n, err); }
    // The `n`th rename into place (one per replacement) fails with `err`.
    void failRename(int n, int err = EIO) { arm(rename_, n, err); }
    // The disk has `bytes` free from now on: a write of more content than is
    // left fails with ENOSPC; every write that succeeds uses up its size.
    void setFreeBytes(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        freeBytes_ = bytes;
    }
    // Every write, create and remove of a file directly in `folder` fails
    // with EROFS, as on a file system mounted read-only.
    void makeReadOnly(const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        readOnly_.push_back(folder);
    }
    // The file at `path` is cut to its first `bytes` while it is read, as
    // when another process truncates it between the size check and the read.
    void shrinkWhileRead(const std::string& path, size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        shrinks_[path] = bytes;
    }

    std::string readWhole(const std::string& path) override {
        std::string content = inner_->readWhole(path);
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = shrinks_.find(path); it != shrinks_.end() && it->second < content.size()) content.resize(it->second);
        return content;
    }
    std::unique_ptr<ReplacingFile> openReplacing(const std::string& path) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (isReadOnly(path)) throw files::fileError(EROFS, path);
        }
        return std::make_unique<FaultReplacingFile>(*this, path, inner_->openReplacing(path));
    }
    void createNew(const std::string& path, std::string_view content) override {
        checkWrite(path, content);
        inner_->createNew(path, content);
    }
    std::string createUnique(const std::string& stem, const std::string& suffix, std::string_view content) override {
        checkWrite(stem + suffix, content);
        return inner_->createUnique(stem, suffix, content);
    }
    std::unique_ptr<HeldFile> createHeld(const std::string& stem, const std::string& suffix,
                                         std::string_view content) override {
        checkWrite(stem + suffix, content);
        return inner_->createHeld(stem, suffix, content);
    }
    void removeAbandoned(const std::string& folder, std::string_view prefix, std::string_view suffix,
                         bool (*middleMatches)(std::string_view middle)) noexcept override {
        inner_->removeAbandoned(folder, prefix, suffix, middleMatches);
    }
    void remove(const std::string& path) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (isReadOnly(path)) throw files::fileError(EROFS, path);
        }
        inner_->remove(path);
    }
    FileStatus stat(const std::string& path) override { return inner_->stat(path); }
    std::string canonicalPath(const std::string& path) override { return inner_->canonicalPath(path); }
    std::string runFolder() override { return inner_->runFolder(); }
    std::unique_ptr<FileLock> lockFile(const std::string& path, int timeoutMs) override {
        return inner_->lockFile(path, timeoutMs);
    }
    std::vector<std::string> list(const std::string& folder) override { return inner_->list(folder); }

private:
    // A replacement on the inner file system whose steps fail as told: the
    // free space at every block, the write trigger once (at the first block,
    // or at the commit of an empty content), then the flush and the rename.
    // A failed step leaves the inner writer uncommitted, which removes it.
    class FaultReplacingFile final : public ReplacingFile {
    public:
        FaultReplacingFile(FaultFileSystem& owner, std::string path, std::unique_ptr<ReplacingFile> inner)
            : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}

        void write(std::string_view bytes) override {
            {
                std::lock_guard<std::mutex> lock(owner_.mutex_);
                if (owner_.freeBytes_ && written_ + bytes.size() > *owner_.freeBytes_)
                    throw files::fileError(ENOSPC, path_);
                fireWriteOnce();
            }
            inner_->write(bytes);
            written_ += bytes.size();
        }
        void commit() override {
            {
                std::lock_guard<std::mutex> lock(owner_.mutex_);
                fireWriteOnce();
                if (owner_.fsync_.fires()) throw files::fileError(owner_.fsync_.err, path_);
                if (owner_.rename_.fires()) throw files::fileError(owner_.rename_.err, path_);
            }
            inner_->commit();
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            if (owner_.freeBytes_) *owner_.freeBytes_ -= written_;
        }

    private:
        void fireWriteOnce() {
            if (std::exchange(writeChecked_, true)) return;
            if (owner_.write_.fires()) throw files::fileError(owner_.write_.err, path_);
        }

        FaultFileSystem& owner_;
        const std::string path_;
        const std::unique_ptr<ReplacingFile> inner_;
        size_t written_ = 0;
        bool writeChecked_ = false;
    };

    // One kind of call that can be told to fail: which one (0: none) and how.
    struct Trigger {
        int countdown = 0;
        int err = 0;
        // True when this call is the one to fail.
        bool fires() { return countdown > 0 && --countdown == 0; }
    };

    void arm(Trigger& trigger, int n, int err) {
        std::lock_guard<std::mutex> lock(mutex_);
        trigger = {n, err};
    }

    bool isReadOnly(const std::string& path) const {
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        for (const std::string& f : readOnly_)
            if (f == folder) return true;
        return false;
    }

    // Raises the error of the first step of a write that is to fail, in the
    // order the real write takes them: open, write, flush, rename.
    void checkWrite(const std::string& path, std::string_view content) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (isReadOnly(path)) throw files::fileError(EROFS, path);
        if (freeBytes_ && content.size() > *freeBytes_) throw files::fileError(ENOSPC, path);
        if (write_.fires()) throw files::fileError(write_.err, path);
        if (freeBytes_) *freeBytes_ -= content.size();
    }

    const std::shared_ptr<FileSystem> inner_;
    std::mutex mutex_;
    Trigger write_, fsync_, rename_;
    std::optional<size_t> freeBytes_;
    std::vector<std::string> readOnly_;
    std::map<std::string, size_t> shrinks_;
};

}  // namespace qv::testing
