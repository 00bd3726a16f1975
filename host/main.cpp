// The quorvel executable: loads the component libraries from its own folder
// and runs the command that its arguments name.
#include <cstdio>
#include <iostream>

#include "host/command_line.h"
#include "host/component_loader.h"
#include "host/page_runner.h"
#include "platform/directory/directory_service.h"
#include "platform/directory/file_directory.h"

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
    try {
        qv::ComponentLoader::loadAll(qv::ComponentLoader::executableFolder());
    } catch (const qv::ComponentLoader::LoadError& e) {
        std::cerr << "quorvel: " << e.what() << "\n";
        return 1;
    }
    if (!line.directoryFile.empty()) {
        // The access checks bind users and groups in this directory.
        try {
            qv::setCurrentDirectory(std::shared_ptr<const qv::Directory>(qv::FileDirectory::load(line.directoryFile)));
        } catch (const qv::Error& e) {
            std::cerr << "quorvel: " << e.description() << "\n";
            return 1;
        }
    }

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
