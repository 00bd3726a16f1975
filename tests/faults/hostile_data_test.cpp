// Hostile data: each case ends in bounded time and memory, with a correct
// load or a clear error. The large cases run in a child process so that its
// peak memory can be measured on its own.
#include <chrono>

#include "core/registry/access_checks.h"
#include "core/registry/tree_db.h"
#include "platform/directory/directory_service.h"
#include "platform/directory/file_directory.h"
#include "fault_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_SANITIZED 1
#endif
#endif
#ifndef QV_SANITIZED
#define QV_SANITIZED 0
#endif

namespace qv::faults {
namespace {

constexpr uint32_t kTextLoadFailed = 0x8004044C;  // 1100

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Time limits are generous so that sanitizer builds pass; they catch work
// that grows faster than the input, not a slow machine.
constexpr double kBigCaseSeconds = QV_SANITIZED ? 120 : 30;

TEST(HostileData, HundredLevelsDeepLoadsAndOneMoreFails) {
    Scratch dir;
    std::string text;
    for (int level = 0; level <= 100; ++level) text += std::to_string(level) + ";L" + std::to_string(level) + ";\r\n";
    writeFile(dir.file("deep.txt"), text);
    Ref<Tree> tree = loadedTree(dir.file("deep.txt"));
    ASSERT_EQ(tree->loadedItems()->count(), 101);
    Ref<Item> deepest = tree->loadedItems()->at(101);
    EXPECT_EQ(deepest->level(), 100);
    int parents = 0;
    for (Ref<Item> p = deepest->parent(); p; p = p->parent()) ++parents;
    EXPECT_EQ(parents, 100);

    // One level more lies below the default depth limit: the line is not
    // loaded, and the deepest item shows a child. Asked for that level, the
    // load refuses it with its error (the level table ends at 100).
    writeFile(dir.file("deeper.txt"), text + "101;L101;\r\n");
    Ref<Tree> skipped = loadedTree(dir.file("deeper.txt"));
    ASSERT_EQ(skipped->loadedItems()->count(), 101);
    EXPECT_EQ(skipped->loadedItems()->at(101)->childId(), 102);
    Ref<Tree> deeper = make<Tree>();
    deeper->setPhysicalPath(dir.file("deeper.txt"));
    Error e = errorOf([&] {
        Variant from = Variant::omitted(), depth(int32_t(101));
        deeper->loadItems(from, depth);
    });
    EXPECT_EQ(e.code(), kTextLoadFailed) << e.description();
    EXPECT_EQ(deeper->loadedItems()->count(), 101) << "items before the failure stay";
    EXPECT_FALSE(deeper->loaded());
}

TEST(HostileData, MillionDeepChainMadeByAPageIsReleased) {
    // Releasing never recurses once per item, so this cannot overflow the
    // stack.
    ChildResult r = runInChild([] {
        Ref<Item> top = make<Item>();
        Ref<Item> at = top;
        for (int i = 0; i < 1000000; ++i) at = at->addChild();
        at = nullptr;
        top = nullptr;
        return 0;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.status;
    EXPECT_EQ(r.status, 0);
}

TEST(HostileData, MillionLongSiblingChain) {
    Scratch dir;
    const std::string path = dir.file("long.txt");
    {
        std::string text = "0;Root;\r\n";
        text.reserve(size_t(12) * 1000000);
        for (int i = 1; i <= 1000000; ++i) text += "1;" + std::to_string(i) + ";\r\n";
        writeFile(path, text);
    }
    ChildResult r = runInChild([&] {
        Ref<Tree> tree = loadedTree(path);
        if (tree->loadedItems()->count() != 1000001) return 1;
        const Ref<Item>& last = tree->loadedItems()->at(1000001);
        if (last->link()->text() != "1000000" || last->parent() != tree->root() || last->hasSibling()) return 2;
        tree->setPhysicalPath(path + ".saved");
        tree->saveItems();
        tree = nullptr;  // released without recursion
        return 0;
    });
    ASSERT_TRUE(r.exited) << "signal " << r.status;
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(r.seconds, kBigCaseSeconds);
    const std::string saved = readFile(path + ".saved");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1000001);
    EXPECT_TRUE(saved.ends_with("\r\n1;1000000;;;;;;;;\r\n"));
    std::printf("[ NOTE     ] 1,000,000 siblings: %.2f s, peak %ld MiB\n", r.seconds, r.maxRssKb / 1024);
    if (!QV_SANITIZED) {
        EXPECT_LT(r.maxRssKb, 1536L * 1024) << "peak memory of the load";
    }
}

TEST(HostileData, TenMegabyteLine) {
    Scratch dir;
    const std::string big(10 * 1024 * 1024, 'a');
    struct Case {
        const char* name;
        std::string text;
        int items;
        size_t rootTextSize;
    } cases[] = {
        {"a 10 MB text", "0;" + big + ";/x.htm;\r\n1;child;\r\n", 2, big.size()},
        {"a 10 MB level", big + "\r\n1;child;\r\n", 2, 0},
        {"a 10 MB line of separators", "0;" + std::string(big.size(), ';') + "\r\n", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("big.txt"), c.text);
        const auto start = std::chrono::steady_clock::now();
        Ref<Tree> tree = loadedTree(dir.file("big.txt"));
        EXPECT_LT(secondsSince(start), kBigCaseSeconds / 3);
        EXPECT_EQ(tree->loadedItems()->count(), c.items);
        EXPECT_EQ(tree->root()->link()->text().size(), c.rootTextSize);
    }
    // The same line in the registry's file is read whole.
    writeFile(dir.file("quorvel.ini"), "[Main]\r\nDescription=" + big + "\r\nDataSource=TEXT\r\n");
    std::string path = dir.file("quorvel.ini");
    Ref<TreeDb> db = make<TreeDb>();
    db->openDb(path);
    ASSERT_EQ(db->trees()->count(), 1);
    EXPECT_EQ(db->trees()->at(1)->description().size(), big.size());
    EXPECT_EQ(db->trees()->at(1)->dataSource(), "TEXT");
}

TEST(HostileData, RegistryOfHundredThousandSections) {
    Scratch dir;
    std::string text = "[_Global]\r\nDomain=CORP\r\n";
    for (int i = 0; i < 100000; ++i)
        text += "[T" + std::to_string(i) + "]\r\nDataSource=TEXT\r\nFilePathName=t" + std::to_string(i) + ".txt\r\n";
    const std::string path = dir.file("quorvel.ini");
    writeFile(path, text);
    const auto start = std::chrono::steady_clock::now();
    {
        Ref<TreeDb> db = make<TreeDb>();
        std::string p = path;
        db->openDb(p);
        ASSERT_EQ(db->trees()->count(), 100000);
        EXPECT_EQ(db->trees()->at(100000)->physicalPath(), "t99999.txt");
        std::string unused;
        db->saveDb(unused);
    }
    Ref<TreeDb> again = make<TreeDb>();
    std::string p = path;
    again->openDb(p);
    EXPECT_EQ(again->trees()->count(), 100000);
    EXPECT_LT(secondsSince(start), kBigCaseSeconds);

    // 100,000 sections of one name: the second is refused at once.
    std::string same;
    for (int i = 0; i < 100000; ++i) same += "[Main]\r\nDataSource=TEXT\r\n";
    writeFile(path, same);
    const auto sameStart = std::chrono::steady_clock::now();
    Ref<TreeDb> dup = make<TreeDb>();
    Error e = errorOf([&] { dup->openDb(p); });
    EXPECT_EQ(e.code(), 457u) << e.description();
    EXPECT_EQ(dup->trees()->count(), 1);
    EXPECT_LT(secondsSince(sameStart), kBigCaseSeconds / 3);
}

TEST(HostileData, GroupsThatContainEachOther) {
    // A ring of 20,000 groups, each also holding every tenth group before
    // it, with one user in the last; and a second user in none.
    const int n = 20000;
    std::string text = "[WinNT://CORP]\nClass=Domain\n[WinNT://CORP/inside]\nClass=User\n[WinNT://CORP/outside]\nClass=User\n";
    for (int i = 0; i < n; ++i) {
        text += "[WinNT://CORP/G" + std::to_string(i) + "]\nClass=Group\nMembers=WinNT://CORP/G" +
                std::to_string((i + 1) % n);
        if (i % 10 == 0) text += ",WinNT://CORP/G" + std::to_string((i + n - 10) % n);
        if (i == n - 1) text += ",WinNT://CORP/inside";
        text += "\n";
    }
    const std::unique_ptr<FileDirectory> directory = FileDirectory::parse(text, "ring");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(access::IsMemberOf(directory.get(), "WinNT://CORP/inside", "WinNT://CORP/G0"));
    EXPECT_FALSE(access::IsMemberOf(directory.get(), "WinNT://CORP/outside", "WinNT://CORP/G0"));
    Ref<Tree> tree = make<Tree>();
    tree->setDomain("CORP");
    tree->acl()->add("G5", "CORP", int32_t(0x80000000u), 1);
    std::string inside = "CORP\\inside", outside = "outside";
    EXPECT_TRUE(access::CheckAccess(directory.get(), *tree->acl(), tree->domain(), inside));
    EXPECT_FALSE(access::CheckAccess(directory.get(), *tree->acl(), tree->domain(), outside));
    EXPECT_LT(secondsSince(start), kBigCaseSeconds / 3);
}

}  // namespace
}  // namespace qv::faults

namespace qv::faults {
namespace {

// Every store, and the registry, named a FIFO (no writer ever comes), a
// device without end or a folder: each load ends at once, as for a file it
// cannot read.
TEST(HostileData, StoresRefuseFifosDevicesAndFolders) {
    Scratch dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        // The legacy editor file: the start item alone, as for a missing file.
        Ref<Tree> editor = make<Tree>();
        editor->setDataSource("QVE");
        editor->setPhysicalPath(path);
        Variant from = Variant::omitted(), depth = Variant::omitted();
        editor->loadItems(from, depth);
        EXPECT_EQ(editor->loadedItems()->count(), 1);
        // A text tree: the invalid-path error (1111).
        Ref<Tree> text = make<Tree>();
        text->setPhysicalPath(path);
        Error e = errorOf([&] { text->loadItems(from, depth); });
        EXPECT_EQ(e.code(), 0x80040457u) << e.description();
        // The registry: no file, so no section.
        Ref<TreeDb> db = make<TreeDb>();
        std::string config = path;
        e = errorOf([&] { db->openDb(config); });
        EXPECT_EQ(e.code(), 0x80040450u) << e.description();  // 1104
        EXPECT_LT(secondsSince(start), 5.0);
    }
}

}  // namespace
}  // namespace qv::faults
