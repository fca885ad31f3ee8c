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

#include "tests/support/PrivateBus.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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
        const std::string address = StartPrivateBus(m_bus);
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
        // Never the machine's own system bus either.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }

    void TearDown() override {
        StopProcess(m_services);
        StopProcess(m_bus);
    }

    void StartServices(const Case& c) {
        m_services = SpawnProcess({FAKE_SESSION_LOCK, "--saver", c.saver, "--active", c.active,
                                   "--locked-hint", c.lockedHint});
        ASSERT_TRUE(WaitForBusName("org.ulvex.test.SessionLockReady"))
            << "the services did not come up";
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
                    Case{"GnomeShellLockScreenActive", "gnome-shell", "yes", "none", true},
                    Case{"LoginManagerLocked", "none", "no", "yes", true},
                    Case{"ScreenSaverHangs", "freedesktop", "hang", "no", false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
