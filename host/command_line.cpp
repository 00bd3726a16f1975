/*
 * Turns argv into a CommandLine: the command to run plus its page request or serve options, with a
 * UsageError for input it refuses. parse picks the command and converts the page options as it
 * meets them; for serve it hands over to parseServe, which collects ServeSetting entries first and
 * applies them after its loop, so that a configuration file's settings can go underneath those of
 * the command line. The number and yes/no helpers take a subject text, which lets both sources
 * share the same checks while an error still names where the value came from. Checks that concern
 * the page, the root or several options together run last, when the order of the options no longer
 * matters.
 */
#include "host/command_line.h"

#include "host/config_file.h"
#include "host/version.h"
#include "platform/automation/text_blanks.h"
#include "platform/automation/text_case.h"
#include "platform/directory/ldap_config.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// `subject` starts the sentence of an error: "The option --threads" on the
// command line, "The key threads in the configuration file 'F'" in a file.
double positiveNumber(const std::string& subject, const std::string& text) {
    // strtod leaves end at the first character it did not use, so a whole-text match shows as a
    // terminating zero there: "12x" stops at the x and is refused, while "0.5" and "1e3" pass.
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The isfinite test is needed beside v <= 0: strtod also reads "inf" and "nan", and a NaN
    // compares false with everything, so v <= 0 alone would let it through. An overflowing text
    // such as "1e999" becomes infinity and is refused here too.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0)
        throw CommandLine::UsageError(subject + " needs a positive number, not '" + text + "'.");
    return v;
}

// Accepts 1 up to and including most; zero is refused, so an option where 0 has a meaning must
// handle it before calling this.
unsigned wholeNumber(const std::string& subject, const std::string& text, unsigned most) {
    char* end = nullptr;
    // Reading through a double keeps a minus sign visible: "-1" arrives as -1 and fails the test
    // below, where an unsigned parse would wrap it to a huge number. A double holds each 32-bit
    // integer exactly, so no precision is lost within the accepted range.
    double v = std::strtod(text.c_str(), &end);
    // The floor comparison refuses fractions: 2.5 differs from floor 2, while "1e3" is 1000 and
    // passes.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0 || v != std::floor(v) || v > most)
        throw CommandLine::UsageError(subject + " needs a whole number up to " + std::to_string(most) + ", not '" +
                                      text + "'.");
    // The cast is in range because v has been checked against most, itself an unsigned.
    return unsigned(v);
}

// Matches whole words without regard to case, so "Yes" and "ON" count as true. An empty text
// matches neither list and throws, which is why the callers that let an empty value mean true test
// for it first.
bool yesOrNo(const std::string& subject, const std::string& text) {
    for (const char* yes : {"true", "yes", "on", "1"})
        if (equalsNoCase(text, yes)) return true;
    for (const char* no : {"false", "no", "off", "0"})
        if (equalsNoCase(text, no)) return false;
    throw CommandLine::UsageError(subject + " needs true or false, not '" + text + "'.");
}

// Reads the whole file into memory while the options are still being parsed, so an unreadable body
// file is reported before a missing page is.
std::string readBody(const std::string& path) {
    // Binary mode keeps the bytes as they are, with no newline translation, since this becomes the
    // raw request body.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandLine::UsageError("The body file '" + path + "' cannot be read.");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Calling str on an rvalue stream lets the library move the buffer out instead of copying a
    // possibly large body.
    return std::move(buffer).str();
}

// The page must be a file that can be read, checked before anything runs.
void checkPage(const std::string& path) {
    // With the error_code overload a failed lookup does not throw a filesystem_error; the caller
    // gets a UsageError from the checks below instead. status follows symbolic links, so a link to
    // a file counts as a file and a link to a folder as a folder.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw CommandLine::UsageError("The page '" + path + "' does not exist.");
    if (fs::is_directory(status)) throw CommandLine::UsageError("The page '" + path + "' is a folder, not a file.");
    // Existence does not prove read permission, so the file is really opened once; the temporary
    // stream closes it again at the end of the condition.
    if (!std::ifstream(path, std::ios::binary))
        throw CommandLine::UsageError("The page '" + path + "' cannot be read.");
}

// The counterpart of checkPage for a folder: the path must exist and be a folder, or a symbolic
// link to one. Whether its contents can be read is not tested.
void checkRoot(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw CommandLine::UsageError("The site root '" + path + "' does not exist.");
    if (!fs::is_directory(status)) throw CommandLine::UsageError("The site root '" + path + "' is not a folder.");
}

// The value of an option given as "--name value".
const std::string& valueOf(const std::vector<std::string>& args, size_t& i, const std::string& name) {
    // The next argument is taken whatever it looks like, so "--root --help" makes "--help" the
    // root. An error is raised only when the arguments end after the name.
    if (i + 1 >= args.size()) throw CommandLine::UsageError("The option " + name + " needs a value.");
    // Advances the caller's loop index, so that the loop's own ++i then steps past the value. For
    // page --root site, i goes from 1 to 2 here and to 3 in the loop. The result refers into args
    // and is valid as long as that vector is.
    return args[++i];
}

}  // namespace

// Requires an LDAP URL and --directory-config to come together, in both directions. It reads the
// members of CommandLine itself, not the copies in serve, and has to run after all options are in,
// because the two may be given in either order or, for serve, come from different sources.
void CommandLine::checkDirectory() const {
    const bool ldap = isLdapUrl(directoryFile);
    // An LDAP URL says where the server is but not which base DNs to search, so it cannot be used
    // alone.
    if (ldap && directoryConfig.empty())
        throw UsageError("The directory " + directoryFile + " needs --directory-config FILE (the base DNs and the bind settings).");
    // A configuration beside a directory that is no LDAP URL would have no effect; refusing it
    // shows the user the mistake.
    if (!ldap && !directoryConfig.empty())
        throw UsageError("The option --directory-config needs --directory ldap://HOST:PORT/ or ldaps://HOST:PORT/.");
}

const char* CommandLine::mainHelp() {
    // The compiler joins the adjacent literals into one static string, so the caller owns nothing
    // and must not free it. Each line carries its own \n; one that lacks it runs into the next.
    return "Usage: quorvel COMMAND [ARGUMENTS]\n"
           "\n"
           "Runs the server-side pages of a Quorvel site: JavaScript pages that build\n"
           "and render navigation trees through the Quorvel component libraries\n"
           "(libquorvel.so and libquorvelfw.so, loaded from the folder that holds\n"
           "libqvplatform.so: the executable's own in a build, /usr/lib/<arch>/quorvel\n"
           "when installed).\n"
           "\n"
           "Commands:\n"
           "  page PAGE [OPTIONS]  run one page and write its response body to\n"
           "                       standard output\n"
           "  serve [OPTIONS]      serve a site over HTTP: pages run per request,\n"
           "                       other web files are sent as they are\n"
           "  tree SUBCOMMAND      check, show, convert or render a tree, or write its\n"
           "                       sitemap ('quorvel tree --help')\n"
           "  help [page|serve|tree]\n"
           "                       show this text, or the help of a command\n"
           "  version              show the version\n"
           "\n"
           "Options:\n"
           "  --help               show this text\n"
           "  --version            show the version: quorvel VERSION\n"
           "\n"
           "Run 'quorvel page --help' for the page options, the page syntax, the\n"
           "JavaScript binding of the automation objects and the error output, and\n"
           "'quorvel serve --help' for the server.\n";
}

std::string CommandLine::versionText() { return std::string("quorvel ") + kQuorvelVersion + "\n"; }

// The defaults and option names here are plain text, tied to nothing. An option added to or
// changed in parse has to be changed here by hand as well.
const char* CommandLine::pageHelp() {
    return "Usage: quorvel page PAGE [OPTIONS]\n"
           "\n"
           "Runs the page PAGE once, in a fresh script engine, and writes its response\n"
           "body to standard output exactly as the page wrote it (no newline added).\n"
           "\n"
           "Options:\n"
           "  --root DIR           site root for Server.MapPath and includes\n"
           "                       (default: the page's folder)\n"
           "  --var NAME=VALUE     set a server variable (repeatable); PATH_TRANSLATED\n"
           "                       defaults to the page's physical path, SCRIPT_NAME and\n"
           "                       PATH_INFO to its virtual path, QUERY_STRING to\n"
           "                       --query, REQUEST_METHOD to GET (POST with --form or\n"
           "                       --body-file)\n"
           "  --query QUERYSTRING  the query string (Request.QueryString)\n"
           "  --form FIELDS        form fields, URL-encoded (Request.Form)\n"
           "  --body-file FILE     the raw request body (Request.Body)\n"
           "  --directory FILE|URL the directory for the access checks: a directory\n"
           "                       file, or an LDAP server (ldap://host:port/ or\n"
           "                       ldaps://host:port/) with --directory-config\n"
           "  --directory-config FILE\n"
           "                       the LDAP directory's settings: base DNs, bind DN,\n"
           "                       password file, StartTLS, CA file, time-out and\n"
           "                       mapping preset (see docs/configuration.md)\n"
           "  --time-limit SECONDS stop the page after this long (default 30)\n"
           "  --memory-limit MIB   the memory the page may use (default 512): its\n"
           "                       script heap, and the address space that this\n"
           "                       process may add while the page runs (with 128 MiB\n"
           "                       of room for libraries); a page that reaches it\n"
           "                       is stopped. A tree of a million items takes\n"
           "                       about 400 MiB\n"
           "  --help               show this text\n"
           "\n"
           "Pages:\n"
           "  Literal text is written as it stands. <% code %> runs JavaScript (ES5.1);\n"
           "  <%= expression %> writes the expression's value; <%@ Language=JavaScript %>\n"
           "  may come first; <!-- #include file=\"x.inc\" --> includes a file relative to\n"
           "  the including file (virtual=\"/x.inc\": relative to the site root). An\n"
           "  include never reaches outside the site root. All blocks of a page and its\n"
           "  includes form one script.\n"
           "\n"
           "Globals: Response, Request, Server (the page's objects), ByRef, Enumerator.\n"
           "Server.CreateObject(progid) creates a registered class and calls its\n"
           "OnStartPage with the page's context; OnEndPage runs when the page ends.\n"
           "\n"
           "Binding of automation objects:\n"
           "  obj.Name                read a property that takes no argument\n"
           "  obj.Name = v            assign it (objects by reference, others by value)\n"
           "  obj.Name(a, b)          call a method or read a property with arguments;\n"
           "                          optional arguments may be left off\n"
           "  obj(a)                  the default member: tree.Items(2), toc(\"IMAGEPATH\")\n"
           "  obj.$let(\"Name\", a, v)  assign a property that takes arguments (\"\" is the\n"
           "                          default member); $set assigns an object reference\n"
           "  ByRef(v)                a cell {value: v} passed by reference: an in/out\n"
           "                          argument that the member changes is seen in\n"
           "                          cell.value afterwards\n"
           "  new Enumerator(coll)    atEnd(), moveNext(), item(), moveFirst() over a\n"
           "                          collection with the standard enumerator (else\n"
           "                          error 438)\n"
           "  Values: booleans, numbers and texts map to their JS types, empty to\n"
           "  undefined, null and empty object references to null, dates to Date,\n"
           "  objects to proxies. Back: whole numbers in 32-bit range become 32-bit\n"
           "  integers, other numbers doubles; null is an empty object reference where\n"
           "  an object is expected; trailing undefined arguments count as omitted.\n"
           "  Response.Write(v) and <%= v %> write v as automation text (true: \"True\").\n"
           "  Automation errors are thrown as Error objects with number (the 32-bit\n"
           "  code, signed), source, description and message; pages may catch them.\n"
           "  Response.End ends the page normally; it cannot be caught.\n"
           "\n"
           "Errors:\n"
           "  An uncaught error writes to standard error\n"
           "    SOURCE error 'XXXXXXXX'\n"
           "    DESCRIPTION\n"
           "    PAGE, line N\n"
           "  (XXXXXXXX: the code in eight lower-case hex digits; PAGE as given, or the\n"
           "  include's path for an error inside an include), keeps on standard output\n"
           "  what the page wrote before, and exits with status 1. A JavaScript error\n"
           "  that is not an automation error reports its name (SyntaxError, Error, ...)\n"
           "  as the source, 80004005 and its message. An include outside the site root\n"
           "  or missing, and a page stopped by the time or memory limit, are reported\n"
           "  with the source Quorvel.Page and 80004005.\n"
           "\n"
           "Exit status: 0 when the page ran to its end or called Response.End, 1 when\n"
           "it failed or a component library could not be loaded, 2 for a bad command\n"
           "line (also a page or site root that does not exist).\n";
}

// Needs argc to be at least 1, since the arguments are copied from argv + 1 up to argv + argc.
// Help and version return early, before a page or root is checked. Any other outcome is a filled
// CommandLine or a UsageError.
CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine line;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) throw UsageError("No command given: run 'quorvel --help'.");
    const std::string& command = args[0];
    // The returned line is untouched, so its command is the one a fresh CommandLine starts with;
    // the help command below relies on the same start value.
    if (command == "--help" || command == "-h") return line;
    if (command == "--version" || command == "version") {
        line.command = Command::Version;
        return line;
    }
    // Just the first word after help is looked at. With no word, or one other than page and serve,
    // the command keeps its start value and no error is raised.
    if (command == "help") {
        if (args.size() > 1 && args[1] == "page") line.command = Command::PageHelp;
        if (args.size() > 1 && args[1] == "serve") line.command = Command::ServeHelp;
        return line;
    }
    // args is passed with the command still at index 0, which is why parseServe starts at index 1.
    if (command == "serve") return parseServe(args);
    if (command != "page") throw UsageError("Unknown command '" + command + "': run 'quorvel --help'.");
    line.command = Command::Page;
    bool havePage = false;
    // Values are converted as they are met, so a bad value is reported even if --help follows it,
    // while a --help that comes first ends the parse with no error about later arguments. When an
    // option other than --var is repeated, the last value counts.
    for (size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.command = Command::PageHelp;
            return line;
        }
        // What does not start with two dashes is the page, so a path with a single leading dash is
        // accepted as one, apart from -h.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            // After a "--" the next argument is taken as the page even if it starts with dashes:
            // "-- --odd.asp" runs the page --odd.asp. The marker covers that one argument; later
            // ones are read as options again.
            if (arg == "--" && i + 1 < args.size()) arg = args[++i];
            if (havePage)
                throw UsageError("More than one page given: '" + line.request.page + "' and '" + arg + "'.");
            line.request.page = arg;
            havePage = true;
            continue;
        }
        std::string name = arg, value;
        // The split is at the first equals sign, so the value may hold more of them:
        // "--query=a=1&b=2" gives the name --query and the value "a=1&b=2".
        size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else {
            // The names are checked before a value is fetched, so an unknown option at the end of
            // the line is called unknown instead of being told that it needs a value. A new page
            // option needs an entry here and a branch in the chain below; without the entry it
            // works just in the --name=value form.
            static const char* const known[] = {"--root", "--var", "--query", "--form", "--body-file",
                                                "--directory", "--directory-config", "--time-limit", "--memory-limit"};
            bool isKnown = false;
            for (const char* k : known) isKnown = isKnown || name == k;
            if (!isKnown) throw UsageError("Unknown option " + name + ": run 'quorvel page --help'.");
            value = valueOf(args, i, name);
        }
        if (name == "--root") {
            line.request.root = value;
        } else if (name == "--var") {
            // A second split, within the value: "--var=A=B=C" arrives here as "A=B=C" and becomes
            // the variable A with the value "B=C". An equals sign at position 0 would mean an
            // empty name and is refused, but an empty value is allowed.
            size_t split = value.find('=');
            if (split == std::string::npos || split == 0)
                throw UsageError("The option --var needs NAME=VALUE, not '" + value + "'.");
            // Variables are appended in the order given, and a repeated name is kept as a second
            // entry, not merged.
            line.request.variables.emplace_back(value.substr(0, split), value.substr(split + 1));
        } else if (name == "--query") {
            line.request.query = value;
        } else if (name == "--form") {
            line.request.form = value;
        } else if (name == "--body-file") {
            line.request.body = readBody(value);
        } else if (name == "--directory") {
            line.directoryFile = value;
        } else if (name == "--directory-config") {
            line.directoryConfig = value;
        } else if (name == "--time-limit") {
            double seconds = positiveNumber("The option " + name, value);
            // Rounded to whole milliseconds, with 1 as the floor so that a tiny positive limit
            // does not turn into zero: 1.5 gives 1500, and 0.0004 rounds to 0 and is raised to 1.
            line.request.limits.time = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
        } else if (name == "--memory-limit") {
            double mib = positiveNumber("The option " + name, value);
            // Fractions of a MiB are allowed, as the product is taken before the cast: 0.5 becomes
            // 524288 bytes.
            line.request.limits.memoryBytes = size_t(mib * 1048576.0);
        } else {
            // Reached by an unknown name written as --name=value; the form with a separate value
            // has already been refused against the known list.
            throw UsageError("Unknown option " + name + ": run 'quorvel page --help'.");
        }
    }
    // The checks from here on wait until the loop has ended, since the page, the root and the
    // directory options may come in any order.
    if (!havePage) throw UsageError("No page given: run 'quorvel page --help'.");
    checkPage(line.request.page);
    // An empty root means that none was chosen, so there is no folder to check.
    if (!line.request.root.empty()) checkRoot(line.request.root);
    line.checkDirectory();
    return line;
}

// Like the page help, this text is not built from kServeOptions. Names, defaults and limits stated
// here have to be kept in step by hand with that table and with applyServeSetting.
const char* CommandLine::serveHelp() {
    return "Usage: quorvel serve [OPTIONS]\n"
           "\n"
           "Serves a site over HTTP until Ctrl-C (SIGINT) or SIGTERM. Pages (.asp) run\n"
           "per request, each with fresh globals and built-ins; other files are sent with\n"
           "their content type when they are web assets (.html, .htm, .css, .js, .mjs,\n"
           ".json, .gif, .png, .jpg, .jpeg, .svg, .ico, .webp, .woff, .woff2, .pdf).\n"
           "Everything else is refused with 403: page sources, includes, .ini, .txt\n"
           "and database files, the users and directory files, names starting with\n"
           "\".\" and anything in a folder named \"data\".\n"
           "No request reaches outside the root, also not through a symbolic link.\n"
           "A folder serves default.asp, index.asp, index.html or index.htm.\n"
           "\n"
           "Options:\n"
           "  --config FILE        read options from FILE, an INI file whose [serve]\n"
           "                       section holds each option as a key: its name\n"
           "                       without \"--\" (listen = 127.0.0.1:8080); a flag\n"
           "                       takes true or false, a repeatable option one\n"
           "                       comma-separated list, an empty value leaves the\n"
           "                       default; lines starting with \";\" are comments.\n"
           "                       An option on the command line replaces the file's\n"
           "                       value (all of a list's values). The Debian package\n"
           "                       ships /etc/quorvel/quorvel.conf.\n"
           "  --root DIR           the site root (default: the current folder)\n"
           "  --listen HOST:PORT   the address to listen on (default 127.0.0.1:8080;\n"
           "                       port 0 picks a free port; [::1]:PORT for IPv6)\n"
           "  --directory FILE|URL the directory for the access checks: a directory\n"
           "                       file, or an LDAP server (ldap://host:port/ or\n"
           "                       ldaps://host:port/) with --directory-config\n"
           "  --directory-config FILE\n"
           "                       the LDAP directory's settings (see docs/configuration.md)\n"
           "  --users FILE         users for HTTP Basic authentication, one\n"
           "                       name:hash per line (bcrypt $2y$/$2b$ or SHA-512\n"
           "                       crypt $6$, as htpasswd -B or mkpasswd -m sha-512\n"
           "                       make them); without it every request is anonymous\n"
           "  --threads N          threads of the HTTP event loop (default: one per\n"
           "                       processor)\n"
           "  --workers N          worker processes that run the pages (default: one\n"
           "                       per processor)\n"
           "  --max-requests-per-worker N\n"
           "                       replace a worker after N pages (default 10000; 0:\n"
           "                       never)\n"
           "  --tree-cache-mb N    memory in MiB that each worker keeps loaded trees in\n"
           "                       across requests, least recently used dropped first\n"
           "                       (default 64; 0 turns the tree cache off)\n"
           "  --worker-wait S      a page that finds no worker free within S seconds\n"
           "                       gets 503 (default 5)\n"
           "  --server-name NAME   a host[:port] that pages of this site are reached\n"
           "                       by (repeatable); a POST is accepted only when its\n"
           "                       Origin or Referer names the listen address,\n"
           "                       localhost on its port or one of these names\n"
           "  --max-body BYTES     larger request bodies get 413 (default 4194304)\n"
           "  --body-memory-mb N   request bodies that all connections together may\n"
           "                       hold while they come in; one that finds no room\n"
           "                       gets 503 (default 256)\n"
           "  --answer-memory-mb N page answers over 1 MiB that the server holds for\n"
           "                       all clients together (default 512); an answer\n"
           "                       waits up to 1 s for room, then gets 503\n"
           "  --answer-memory-per-connection-mb N\n"
           "                       the largest answer held for one connection; a\n"
           "                       larger one fails its page with 500 (default 256)\n"
           "  --time-limit SECONDS stop a page after this long (default 30)\n"
           "  --memory-limit MIB   the memory a page may use (default 512): its\n"
           "                       script heap, and the address space its worker may\n"
           "                       add (with 128 MiB of room); a page that reaches\n"
           "                       it is stopped and its worker replaced\n"
           "  --header-timeout S   close a connection whose request line and headers\n"
           "                       are not in within S seconds (default 10)\n"
           "  --body-timeout S     the same for the request body, counted from the\n"
           "                       headers (default 60)\n"
           "  --max-connections N  connections in all (default: three quarters of\n"
           "                       the descriptors left after those the server\n"
           "                       holds and a reserve); at the bound a new one\n"
           "                       replaces the oldest one whose request is not in\n"
           "                       yet, else it is closed at once\n"
           "  --max-connections-per-address N\n"
           "                       connections from one client address (default 256)\n"
           "  --login-attempts N   failed logins in a row of one address or one user\n"
           "                       name before it must wait 1 s, then 2 s, 4 s ...\n"
           "                       (429) (default 5)\n"
           "  --login-max-delay S  the longest such wait in seconds (default 60)\n"
           "  --show-errors        show page errors in full to every visitor (by\n"
           "                       default only requests from 127.0.0.1 or ::1 see\n"
           "                       them; others see an incident id that the log\n"
           "                       line carries with the details)\n"
           "  --access-log FILE|-  write one line per request in the combined log\n"
           "                       format to FILE (appended; reopened on SIGHUP for\n"
           "                       log rotation) or, with -, to standard output\n"
           "                       (default: no access log; errors always go to\n"
           "                       standard error)\n"
           "  --log-health         log the health checks too (default: not logged)\n"
           "  --trusted-proxy ADDR a reverse proxy (an address or CIDR range, IPv4 or\n"
           "                       IPv6; repeatable) whose X-Forwarded-For, -Proto\n"
           "                       and -Host headers are believed for the client's\n"
           "                       address, HTTPS and the site's host; from any\n"
           "                       other peer they are ignored\n"
           "  --shutdown-timeout S on SIGTERM or SIGINT, requests in flight get S\n"
           "                       seconds to finish (default 10); new connections\n"
           "                       are refused meanwhile\n"
           "  --metrics-listen HOST:PORT\n"
           "                       serve GET /-/metrics (Prometheus text format) on\n"
           "                       this address of its own, without any login (keep\n"
           "                       it on loopback or an internal network; default:\n"
           "                       no metrics listener)\n"
           "  --help               show this text\n"
           "\n"
           "Signals: SIGTERM and SIGINT stop the server gracefully; SIGHUP reads the\n"
           "users file and the directory (file or LDAP settings) again, keeping the\n"
           "old ones when a new one is bad (one log line says why).\n"
           "\n"
           "GET /-/health answers 200 with a JSON status (version, uptime seconds,\n"
           "requests served) for load balancers and monitoring.\n"
           "\n"
           "Pages see the request in Request.QueryString, Request.Form (URL-encoded\n"
           "bodies), Request.Body and Request.ServerVariables (REQUEST_METHOD,\n"
           "PATH_TRANSLATED, SCRIPT_NAME, QUERY_STRING, LOGON_USER, REMOTE_USER,\n"
           "REMOTE_ADDR, HTTP_HOST and HTTP_<HEADER> for each header except\n"
           "Authorization). A page asks for a login with Response.Status =\n"
           "\"401 Unauthorized\"; an uncaught page error answers 500 with an incident\n"
           "id (and, to local requests, its source, number and description,\n"
           "connection-string passwords masked). Ill-formed UTF-8 in the query, the\n"
           "form, a header or the body reaches pages as U+FFFD.\n";
}

namespace {

// How an option of the serve command takes its value: one value (the last
// given counts), a list (given several times; one comma-separated list in a
// configuration file), or none (a flag; true or false in a file).
enum class Takes { Value, List, Flag };
// One row of the table that drives both sources of serve options. A row says how the value is
// collected; how it is converted and where it is stored is decided in applyServeSetting. A new
// option therefore needs a row and a branch there.
struct ServeOption {
    const char* name;  // without the leading "--"; the key in a configuration file
    Takes takes;
};
// Every option of `quorvel serve` except --config and --help; a
// configuration file knows each of them as a key.
constexpr ServeOption kServeOptions[] = {
    {"root", Takes::Value},
    {"listen", Takes::Value},
    {"directory", Takes::Value},
    {"directory-config", Takes::Value},
    {"users", Takes::Value},
    {"threads", Takes::Value},
    {"workers", Takes::Value},
    {"max-requests-per-worker", Takes::Value},
    {"tree-cache-mb", Takes::Value},
    {"worker-wait", Takes::Value},
    {"server-name", Takes::List},
    {"max-body", Takes::Value},
    {"body-memory-mb", Takes::Value},
    {"answer-memory-mb", Takes::Value},
    {"answer-memory-per-connection-mb", Takes::Value},
    {"time-limit", Takes::Value},
    {"memory-limit", Takes::Value},
    {"header-timeout", Takes::Value},
    {"body-timeout", Takes::Value},
    {"max-connections", Takes::Value},
    {"max-connections-per-address", Takes::Value},
    {"login-attempts", Takes::Value},
    {"login-max-delay", Takes::Value},
    {"show-errors", Takes::Flag},
    {"access-log", Takes::Value},
    {"log-health", Takes::Flag},
    {"trusted-proxy", Takes::List},
    {"shutdown-timeout", Takes::Value},
    {"metrics-listen", Takes::Value},
};

// Ignores case, which gives the keys of a configuration file that freedom; parseServe compares the
// spelling again for the command line. Returns null for an unknown name.
const ServeOption* findServeOption(std::string_view name) {
    // The loop variable must be a reference: the returned address has to point into kServeOptions
    // itself, because parseServe subtracts the start of the table from it to get an index.
    for (const ServeOption& option : kServeOptions)
        if (equalsNoCase(name, option.name)) return &option;
    return nullptr;
}

// One option with its value, from the command line or a configuration file;
// `subject` names it in an error.
struct ServeSetting {
    // Points into kServeOptions and is not null, as both places that build a setting refuse an
    // unknown name first.
    const ServeOption* option;
    // Empty for a flag given bare on the command line, which applyServeSetting reads as true.
    std::string value;
    // The start of the error sentence, such as "The option --threads", stored with the value
    // because the value is checked later, when its source is no longer at hand.
    std::string subject;
};

// The settings of a configuration file's [serve] section. An empty value
// leaves the option at its default; a list value is split at its commas.
std::vector<ServeSetting> settingsFromFile(const std::string& path) {
    std::vector<ConfigEntry> entries;
    try {
        // Errors of the reader are turned into UsageError below, with their text kept, so that
        // callers of parse have a single kind of error to handle for bad options and bad files.
        entries = readConfigSection(path, "serve");
    } catch (const ConfigFileError& e) {
        throw CommandLine::UsageError(e.what());
    }
    const std::string file = "the configuration file '" + path + "'";
    std::vector<ServeSetting> settings;
    for (const ConfigEntry& entry : entries) {
        // --config and --help have no row in the table, so as keys they are unknown, and one
        // configuration file cannot name another.
        const ServeOption* option = findServeOption(entry.key);
        if (!option) throw CommandLine::UsageError("Unknown key " + entry.key + " in " + file + ": run 'quorvel serve --help'.");
        const std::string subject = "The key " + entry.key + " in " + file;
        if (option->takes != Takes::List) {
            // Dropping empty values here also keeps a flag with an empty value in a file from
            // reaching applyServeSetting, where empty means true.
            if (!entry.value.empty()) settings.push_back({option, entry.value, subject});
            continue;
        }
        // The bound is <= so that the piece after the last comma is still read. For "a, b" (size
        // 4) the first comma is at 1 and gives "a"; from becomes 2, no comma is left, so the piece
        // runs to 4 and is trimmed to "b"; from becomes 5 and the loop ends.
        for (size_t from = 0; from <= entry.value.size();) {
            // find returns npos when no comma is left; taking the smaller of that and the size
            // turns the end of the text into the last separator and keeps comma + 1 from wrapping
            // to 0.
            size_t comma = std::min(entry.value.find(',', from), entry.value.size());
            std::string item(trimmed<isProfileBlank>(std::string_view(entry.value).substr(from, comma - from)));
            // Blank pieces are skipped, so "a,,b" and a trailing comma give no empty entries. Each
            // remaining item becomes a setting of its own, the same shape as a list option
            // repeated on the command line.
            if (!item.empty()) settings.push_back({option, item, subject});
            from = comma + 1;
        }
    }
    return settings;
}

// Reads HOST:PORT ([v6]:PORT) into `host` and `port`.
void hostAndPort(const std::string& subject, const std::string& value, std::string& host, uint16_t& port) {
    // The last colon is the separator, since an IPv6 address has colons of its own. In
    // "[::1]:8080" it is the one at index 5, which leaves "[::1]" and "8080".
    size_t colon = value.rfind(':');
    // An empty port must be caught here: strtoul would read it as 0 with nothing left over, and
    // "localhost:" would pass as port 0.
    if (colon == std::string::npos || colon + 1 == value.size())
        throw CommandLine::UsageError(subject + " needs HOST:PORT, not '" + value + "'.");
    std::string name = value.substr(0, colon), digits = value.substr(colon + 1);
    // Strips the brackets, so "[::1]" is stored as "::1". The size test protects front and back,
    // which must not be called on an empty string.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    char* end = nullptr;
    unsigned long p = std::strtoul(digits.c_str(), &end, 10);
    // Tested after the brackets are gone, so "[]:80" is refused as well as ":80". Port 0 passes. A
    // number too large for strtoul comes back as its maximum and fails the upper bound.
    if (name.empty() || *end != '\0' || p > 65535)
        throw CommandLine::UsageError(subject + " needs HOST:PORT, not '" + value + "'.");
    // Both results are written after the last check, so the caller's host and port are unchanged
    // when this throws.
    host = name;
    port = uint16_t(p);
}

// Sets one option of the serve command; raises UsageError for a bad value.
void applyServeSetting(CommandLine& line, const ServeSetting& setting) {
    // Settings are applied one at a time, so for a single-value option a later setting replaces an
    // earlier one, while server names and trusted proxies add up. A name that matches none of the
    // branches below changes nothing and raises no error, so a row in kServeOptions without a
    // branch here would be accepted and ignored.
    ServeOptions& o = line.serve;
    const std::string name = std::string("--") + setting.option->name;
    const std::string& value = setting.value;
    const std::string& subject = setting.subject;
    if (name == "--show-errors") {
        // A bare --show-errors has an empty value and switches the flag on; otherwise the text
        // decides, so --show-errors=false can undo a true in the configuration file.
        o.showErrors = value.empty() || yesOrNo(subject, value);
    } else if (name == "--root") {
        o.root = value;
    } else if (name == "--listen") {
        hostAndPort(subject, value, o.host, o.port);
    } else if (name == "--metrics-listen") {
        uint16_t port = 0;
        hostAndPort(subject, value, o.metricsHost, port);
        // hostAndPort writes into a local, and metricsPort is assigned once it has returned, so a
        // refused address leaves it as it was.
        o.metricsPort = port;
    } else if (name == "--directory") {
        // Stored twice: checkDirectory reads the member of CommandLine, while the serve options
        // carry their own copy. The two must stay equal, and the same goes for the directory
        // configuration below.
        line.directoryFile = value;
        o.directoryFile = value;
    } else if (name == "--directory-config") {
        line.directoryConfig = value;
        o.directoryConfig = value;
    } else if (name == "--users") {
        o.usersFile = value;
    } else if (name == "--threads") {
        o.threads = wholeNumber(subject, value, 1024);
    } else if (name == "--server-name") {
        o.serverNames.push_back(value);
    } else if (name == "--max-body") {
        o.maxBodyBytes = size_t(positiveNumber(subject, value));
    } else if (name == "--body-memory-mb") {
        // Widening to size_t comes before the shift. In 32-bit unsigned arithmetic 4096 << 20
        // would be 2^32 and wrap to 0; in a 64-bit size_t even the largest accepted value,
        // 1048576, fits as 2^40 bytes. The two answer-memory options work the same way.
        o.bodyMemoryBytes = size_t(wholeNumber(subject, value, 1u << 20)) << 20;
    } else if (name == "--answer-memory-mb") {
        o.answerMemoryBytes = size_t(wholeNumber(subject, value, 1u << 20)) << 20;
    } else if (name == "--answer-memory-per-connection-mb") {
        o.answerMemoryPerConnectionBytes = size_t(wholeNumber(subject, value, 1u << 20)) << 20;
    } else if (name == "--time-limit") {
        double seconds = positiveNumber(subject, value);
        o.limits.time = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    } else if (name == "--memory-limit") {
        o.limits.memoryBytes = size_t(positiveNumber(subject, value) * 1048576.0);
    } else if (name == "--workers") {
        o.workers = wholeNumber(subject, value, 1024);
    } else if (name == "--max-requests-per-worker") {
        // The literal "0" is taken out first because wholeNumber refuses zero, and here zero is a
        // valid choice. The match is on the exact text, so "00" still goes to wholeNumber and
        // fails. The tree cache size uses the same pattern.
        o.maxRequestsPerWorker = value == "0" ? 0u : wholeNumber(subject, value, 1000000000);
    } else if (name == "--tree-cache-mb") {
        o.treeCacheMiB = value == "0" ? 0u : wholeNumber(subject, value, 1u << 20);
    } else if (name == "--worker-wait") {
        o.workerWaitSeconds = positiveNumber(subject, value);
    } else if (name == "--header-timeout") {
        o.headerSeconds = positiveNumber(subject, value);
    } else if (name == "--body-timeout") {
        o.bodySeconds = positiveNumber(subject, value);
    } else if (name == "--max-connections") {
        o.maxConnections = wholeNumber(subject, value, 1000000);
    } else if (name == "--max-connections-per-address") {
        o.maxConnectionsPerAddress = wholeNumber(subject, value, 1000000);
    } else if (name == "--login-attempts") {
        o.loginFreeFailures = wholeNumber(subject, value, 1000000);
    } else if (name == "--login-max-delay") {
        o.loginMaxDelaySeconds = wholeNumber(subject, value, 86400);
    } else if (name == "--log-health") {
        o.logHealth = value.empty() || yesOrNo(subject, value);
    } else if (name == "--access-log") {
        o.accessLog = value;
    } else if (name == "--trusted-proxy") {
        // add does the parsing and reports through its result whether it took the text. For a list
        // in a file this runs once per item, so the error quotes the one bad entry and not the
        // whole list.
        if (!o.trustedProxies.add(value))
            throw CommandLine::UsageError(subject + " needs an address or a CIDR range (such as 127.0.0.1, "
                                          "10.0.0.0/8 or fd00::/8), not '" + value + "'.");
    } else if (name == "--shutdown-timeout") {
        o.shutdownSeconds = positiveNumber(subject, value);
    }
}

}  // namespace

// Works in two phases: the loop collects the settings without converting them, then the file's
// settings and the given ones are applied. Because of this a --help anywhere in the loop still
// wins over a bad number before it, though not over an unknown option or a missing value.
CommandLine CommandLine::parseServe(const std::vector<std::string>& args) {
    CommandLine line;
    line.command = Command::Serve;
    // Held back until the loop ends, because --config may stand after options that have to
    // override it.
    std::vector<ServeSetting> given;
    std::string configFile;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i], value;
        if (name == "--help" || name == "-h") {
            line.command = Command::ServeHelp;
            return line;
        }
        // eq is kept after the name has been shortened: it records whether a value was attached,
        // which an empty value alone could not tell, as "--root=" and "--root" both leave value
        // empty.
        size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--config") {
            if (!configFile.empty()) throw UsageError("The option --config is given twice.");
            configFile = eq == std::string::npos ? valueOf(args, i, name) : value;
            // An empty path has to be refused, since an empty configFile means further down that
            // no file was given, and also serves above as the test for a second --config.
            if (configFile.empty()) throw UsageError("The option --config needs a value.");
            continue;
        }
        // An argument without leading dashes gives null here and is reported as an unknown option;
        // serve takes no positional arguments.
        const ServeOption* option = name.rfind("--", 0) == 0 ? findServeOption(name.substr(2)) : nullptr;
        // The lookup ignores case, so the exact spelling is compared once more: --Root finds the
        // row of root but is refused, although Root is a valid key in a file.
        if (!option || option->name != name.substr(2))
            throw UsageError("Unknown option " + name + ": run 'quorvel serve --help'.");
        // A flag does not consume the next argument. In "--show-errors false" the word false is
        // read as an argument of its own and refused; the form with a value is
        // --show-errors=false.
        if (option->takes != Takes::Flag && eq == std::string::npos) value = valueOf(args, i, name);
        given.push_back({option, value, "The option " + name});
    }
    // The file's settings come first, and an option on the command line
    // replaces the file's value (all of a list's values) of that option.
    if (!configFile.empty()) {
        // One mark per row of the table, all false at first. The index is the distance of the
        // option pointer from the start of kServeOptions, which holds because findServeOption
        // returns addresses inside that array.
        bool onCommandLine[std::size(kServeOptions)] = {};
        for (const ServeSetting& g : given) onCommandLine[size_t(g.option - kServeOptions)] = true;
        for (const ServeSetting& setting : settingsFromFile(configFile)) {
            // Skipping matters most for lists, where applying both sources would add the file's
            // names to those of the command line. It also means that a value from the file that is
            // overridden is not converted, so a bad number there goes unreported.
            if (!onCommandLine[size_t(setting.option - kServeOptions)]) applyServeSetting(line, setting);
        }
    }
    // Applied in the order given, so the last of several values for the same option is the one
    // that stays.
    for (const ServeSetting& setting : given) applyServeSetting(line, setting);
    // Runs after both sources are merged, so the root checked is the one that will be served, and
    // a missing folder named in the file does no harm if the command line gives another.
    checkRoot(line.serve.root);
    // Here the LDAP URL may come from one source and its configuration from the other; the pair is
    // judged on the merged result. Overriding just --directory with a plain file therefore fails
    // if the configuration file still sets directory-config.
    line.checkDirectory();
    return line;
}

}  // namespace qv
