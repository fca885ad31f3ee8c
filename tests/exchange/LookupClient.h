#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

extern char** environ;

// The Xlib lookup client (XlibLookupClient.cpp) as a child process, read
// through a pipe; lagMs makes it fall behind, returnMs makes it work after
// each Return as an office program does (see there).
class LookupClient {
    using Clock = std::chrono::steady_clock;

public:
    explicit LookupClient(const char* program, int lagMs = 0, int returnMs = 0) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string lag = std::to_string(lagMs);
        std::string work = std::to_string(returnMs);
        char* argv[] = {const_cast<char*>(program), lag.data(), work.data(), nullptr};
        if (posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
    }
    ~LookupClient() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
    }

    // What the client wrote up to and including the next `end`; all that has
    // come when the time is up first.
    std::string ReadUntil(const std::string& end, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        std::size_t found = std::string::npos;
        while ((found = m_read.find(end)) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) {
                return std::exchange(m_read, {});
            }
            char buffer[4096];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0) {
                return std::exchange(m_read, {});
            }
            m_read.append(buffer, std::size_t(n));
        }
        std::string line = m_read.substr(0, found + end.size());
        m_read.erase(0, found + end.size());
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_read;
};
