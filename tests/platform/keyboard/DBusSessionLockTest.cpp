// Whether the session is locked, as the screen saver and the login manager
// tell it, against services of the test's own on a private bus that stands
// for both the session and the system bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard/lock/DBusSessionLock.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd = -1) {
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

void Stop(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

struct Case {
    const char* name;
    const char* saver;       // freedesktop, gnome, none
    const char* active;      // yes, no, hang
    const char* lockedHint;  // yes, no, none
    bool locked;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DBusSessionLockTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        int address[2];
        ASSERT_EQ(pipe(address), 0);
        m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, address[1]);
        close(address[1]);
        std::string line;
        char c;
        while (read(address[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(address[0]);
        ASSERT_FALSE(line.empty()) << "dbus-daemon gave no address";
        // Never the machine's own buses.
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", line.c_str(), 1);
    }

    void TearDown() override {
        Stop(m_services);
        Stop(m_bus);
    }

    void StartServices(const Case& c) {
        m_services = Spawn({FAKE_SESSION_LOCK, "--saver", c.saver, "--active", c.active,
                            "--locked-hint", c.lockedHint});
        for (int i = 0; i < 100; ++i) {
            if (std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                            "/org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner "
                            "string:org.ulvex.test.SessionLockReady >/dev/null 2>&1") == 0) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "the services did not come up";
    }

    pid_t m_bus = -1;
    pid_t m_services = -1;
};

TEST_P(DBusSessionLockTest, LockedWhenTheScreenSaverOrTheLoginManagerSaysSo) {
    const Case& c = GetParam();
    StartServices(c);
    DBusSessionLock lock;
    const auto start = Clock::now();
    EXPECT_EQ(lock.IsLocked(), c.locked);
    // A screen saver that never answers holds typing up for a moment only.
    EXPECT_LT(Clock::now() - start, 2s);
    // Asked again on the same connections.
    EXPECT_EQ(lock.IsLocked(), c.locked);
}

INSTANTIATE_TEST_SUITE_P(
    Services, DBusSessionLockTest,
    testing::Values(Case{"NoServices", "none", "no", "none", false},
                    Case{"ScreenSaverIdle", "freedesktop", "no", "no", false},
                    Case{"ScreenSaverActive", "freedesktop", "yes", "none", true},
                    Case{"GnomeScreenSaverActive", "gnome", "yes", "none", true},
                    Case{"LoginManagerLocked", "none", "no", "yes", true},
                    Case{"ScreenSaverHangs", "freedesktop", "hang", "no", false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
