// Pages run through the real `quorvel page` executable (found through
// QV_BIN_DIR), compared byte for byte: standard output, standard error and
// the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/run_quorvel.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using qv::testing::binDir;
using qv::testing::Outcome;
using qv::testing::runProgram;
using qv::testing::TempFolder;
using qv::testing::writeFile;

// The arguments are passed as one command line, so a value with characters special to the shell
// brings its own quotes, as in --query 'a=1&b=x+y'.
Outcome quorvel(const std::string& args) { return qv::testing::runQuorvel(args); }

// One run of a page: args is what follows "page " on the command line, and the other fields are
// the exact output, error text and exit status. The tables fill the fields by position, so their
// order must stay.
struct PageCase {
    const char* args;
    const char* out;
    const char* err;
    int status;
};

// Takes a half-open range, so a caller can run a whole table or, as LimitsStopRunawayPages does to
// time each page, a single case with &c and &c + 1. A mismatch is recorded and the next case still
// runs.
void expectRuns(const PageCase* begin, const PageCase* end) {
    for (const PageCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->args);
        Outcome r = quorvel(std::string("page ") + c->args);
        EXPECT_EQ(r.out, c->out);
        EXPECT_EQ(r.err, c->err);
        EXPECT_EQ(r.status, c->status);
    }
}

TEST(HostPage, RunsPagesThroughTheBinding) {
    // In the request case the form value %41 arrives as A and the plus sign in b=x+y as a space,
    // while the query string as a whole is printed undecoded. The single quotes keep the shell
    // from taking & as its own operator.
    static const PageCase cases[] = {
        {"pages/literal.asp", "plain <b>text</b>\r\nwith CR LF, \"quotes\", \\ and <!-- a comment -->\n", "", 0},
        {"pages/default_members.asp", "second|first|first|2|5|5|QUORVEL V4.01", "", 0},
        {"pages/let_and_byref.asp", "7|True|ok|True|alice:True|bob|True", "", 0},
        {"pages/enumerator.asp", "alice;bob;carol;|438 Quorvel.Items|alice", "", 0},
        {"pages/errors.asp", "9|Quorvel.Items|true|-2147220394|Quorvel.Tree| : The Physical path property is empty "
                             "(Error 1110) |true",
         "", 0},
        {"pages/request.asp --query 'a=1&b=x+y' --form 'f=%41' --var HTTP_HOST=example.org --var 'PATH_TRANSLATED=/p'",
         "1|x y|a=1&b=x+y|A|example.org|/p||/site/inc/part.inc", "", 0},
        {"pages/end.asp", "before", "", 0},
    };
    expectRuns(std::begin(cases), std::end(cases));
}

TEST(HostPage, IncludesStayInsideTheSiteRoot) {
    // Without --root the include '../outside.inc' is refused, and nothing is written, not even the
    // x that comes before it when the root is pages. An error raised inside an include is
    // different: the text before it is still printed, and the report names the included file and
    // its own line.
    static const PageCase cases[] = {
        {"pages/site/include.asp", "[top:part:nested:part]", "", 0},
        {"pages/site/include_error.asp", "[top:",
         "Quorvel.Items error '00000009'\nSubscript out of range\npages/site/inc/fails.inc, line 3\n", 1},
        {"pages/site/include_outside.asp", "",
         "Quorvel.Page error '80004005'\nThe include file '../outside.inc' lies outside the site root\n"
         "pages/site/include_outside.asp, line 2\n",
         1},
        // With the root one level up the same include is allowed.
        {"pages/site/include_outside.asp --root pages", "x\noutside\n", "", 0},
        {"pages/site/include_missing.asp", "",
         "Quorvel.Page error '80004005'\nThe include file 'inc/none.inc' was not found\n"
         "pages/site/include_missing.asp, line 1\n",
         1},
    };
    expectRuns(std::begin(cases), std::end(cases));
}

// Opening a pipe to read normally waits until something opens it for writing, and nothing does
// here. A host that opened the include that way would hang, so the expected result is an immediate
// error.
TEST(HostPage, IncludeOfAFifoFailsAtOnce) {
    // The process id in the name keeps test runs at the same time from sharing the folder.
    fs::path dir = fs::temp_directory_path() / ("qv-host-fifo-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "pipe.inc").c_str(), 0600), 0);
    std::ofstream(dir / "page.asp") << "<!-- #include file=\"pipe.inc\" -->";
    Outcome r = quorvel("page '" + (dir / "page.asp").string() + "'");
    EXPECT_EQ(r.status, 1);
    // The message gives the full path of the pipe, unlike the one for a missing include, which
    // repeats the name as the page wrote it.
    EXPECT_EQ(r.err, "Quorvel.Page error '80004005'\nThe include file '" + (dir / "pipe.inc").string() +
                         "' cannot be read: Invalid argument\n" + (dir / "page.asp").string() + ", line 1\n");
    fs::remove_all(dir);
}

TEST(HostPage, UncaughtErrorsReportSourceCodeAndLine) {
    // A component's error keeps its own code: '80040456' is 0x80040000 plus 1110 (0x456), the
    // number in its text, and errors.asp above sees the same value as the signed -2147220394. A
    // script's own throw, a thrown string, a TypeError and a parse error all get '80004005'.
    static const PageCase cases[] = {
        {"pages/uncaught.asp", "written before\n",
         "Quorvel.Tree error '80040456'\n : The Physical path property is empty (Error 1110) \npages/uncaught.asp, line 3\n",
         1},
        {"pages/js_errors.asp --query kind=throw", "",
         "Error error '80004005'\nmy own failure\npages/js_errors.asp, line 2\n", 1},
        {"pages/js_errors.asp --query kind=string", "", "Error error '80004005'\nplain text\npages/js_errors.asp, line 3\n",
         1},
        {"pages/js_errors.asp --query kind=type", "",
         "TypeError error '80004005'\nundefined not callable (property 'nothing' of [object Object])\n"
         "pages/js_errors.asp, line 4\n",
         1},
        {"pages/syntax.asp", "", "SyntaxError error '80004005'\nparse error\npages/syntax.asp, line 3\n",
         1},
        {"pages/language.asp", "",
         "Quorvel.Page error '80004005'\nThe scripting language 'VBScript' is not supported: pages are JavaScript\n"
         "pages/language.asp, line 1\n",
         1},
    };
    expectRuns(std::begin(cases), std::end(cases));
}

TEST(HostPage, LimitsStopRunawayPages) {
    // Each page writes "start" before it runs away, and that text must still come out: a page
    // stopped at a limit loses nothing it had written.
    static const PageCase cases[] = {
        {"pages/loop.asp --time-limit 0.2", "start",
         "Quorvel.Page error '80004005'\nThe page ran longer than its time limit of 0.2 s and was stopped\n"
         "pages/loop.asp, line 3\n",
         1},
        {"pages/alloc.asp --memory-limit 8", "start",
         "Quorvel.Page error '80004005'\nThe page used more memory than its limit of 8 MiB and was stopped (raise it "
         "with --memory-limit MIB)\n"
         "pages/alloc.asp, line 2\n",
         1},
        // A slow built-in in a loop, and a catastrophic pattern (one
        // instruction of the script) stop at the limit too.
        {"pages/join_loop.asp --time-limit 0.5", "start",
         "Quorvel.Page error '80004005'\nThe page ran longer than its time limit of 0.5 s and was stopped\n"
         "pages/join_loop.asp, line 2\n",
         1},
        {"pages/regex.asp --time-limit 0.5", "start",
         "Quorvel.Page error '80004005'\nThe page ran longer than its time limit of 0.5 s and was stopped\n"
         "pages/regex.asp, line 2\n",
         1},
    };
    // Run one at a time so that each page is timed alone.
    for (const PageCase& c : cases) {
        // The steady clock is not moved by changes of the system time, so a clock adjustment
        // during the run cannot fail or pass the test.
        auto began = std::chrono::steady_clock::now();
        expectRuns(&c, &c + 1);
        // The limit plus the process's and the engine's start and one slow
        // built-in call; the margin allows for a loaded machine, and twice
        // that for a sanitizer build, whose processes start slowly.
#if defined(__SANITIZE_ADDRESS__)
        const auto margin = std::chrono::milliseconds(3000);
#else
        // This bounds the whole run, the limit included: a page with a limit of 0.5 s has 1 s left
        // for starting up and stopping, and one with 0.2 s has 1.3 s.
        const auto margin = std::chrono::milliseconds(1500);
#endif
        EXPECT_LT(std::chrono::steady_clock::now() - began, margin) << c.args;
    }
}

// The deadline timer and a crash end the page with the report of a lost
// run. The signal comes from the test, once the page's handlers are in place
// (SIGALRM's bit in the process's caught signals, the last one set; at most
// 10 s of waiting), as the timer or a fault would send it.
TEST(HostPage, DeadlineAndCrashEndThePageWithAReport) {
    static const struct {
        // The name without SIG, as the kill command in the script takes it.
        const char* signal;
        const char* err;
        bool sanitized;  // also in a sanitizer build, which reports crashes itself
    } cases[] = {
        {"ALRM",
         "Quorvel.Page error '80004005'\nThe page ran longer than its time limit of 20 s and was stopped (its worker "
         "process was killed)\npages/loop.asp, line 0\n",
         true},
        {"SEGV",
         "Quorvel.Page error '80004005'\nThe page's worker process ended (signal 11 (Segmentation fault)): it crashed "
         "or ran out of memory\npages/loop.asp, line 0\n",
         false},
        {"ABRT",
         "Quorvel.Page error '80004005'\nThe page's worker process ended (signal 6 (Aborted)): it crashed or ran out "
         "of memory\npages/loop.asp, line 0\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
#if defined(__SANITIZE_ADDRESS__)
        if (!c.sanitized) continue;
#endif
        // Starts the page in the background and polls its SigCgt mask in /proc. Signal n is bit
        // n-1, so SIGALRM (14) is 1 << 13, or 0x2000. 500 rounds of 0.02 s make the 10 s of
        // waiting, well inside the page's limit of 20 s, so the signal that ends the page is the
        // one sent here. The final wait passes the page's exit status on as the script's.
        const std::string script = "'" + binDir() + "/quorvel' page pages/loop.asp --time-limit 20 & p=$!; " +
                                   "i=0; while [ $(( 0x$(awk '/^SigCgt/ {print $2}' /proc/$p/status) & 0x2000 )) -eq 0 ] "
                                   "&& [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done; kill -" +
                                   c.signal + " $p; wait $p";
        TempFolder folder("qv-lost");
        // The script holds single quotes and $ expressions of its own; in a file it needs no
        // further layer of quoting.
        writeFile(folder.file("run.sh"), script);
        Outcome r = runProgram("/bin/sh", "'" + folder.file("run.sh") + "'");
        // The same page prints "start" when it is stopped at its time limit; here that text is
        // lost with the run.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // A process killed by the signal itself would make wait return 128 plus its number, 139
        // for SEGV. A status of 1 means the page still ended with an ordinary exit.
        EXPECT_EQ(r.status, 1);
    }
}

TEST(HostPage, MemoryOutsideTheScriptHeapCountsAgainstTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build bounds only the script heap (the sanitizers reserve terabytes)";
#endif
    // A 2 GB file with nothing in it (sparse: it takes no disk).
    std::string big = fs::temp_directory_path() / ("qv-big-" + std::to_string(getpid()) + ".txt");
    // The stream creates the file and truncate sets its length without writing data. 2 << 30 is
    // 2147483648 bytes, which a 32-bit int cannot hold, so the cast to off_t has to come before
    // the shift.
    ASSERT_EQ(::truncate(std::ofstream(big).good() ? big.c_str() : "", off_t(2) << 30), 0);
    // Only the start of the report: the page and line that follow differ from case to case, and
    // the comparison below matches just this beginning.
    const std::string stopped = "Quorvel.Page error '80004005'\nThe page used more memory than its limit of 64 MiB "
                                "and was stopped (raise it with --memory-limit MIB)\n";
    static const struct {
        std::string args, err;
        // Whether a worker that died counts as a pass. It does unless a case says otherwise; the
        // page of many small objects must end with the proper report.
        bool mayDie = true;
    } cases[] = {
        {"pages/write_loop.asp", stopped},  // the response buffer
        {"pages/items_loop.asp", stopped},  // automation objects
        // Many small objects: the limit is met while they are released.
        {"pages/empty_items_loop.asp", stopped, false},
        // A load: the store's own error for a file it cannot hold.
        {"pages/big_file.asp --query 'file=" + big + "'",
         "Quorvel.Tree error '8004044c'\n : unable to load '" + big +
             "' (Error 1100) Out of memory: the page reached its memory limit of 64 MiB (raise it with "
             "--memory-limit MIB)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = quorvel("page " + c.args + " --memory-limit 64");
        // The status is 1 whether the page was stopped or its worker died, so it is checked before
        // the two are told apart.
        EXPECT_EQ(r.status, 1);
        // Where the allocation failed inside the engine the worker dies
        // instead (what the page wrote is lost with it); either way the
        // process stays within its bound and the page fails.
        const bool died = r.err.find("The page's worker process ended (signal") != std::string::npos;
        // rfind from position 0 tests whether the error text starts with the expected one. A death
        // of the worker is accepted instead only where the case allows it.
        EXPECT_TRUE((c.mayDie && died) || r.err.rfind(c.err, 0) == 0) << r.err;
    }
    fs::remove(big);
}

TEST(HostPage, CommandLine) {
    Outcome help = quorvel("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quorvel COMMAND", 0), 0u);
    for (const char* version : {"--version", "version"}) {
        Outcome v = quorvel(version);
        EXPECT_EQ(v.status, 0);
        // The version is a macro joined to the literals when the test is compiled, so the build
        // must define it as a string literal, the same version that it gives the executable.
        EXPECT_EQ(v.out, "quorvel " QV_PROJECT_VERSION "\n");
    }
    Outcome pageHelp = quorvel("page --help");
    EXPECT_EQ(pageHelp.status, 0);
    // Each of these words only has to appear somewhere in the help, so its wording and layout may
    // change without touching this test.
    for (const char* topic : {"--root", "--var", "--query", "--form", "--body-file", "--directory", "--time-limit",
                              "--memory-limit", "$let", "ByRef", "Enumerator", "SOURCE error 'XXXXXXXX'"}) {
        SCOPED_TRACE(topic);
        EXPECT_NE(pageHelp.out.find(topic), std::string::npos);
    }
    // Each a one-line sentence, before any page runs.
    struct Bad {
        // No status field is needed: every row must exit with 2 and print nothing on standard
        // output, which sets a wrong command line apart from a page that failed, whose status is
        // 1. The serve rows must all be refused, since a server that did start would keep running.
        const char* args;
        const char* err;
    } bad[] = {
        {"", "quorvel: No command given: run 'quorvel --help'.\n"},
        {"serve-all", "quorvel: Unknown command 'serve-all': run 'quorvel --help'.\n"},
        {"page", "quorvel: No page given: run 'quorvel page --help'.\n"},
        {"page a.asp b.asp", "quorvel: More than one page given: 'a.asp' and 'b.asp'.\n"},
        {"page a.asp --bogus", "quorvel: Unknown option --bogus: run 'quorvel page --help'.\n"},
        {"page a.asp --var x", "quorvel: The option --var needs NAME=VALUE, not 'x'.\n"},
        {"page a.asp --var", "quorvel: The option --var needs a value.\n"},
        {"page a.asp --time-limit 0", "quorvel: The option --time-limit needs a positive number, not '0'.\n"},
        {"page a.asp --body-file /no/such/body", "quorvel: The body file '/no/such/body' cannot be read.\n"},
        {"page pages/missing.asp", "quorvel: The page 'pages/missing.asp' does not exist.\n"},
        {"page pages", "quorvel: The page 'pages' is a folder, not a file.\n"},
        {"page pages/literal.asp --root /no/such/root", "quorvel: The site root '/no/such/root' does not exist.\n"},
        {"page pages/literal.asp --root pages/literal.asp",
         "quorvel: The site root 'pages/literal.asp' is not a folder.\n"},
        {"serve --listen 127.0.0.1", "quorvel: The option --listen needs HOST:PORT, not '127.0.0.1'.\n"},
        {"serve --threads 1.5", "quorvel: The option --threads needs a whole number up to 1024, not '1.5'.\n"},
        {"serve --root /no/such/root", "quorvel: The site root '/no/such/root' does not exist.\n"},
        {"page pages/literal.asp --directory ldap://h/",
         "quorvel: The directory ldap://h/ needs --directory-config FILE (the base DNs and the bind settings).\n"},
        {"serve --directory d.ini --directory-config l.ini",
         "quorvel: The option --directory-config needs --directory ldap://HOST:PORT/ or ldaps://HOST:PORT/.\n"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args);
        Outcome r = quorvel(b.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, b.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(HostPage, BodyFileAndPostedForm) {
    TempFolder folder("qv-body");
    const std::string body = folder.file("body");
    // The CR LF inside and the missing line end after the last word check that the body reaches
    // the page byte for byte. No option names the method: giving a body file is enough to make the
    // request a POST.
    writeFile(body, "raw\r\nbody");
    Outcome r = quorvel("page pages/body.asp --body-file '" + body + "'");
    EXPECT_EQ(r.out, "POST|raw\r\nbody");
    EXPECT_EQ(r.status, 0);
}

TEST(HostPage, LibraryThatFailsToLoadIsNamed) {
    // A copy of the host beside the platform and the core, without the add-on.
    TempFolder folder("qv-host-copy");
    const fs::path dir = folder.path();
    // These three are enough for the executable to start and read its command line, so the failure
    // comes from looking for libquorvelfw.so, which is left out, beside the copy.
    for (const char* file : {"quorvel", "libqvplatform.so", "libquorvel.so"})
        fs::copy_file(fs::path(binDir()) / file, dir / file, fs::copy_options::overwrite_existing);
    // Called directly with the copied executable, because quorvel() would not run the copy.
    Outcome r = runProgram((dir / "quorvel").string(), "page pages/literal.asp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string library = (dir / "libquorvelfw.so").string();
    // What follows the second colon is the system loader's own message, which varies between
    // systems, so the test fixes only the text before it and the full stop at the end.
    EXPECT_EQ(r.err.rfind("quorvel: The component library '" + library + "' cannot be loaded: " + library + ": ", 0), 0u)
        << r.err;
    EXPECT_TRUE(r.err.ends_with(".\n")) << r.err;
}

}  // namespace
