#pragma once

// Runs a program (the real `quorvel` executable, found through QV_BIN_DIR,
// unless told otherwise) and gives back its standard output, standard error
// and exit status.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {

struct Outcome {
    std::string out, err;
    int status = -1;
};

// The folder of the build's binaries (QV_BIN_DIR), or "." without it.
inline std::string binDir() {
    const char* bin = std::getenv("QV_BIN_DIR");
    return bin && *bin ? bin : ".";
}

// Runs `program` with `args`, passed to the shell as written (quote them
// where needed).
inline Outcome runProgram(const std::string& program, const std::string& args) {
    TempFolder folder("qv-run");
    const std::string out = folder.file("out"), err = folder.file("err");
    const std::string command = "'" + program + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return Outcome{readFile(out), readFile(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

inline Outcome runQuorvel(const std::string& args) { return runProgram(binDir() + "/quorvel", args); }

}  // namespace qv::testing
