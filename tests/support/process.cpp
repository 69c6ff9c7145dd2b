// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child programs with fork and execve and waits for them by polling against steady-clock
// deadlines. runCommand joins the steps: it gives the child a pipe for its output, drains that
// until end of file or the deadline, and leaves reaping or killing to waitForExit.
// waitForSignalHandler only observes a process and leaves its exit status to be collected later.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Builds the null-terminated array execve expects. The pointers borrow from strings, which must
// outlive the result unchanged.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const std::string& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention: a child ended by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Environment environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    Environment result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The whole name before the equals sign is compared, so overriding HOME leaves a variable
        // such as HOMEDIR alone.
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [overrideName, value] : overrides) replaced |= overrideName == name;
        if (!replaced) result.push_back(text);
    }
    for (const auto& [name, value] : overrides) result.push_back(name + "=" + value);
    return result;
}

pid_t startProcess(const std::vector<std::string>& argv, const Environment& environment,
                   const std::string& cwd, int outputFd) {
    // Built before fork because allocating in the child could hang on a lock that another thread
    // held at that moment.
    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(environment);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls from here on.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (outputFd >= 0) {
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
        close(outputFd);
    }
    // Returns only on failure, so 127 means the program could not be started and 126 above that
    // the folder could not be entered.
    execve(args[0], args.data(), env.data());
    _exit(127);
}

int waitForExit(pid_t pid, int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return decodeStatus(status);
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie is left.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

CommandResult runCommand(const std::vector<std::string>& argv, int timeoutSeconds) {
    int pipeFds[2];
    // Copies made by dup2 do not inherit close-on-exec, so the program keeps its stdout and stderr
    // but neither original pipe end.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {-1, "pipe failed"};
    const pid_t pid = startProcess(argv, environmentWith({}), "", pipeFds[1]);
    // While the parent holds a write end, read would never report end of file.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return {-1, "fork failed"};
    }
    std::string output;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd fd = {pipeFds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
    // Whole seconds are passed on, so 0.4 s left truncates to 0 and becomes 1, giving a child that
    // has just closed its output time to exit.
    return {waitForExit(pid, left.count() > 0 ? static_cast<int>(left.count()) : 1), output};
}

int waitForSignalHandler(pid_t pid, int signal, int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    // Signal n is bit n - 1 of the mask: SIGTERM, 15, is 0x4000.
    const unsigned long long bit = 1ull << (signal - 1);
    while (Clock::now() < deadline) {
        std::ifstream status(statusPath);
        if (!status) return 0;
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            if (strtoull(line.c_str() + 7, nullptr, 16) & bit) return 1;
        }
        // A child that has ended but is not reaped yet shows no handlers any more.
        siginfo_t info{};
        // WNOWAIT leaves the child for waitForExit to reap. When nothing has ended, waitid also
        // returns 0, but si_pid stays 0.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            return 0;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return 0;
}
