// `quorvel tree` run as a user runs it: bad command lines, check, show,
// convert between stores and back, render against a page that does the
// same, and the progress bar on a terminal only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "tests/support/file_helpers.h"
#include "tests/support/run_quorvel.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::readFile;
using testing::runQuorvel;

// Runs the quorvel program on trees kept in text files, the registry and databases, and compares
// its exit status, standard output and standard error. Tests build one shell command as a string,
// quote its values with q, and get an Outcome from runQuorvel; the progress test calls the shell
// itself because it needs a terminal. The fixture gives a test its own folder, and a derived
// fixture adds a table that is made before and dropped after each database test. Much of the
// expected text comes from one sample menu, so a change to that file reaches many tests.
constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
// Used by the fixture to make its table. The item number is a plain integer here, whereas the
// table that --create makes has it as primary key.
constexpr const char* kColumns =
    "QVITEMID INTEGER, QVLEVEL INTEGER, QVTEXT VARCHAR(200), QVHREF VARCHAR(200), QVTARGET VARCHAR(50), "
    "QVICON VARCHAR(50), QVSHORTCUT VARCHAR(50), QVDATE VARCHAR(50), QVLIKEAFOLDER VARCHAR(10), QVACL VARCHAR(200)";

// A shell word holding `text` exactly.
std::string q(const std::string& text) {
    // Nothing is special to the shell between single quotes except the quote itself. That one is
    // written by closing the string, adding an escaped quote and opening it again: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Made absolute when the program starts, so the tests must be started in the folder that holds
// tree/menu.txt. The same string goes into the commands and into the messages expected back.
const std::string kMenu = fs::absolute("tree/menu.txt").string();

class TreeCommand : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.file(name); }
    // Returns the full path, so a call can fill a variable that is then used both in the command
    // and in the expected output.
    std::string write(const std::string& name, const std::string& content) const {
        testing::writeFile(path(name), content);
        return path(name);
    }

    testing::TempFolder dir_{"qv-tree-cli"};
};

TEST_F(TreeCommand, BadCommandLinesGiveOneClearLine) {
    struct Case {
        // Goes to the shell as it stands, so a value with blanks or semicolons has to pass through
        // q first.
        std::string args;
        // 2 for a command line that is wrong in itself, 1 for a well-formed command that fails on
        // its store.
        int status;
        std::string err;  // exact, or the start of it when it ends with "..."
    };
    const std::string missing = path("missing.txt");
    // Builds the frame shared by a subcommand's usage errors, so the table holds just the sentence
    // that differs.
    auto usage = [](const std::string& sub, const std::string& sentence) {
        return "quorvel tree " + sub + ": " + sentence + ": run 'quorvel tree " + sub + " --help'.\n";
    };
    const std::vector<Case> cases = {
        {"tree frob", 2, "quorvel tree: Unknown subcommand 'frob': run 'quorvel tree --help'.\n"},
        {"tree", 2, "quorvel tree: No subcommand given: run 'quorvel tree --help'.\n"},
        {"tree show", 2,
         usage("show",
               "No store given (--ini FILE --tree NAME, --text FILE, --odbc CONNECTION --select SQL or "
               "--legacy FILE)")},
        {"tree check --text a.txt --legacy b.qve", 2,
         usage("check", "Two stores given, --text and --legacy (name one)")},
        {"tree check --text a.txt --tree Main", 2, usage("check", "--tree goes with --ini")},
        {"tree check --ini a.ini", 2, usage("check", "--ini needs --tree NAME")},
        {"tree show --odbc " + q("Driver=x;PWD=secret"), 2, usage("show", "--odbc needs --select SQL")},
        {"tree check --text a.txt --frob", 2, usage("check", "The following argument was not expected: --frob")},
        {"tree check --odbc x PWD=secret --select s", 2,
         usage("check", "The following argument was not expected: PWD=****")},
        {"tree render menu --text a.txt", 2, usage("render", "Kind: menu not in {toc,popup,ticker}")},
        {"tree convert --text a.txt --to text", 2, usage("convert", "--to: At least 2 required but received 1")},
        {"tree convert --text a.txt --to csv x", 2, usage("convert", "--to csv: the kind is text or odbc")},
        {"tree show --text " + q(missing), 1,
         "quorvel tree show: Cannot read " + missing + ": No such file or directory.\n"},
        {"tree check --legacy " + q(dir_.path()), 1,
         "quorvel tree check: Cannot read " + dir_.path() + ": it is a folder.\n"},
        {"tree show --ini ../../site/quorvel.ini --tree Nosuch", 1,
         "quorvel tree show: " + fs::absolute("../../site/quorvel.ini").lexically_normal().string() +
             " has no tree named 'Nosuch'.\n"},
        {"tree check --odbc " +
             q(std::string("Driver=") + kSqliteDriver + ";Database=" + path("x.db") + ";PWD=secret") + " --select " +
             q("SELECT * FROM nosuch"),
         1, "quorvel tree check: Unable to check 'database' (Error 1410) ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = runQuorvel(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // An expected text ending in three dots is compared up to them, because what follows comes
        // from the database driver. Counting line feeds still holds the message to one line.
        if (c.err.size() > 3 && c.err.substr(c.err.size() - 3) == "...") {
            EXPECT_EQ(r.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3));
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        // Three of the cases carry this password. In one, the connection string is left unquoted,
        // so the shell splits it and PWD=secret arrives as a stray argument; the message must mask
        // it as PWD=****.
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << "a password reached standard error";
        EXPECT_FALSE(fs::exists(missing)) << "a command created the file it was to read";
    }
}

TEST_F(TreeCommand, EverySubcommandHasHelp) {
    // Each name ends in a blank so that it joins directly to --help. The empty one asks for the
    // help of tree itself.
    for (const std::string sub : {"", "check ", "show ", "convert ", "render ", "sitemap "}) {
        SCOPED_TRACE(sub);
        Outcome r = runQuorvel("tree " + sub + "--help");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: quorvel tree " + sub), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(TreeCommand, CheckPrintsEveryFindingAndSetsTheStatus) {
    const std::string file = write("bad.txt", "0;Root;;;;home;\r\n2;A;/a b;\r\n1;;;;;home;\r\n");
    Outcome r = runQuorvel("tree check --text " + q(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, file + ":2: error: level 2 is more than one deeper than the line before it (level 0)\n" + file +
                         ":2: error: the link '/a b' is not a URL or a path\n" + file +
                         ":3: error: the item has no text\n" + file +
                         ":3: error: the shortcut 'home' is already used on line 1\n4 errors, 0 warnings\n");
    EXPECT_EQ(r.err, "");

    r = runQuorvel("tree check --json --text " + q(file));
    EXPECT_EQ(r.status, 1);
    nlohmann::json json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["store"], file);
    EXPECT_EQ(json["errors"], 4);
    EXPECT_EQ(json["findings"].size(), 4u);
    EXPECT_EQ(json["findings"][2],
              (nlohmann::json{{"line", 3}, {"severity", "error"}, {"message", "the item has no text"}}));

    r = runQuorvel("tree check --text " + q(kMenu));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kMenu + ": no problems found\n");

    // Warnings alone do not fail the check; JSON stays valid over bytes
    // that are not UTF-8.
    const std::string latin1 = write("latin1.txt", "0;R\xe9sum\xe9;\r\n");
    r = runQuorvel("tree check --json --text " + q(latin1));
    EXPECT_EQ(r.status, 0);
    // The parser throws on bytes that are not valid UTF-8, so getting past this line shows that
    // the two \xe9 bytes were not copied raw into the output.
    json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["warnings"], 1);
    EXPECT_EQ(json["findings"][0]["severity"], "warning");
}

TEST_F(TreeCommand, ShowPrintsAnOutline) {
    Outcome r = runQuorvel("tree show --text " + q(kMenu));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Site map  [folder]\n"
              "  Products  </products/>  target=main  shortcut=products  [folder]  acl=Sales,Staff\n"
              "    Widgets \xe2\x80\x93 'small'  </products/widgets.htm>  target=main  shortcut=widgets\n"
              "    Gadgets  </products/gadgets.htm>\n"
              "  Contact  </contact.htm>  target=main  shortcut=contact\n");
    // The depth counts levels below the starting item, so 1 gives the root and its children and 0
    // gives the item alone.
    r = runQuorvel("tree show --depth 1 --text " + q(kMenu));
    EXPECT_EQ(r.out,
              "Site map  [folder]\n"
              "  Products  </products/>  target=main  shortcut=products  [folder]  acl=Sales,Staff\n"
              "  Contact  </contact.htm>  target=main  shortcut=contact\n");
    // The indent starts again at the chosen item, and [folder] stays although the depth hides the
    // children.
    r = runQuorvel("tree show --from products --depth 0 --text " + q(kMenu));
    EXPECT_EQ(r.out, "Products  </products/>  target=main  shortcut=products  [folder]  acl=Sales,Staff\n");
    r = runQuorvel("tree show --from widgets --text " + q(kMenu));
    EXPECT_EQ(r.out, "Widgets \xe2\x80\x93 'small'  </products/widgets.htm>  target=main  shortcut=widgets\n");
    // Control characters of a tree cannot drive the terminal that shows it.
    const std::string hostile = write("hostile.txt", "0;Title\x1b[31mred\x07;/x\x1b[2J;\r\n");
    r = runQuorvel("tree show --text " + q(hostile));
    // Each control byte comes out as four visible characters, such as \x1b, while the printable
    // rest of the sequence is kept.
    EXPECT_EQ(r.out, "Title\\x1b[31mred\\x07  </x\\x1b[2J>\n");
    r = runQuorvel("tree show --from nosuch --text " + q(kMenu));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel tree show: No item of " + kMenu + " has the shortcut 'nosuch'.\n");
}

TEST_F(TreeCommand, ConvertRefusesToOverwriteWithoutForce) {
    const std::string target = write("target.txt", "keep me\r\n");
    Outcome r = runQuorvel("tree convert --text " + q(kMenu) + " --to text " + q(target));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel tree convert: " + target + " exists; add --force to replace it.\n");
    // The refusal must come before anything is written, so the old content is compared and not
    // just the status.
    EXPECT_EQ(readFile(target), "keep me\r\n");
    r = runQuorvel("tree convert --text " + q(kMenu) + " --to text " + q(target) + " --force");
    EXPECT_EQ(r.status, 0) << r.err;
    // The two numbers differ because one line of the sample is not an item; the outline test
    // prints the same five items. That line is still written back, or the files would not be
    // equal.
    EXPECT_EQ(r.out, "read 6 lines from " + kMenu + ", wrote 5 items to " + target + "\n");
    EXPECT_EQ(readFile(target), readFile(kMenu));
    // The folder held one file before the command, so another name here could only come from the
    // save.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename(), "target.txt") << "the atomic save left a file behind";
}

// text -> database -> text gives back the same bytes, into SQLite and
// PostgreSQL; a table that holds rows is replaced only with --force.
class ConvertThroughDatabase : public TreeCommand, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgres") {
            const char* cs = std::getenv("QV_PG_CONNECT");
            // Skipping leaves SetUp at once, with admin_ still null. TearDown runs all the same,
            // which is why it tests the pointer first.
            if (!cs || !*cs) GTEST_SKIP() << "NOTICE: PostgreSQL tree convert tests skipped: QV_PG_CONNECT is not set";
            connect_ = cs;
        } else {
            // The database file lies in the test's own folder, so each SQLite test starts with a
            // new one.
            connect_ = std::string("Driver=") + kSqliteDriver + ";Database=" + path("menu.db");
        }
        // The process number keeps runs that share one PostgreSQL server out of each other's
        // tables.
        table_ = "qvt_tree_cli_" + std::to_string(getpid());
        admin_ = make<Connection>();
        admin_->open(connect_);
        // Numbers of processes are used again, so a run that broke off may have left a table of
        // this name.
        admin_->execute("DROP TABLE IF EXISTS " + table_);
        admin_->execute("CREATE TABLE " + table_ + " (" + kColumns + ")");
    }
    void TearDown() override {
        if (admin_) admin_->execute("DROP TABLE IF EXISTS " + table_);
        // Lets go of the connection while the folder with the SQLite file still exists; the folder
        // is a member of the base class and is destroyed later.
        admin_ = nullptr;
    }
    // Without --force, so that a caller can test the refusal and then append the option. The add
    // and clean statements must name the same table, as the rows being replaced are found and
    // removed through them.
    std::string toDatabase(const std::string& source) const {
        return "tree convert --text " + q(source) + " --to odbc " + q(connect_) + " --to-add " +
               q("SELECT * FROM " + table_) + " --to-clean " + q("DELETE FROM " + table_);
    }
    // The order matters: a row holds a level and no parent, so its place after the rows before it
    // decides where it hangs. SQL promises no order without ORDER BY. The caller adds the target.
    std::string fromDatabase() const {
        return "tree convert --odbc " + q(connect_) + " --select " +
               q("SELECT * FROM " + table_ + " ORDER BY QVITEMID");
    }

    std::string connect_, table_;
    Ref<Connection> admin_;
};

TEST_P(ConvertThroughDatabase, GivesBackTheSameBytes) {
    // No --force is needed here, as SetUp has just made the table empty.
    Outcome r = runQuorvel(toDatabase(kMenu));
    ASSERT_EQ(r.status, 0) << r.err;
    r = runQuorvel(fromDatabase() + " --to text " + q(path("back.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("back.txt")), readFile(kMenu));

    // The rows are checked as rows.
    r = runQuorvel("tree check --odbc " + q(connect_) + " --select " +
                   q("SELECT * FROM " + table_ + " ORDER BY QVITEMID"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    // A tree of one item, so a row left over from the sample would show in the text read back.
    const std::string other = write("other.txt", "0;Other;\r\n");
    r = runQuorvel(toDatabase(other));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvel tree convert: The table of --to-add already holds rows; add --force to replace them.\n");
    r = runQuorvel(toDatabase(other) + " --force");
    EXPECT_EQ(r.status, 0) << r.err;
    // back.txt exists from the first half, hence --force. If this command failed, the old content
    // would fail the comparison below.
    r = runQuorvel(fromDatabase() + " --to text " + q(path("back.txt")) + " --force");
    // A written line has all its fields, empty ones included, so a short line comes back longer
    // than it went in. The sample survives byte for byte because it is already in this form.
    EXPECT_EQ(readFile(path("back.txt")), "0;Other;;;;;;;;\r\n");
}

TEST_P(ConvertThroughDatabase, CheckReportsRows) {
    admin_->execute("INSERT INTO " + table_ + " (QVITEMID, QVLEVEL, QVTEXT) VALUES (1, 0, 'Root')");
    admin_->execute("INSERT INTO " + table_ + " (QVITEMID, QVLEVEL, QVTEXT) VALUES (2, 2, 'Deep')");
    // The text is NULL rather than an empty string, and is reported in the same words as an empty
    // field of a text file. Level 1 after level 2 is no fault, since a tree may go back up.
    admin_->execute("INSERT INTO " + table_ + " (QVITEMID, QVLEVEL, QVTEXT) VALUES (3, 1, NULL)");
    Outcome r = runQuorvel("tree check --odbc " + q(connect_) + " --select " +
                           q("SELECT * FROM " + table_ + " ORDER BY QVITEMID"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "row 2: error: level 2 is more than one deeper than the row before it (level 0)\n"
              "row 3: error: the item has no text\n"
              "2 errors, 0 warnings\n");
}

// --create makes the standard table where it is missing, and a convert
// that fails afterwards takes it away again.
TEST_P(ConvertThroughDatabase, CreateMakesTheTableAndUndoesIt) {
    // A second name, which SetUp does not create, so that --create finds nothing there. TearDown
    // does not know it either, so this test drops it itself.
    const std::string table = table_ + "_made";
    admin_->execute("DROP TABLE IF EXISTS " + table);
    // The clean statement is the one thing that changes between the failing and the succeeding
    // run.
    auto convert = [&](const std::string& clean) {
        return runQuorvel("tree convert --text " + q(kMenu) + " --to odbc " + q(connect_) + " --to-add " +
                          q("SELECT * FROM " + table) + " --to-clean " + q(clean) + " --create");
    };
    // The clean statement names a table that does not exist, so the command fails after --create
    // has done its work.
    Outcome r = convert("DELETE FROM " + table + "_nosuch");
    EXPECT_EQ(r.status, 1);
    // Compared by its start, because the rest of the line is the driver's wording and differs
    // between databases.
    EXPECT_EQ(r.err.rfind("quorvel tree convert: Unable to save the tree 'menu' (Error 1201) ", 0), 0u) << r.err;
    // Selecting from the table must now fail, which shows that it was taken away again.
    r = runQuorvel("tree check --odbc " + q(connect_) + " --select " + q("SELECT * FROM " + table));
    EXPECT_EQ(r.status, 1) << "the table that the failed convert made is still there";

    r = convert("DELETE FROM " + table);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("created the table " + table + " (QVITEMID INTEGER PRIMARY KEY, ", 0), 0u) << r.out;
    r = runQuorvel("tree convert --odbc " + q(connect_) + " --select " +
                   q("SELECT * FROM " + table + " ORDER BY QVITEMID") + " --to text " + q(path("back.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("back.txt")), readFile(kMenu));
    admin_->execute("DROP TABLE IF EXISTS " + table);
}

// Runs each test of the fixture once per name; SetUp treats any name but postgres as SQLite.
INSTANTIATE_TEST_SUITE_P(Databases, ConvertThroughDatabase, ::testing::Values("sqlite", "postgres"));

TEST_F(TreeCommand, RenderWritesWhatAPageWrites) {
    struct Case {
        // The command line and the page name the same renderer differently, for example popup and
        // POPUPMENU.
        std::string kind, templateType;
    };
    for (const Case& c : {Case{"toc", "TOC"}, Case{"popup", "POPUPMENU"}, Case{"ticker", "TICKER"}}) {
        SCOPED_TRACE(c.kind);
        Outcome page =
            runQuorvel("page tree/render.asp --query " + q("kind=" + c.templateType + "&key=IMAGEPATH&value=/img"));
        ASSERT_EQ(page.status, 0) << page.err;
        Outcome cli = runQuorvel("tree render " + c.kind + " --text " + q(kMenu) + " --set IMAGEPATH=/img");
        ASSERT_EQ(cli.status, 0) << cli.err;
        // Two empty or nearly empty outputs would also be equal, so a minimum size makes the
        // comparison mean something.
        EXPECT_GT(cli.out.size(), 500u);
        EXPECT_EQ(cli.out, page.out);
    }
    // A tree of the registry, handed to the renderer as tree.asp hands it.
    const std::string ini = fs::canonical("../../site/quorvel.ini").string();
    Outcome page = runQuorvel("page tree/render.asp --root ../../site --query " +
                              q("kind=TOC&key=IMAGEPATH&value=/img&tree=Main&ini=" + ini));
    ASSERT_EQ(page.status, 0) << page.err;
    Outcome cli = runQuorvel("tree render toc --ini " + q(ini) + " --tree Main --set IMAGEPATH=/img");
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_NE(cli.out.find("Products"), std::string::npos);
    EXPECT_EQ(cli.out, page.out);
}

// A text tree: its start line, a root and `children` items below it, or
// one chain of items down to `depth` levels.
std::string wideTree(int children) {
    std::string text = "-1;Start;/;_top;\r\n0;Home;/;;\r\n";
    for (int i = 1; i <= children; ++i) text += "1;Item " + std::to_string(i) + ";/i.html;;\r\n";
    return text;
}
std::string deepTree(int depth) {
    std::string text = "-1;Start;/;_top;\r\n";
    // Both ends count: a depth of 101 gives levels 0 to 101, one level more than is loaded.
    for (int level = 0; level <= depth; ++level)
        text += std::to_string(level) + ";Level " + std::to_string(level) + ";/l.html;;\r\n";
    return text;
}

TEST_F(TreeCommand, RenderersDrawTreesAtTheirLimits) {
    const std::string fits = write("fits.txt", wideTree(32766));  // 32,767 items with the root
    // One child more makes 32,768 items with the root, which the table of contents and the ticker
    // refuse and the popup menu still draws.
    const std::string over = write("over.txt", wideTree(32767));
    // Lines below level 100 are not loaded: level 100 has children that
    // are not there.
    const std::string deep = write("deep.txt", deepTree(101));
    const std::string toc = "Overflow: the table of contents can hold at most 32,767 items; draw a Navigator view";
    const std::string ticker = "Overflow: the ticker can hold at most 32,767 items; draw a Navigator view";
    static const struct {
        const char* kind;
        const std::string& file;
        int status;
        const std::string& error;  // the start of the one line on standard error
    } cases[] = {
        {"toc", fits, 0, ""}, {"ticker", fits, 0, ""},       {"popup", fits, 0, ""},
        {"toc", over, 1, toc}, {"ticker", over, 1, ticker}, {"popup", over, 0, ""},
        {"toc", deep, 0, ""}, {"ticker", deep, 0, ""},       {"popup", deep, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.file);
        Outcome r = runQuorvel("tree render " + std::string(c.kind) + " --text " + q(c.file));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.error.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.rfind("quorvel tree render: " + c.error, 0), 0u) << r.err;
        }
        // A refused tree has no drawing to look into.
        if (c.status != 0) continue;
        // Compares addresses, not text, to tell which tree the case uses. The text looked for is
        // the last item of the wide tree that fits, or the deepest level that is loaded.
        EXPECT_NE(r.out.find(&c.file == &deep ? "Level 100" : "Item 32766"), std::string::npos);
        EXPECT_EQ(r.out.find("Level 101"), std::string::npos);
    }
    // The popup menu draws level 100 as a folder with no sub-menu array
    // (the client library takes a missing array for no sub-menu).
    Outcome popup = runQuorvel("tree render popup --text " + q(deep));
    // Searches from the end, since the item meant is the last thing drawn. The comparison below
    // runs on to the closing script tag, so an array written after it would fail.
    const size_t last = popup.out.rfind("Level 100");
    ASSERT_NE(last, std::string::npos);
    const std::string drawn = "Level 100\",'/l.html','',1)\r\n</SCRIPT>";
    EXPECT_EQ(popup.out.substr(last, drawn.size()), drawn);
}

// The sitemap and the JSON are the Navigator's: what an anonymous visitor
// may see (Products has an access list, so its branch is left out).
TEST_F(TreeCommand, SitemapAndJsonComeFromTheNavigator) {
    Outcome r = runQuorvel("tree sitemap --base https://www.example.org/ --text " + q(kMenu));
    ASSERT_EQ(r.status, 0) << r.err;
    // The root has no link and so gives no entry. The slash that ends the base and the one that
    // starts the path become a single slash.
    EXPECT_EQ(r.out,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
              "<url><loc>https://www.example.org/contact.htm</loc></url>\n"
              "</urlset>\n");
    r = runQuorvel("tree sitemap --base nope --text " + q(kMenu));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quorvel tree sitemap: Invalid base URL 'nope' (Error 1401) ", 0), 0u) << r.err;

    r = runQuorvel("tree show --json --depth 1 --text " + q(kMenu));
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["text"], "Site map");
    // The plain outline at this depth shows two children; the JSON leaves out Products, which has
    // an access list.
    ASSERT_EQ(json["children"].size(), 1u);
    EXPECT_EQ(json["children"][0]["text"], "Contact");
    r = runQuorvel("tree show --json --from contact --text " + q(kMenu));
    // Contact is fifth in the full outline, after Site map, Products, Widgets and Gadgets. Items
    // that the visitor may not see therefore still use up their numbers.
    EXPECT_EQ(nlohmann::json::parse(r.out)["id"], 5);
}

// The bar is drawn on a terminal (here a pseudo-terminal that `script`
// makes) and never into a pipe or a file.
TEST_F(TreeCommand, ProgressShowsOnATerminalOnly) {
    std::string big;
    for (int i = 0; i < 200000; ++i) big += i == 0 ? "0;Root;\r\n" : "1;Item " + std::to_string(i) + ";/i.htm;\r\n";
    const std::string file = write("big.txt", big);
    // The assignment in front sets the variable for this one command. The same string is used for
    // both runs, so they differ only in where standard error goes.
    const std::string command = "QV_PROGRESS_DELAY_MS=0 " + q(std::string(std::getenv("QV_BIN_DIR")) + "/quorvel") +
                                " tree check --text " + q(file);
    const std::string typescript = path("typescript");
    // The command already holds quoted words and is quoted once more to pass as one argument of
    // script. Standard output is thrown away inside the terminal, so the typescript holds what
    // went to standard error. With -e, script returns the command's own status, so the 0 covers
    // the check as well.
    ASSERT_EQ(std::system(("script -qec " + q(command + " >/dev/null") + " " + q(typescript) + " >/dev/null").c_str()),
              0);
    const std::string screen = readFile(typescript);
    EXPECT_NE(screen.find("\rchecking "), std::string::npos) << screen;
    // A carriage return followed by the sequence that clears to the end of the line.
    EXPECT_NE(screen.find("\r\033[K"), std::string::npos) << "the bar is erased at the end";

    // Standard error is now a file, where not even the erasing sequence may appear.
    ASSERT_EQ(std::system((command + " >/dev/null 2>" + q(path("err"))).c_str()), 0);
    EXPECT_EQ(readFile(path("err")), "");
}

// A million-item file is checked whole, in one pass that neither recurses
// nor reports sound items (bench/tree_command measures how fast).
TEST_F(TreeCommand, AMillionItemFileIsCheckedWhole) {
    std::string big = "-1;Home;/;_top;\r\n0;Root;/;;;root;;YES;;\r\n";
    // 60 MiB, or 62,914,560 bytes, set aside once. A line below takes at most 57 bytes, so a
    // million of them fit without the string having to grow and copy itself.
    big.reserve(60u << 20);
    // The 999,999 lines and the root make a million items. Levels run 1, 2, 3, 1, 2, 3, so none is
    // more than one deeper than the line before, and the number in each shortcut keeps it unique.
    // Either fault would add findings and break the expected output.
    for (int i = 1; i < 1000000; ++i)
        big += std::to_string(1 + (i - 1) % 3) + ";Item " + std::to_string(i) + ";/items/" + std::to_string(i) +
               ".htm;main;;s" + std::to_string(i) + ";;;Staff,;\r\n";
    const std::string file = write("million.txt", big);
    Outcome r = runQuorvel("tree check --text " + q(file));
    // A failure could print a finding for each item, so the message is cut to 500 characters.
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 500);
    EXPECT_EQ(r.out, file + ": no problems found\n");
}

}  // namespace
}  // namespace qv
