// An X server's refusals and a lost X connection never end the program: the
// typing connection's errors are trapped, and typing stops with one notice.
// Before Xlib, whose None and Bool macros it would trip on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/x11/XErrorTrap.h"
#include "platform/keyboard/x11/XTestKeyTypist.h"

#undef None

namespace {

// An X server of the test's own, so that it can be taken away.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        m_display = ":" + number;
    }
    ~OwnXServer() { Stop(); }
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

TEST(XErrorTrapTest, ARefusedRequestIsRecordedAndNothingEnds) {
    OwnXServer server;
    ASSERT_NE(server.Display(), ":");
    ::Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    {
        XErrorTrap trap(display);
        XFreePixmap(display, 0x7654321);  // no such pixmap
        XSync(display, False);
        EXPECT_TRUE(trap.TakeError());
        EXPECT_FALSE(trap.TakeError());
        EXPECT_FALSE(trap.Lost());
    }
    XCloseDisplay(display);
}

TEST(XErrorTrapTest, ALostServerEndsTypingWithOneNoticeAndNotTheProgram) {
    OwnXServer server;
    ASSERT_NE(server.Display(), ":");
    setenv("DISPLAY", server.Display().c_str(), 1);
    KeyboardNotices notices;
    std::vector<KeyboardNotice> told;
    notices.SetListener([&](KeyboardNotice notice) { told.push_back(notice); });
    XTestKeyTypist typist(&notices);
    ASSERT_TRUE(typist.Open());
    const std::atomic<bool> cancel = false;
    EXPECT_EQ(typist.Type(U"a\u4E2D", cancel), 2u);
    EXPECT_FALSE(typist.Failed());

    server.Stop();
    typist.Type(U"b\u4E2E", cancel);
    typist.Type(U"c", cancel);
    EXPECT_TRUE(typist.Failed());
    EXPECT_EQ(typist.Type(U"d", cancel), 0u);
    typist.Idle();
    typist.Close();
    EXPECT_EQ(told, std::vector{KeyboardNotice::kTypingStopped});
}

// XWayland under some compositors refuses the spare keycodes' bindings
// (BadValue). Run by weston_xwayland_test.py, which starts such a compositor
// and names its X display; skipped otherwise.
TEST(XErrorTrapTest, ARefusedBindingLeavesTheLayoutsCharactersWithOneNotice) {
    const char* display = std::getenv("ULVEX_REFUSING_DISPLAY");
    if (!display) {
        GTEST_SKIP() << "no X server that refuses bindings named";
    }
    setenv("DISPLAY", display, 1);
    KeyboardNotices notices;
    std::vector<KeyboardNotice> told;
    notices.SetListener([&](KeyboardNotice notice) { told.push_back(notice); });
    XTestKeyTypist typist(&notices);
    ASSERT_TRUE(typist.Open());
    const std::atomic<bool> cancel = false;
    EXPECT_EQ(typist.Type(U"A\u4E2DB\u00E9C", cancel), 5u);
    EXPECT_EQ(typist.Type(U"x\u4E2Ey", cancel), 3u);
    EXPECT_FALSE(typist.Failed());
    typist.Close();
    EXPECT_EQ(told, std::vector{KeyboardNotice::kLayoutCharactersOnly});
}

}  // namespace
