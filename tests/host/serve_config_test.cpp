// `quorvel serve --config FILE`: the options of the serve command read from
// an INI file, with the command line winning, and the errors of bad files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace {

using qv::CommandLine;
using qv::testing::TempFolder;
using qv::testing::writeFile;

// Feeds argument lists and small INI files to CommandLine::parse and checks the fields it fills or
// the exact sentence it throws. The parse helper plays the part of main's argument vector, and
// usageError turns a thrown UsageError into a string that can be compared. The fixture holds a
// path, conf, which a test that needs a file writes before it parses. The tests go from the kinds
// of values, through the command line's precedence over the file, to the wording of errors.
CommandLine parse(std::vector<std::string> args) {
    // The pointers borrow from args, so args must stay alive and unchanged until the call below is
    // over. The first entry stands for the program name, as in main.
    std::vector<const char*> argv{"quorvel"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return CommandLine::parse(int(argv.size()), argv.data());
}

std::string usageError(std::vector<std::string> args) {
    try {
        parse(std::move(args));
    } catch (const CommandLine::UsageError& e) {
        return e.what();
    }
    // Differs from each expected sentence, so input that is wrongly accepted shows up as a
    // mismatch.
    return "(no error)";
}

class ServeConfig : public ::testing::Test {
protected:
    // Must stay declared before conf, whose initialiser calls it: members are initialised in order
    // of declaration.
    TempFolder folder{"qv-serve-config"};
    std::string conf = folder.file("quorvel.conf");
};

TEST_F(ServeConfig, EachKindOfKeySetsItsOption) {
    // The file is awkward on purpose: a byte order mark, CRLF line ends, a quoted value, a key
    // with a capital letter, a comma at the end of a list and a key with no value must all be
    // accepted.
    writeFile(conf,
              "\xEF\xBB\xBF; the service's settings\r\n"
              "[serve]\r\n"
              "root = \"" + folder.path() + "\"\r\n"
              "Listen = [::1]:9000\r\n"
              "threads = 3\r\n"
              "time-limit = 2.5\r\n"
              "server-name = a.example, b.example:8443,\r\n"
              "show-errors = yes\r\n"
              "log-health = true\r\n"
              "trusted-proxy = 10.0.0.0/8, ::1\r\n"
              "access-log = -\r\n"
              "answer-memory-mb = 100\r\n"
              "answer-memory-per-connection-mb = 10\r\n"
              "body-memory-mb = 20\r\n"
              "metrics-listen = [::1]:9100\r\n"
              "workers =\r\n"
              "directory = " + folder.file("directory.ini") + "\r\n");
    CommandLine line = parse({"serve", "--config", conf});
    EXPECT_EQ(line.command, CommandLine::Command::Serve);
    EXPECT_EQ(line.serve.root, folder.path());
    // The brackets of [::1]:9000 only keep the address's colons apart from the port's; the stored
    // host has none.
    EXPECT_EQ(line.serve.host, "::1");
    EXPECT_EQ(line.serve.port, 9000);
    EXPECT_EQ(line.serve.threads, 3u);
    // The file gives seconds and the field counts milliseconds: 2.5 becomes 2500.
    EXPECT_EQ(line.serve.limits.time.count(), 2500);
    // The comma that ends the list adds no empty name.
    EXPECT_EQ(line.serve.serverNames, (std::vector<std::string>{"a.example", "b.example:8443"}));
    EXPECT_TRUE(line.serve.showErrors);
    EXPECT_TRUE(line.serve.logHealth);
    EXPECT_TRUE(line.serve.trustedProxies.contains("10.1.2.3"));
    EXPECT_TRUE(line.serve.trustedProxies.contains("::1"));
    EXPECT_FALSE(line.serve.trustedProxies.contains("192.0.2.1"));
    EXPECT_EQ(line.serve.accessLog, "-");
    // Megabytes here are units of 2^20 bytes, so 100 gives 104,857,600.
    EXPECT_EQ(line.serve.answerMemoryBytes, size_t(100) << 20);
    EXPECT_EQ(line.serve.answerMemoryPerConnectionBytes, size_t(10) << 20);
    EXPECT_EQ(line.serve.bodyMemoryBytes, size_t(20) << 20);
    EXPECT_EQ(line.serve.metricsHost, "::1");
    EXPECT_EQ(line.serve.metricsPort, std::optional<uint16_t>(9100));
    EXPECT_EQ(line.serve.workers, 0u);  // empty: the default
    // One key fills two fields, the serve options' and the command line's own.
    EXPECT_EQ(line.serve.directoryFile, folder.file("directory.ini"));
    EXPECT_EQ(line.directoryFile, folder.file("directory.ini"));
}

TEST_F(ServeConfig, CommandLineWins) {
    // This root does not exist and is an error when it counts, so the parse succeeds only if
    // --root replaces it before the check.
    writeFile(conf, "[serve]\nroot = /no/such/root\nthreads = 3\nworkers = 2\nserver-name = a.example, b.example\n"
                    "show-errors = false\n");
    // --threads stands before --config and still wins, so precedence does not depend on the order
    // of the arguments.
    CommandLine line = parse({"serve", "--threads", "5", "--config=" + conf, "--server-name", "c.example",
                              "--root", folder.path(), "--show-errors"});
    EXPECT_EQ(line.serve.root, folder.path());
    EXPECT_EQ(line.serve.threads, 5u);
    EXPECT_EQ(line.serve.workers, 2u);
    // A list from the command line replaces the file's list; the two are not joined.
    EXPECT_EQ(line.serve.serverNames, std::vector<std::string>{"c.example"});
    EXPECT_FALSE(line.serve.metricsPort);  // off unless asked for
    EXPECT_TRUE(line.serve.showErrors);
}

TEST_F(ServeConfig, BadFilesAreOneSentenceNamingFileAndKey) {
    // Lower case for use inside a sentence; the cases that begin with these words spell them out.
    const std::string file = "the configuration file '" + conf + "'";
    // Keys and section names match whatever their case, so Threads repeats threads and [Serve]
    // repeats [serve], while the message keeps the file's spelling. A bad entry in a list is named
    // alone, as with 'nowhere'.
    struct Case {
        const char* text;  // nullptr: no file
        std::string error;
    } cases[] = {
        {nullptr, "The configuration file '" + conf + "' cannot be read."},
        {"[serve]\nbogus = 1\n", "Unknown key bogus in " + file + ": run 'quorvel serve --help'."},
        {"[serve]\nconfig = other.conf\n", "Unknown key config in " + file + ": run 'quorvel serve --help'."},
        {"[serve]\nthreads = 1.5\n",
         "The key threads in " + file + " needs a whole number up to 1024, not '1.5'."},
        {"[serve]\nlisten = 127.0.0.1\n", "The key listen in " + file + " needs HOST:PORT, not '127.0.0.1'."},
        {"[serve]\nmetrics-listen = :9100\n", "The key metrics-listen in " + file + " needs HOST:PORT, not ':9100'."},
        {"[serve]\ntrusted-proxy = 10.0.0.0/8, nowhere\n",
         "The key trusted-proxy in " + file +
             " needs an address or a CIDR range (such as 127.0.0.1, 10.0.0.0/8 or fd00::/8), not 'nowhere'."},
        {"[serve]\nshow-errors = maybe\n", "The key show-errors in " + file + " needs true or false, not 'maybe'."},
        {"[serve]\nroot = /no/such/root\n", "The site root '/no/such/root' does not exist."},
        {"; no section\n", "The configuration file '" + conf + "' has no [serve] section."},
        {"; comment\n\nthreads = 2\n[serve]\n", "The line 'threads = 2' of " + file + " comes before the [serve] section."},
        {"[serve]\n[server]\nthreads = 2\n",
         "The section [server] of " + file + " is unknown: only [serve] is read."},
        {"[serve]\nthreads = 2\n[Serve]\nworkers = 2\n",
         "The section [Serve] is given twice in " + file + ": put its keys in one."},
        {"[serve]\nthreads 2\n", "The line 'threads 2' of " + file + " is not KEY = VALUE."},
        {"[serve]\nthreads = 2\nThreads = 3\n",
         "The key Threads is given twice in " + file + ": give several values as one comma-separated list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // Takes away the previous case's file, so the case without text really finds none.
        // Removing a file that is not there is no error.
        std::filesystem::remove(conf);
        if (c.text) writeFile(conf, c.text);
        EXPECT_EQ(usageError({"serve", "--config", conf}), c.error);
    }
}

TEST_F(ServeConfig, ConfigOptionErrors) {
    EXPECT_EQ(usageError({"serve", "--config"}), "The option --config needs a value.");
    EXPECT_EQ(usageError({"serve", "--config", conf, "--config", conf}), "The option --config is given twice.");
    // Unlike keys in the file, option names on the command line are case-sensitive.
    EXPECT_EQ(usageError({"serve", "--Threads", "2"}), "Unknown option --Threads: run 'quorvel serve --help'.");
}

}  // namespace
