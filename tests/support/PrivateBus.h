#pragma once

// A D-Bus bus of the test's own, and the peers a test starts on it, so that
// nothing reaches the machine's own buses.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Starts argv[0] from PATH, its standard output to stdoutFd when given.
inline pid_t SpawnProcess(const std::vector<std::string>& argv, int stdoutFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0) {
            dup2(stdoutFd, STDOUT_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

inline void StopProcess(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Starts a bus daemon into pid and makes it this process's session bus;
// returns its address, empty when it did not start.
inline std::string StartPrivateBus(pid_t& pid) {
    int address[2];
    if (pipe(address) != 0) {
        return {};
    }
    pid = SpawnProcess({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, address[1]);
    close(address[1]);
    std::string line;
    char c;
    while (read(address[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(address[0]);
    if (!line.empty()) {
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    }
    return line;
}

// Waits up to five seconds for a peer to own the name on the session bus.
inline bool WaitForBusName(const std::string& name) {
    const std::string ask =
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetNameOwner string:" +
        name + " >/dev/null 2>&1";
    for (int i = 0; i < 100; ++i) {
        if (std::system(ask.c_str()) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
