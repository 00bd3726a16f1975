// The quorvel executable: loads the component libraries from its own folder
// and runs the command that its arguments name.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "host/command_line.h"
#include "host/component_loader.h"
#include "host/http_server.h"
#include "host/page_runner.h"
#include "host/directory_setup.h"
#include "platform/directory/directory_service.h"
#include "platform/automation/error.h"

namespace {

// Serves until SIGINT or SIGTERM. The signals are blocked before the server
// starts its threads, so only this thread receives them, in sigwait.
int serve(const qv::ServeOptions& options) {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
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
            std::cerr << "quorvel: Warning: no directory file is set (--directory FILE), so pages cannot check "
                         "a visitor's access to a tree.\n";
        std::cout << "quorvel: serving " << server.root() << " at " << server.url() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        std::cout << "quorvel: stopping (" << (received == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "quorvel: " << e.what() << "\n";
        return 1;
    }
    std::cout << "quorvel: stopped" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
    if (line.command == CommandLine::Command::PageHelp) {
        std::cout << CommandLine::pageHelp();
        return 0;
    }
    if (line.command == CommandLine::Command::ServeHelp) {
        std::cout << CommandLine::serveHelp();
        return 0;
    }
    try {
        qv::ComponentLoader::loadAll(qv::ComponentLoader::executableFolder());
    } catch (const qv::ComponentLoader::LoadError& e) {
        std::cerr << "quorvel: " << e.what() << "\n";
        return 1;
    }
    if (!line.directoryFile.empty()) {
        // The access checks bind users and groups in this directory.
        try {
            qv::setCurrentDirectory(qv::openDirectory(line.directoryFile, line.directoryConfig));
        } catch (const qv::Error& e) {
            std::cerr << "quorvel: " << e.description() << "\n";
            return 1;
        }
    }

    if (line.command == CommandLine::Command::Serve) return serve(line.serve);

    qv::PageResult result = qv::PageRunner::run(line.request);
    const std::string& body = result.response->body();
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fflush(stdout);
    if (result.failure) {
        std::string report = result.failure->report();
        std::fwrite(report.data(), 1, report.size(), stderr);
        return 1;
    }
    return 0;
}
