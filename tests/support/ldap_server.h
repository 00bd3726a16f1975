#pragma once

// The test LDAP server that scripts/test.sh starts with scripts/slapd.sh and
// names in QV_LDAP_DIR. Tests that need it skip, with a notice, without it.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace qv::testing {

struct LdapServer {
    std::string dir;
    std::string url;

    // The server named by QV_LDAP_DIR, or nothing when none runs.
    static std::optional<LdapServer> fromEnvironment() {
        const char* dir = std::getenv("QV_LDAP_DIR");
        if (!dir || !*dir) return std::nullopt;
        std::ifstream in(std::string(dir) + "/url");
        std::string url;
        if (!std::getline(in, url) || url.empty()) return std::nullopt;
        return LdapServer{dir, url};
    }

    // The directory configuration written for `preset` (rfc2307bis or ad).
    std::string config(const std::string& preset) const { return dir + "/" + preset + ".ini"; }

    // The server process.
    pid_t pid() const {
        std::ifstream in(dir + "/slapd.pid");
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    }

    // Stops the server from answering (SIGSTOP) and waits until every thread
    // of it has stopped: a thread still running could answer one more
    // request. Only tests that run alone may do this.
    bool pause() const {
        const pid_t p = pid();
        if (p <= 0 || ::kill(p, SIGSTOP) != 0) return false;
        const std::string tasks = "/proc/" + std::to_string(p) + "/task";
        for (int i = 0; i < 200; ++i) {
            bool stopped = true;
            for (const auto& task : std::filesystem::directory_iterator(tasks)) {
                std::ifstream stat(task.path() / "stat");
                std::string line;
                std::getline(stat, line);
                const std::size_t close = line.rfind(')');
                if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T') stopped = false;
            }
            if (stopped) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Lets a paused server answer again.
    bool unpause() const { return ::kill(pid(), SIGCONT) == 0; }

    // Stops the server and starts it again on the same port, keeping its
    // data. Only tests that run alone (RUN_SERIAL) may do this.
    bool halt() const { return script("halt"); }
    bool resume() const { return script("resume"); }

private:
    bool script(const char* command) const {
        const char* source = std::getenv("QV_SOURCE_DIR");
        const std::string line = "'" + std::string(source ? source : ".") + "/scripts/slapd.sh' " + command + " '" + dir + "'";
        return std::system(line.c_str()) == 0;
    }
};

}  // namespace qv::testing
