#ifndef CORVANE_BENCH_CHILDRUN_H
#define CORVANE_BENCH_CHILDRUN_H

// Running a harness or a reference tool as a child process, with its output and peak memory.

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

struct ChildRun
{
    int status = -1;
    double maxRssKiB = 0; // 0 when unknown
    std::string output;   // standard error and output together
};

// Runs a program without a shell and returns its exit status, peak resident set and output. The peak comes from
// /usr/bin/time, not from our own wait4: Linux counts the pages of the forked copy of this process, which grow
// with every page the benchmark has rendered, in the peak of the program it execs.
inline ChildRun runChild(std::vector<std::string> argv)
{
    static const char timeTool[] = "/usr/bin/time";
    const bool timed = access(timeTool, X_OK) == 0;
    if (timed) {
        argv.insert(argv.begin(), {timeTool, "-f", "corvane-maxrss-KiB=%M"});
    }
    ChildRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static const std::regex maxRss(R"(corvane-maxrss-KiB=(\d+))");
    std::smatch m;
    if (timed && std::regex_search(run.output, m, maxRss)) {
        run.maxRssKiB = std::stod(m[1]);
    }
    return run;
}

#endif
