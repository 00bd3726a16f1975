#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/tree/tree.h"
#include "platform/automation/error.h"
#include "tests/support/error_of.h"
#include "tests/support/file_helpers.h"

namespace qv::faults {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with everything in it (a file system
// mounted on it is unmounted first).
class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/qv-faults.XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Scratch() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        fs::remove_all(path_);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Mounts a tmpfs of `bytes` on the folder. Only root may; false (with
    // the reason in `why`) when it cannot be done here.
    bool mountTmpfs(size_t bytes, std::string& why) {
        if (::geteuid() != 0) {
            why = "not running as root";
            return false;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why = std::string("mount failed: ") + std::strerror(errno);
            return false;
        }
        mounted_ = true;
        return true;
    }
    // Makes the mounted tmpfs read-only (root ignores permission bits, not
    // a read-only file system).
    bool remountReadOnly() {
        return mounted_ && ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

using testing::readFile;
using testing::writeFile;

// The names in a folder, sorted.
inline std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using qv::testing::errorOf;

// What a child process reported: its exit status (or the signal that ended
// it), the time it took and its peak memory.
struct ChildResult {
    bool exited = false;
    int status = -1;  // exit code, or the terminating signal
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs `body` in a forked child, which exits with its return value; the
// child never returns into the test framework.
inline ChildResult runInChild(const std::function<int()>& body) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
            rc = 98;
        }
        ::_exit(rc);
    }
    int status = 0;
    struct rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ChildResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKb = usage.ru_maxrss;
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return r;
}

// A text tree file: a root and `children` items below it, each line's text
// carrying `tag` so two versions of a file differ in every line.
inline std::string treeText(const std::string& tag, int children) {
    std::string text = "-1;Home;/;_top;\r\n0;" + tag + " root;;;;;;;;\r\n";
    for (int i = 1; i <= children; ++i) text += "1;" + tag + " item " + std::to_string(i) + ";/p" + std::to_string(i) + ".htm;;;;;;;\r\n";
    return text;
}

inline Ref<Tree> loadedTree(const std::string& path) {
    Ref<Tree> tree = make<Tree>();
    tree->setPhysicalPath(path);
    Variant from = Variant::omitted(), depth = Variant::omitted();
    tree->loadItems(from, depth);
    return tree;
}

}  // namespace qv::faults
