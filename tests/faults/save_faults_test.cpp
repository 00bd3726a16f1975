// Saving a text tree and the registry when the save cannot complete: the
// folder is read-only, the disk is full, the file-size limit is hit, or the
// process is killed in the middle. Every time, the file holds exactly the
// old content or exactly the new one, and what a killed save leaves behind
// does not disturb the next load.
#include <random>

#include "core/registry/tree_db.h"
#include "fault_support.h"
#include "platform/file/file_system.h"

namespace qv::faults {
namespace {

constexpr uint32_t kTextSaveFailed = 0x800404B0;   // 1200
constexpr uint32_t kConfigSaveFailed = 0x800404B2; // 1202

// Adds `count` items with long texts to a loaded tree, so that its next
// save writes well over `count` * 100 bytes.
void grow(Tree& tree, int count) {
    for (int i = 0; i < count; ++i) {
        Ref<Item> item = make<Item>();
        item->setLevel(1);
        item->link()->setText("added " + std::to_string(i) + std::string(100, 'x'));
        tree.items()->add(item);
    }
}

std::string registryText(const std::string& tag, int trees) {
    std::string text = "[_Global]\r\nDomain=CORP\r\nACL=Admins,\r\n";
    for (int i = 0; i < trees; ++i)
        text += "[" + tag + std::to_string(i) + "]\r\nDataSource=TEXT\r\nFilePathName=t" + std::to_string(i) +
                ".txt\r\nDescription=" + tag + " tree " + std::to_string(i) + "\r\n";
    return text;
}

Ref<TreeDb> openedRegistry(const std::string& path) {
    Ref<TreeDb> db = make<TreeDb>();
    std::string p = path;
    db->openDb(p);
    return db;
}

void saveDb(TreeDb& db) {
    std::string unused;
    db.saveDb(unused);
}

// The failing save of a tree and of the registry in `dir`, whose files
// already hold their old content; neither file changes and nothing else
// stays in the folder.
void expectBothSavesFailWhole(const Scratch& dir, const std::string& oldTree, const std::string& oldConfig,
                              Tree& tree, TreeDb& db) {
    const std::vector<std::string> before = listFolder(dir.path());
    Error e = errorOf([&] { tree.saveItems(); });
    EXPECT_EQ(e.code(), kTextSaveFailed) << e.description();
    EXPECT_EQ(readFile(dir.file("tree.txt")), oldTree);
    e = errorOf([&] { saveDb(db); });
    EXPECT_EQ(e.code(), kConfigSaveFailed) << e.description();
    EXPECT_EQ(readFile(dir.file("quorvel.ini")), oldConfig);
    EXPECT_EQ(listFolder(dir.path()), before);
}

TEST(SaveFaults, FolderNotWritable) {
    Scratch dir;
    std::string why;
    // Root passes permission checks, so it gets a read-only file system.
    const bool root = ::geteuid() == 0;
    if (root && !dir.mountTmpfs(1 << 20, why)) GTEST_SKIP() << "read-only folder needs a tmpfs: " << why;
    const std::string oldTree = treeText("old", 3), oldConfig = registryText("Old", 3);
    writeFile(dir.file("tree.txt"), oldTree);
    writeFile(dir.file("quorvel.ini"), oldConfig);
    Ref<Tree> tree = loadedTree(dir.file("tree.txt"));
    tree->root()->link()->setText("changed");
    Ref<TreeDb> db = openedRegistry(dir.file("quorvel.ini"));
    if (root)
        ASSERT_TRUE(dir.remountReadOnly());
    else
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    expectBothSavesFailWhole(dir, oldTree, oldConfig, *tree, *db);
    if (!root) ::chmod(dir.path().c_str(), 0755);
}

TEST(SaveFaults, DiskFull) {
    Scratch dir;
    std::string why;
    if (!dir.mountTmpfs(16 * 1024, why)) GTEST_SKIP() << "a full disk needs a tiny tmpfs: " << why;
    const std::string oldTree = treeText("old", 3), oldConfig = registryText("Old", 3);
    writeFile(dir.file("tree.txt"), oldTree);
    writeFile(dir.file("quorvel.ini"), oldConfig);
    Ref<Tree> tree = loadedTree(dir.file("tree.txt"));
    grow(*tree, 400);  // about 45 KB
    Ref<TreeDb> db = openedRegistry(dir.file("quorvel.ini"));
    for (int i = 0; i < 400; ++i) db->trees()->add("Extra" + std::to_string(i))->setDescription(std::string(100, 'd'));
    expectBothSavesFailWhole(dir, oldTree, oldConfig, *tree, *db);
}

TEST(SaveFaults, FileSizeLimit) {
    Scratch dir;
    const std::string oldTree = treeText("old", 3), oldConfig = registryText("Old", 3);
    writeFile(dir.file("tree.txt"), oldTree);
    writeFile(dir.file("quorvel.ini"), oldConfig);
    ChildResult r = runInChild([&] {
        // Past the limit a write fails with EFBIG instead of killing us.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{8192, 8192};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        Ref<Tree> tree = loadedTree(dir.file("tree.txt"));
        grow(*tree, 200);
        Ref<TreeDb> db = openedRegistry(dir.file("quorvel.ini"));
        for (int i = 0; i < 200; ++i) db->trees()->add("Extra" + std::to_string(i))->setDescription(std::string(100, 'd'));
        try {
            tree->saveItems();
            return 11;
        } catch (const Error& e) {
            if (e.code() != kTextSaveFailed) return 12;
        }
        try {
            saveDb(*db);
            return 13;
        } catch (const Error& e) {
            if (e.code() != kConfigSaveFailed) return 14;
        }
        return 0;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.status;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.file("tree.txt")), oldTree);
    EXPECT_EQ(readFile(dir.file("quorvel.ini")), oldConfig);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"quorvel.ini", "tree.txt"}));
}

// Forks a child that runs `saveForever` (which prepares, calls `ready` and
// then alternates the two contents of `target`) and kills it with SIGKILL
// a random short delay after it is ready, 200 times. After every kill the file is exactly one of the two contents and
// `loads` accepts it. Returns the number of unfinished new files (the
// target's name + ".~") that the killed saves left in the folder.
size_t killDuringSaves(const Scratch& dir, const std::string& target, const std::string& a, const std::string& b,
                       const std::function<void(const std::function<void()>&)>& saveForever,
                       const std::function<void()>& loads) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int sawA = 0, sawB = 0;
    for (int round = 0; round < 200; ++round) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return 0;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            try {
                saveForever([&] { (void)!::write(pipeFds[1], "r", 1); });
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(pipeFds[1]);
        char byte;
        EXPECT_EQ(::read(pipeFds[0], &byte, 1), 1) << "round " << round << ": the child never got ready";
        ::close(pipeFds[0]);
        ::usleep(useconds_t(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the saving child stopped by itself";
        const std::string now = readFile(target);
        if (now == a)
            ++sawA;
        else if (now == b)
            ++sawB;
        else
            ADD_FAILURE() << "round " << round << ": the file holds neither content (" << now.size() << " bytes)";
        loads();
    }
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    const std::string prefix = fs::path(target).filename().string() + ".~";
    size_t left = 0;
    for (const std::string& name : listFolder(dir.path())) left += name.rfind(prefix, 0) == 0;
    return left;
}

TEST(SaveFaults, KilledDuringTextSaves) {
    Scratch dir;
    const std::string a = treeText("first", 2000), b = treeText("second", 2000);
    writeFile(dir.file("a.txt"), a);
    writeFile(dir.file("b.txt"), b);
    writeFile(dir.file("tree.txt"), a);
    const std::string target = dir.file("tree.txt");
    size_t left = killDuringSaves(
        dir, target, a, b,
        [&](const std::function<void()>& ready) {
            Ref<Tree> first = loadedTree(dir.file("a.txt")), second = loadedTree(dir.file("b.txt"));
            first->setPhysicalPath(target);
            second->setPhysicalPath(target);
            ready();
            for (;;) {
                first->saveItems();
                second->saveItems();
            }
        },
        [&] { EXPECT_EQ(loadedTree(target)->loadedItems()->count(), 2001); });
    // A killed save can leave its unfinished new file beside the target;
    // the target itself is never partial.
    for (const std::string& name : listFolder(dir.path()))
        if (name != "a.txt" && name != "b.txt" && name != "tree.txt") {
            EXPECT_EQ(name.rfind("tree.txt.~", 0), 0u) << name;
        }
    std::printf("[ NOTE     ] %zu unfinished new files left by 200 killed text saves\n", left);
    // Where the folder takes unnamed files, the new content has a name only
    // for the moment of the rename, so killed saves leave next to nothing
    // (a save writing named new files left about a hundred here).
    int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe >= 0) {
        ::close(probe);
        EXPECT_LE(left, 20u) << "killed saves left their new files behind";
    }
}

TEST(SaveFaults, KilledDuringRegistrySaves) {
    Scratch dir;
    const std::string target = dir.file("quorvel.ini");
    // The contents as SaveDb writes them.
    auto canonical = [&](const std::string& text) {
        writeFile(target, text);
        Ref<TreeDb> db = openedRegistry(target);
        saveDb(*db);
        return readFile(target);
    };
    const std::string a = canonical(registryText("First", 1500)), b = canonical(registryText("Second", 1500));
    writeFile(dir.file("a.ini"), a);
    writeFile(dir.file("b.ini"), b);
    writeFile(target, a);
    size_t left = killDuringSaves(
        dir, target, a, b,
        [&](const std::function<void()>& ready) {
            // Both registries save to the file they were opened from; it
            // is put in place by rename so a kill here leaves it whole.
            auto place = [&](const std::string& text) {
                writeFile(dir.file("stage"), text);
                if (::rename(dir.file("stage").c_str(), target.c_str()) != 0) ::_exit(2);
            };
            place(a);
            Ref<TreeDb> first = openedRegistry(target);
            place(b);
            Ref<TreeDb> second = openedRegistry(target);
            ready();
            for (;;) {
                saveDb(*first);
                saveDb(*second);
            }
        },
        [&] { EXPECT_EQ(openedRegistry(target)->trees()->count(), 1500); });
    std::printf("[ NOTE     ] %zu unfinished new files left by 200 killed registry saves\n", left);
}

}  // namespace
}  // namespace qv::faults

namespace qv::faults {
namespace {

size_t countTemporaryFiles(const Scratch& dir) {
    size_t n = 0;
    for (const std::string& name : listFolder(dir.path())) n += name.rfind("~Posted", 0) == 0;
    return n;
}

// Makes every temporary file of the folder look older than a sweep spares.
void ageTemporaryFiles(const Scratch& dir) {
    const timespec old[2] = {{::time(nullptr) - 10, 0}, {::time(nullptr) - 10, 0}};
    for (const std::string& name : listFolder(dir.path()))
        if (name.rfind("~Posted", 0) == 0) ::utimensat(AT_FDCWD, dir.file(name).c_str(), old, 0);
}

TEST(SaveFaults, KilledExchangesLeaveNoTemporaryFileBehind) {
    Scratch dir;
    const std::string posted = treeText("posted", 20000);
    const std::string target = dir.file("tree.txt");
    writeFile(target, treeText("stored", 2));
    const auto exchangeTree = [&] {
        Ref<Tree> tree = loadedTree(target);
        tree->setName("Posted");
        return tree;
    };
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int round = 0; round < 30; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            try {
                Ref<Tree> tree = exchangeTree();
                (void)!::write(ready[1], "r", 1);
                for (;;) {
                    std::string text = posted;
                    tree->loadItemsFromString(text);
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(ready[1]);
        char byte;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "round " << round;
        ::close(ready[0]);
        ::usleep(useconds_t(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round;
    }
    std::printf("[ NOTE     ] %zu temporary files left by 30 killed exchanges\n", countTemporaryFiles(dir));

    // A file that a running exchange holds stays, however old it looks.
    files::HeldFile running(dir.file("~Posted12_00_00"), ".tmp", "0;running\r\n");
    ageTemporaryFiles(dir);
    // A file of another pattern is not the exchange's.
    writeFile(dir.file("~Posted notes.tmp"), "mine");
    ageTemporaryFiles(dir);

    Ref<Tree> tree = exchangeTree();
    std::string text = posted;
    tree->loadItemsFromString(text);
    EXPECT_EQ(tree->loadedItems()->count(), 3 + 20001);  // the stored items, then the posted ones
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"tree.txt", "~Posted notes.tmp", "~Posted12_00_00.tmp"}));
}

}  // namespace
}  // namespace qv::faults
