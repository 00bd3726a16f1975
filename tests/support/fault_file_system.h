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
    // with `err`; writeReplacing, createNew, createUnique and createHeld each
    // write once.
    void failWrite(int n, int err = EIO) { arm(write_, n, err); }
    // The `n`th flush to disk (one per writeReplacing) fails with `err`.
    void failFsync(int n, int err = EIO) { arm(fsync_, n, err); }
    // The `n`th rename into place (one per writeReplacing) fails with `err`.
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
    void writeReplacing(const std::string& path, std::string_view content) override {
        checkWrite(path, content, true);
        inner_->writeReplacing(path, content);
    }
    void createNew(const std::string& path, std::string_view content) override {
        checkWrite(path, content, false);
        inner_->createNew(path, content);
    }
    std::string createUnique(const std::string& stem, const std::string& suffix, std::string_view content) override {
        checkWrite(stem + suffix, content, false);
        return inner_->createUnique(stem, suffix, content);
    }
    std::unique_ptr<HeldFile> createHeld(const std::string& stem, const std::string& suffix,
                                         std::string_view content) override {
        checkWrite(stem + suffix, content, false);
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
    std::vector<std::string> list(const std::string& folder) override { return inner_->list(folder); }

private:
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
    void checkWrite(const std::string& path, std::string_view content, bool replacing) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (isReadOnly(path)) throw files::fileError(EROFS, path);
        if (freeBytes_ && content.size() > *freeBytes_) throw files::fileError(ENOSPC, path);
        if (write_.fires()) throw files::fileError(write_.err, path);
        if (replacing && fsync_.fires()) throw files::fileError(fsync_.err, path);
        if (replacing && rename_.fires()) throw files::fileError(rename_.err, path);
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
