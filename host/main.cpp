// The quorvel executable: loads the component libraries from the folder of
// the platform library it runs with and runs the command that its arguments
// name.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "host/command_line.h"
#include "host/compiled_pages.h"
#include "host/component_loader.h"
#include "host/directory_setup.h"
#include "host/http_server.h"
#include "host/page_command.h"
#include "host/page_runner.h"
#include "host/tree_command/tree_command.h"
#include "host/worker/worker.h"
#include "platform/cache_settings.h"
#include "platform/shared_metrics.h"
#include "platform/store_generations.h"
#include "host/worker/worker_pool.h"
#include "platform/automation/error.h"
#include "platform/services.h"

namespace {

// Serves until SIGINT or SIGTERM, which let the requests in flight finish
// (within --shutdown-timeout) and refuse new connections meanwhile; SIGHUP
// reloads the users file and the directory. The signals are blocked before
// the server starts its threads, so only this thread receives them, in
// sigwait.
int serve(const qv::ServeOptions& options) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Pages build responses of hundreds of KiB on each worker thread. Fixed
    // thresholds keep malloc from returning those pages to the system after
    // every request and faulting them in again on the next one; memory stays
    // bounded by the largest responses in flight.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    try {
        qv::HttpServer server(options);
        // Relative paths in the site's settings (a SQLite Database=) resolve
        // against the site root.
        if (chdir(server.root().c_str()) != 0)
            throw std::runtime_error("The site root '" + server.root() + "' cannot be entered: " +
                                     std::strerror(errno) + ".");
        server.start();
        if (options.directoryFile.empty())
            std::cerr << "quorvel: Warning: no directory is set (--directory FILE or URL), so pages cannot check "
                         "a visitor's access to a tree.\n";
        std::cout << "quorvel: serving " << server.root() << " at " << server.url() << std::endl;
        if (!server.metricsUrl().empty()) std::cout << "quorvel: metrics at " << server.metricsUrl() << std::endl;
        int received = 0;
        while (sigwait(&stopSignals, &received) == 0 && received == SIGHUP) server.reload();
        std::cout << "quorvel: stopping (" << (received == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
        server.drain(std::chrono::milliseconds(std::llround(options.shutdownSeconds * 1000)));
    } catch (const std::exception& e) {
        std::cerr << "quorvel: " << e.what() << "\n";
        return 1;
    }
    std::cout << "quorvel: stopped" << std::endl;
    return 0;
}

// `quorvel __worker --fd N --memory-bytes B [--directory FILE|URL]
// [--directory-config FILE] [--tree-cache-bytes B] [--generations-fd N]
// [--metrics-fd N --metrics-row R]`: a worker
// process of the server (started by the server itself, not by users).
int worker(int argc, char** argv) {
    int fd = -1;
    size_t memory = qv::ScriptLimits{}.memoryBytes;
    std::string directory, directoryConfig;
    size_t treeCacheBytes = 0;
    int generationsFd = -1;
    int metricsFd = -1;
    size_t metricsRow = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--fd") fd = std::atoi(value.c_str());
        if (name == "--memory-bytes") memory = size_t(std::strtoull(value.c_str(), nullptr, 10));
        if (name == "--directory") directory = value;
        if (name == "--directory-config") directoryConfig = value;
        if (name == "--tree-cache-bytes") treeCacheBytes = size_t(std::strtoull(value.c_str(), nullptr, 10));
        if (name == "--generations-fd") generationsFd = std::atoi(value.c_str());
        if (name == "--metrics-fd") metricsFd = std::atoi(value.c_str());
        if (name == "--metrics-row") metricsRow = size_t(std::strtoull(value.c_str(), nullptr, 10));
    }
    if (fd < 0) return 2;
    try {
        qv::ComponentLoader::loadAll(qv::ComponentLoader::componentFolder());
        if (!directory.empty())
            qv::installServices({.directory = qv::openDirectory(directory, directoryConfig)});
        // The worker lives across requests: its compiled pages and loaded
        // trees may too.
        qv::CompiledPages::instance().enable(true);
        qv::installCacheSettings({.treeCacheBytes = treeCacheBytes});
        if (generationsFd >= 0) qv::installStoreGenerations(qv::StoreGenerations::openShared(generationsFd));
        if (metricsFd >= 0) qv::metrics::install(qv::metrics::SharedBlock::openShared(metricsFd), metricsRow);
    } catch (const qv::Error& e) {
        std::cerr << "quorvel: worker: " << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "quorvel: worker: " << e.what() << "\n";
        return 1;
    }
    return qv::serveAsWorker(fd, memory);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "tree") return qv::runTreeCommand(argc - 1, argv + 1);
    if (argc >= 3 && std::string_view(argv[1]) == "help" && std::string_view(argv[2]) == "tree") {
        // `quorvel help tree [SUBCOMMAND]`: the tree command's own help.
        std::vector<const char*> args(argv + 2, argv + argc);
        args.push_back("--help");
        return qv::runTreeCommand(int(args.size()), args.data());
    }
    if (argc > 1 && std::string(argv[1]) == "__worker") return worker(argc, argv);
    using qv::CommandLine;
    CommandLine line;
    try {
        line = CommandLine::parse(argc, argv);
    } catch (const CommandLine::UsageError& e) {
        std::cerr << "quorvel: " << e.what() << "\n";
        return 2;
    }
    if (line.command == CommandLine::Command::Help) {
        std::cout << CommandLine::mainHelp();
        return 0;
    }
    if (line.command == CommandLine::Command::Version) {
        std::cout << CommandLine::versionText();
        return 0;
    }
    if (line.command == CommandLine::Command::PageHelp) {
        std::cout << CommandLine::pageHelp();
        return 0;
    }
    if (line.command == CommandLine::Command::ServeHelp) {
        std::cout << CommandLine::serveHelp();
        return 0;
    }
    try {
        qv::ComponentLoader::loadAll(qv::ComponentLoader::componentFolder());
    } catch (const qv::ComponentLoader::LoadError& e) {
        std::cerr << "quorvel: " << e.what() << "\n";
        return 1;
    }
    if (!line.directoryFile.empty()) {
        // The access checks bind users and groups in this directory.
        try {
            qv::installServices({.directory = qv::openDirectory(line.directoryFile, line.directoryConfig)});
        } catch (const qv::Error& e) {
            std::cerr << "quorvel: " << e.description() << "\n";
            return 1;
        }
    }

    if (line.command == CommandLine::Command::Serve) return serve(line.serve);

    line.request.variables.insert(line.request.variables.begin(),
                                  {"QUORVEL_DIRECTORY", qv::directoryKind(line.directoryFile)});

    // As under serve, relative paths in the site's settings resolve against
    // the site root.
    line.request.enterRoot = true;
    return qv::runPageCommand(line.request);
}
