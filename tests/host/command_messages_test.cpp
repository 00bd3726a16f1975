// What a user reads when a command goes wrong, word for word, with its exit
// status: failed loads that name the line, capped findings with their
// hints, bad numbers, a store of the wrong kind, options that need others,
// convert's refusals, what it made and what it counted, a page that runs
// outside its site root, and the memory limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "tests/support/run_quorvel.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;

// The driver is named by its full path, so the connect strings below work without a driver entry
// in the ODBC configuration. The cases that open a database need the SQLite driver installed at
// exactly this place.
constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// A shell word holding `text` exactly.
std::string q(const std::string& text) {
    // Inside single quotes the shell takes each character as it stands, except the quote itself.
    // That one is written as a closing quote, an escaped quote and an opening quote, so it's
    // becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Each test gets a folder of small stores, one for each way a command can go wrong, and runs the
// real executable inside it. The arguments can therefore use short relative names, while most
// expected messages are built with path(), because the tree commands report the full path of a
// store.
class CommandMessages : public ::testing::Test {
protected:
    void SetUp() override {
        write("bad.txt", "0;Root;\r\n1;A;/a;\r\nx;B;\r\n1;C;\r\n");
        write("blank.txt", "0;Root;\r\n1;A;/a;\r\n\r\n1;B;\r\n");
        std::string comma = "0,Root,\r\n";
        // With the root this makes 60 lines, numbered so that line n holds Item n-1.
        // SayWhatWentWrongAndWhere rebuilds the same texts for its findings, so the count and the
        // wording must change in both places.
        for (int i = 1; i < 60; ++i) comma += "1,Item " + std::to_string(i) + ",/i" + std::to_string(i) + ".htm,\r\n";
        write("comma.txt", comma);
        // The ninth field of the second line is its access list, with the one trustee Staff. It
        // binds only in a directory, and only when the domain is known.
        write("acl.txt", "0;Top;\r\n1;Staff page;/s.htm;;;;;;Staff,;\r\n");
        // The user admin is a member of Staff in the domain QUORVEL, so the page restricted to
        // Staff shows for admin once --directory and --domain are both given.
        write("directory.ini",
              "[WinNT://QUORVEL]\nClass=Domain\n[WinNT://QUORVEL/Staff]\nClass=Group\nMembers=WinNT://QUORVEL/admin\n"
              "[WinNT://QUORVEL/admin]\nClass=User\n");
        // The first line is a [SECTION], which is how the commands tell a legacy file from a text
        // tree. The single LID0 record is what convert counts as 1 record and 1 item.
        write("old.qve", "[HEADER]\nDate=2002-03-04 10:11:12\n[LID0]\nText=Top\n");
        // A site whose settings name files relative to its root.
        fs::create_directories(path("site/data"));
        // The content is the same as bad.txt, but the file is reached through section T of the
        // settings, so the finding must name this file and not the ini file.
        write("site/data/t.txt", "0;Root;\r\n1;A;/a;\r\nx;B;\r\n");
        // Three sound items. They fill both menu.db and new.db, which is why the page for tree P
        // prints 3 and the converts report 3 items.
        write("site/data/good.txt", "0;Root;\r\n1;A;/a.htm;\r\n1;B;/b.htm;\r\n");
        // P and Q differ only in their database path, and both paths are relative to the site
        // root. SQLite can create a missing file but not a missing folder, so nosuch/menu.db makes
        // the connection itself fail.
        write("site/quorvel.ini",
              "[_Global]\nDomain=QUORVEL\n"
              "[T]\nDataSource=TEXT\nFilePathName=/data/t.txt\n"
              "[P]\nDataSource=ODBC\nConnectString=Driver=" + std::string(kSqliteDriver) +
                  ";Database=data/menu.db\nSQLSelectString=SELECT * FROM menu ORDER BY QVITEMID\n"
                  "[Q]\nDataSource=ODBC\nConnectString=Driver=" + kSqliteDriver +
                  ";Database=nosuch/menu.db\nSQLSelectString=SELECT * FROM menu ORDER BY QVITEMID\n");
        // The query picks the section to load, P or Q. LoadItems stands on the second line of the
        // page, and the expected error for Q reports that line, so moving the line break changes
        // the message.
        write("site/count.asp",
              "<%@ Language=JavaScript %><% var db = Server.CreateObject(\"Quorvel.TreeDb\"); db.OpenDb();\n"
              "var tree = db.Trees(String(Request.QueryString(\"name\"))); tree.LoadItems();\n"
              "Response.Write(tree.Items.Count); %>");
        write("site/load.asp",
              "<%@ Language=JavaScript %><% var tree = Server.CreateObject(\"Quorvel.Tree\");\n"
              "tree.PhysicalPath = String(Request.QueryString(\"file\")); tree.LoadItems();\n"
              "Response.Write(tree.Items.Count); %>");
    }

    std::string path(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, const std::string& content) const {
        testing::writeFile(path(name), content);
    }
    // The command run in the test's folder, as a user runs it from theirs.
    Outcome run(const std::string& args) const {
        // There are two layers of quoting: the inner calls protect the folder and the executable
        // inside the script, and the outer one makes the whole script a single word for -c. The
        // arguments go in unquoted so that the shell splits them; a caller quotes any value with
        // spaces or semicolons itself. If cd fails, && keeps the command from running elsewhere.
        return testing::runProgram("/bin/sh", "-c " + q("cd " + q(dir_.path()) + " && " +
                                                        q(testing::binDir() + "/quorvel") + " " + args));
    }
    // A relative database is found from the folder that run() changes to. Convert prints its
    // connect string as given, so the expected messages call this with the same name as the
    // arguments do.
    std::string sqlite(const std::string& database) const {
        return std::string("Driver=") + kSqliteDriver + ";Database=" + database;
    }

    // GoogleTest builds a new fixture object for each test, so databases and output files made by
    // one test are not seen by another.
    testing::TempFolder dir_{"qv-messages"};
};

TEST_F(CommandMessages, SayWhatWentWrongAndWhere) {
    const std::string bad = path("bad.txt"), blank = path("blank.txt"), comma = path("comma.txt"),
                      acl = path("acl.txt"), t = path("site/data/t.txt"), out = path("out.txt");
    // Shared by the cases that load bad.txt with show, render, sitemap and convert: the detail
    // line must be the same whichever command failed.
    const std::string badLine = bad + ":3: error: the level 'x' is not a number\n";
    // Wraps a sentence in the frame that the usage errors share; these cases exit with 2, where
    // failed loads and findings exit with 1. For example, usage("show", "X") gives "quorvel tree
    // show: X: run 'quorvel tree show --help'." and a line feed.
    auto usage = [](const std::string& sub, const std::string& sentence) {
        return "quorvel tree " + sub + ": " + sentence + ": run 'quorvel tree " + sub + " --help'.\n";
    };
    // The full, uncapped list of findings: one for the file as a whole, without a line number,
    // then two for each of the 60 lines.
    std::string commaFindings = comma + ": error: the file holds no item\n";
    for (int line = 1; line <= 60; ++line) {
        // No line holds a semicolon, so its whole text is read as the level, and the text field is
        // missing. The line end is not part of the quoted level.
        std::string level = line == 1 ? "0,Root," : "1,Item " + std::to_string(line - 1) + ",/i" +
                                                         std::to_string(line - 1) + ".htm,";
        commaFindings += comma + ":" + std::to_string(line) + ": error: the level '" + level + "' is not a number\n";
        commaFindings += comma + ":" + std::to_string(line) + ": error: the item has no text\n";
    }
    // Cuts after the count-th line feed. The text must hold at least that many lines, because a
    // failed search would wrap the position back to 0. Of the 121 findings, the default cap shows
    // 100 and counts 21 more; a cap of 2 leaves 119.
    auto firstLines = [](const std::string& text, int count) {
        size_t end = 0;
        for (int i = 0; i < count; ++i) end = text.find('\n', end) + 1;
        return text.substr(0, end);
    };
    // The hints and the totals cover all findings, not just those shown, so this block is the same
    // for every cap. 121 is 1 for the file plus 2 for each of 60 lines.
    const std::string commaHints =
        "hint: 60 of the 60 lines with findings fail the same way: the level '...' is not a number\n"
        "hint: the lines read as separated by ',', not ';': try --separator ','\n"
        "121 errors, 0 warnings\n";
    // The table name comes from the SELECT of --to-add; the columns are the standard ones, spelled
    // out here because the message prints them in full.
    const std::string created =
        "created the table menu (QVITEMID INTEGER PRIMARY KEY, QVLEVEL INTEGER, QVTEXT VARCHAR(200), QVHREF "
        "VARCHAR(200), QVTARGET VARCHAR(50), QVICON VARCHAR(50), QVSHORTCUT VARCHAR(50), QVDATE VARCHAR(50), "
        "QVLIKEAFOLDER VARCHAR(10), QVACL VARCHAR(200))\n";
    // The new.db cases share everything but the cleaning statement. A statement on a table that
    // does not exist makes the convert fail after the table was created, which tests that the new
    // file is removed again.
    auto toNewDb = [&](const std::string& clean) {
        return "tree convert --text site/data/good.txt --to odbc " + q(sqlite("new.db")) +
               " --to-add 'SELECT * FROM menu' --to-clean " + q(clean);
    };

    struct Case {
        std::string args;
        int status;
        std::string out, err;
        std::string absent = "";  // a file the command must not leave behind
    };
    // The order matters, because the cases share one folder. The two refused converts must find no
    // out.txt before the lossy one writes it. For new.db, two failures must leave no file, the
    // third run creates and fills it, the fourth is refused because rows are there, and the next
    // reads those rows back into back.txt.
    const std::vector<Case> cases = {
        // A load that fails names the file and the line, for every command
        // that loads.
        {"tree show --text bad.txt", 1, "",
         "quorvel tree show: Unable to load '" + bad + "' (Error 1100) Type mismatch.\n" + badLine},
        {"tree render toc --text bad.txt", 1, "",
         "quorvel tree render: Unable to load '" + bad + "' (Error 1100) Type mismatch.\n" + badLine},
        {"tree sitemap --base https://example.org/ --text bad.txt", 1, "",
         "quorvel tree sitemap: Unable to load '" + bad + "' (Error 1100) Type mismatch.\n" + badLine},
        // Findings are capped, the rest counted, and a wrong separator told.
        {"tree check --text comma.txt", 1,
         firstLines(commaFindings, 100) + "... 21 more findings not shown (--max-findings 0 lists them all)\n" +
             commaHints,
         ""},
        {"tree check --text comma.txt --max-findings 2", 1,
         firstLines(commaFindings, 2) + "... 119 more findings not shown (--max-findings 0 lists them all)\n" +
             commaHints,
         ""},
        {"tree check --text comma.txt --max-findings 0", 1, commaFindings + commaHints, ""},
        {"tree check --text comma.txt --separator ,", 0, comma + ": no problems found\n", ""},
        // Numbers out of range say the range.
        {"tree show --depth -1 --text bad.txt", 2, "",
         usage("show", "--depth needs a whole number from 0 to 100, not '-1'")},
        {"tree show --depth abc --text bad.txt", 2, "",
         usage("show", "--depth needs a whole number from 0 to 100, not 'abc'")},
        {"tree show --depth " + std::string(300, '9') + " --text bad.txt", 2, "",
         usage("show", "--depth needs a whole number from 0 to 100, not '" + std::string(40, '9') + "...'")},
        {"tree check --max-line-length -3 --text bad.txt", 2, "",
         usage("check", "--max-line-length needs a whole number from 0 to 2147483647 (0: no limit), not '-3'")},
        {"tree check --max-findings 1.5 --text bad.txt", 2, "",
         usage("check", "--max-findings needs a whole number from 0 to 2147483647 (0: all), not '1.5'")},
        // A store of the other kind is refused.
        {"tree show --legacy acl.txt", 1, "",
         "quorvel tree show: " + acl +
             " is not a legacy editor file (it does not start with a [SECTION]); a text tree is read with --text.\n"},
        {"tree check --text old.qve", 1, "",
         "quorvel tree check: " + path("old.qve") +
             " is a legacy editor file, not a text tree (it starts with a [SECTION]); read it with --legacy.\n"},
        {"tree show --legacy old.qve", 0, "Top\n", ""},
        // A user is found in a directory; trustees bind in the tree's domain.
        {"tree show --json --user admin --text acl.txt", 2, "",
         usage("show", "--user needs --directory FILE, the directory that the user is found in")},
        {"tree check --text acl.txt --directory directory.ini", 1,
         acl + ":2: error: the trustee 'Staff' does not bind in the directory\n"
               "hint: the tree names no domain, so its trustees are looked up as written; give it with --domain "
               "NAME\n1 error, 0 warnings\n",
         ""},
        {"tree check --text acl.txt --directory directory.ini --domain QUORVEL", 0,
         acl + ": no problems found\n", ""},
        {"tree show --json --user admin --directory directory.ini --domain QUORVEL --text acl.txt", 0,
         "{\"id\":1,\"text\":\"Top\",\"href\":\"\",\"target\":\"\",\"icon\":\"\",\"folder\":true,\"children\":[{\"id\":"
         "2,\"text\":\"Staff page\",\"href\":\"/s.htm\",\"target\":\"\",\"icon\":\"\",\"folder\":false,"
         "\"children\":[]}]}\n",
         ""},
        {"tree check --ini site/quorvel.ini --tree T --domain X", 2, "",
         usage("check",
               "--domain goes with --text, --odbc or --legacy (a tree of --ini takes the Domain of its section)")},
        // Findings name the file that holds the line.
        {"tree check --ini site/quorvel.ini --tree T", 1,
         t + ":3: error: the level 'x' is not a number\n1 error, 0 warnings\n", ""},
        // Convert writes a source whole, or with --lossy what loads, and
        // says what it read and wrote.
        {"tree convert --text blank.txt --to text out.txt", 1, "",
         "quorvel tree convert: " + blank +
             " has 1 error, so the target would not get the whole tree; nothing was written (--lossy writes what "
             "loads).\n" +
             blank + ":3: error: a blank line ends the tree: the lines after it are not read\n",
         out},
        {"tree convert --text bad.txt --to text out.txt --lossy", 1, "",
         "quorvel tree convert: Unable to load '" + bad + "' (Error 1100) Type mismatch.\n" + badLine, out},
        {"tree convert --text blank.txt --to text out.txt --lossy", 0,
         "read 3 lines from " + blank + ", wrote 2 items to " + out + " (--lossy: 1 error in the source)\n", ""},
        // A new database gets the standard table with --create, and a
        // failed convert leaves no database file behind.
        {toNewDb("DELETE FROM menu"), 1, "",
         "quorvel tree convert: Open failed: [HY000] [SQLite]no such table: menu (1); --create makes the table of "
         "--to-add when it is missing.\n",
         path("new.db")},
        {toNewDb("DELETE FROM nosuch") + " --create", 1, "",
         "quorvel tree convert: Unable to save the tree 'good' (Error 1201) Execute failed: [HY000] [SQLite]no "
         "such table: nosuch (1).\n",
         path("new.db")},
        {toNewDb("DELETE FROM menu") + " --create", 0,
         created + "read 3 lines from " + path("site/data/good.txt") + ", wrote 3 items to " + sqlite("new.db") +
             "\n",
         ""},
        {toNewDb("DELETE FROM menu") + " --create", 1, "",
         "quorvel tree convert: The table of --to-add already holds rows; add --force to replace them.\n"},
        {"tree convert --odbc " + q(sqlite("new.db")) + " --select 'SELECT * FROM menu ORDER BY QVITEMID' --to text " +
             "back.txt",
         0, "read 3 rows from " + sqlite("new.db") + ", wrote 3 items to " + path("back.txt") + "\n", ""},
        {"tree convert --legacy old.qve --to text old.txt", 0,
         "read 1 record from " + path("old.qve") + ", wrote 1 item to " + path("old.txt") + "\n", ""},
        {"tree convert --text bad.txt --to text x.txt --create", 2, "",
         usage("convert", "--create goes with --to odbc")},
        {"tree convert --text bad.txt --to odbc x --to-add 'SELECT a FROM menu' --to-clean x --create", 2, "",
         usage("convert", "--create makes the table that --to-add reads, so --to-add must be 'SELECT * FROM TABLE'")},
        // Relative paths of the site's settings resolve against its root,
        // and a connection that fails names its database.
        {"page site/count.asp --root site --query name=P", 0, "3", ""},
        {"page site/count.asp --root site --query name=Q", 1, "",
         "Quorvel.Tree error '8004044d'\n : unable to load 'Q' (Error 1101) Open failed: [HY000] [SQLite]connect "
         "failed; the database is nosuch/menu.db, under " +
             path("site") + "\nsite/count.asp, line 2\n"},
    };
    // The database of tree P, made as a user makes it.
    Outcome made = run("tree convert --text site/data/good.txt --to odbc " + q(sqlite("site/data/menu.db")) +
                       " --to-add 'SELECT * FROM menu' --to-clean 'DELETE FROM menu' --create");
    // The page for tree P reads this database, so the test stops here if it was not made, and
    // shows why, instead of failing later with a less direct message.
    ASSERT_EQ(made.status, 0) << made.err;
    // The checks do not stop the loop, so one wrong message does not hide the others, and the
    // trace names the arguments of the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // Looked at right after the command, before a later case may create the same file on
        // purpose.
        if (!c.absent.empty()) {
            EXPECT_FALSE(fs::exists(c.absent)) << c.absent << " was left behind";
        }
    }
}

// `quorvel help tree` is the tree command's help, and the man page has it
// with each subcommand's.
TEST_F(CommandMessages, HelpCoversTheTreeCommand) {
    // The leading space lets each name be appended as it is: " check" gives "help tree check",
    // "tree check --help" and "Usage: quorvel tree check [OPTIONS]".
    for (const std::string sub : {"", " check", " convert"}) {
        SCOPED_TRACE(sub);
        Outcome help = run("help tree" + sub), direct = run("tree" + sub + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("Usage: quorvel tree" + sub + " [OPTIONS]"), std::string::npos) << help.out;
        // Both ways of asking must print the same text to the byte, not just the same usage line.
        EXPECT_EQ(help.out, direct.out);
    }
    EXPECT_NE(run("--help").out.find("help [page|serve|tree]"), std::string::npos);
    const std::string man = testing::binDir() + "/../share/quorvel.1.gz";
    // A build without the man page skips only the rest; the help checks above have already run and
    // still count.
    if (!fs::exists(man)) GTEST_SKIP() << "NOTICE: no man page in this build";
    Outcome page = testing::runProgram("zcat", q(man));
    // Only the section headings are looked for, in the form they have in the uncompressed man page
    // source, so the wording inside a section may change freely.
    for (const char* section : {".SH \"THE TREE COMMAND\"", ".SH \"QUORVEL TREE CHECK\"", ".SH \"QUORVEL TREE SHOW\"",
                                ".SH \"QUORVEL TREE CONVERT\"", ".SH \"QUORVEL TREE RENDER\"",
                                ".SH \"QUORVEL TREE SITEMAP\""})
        EXPECT_NE(page.out.find(section), std::string::npos) << section;
}

// The memory limit says what it bounds; a page that reaches it is told so
// and how to raise it; the default holds the benchmark's million-item tree.
TEST_F(CommandMessages, TheMemoryLimitIsExplained) {
    // The passage is matched as one piece, with its line breaks and indentation, so wrapping the
    // option's help differently fails here. It comes before the skip and is therefore checked in
    // sanitizer builds too.
    EXPECT_NE(run("page --help").out.find("  --memory-limit MIB   the memory the page may use (default 512): its\n"
                                          "                       script heap, and the address space that this\n"
                                          "                       process may add while the page runs (with 128 MiB\n"
                                          "                       of room for libraries); a page that reaches it\n"
                                          "                       is stopped. A tree of a million items takes\n"
                                          "                       about 400 MiB\n"),
              std::string::npos);
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build bounds only the script heap (the sanitizers reserve terabytes)";
#endif
    const std::string million = path("million.txt");
    // The benchmark program writes the tree, so it must be built into the same folder as the
    // command. Without its file neither run below would mean anything, hence the assertion.
    ASSERT_EQ(testing::runProgram(testing::binDir() + "/text_store_bench", "--generate 1000000 " + q(million)).status,
              0);
    // No limit is given, so this run has the default of 512 MiB, which must be enough for the
    // whole tree.
    Outcome r = run("page site/load.asp --query " + q("file=" + million));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1000000");
    // The same load with 64 MiB must fail as an ordinary load error that names the file, the limit
    // and the option to raise it, with the page and line of LoadItems.
    r = run("page site/load.asp --memory-limit 64 --query " + q("file=" + million));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Quorvel.Tree error '8004044c'\n : unable to load '" + million +
                         "' (Error 1100) Out of memory: the page reached its memory limit of 64 MiB (raise it with "
                         "--memory-limit MIB)\nsite/load.asp, line 2\n");
}

}  // namespace
}  // namespace qv
