#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/http_server.h"
#include "host/page_runner.h"

namespace qv {

// The command line of the quorvel executable.
class CommandLine {
public:
    enum class Command { Help, Version, PageHelp, Page, ServeHelp, Serve };

    // A command line that cannot be run; what() says why, for standard error.
    struct UsageError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Parses argv (argv[0] is the program). Reads the --body-file file and
    // checks that the page is a readable file and the site root a folder.
    // Raises UsageError, whose text is one sentence.
    static CommandLine parse(int argc, const char* const* argv);

    static const char* mainHelp();
    static const char* pageHelp();
    static const char* serveHelp();
    // "quorvel VERSION" and a line break.
    static std::string versionText();

    Command command = Command::Help;
    PageRequest request;
    // --directory: the directory file for the access checks, or the URL of
    // an LDAP server (empty: none).
    std::string directoryFile;
    // --directory-config: the LDAP directory's settings (only with a URL).
    std::string directoryConfig;
    // The serve command's options (its --directory goes to directoryFile).
    ServeOptions serve;

private:
    // Raises UsageError when --directory and --directory-config do not fit.
    void checkDirectory() const;
    static CommandLine parseServe(const std::vector<std::string>& args);
};

}  // namespace qv
