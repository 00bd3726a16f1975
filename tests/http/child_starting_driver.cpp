// A stand-in for a database driver that starts a helper process: loaded by
// a page's Connection.Open ("Driver=<this library>"), it starts `sleep 300`
// as it is loaded and appends the child's process id to the file that
// QV_TEST_CHILD_PIDS names. It has no ODBC functions, so the open itself
// fails; the child runs on.
#include <spawn.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {

__attribute__((constructor)) void startChild() {
    const char* file = std::getenv("QV_TEST_CHILD_PIDS");
    if (!file) return;
    char sleepName[] = "sleep", seconds[] = "300";
    char* argv[] = {sleepName, seconds, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) != 0) return;
    if (FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%d\n", int(pid));
        std::fclose(out);
    }
}

}  // namespace
