#pragma once

// Runs the real `quorvel` executable (found through QV_BIN_DIR) and gives
// back its standard output, standard error and exit status.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::testing {

struct Outcome {
    std::string out, err;
    int status = -1;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `args` are passed to the shell as written (quote them where needed).
inline Outcome runQuorvel(const std::string& args) {
    const char* bin = std::getenv("QV_BIN_DIR");
    std::string out = std::filesystem::temp_directory_path() / ("qv-run-" + std::to_string(getpid()));
    std::string err = out + ".err";
    std::string command = "'" + std::string(bin ? bin : ".") + "/quorvel' " + args + " >'" + out + "' 2>'" + err + "'";
    int raw = std::system(command.c_str());
    Outcome r{slurp(out), slurp(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

}  // namespace qv::testing
