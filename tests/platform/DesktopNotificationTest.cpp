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

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t Spawn(const char* const* argv, int stdoutFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0) {
            dup2(stdoutFd, STDOUT_FILENO);
        }
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

class DesktopNotificationTest : public testing::Test {
protected:
    void SetUp() override {
        m_log = fs::temp_directory_path() / ("ulvex-notify-" + std::to_string(getpid()) + ".log");
        fs::remove(m_log);
        int address[2];
        ASSERT_EQ(pipe(address), 0);
        const char* bus[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        m_bus = Spawn(bus, address[1]);
        close(address[1]);
        std::string line;
        char c;
        while (read(address[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(address[0]);
        ASSERT_FALSE(line.empty()) << "dbus-daemon gave no address";
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    }

    void TearDown() override {
        Stop(m_service);
        Stop(m_bus);
        fs::remove(m_log);
    }

    void StartService() {
        const std::string log = m_log.string();
        const char* argv[] = {FAKE_NOTIFICATIONS, "--log", log.c_str(), nullptr};
        m_service = Spawn(argv);
        for (int i = 0; i < 100; ++i) {
            if (std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                            "/org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner "
                            "string:org.freedesktop.Notifications >/dev/null 2>&1") == 0) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "the notification service did not come up";
    }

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
    EXPECT_EQ(Logged(),
              "Ulvex TCP Server|Ulvex TCP Server|桌面未允许 &lt;a&gt; &amp; b|ulvex-tcp-server\n");
}

TEST_F(DesktopNotificationTest, WithoutAServiceItSaysSoAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ShowDesktopNotification("Ulvex TCP Server", "text"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
