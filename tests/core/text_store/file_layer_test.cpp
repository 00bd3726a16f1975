/*
 * Exercises the lowest file layer: cutting text into lines, and reading, replacing, creating,
 * listing and removing files on a POSIX system. The file tests work in a temporary folder of their
 * own and look at what is really on disk afterwards, including whether stray files remain.
 * Replacement is tested in one call and in parts, where the old content must stay visible until
 * commit. Failures are checked by number: 53 for a path that is not there, 75 for one that exists
 * but cannot be used that way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/file/posix_file_system.h"
#include "platform/file/text_lines.h"
#include "tests/support/expect_error.h"
#include "text_store_support.h"

namespace qv {
namespace {

using namespace qv::testing;

// A line ends at "\n", and one "\r" right before it belongs to the break. Any other "\r" is
// content, so "a\r\r\n" gives "a\r". A break at the end of the text opens no further empty line:
// "a\r\n" is one line, and empty text has none.
TEST(LineCursor, LineBreaks) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\rb\r\n", {"a\rb"}},
        {"a\r\r\n", {"a\r"}},
        {"a\r", {"a\r"}},
        {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        files::LineCursor cursor(c.text);
        std::vector<std::string> lines;
        while (!cursor.atEnd()) lines.emplace_back(cursor.next());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(ReadWholeFile, ReadsBytesAndRefusesWhatIsNotAPlainFile) {
    TempDir dir;
    // Five bytes that text handling could spoil: a zero, a byte that is not valid UTF-8, and a
    // line break that must not be converted.
    std::string bytes("x\0\xff\r\n", 5);
    writeFile(dir.file("f"), bytes);
    EXPECT_EQ(posixFileSystem()->readWhole(dir.file("f")), bytes);

    // A plain blocking open of a fifo without a writer waits without end, so the reader has to
    // refuse it rather than wait for data.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Error e = errorOf([&] { posixFileSystem()->readWhole(fifo); });
    EXPECT_EQ(e.code(), 75u);
    EXPECT_EQ(e.description(), "Path/File access error: '" + fifo + "' (not a plain file)");
    EXPECT_EQ(errorOf([&] { posixFileSystem()->readWhole(dir.path()); }).code(), 75u);
    EXPECT_EQ(errorOf([&] { posixFileSystem()->readWhole(dir.file("missing")); }).code(), 53u);
}

TEST(WriteFileReplacing, ReplacesWholeOrNotAtAll) {
    TempDir dir;
    const std::string f = dir.file("f");
    posixFileSystem()->writeReplacing(f, "first");
    EXPECT_EQ(readFile(f), "first");
    posixFileSystem()->writeReplacing(f, "second, longer");
    EXPECT_EQ(readFile(f), "second, longer");
    // Empty content is a valid replacement and leaves an empty file, not a missing one.
    posixFileSystem()->writeReplacing(f, "");
    EXPECT_EQ(readFile(f), "");
    // One entry in the folder means that the replacements left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteFileReplacing, InPartsAndOnlyOnCommit) {
    TempDir dir;
    const std::string f = dir.file("f");
    writeFile(f, "old");
    {
        // Leaving this block destroys the writer without a commit, which must discard both parts
        // and keep the old file.
        std::unique_ptr<ReplacingFile> file = posixFileSystem()->openReplacing(f);
        file->write("dropped ");
        file->write("before commit");
        EXPECT_EQ(readFile(f), "old");
    }
    EXPECT_EQ(readFile(f), "old");
    std::unique_ptr<ReplacingFile> file = posixFileSystem()->openReplacing(f);
    file->write("new ");
    // An empty part adds nothing and does not end the writing.
    file->write("");
    file->write("content");
    EXPECT_EQ(readFile(f), "old");
    file->commit();
    EXPECT_EQ(readFile(f), "new content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(CreateNewFile, NeverOverwrites) {
    TempDir dir;
    const std::string f = dir.file("f");
    posixFileSystem()->createNew(f, "mine");
    Error e = errorOf([&] { posixFileSystem()->createNew(f, "other"); });
    EXPECT_EQ(e.code(), 75u);
    EXPECT_EQ(readFile(f), "mine");
    EXPECT_EQ(posixFileSystem()->createUnique(dir.file("u"), ".tmp", "1"), dir.file("u.tmp"));
    // The plain name is taken by now, so a number goes in before the extension, and counting
    // starts at 2.
    EXPECT_EQ(posixFileSystem()->createUnique(dir.file("u"), ".tmp", "2"), dir.file("u_2.tmp"));
    EXPECT_EQ(readFile(dir.file("u_2.tmp")), "2");
}

TEST(PosixFileSystem, StatListAndRemove) {
    TempDir dir;
    writeFile(dir.file("f"), "x");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::shared_ptr<FileSystem> files = posixFileSystem();
    // stat reports a missing path in its result instead of raising an error, and keeps the
    // system's reason. "f/below" fails with ENOTDIR because f is a file, yet its kind is Missing
    // just like a path that does not exist.
    struct Case {
        std::string path;
        FileStatus::Kind kind;
        int error;
    } cases[] = {
        {dir.file("f"), FileStatus::Kind::Regular, 0},
        {dir.file("sub"), FileStatus::Kind::Directory, 0},
        {dir.file("fifo"), FileStatus::Kind::Other, 0},
        {dir.file("missing"), FileStatus::Kind::Missing, ENOENT},
        {dir.file("f") + "/below", FileStatus::Kind::Missing, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileStatus status = files->stat(c.path);
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_EQ(status.error, c.error);
    }
    EXPECT_EQ(files->modificationTime(dir.file("f")), files->stat(dir.file("f")).modified);
    expectError([&] { files->modificationTime(dir.file("missing")); }, 53u, "",
                "File not found: '" + dir.file("missing") + "' (No such file or directory)");

    std::vector<std::string> names = files->list(dir.path());
    // The system returns directory entries in no fixed order, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f", "fifo", "sub"}));
    expectError([&] { files->list(dir.file("missing")); }, 53u, "",
                "File not found: '" + dir.file("missing") + "' (No such file or directory)");

    files->remove(dir.file("f"));
    EXPECT_FALSE(files->exists(dir.file("f")));
    expectError([&] { files->remove(dir.file("f")); }, 53u, "",
                "File not found: '" + dir.file("f") + "' (No such file or directory)");
    files->removeQuietly(dir.file("f"));  // raises nothing
}

}  // namespace
}  // namespace qv
