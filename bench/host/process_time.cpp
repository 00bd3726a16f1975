// The wall time of a whole process, from spawning it to reaping it, without
// the cost of a shell or of a timing process around each run.
//
//   process_time RUNS COMMAND [ARG...]
//
// Runs COMMAND once to warm the caches, then RUNS times with its standard
// output and error on /dev/null, and prints the median and the fastest run
// in seconds ("median 0.004123 fastest 0.003901"). Exits 1 when a run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

// One run's wall time in seconds, or a negative value when it failed.
double runOnce(char** argv, int devNull) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: process_time RUNS COMMAND [ARG...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fprintf(stderr, "process_time: RUNS must be a whole number of at least 1\n");
        return 2;
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    char** command = argv + 2;
    if (runOnce(command, devNull) < 0) {
        std::fprintf(stderr, "process_time: %s failed\n", command[0]);
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double t = runOnce(command, devNull);
        if (t < 0) {
            std::fprintf(stderr, "process_time: %s failed\n", command[0]);
            return 1;
        }
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    std::printf("median %.6f fastest %.6f\n", times[times.size() / 2], times.front());
    return 0;
}
