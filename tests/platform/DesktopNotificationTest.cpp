// Notices as desktop notifications, against a notification service of the
// test's own (fake_notifications.py) on a private session bus.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/linux/DesktopNotification.h"

#include "tests/support/PrivateBus.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test its own session bus, with no notification service on it until StartService runs.
// What the service was sent is read back from its log file.
class DesktopNotificationTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's log.
        m_log = fs::temp_directory_path() / ("ulvex-notify-" + std::to_string(getpid()) + ".log");
        fs::remove(m_log);
        const std::string address = StartPrivateBus(m_bus);
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
    }

    void TearDown() override {
        StopProcess(m_service);
        StopProcess(m_bus);
        fs::remove(m_log);
    }

    void StartService() {
        m_service = SpawnProcess({FAKE_NOTIFICATIONS, "--log", m_log.string()});
        // The spawned process needs time to claim its name; a notice sent earlier would find no
        // service.
        ASSERT_TRUE(WaitForBusName("org.freedesktop.Notifications"))
            << "the notification service did not come up";
    }

    // Gives an empty string when the log does not exist.
    std::string Logged() {
        std::ifstream in(m_log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }

    fs::path m_log;
    pid_t m_bus = -1;
    pid_t m_service = -1;
};

TEST_F(DesktopNotificationTest, ShowsTheTextAsPlainTextUnderTheTitle) {
    StartService();
    EXPECT_TRUE(ShowDesktopNotification("Ulvex TCP Server", "桌面未允许 <a> & b"));
    // The angle brackets and the ampersand arrive as entities, so a service that reads markup in
    // the body still shows them literally.
    EXPECT_EQ(Logged(),
              "Ulvex TCP Server|Ulvex TCP Server|桌面未允许 &lt;a&gt; &amp; b|ulvex-tcp-server\n");
}

TEST_F(DesktopNotificationTest, WithoutAServiceItSaysSoAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ShowDesktopNotification("Ulvex TCP Server", "text"));
    // Catches a call that returns false only after waiting for a reply nobody sends.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
