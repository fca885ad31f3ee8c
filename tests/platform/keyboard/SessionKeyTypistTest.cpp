// Which backend keyboard output types through, per session, and the one
// notice when only XTest is left on Wayland.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/doubles/FakeKeyTypist.h"
#include "platform/keyboard/KeyboardNotices.h"
#include "typing/SessionKeyTypist.h"

namespace {

// Checks which typing backend SessionKeyTypist picks, what it does while the session is locked,
// and which notices reach the user. The backends are doubles that write their calls to a shared
// record, so a test compares the order in which they were tried and which one typed. Notices go
// through KeyboardNotices to a listener that collects them, where a repeat would show as a second
// entry. The last tests take KeyboardNotices alone, and the environment variables that tell a
// Wayland session from another.
struct Case {
    // Also ends the test's name, so it must be unique and free of spaces and hyphens.
    const char* name;
    bool wayland;
    bool virtualKeyboard, shellExtension, portal, xtest;  // which backends can type here
    // What Open returns: false when the last backend tried cannot type either.
    bool opens;
    // A backend that cannot type still leaves its "open" entry, which is how the order of the
    // attempts shows.
    std::vector<std::string> log;  // of Open, one Type and Close
    // Needs Wayland and an XTest that opens. WaylandNothing gets as far as XTest too, but expects
    // no notice, as nothing can type there.
    bool toldX11Only;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of Case.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SessionKeyTypistTest : public testing::TestWithParam<Case> {};

TEST_P(SessionKeyTypistTest, ChoosesTheBackendThatReachesTheSessionsWindows) {
    const Case& c = GetParam();
    FakeKeyTypist::Record record;
    // Binds a name and an ability to type, and returns the factory that SessionKeyTypist takes.
    // The doubles write to record by reference, so record is declared before the typist and
    // outlives it.
    auto backend = [&record](const char* name, bool canType) {
        return [&record, name, canType] {
            return std::make_unique<FakeKeyTypist>(record, name, canType);
        };
    };
    KeyboardNotices notices;
    std::vector<KeyboardNotice> told;
    notices.SetListener([&](KeyboardNotice notice) { told.push_back(notice); });
    // The fields stand in the order of their declaration, as C++ demands, not in the order they
    // are tried. On Wayland that is virtual keyboard, Shell extension, portal, XTest.
    SessionKeyTypist typist({.xtest = backend("xtest", c.xtest),
                             .virtualKeyboard = backend("virtual-keyboard", c.virtualKeyboard),
                             .shellExtension = backend("shell-extension", c.shellExtension),
                             .portal = backend("portal", c.portal)},
                            c.wayland, notices);

    EXPECT_EQ(typist.Open(), c.opens);
    const std::atomic<bool> cancel = false;
    // Both keys count as used up even where no backend opened, so a caller does not keep them to
    // try again.
    EXPECT_EQ(typist.Type(U"ab", cancel), 2u);
    typist.Close();
    // Compared before the second Open, which would add entries of its own.
    EXPECT_EQ(record.calls, c.log);

    // Switched on again: the same choice, and the notice is not repeated.
    typist.Open();
    typist.Close();
    const std::vector<KeyboardNotice> expected = c.toldX11Only
                                                     ? std::vector{KeyboardNotice::kX11WindowsOnly}
                                                     : std::vector<KeyboardNotice>{};
    EXPECT_EQ(told, expected);
}

// In the X11 row all four backends could type, yet the log names XTest alone; X11WithoutXTest
// shows that the others are not a fallback there. In WaylandPortal the first two are opened in
// vain, the portal types, and XTest is left untouched although it could.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionKeyTypistTest,
    testing::Values(
        Case{"X11",
             false,
             true,
             true,
             true,
             true,
             true,
             {"open xtest", "type xtest", "close xtest"},
             false},
        Case{"X11WithoutXTest", false, true, true, true, false, false, {"open xtest"}, false},
        Case{"WaylandVirtualKeyboard",
             true,
             true,
             true,
             true,
             true,
             true,
             {"open virtual-keyboard", "type virtual-keyboard", "close virtual-keyboard"},
             false},
        Case{"WaylandGnomeShellExtension",
             true,
             false,
             true,
             true,
             true,
             true,
             {"open virtual-keyboard", "open shell-extension", "type shell-extension",
              "close shell-extension"},
             false},
        Case{"WaylandPortal",
             true,
             false,
             false,
             true,
             true,
             true,
             {"open virtual-keyboard", "open shell-extension", "open portal", "type portal",
              "close portal"},
             false},
        Case{"WaylandXTestLast",
             true,
             false,
             false,
             false,
             true,
             true,
             {"open virtual-keyboard", "open shell-extension", "open portal", "open xtest",
              "type xtest", "close xtest"},
             true},
        Case{"WaylandNothing",
             true,
             false,
             false,
             false,
             false,
             false,
             {"open virtual-keyboard", "open shell-extension", "open portal", "open xtest"},
             false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class FakeLock : public SessionLock {
public:
    explicit FakeLock(const bool& locked) : m_locked(locked) {}
    bool IsLocked() override { return m_locked; }

private:
    // A reference, so that the test can unlock the session by changing its own variable after the
    // typist has taken ownership of the lock. That variable must outlive the typist.
    const bool& m_locked;
};

// The lock is asked about on typing, not on opening: Open succeeds while locked, and the first
// Type after the unlock goes through without another Open.
TEST(SessionLockTest, NothingIsTypedWhileTheSessionIsLockedAndTheUserIsToldOnce) {
    FakeKeyTypist::Record record;
    bool locked = true;
    KeyboardNotices notices;
    std::vector<KeyboardNotice> told;
    notices.SetListener([&](KeyboardNotice notice) { told.push_back(notice); });
    // The first factory is XTest's. The three empty ones are not needed, as the session is not
    // Wayland.
    SessionKeyTypist typist(
        {[&record] { return std::make_unique<FakeKeyTypist>(record, "xtest"); }, {}, {}, {}}, false,
        notices, std::make_unique<FakeLock>(locked));
    ASSERT_TRUE(typist.Open());
    const std::atomic<bool> cancel = false;
    // Dropped, not kept for later: typed after the unlock, a scan would land
    // wherever the focus is then.
    EXPECT_EQ(typist.Type(U"ab\n", cancel), 3u);
    EXPECT_EQ(typist.Type(U"cd", cancel), 2u);
    locked = false;
    EXPECT_EQ(typist.Type(U"ef", cancel), 2u);
    // Three calls of Type leave one "type xtest", the one for "ef"; the five keys before it never
    // reached the backend.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"open xtest", "type xtest"}));
    EXPECT_EQ(told, std::vector{KeyboardNotice::kSessionLocked});
}

// Four posts give two notices. The first kind is posted twice with no listener and once more with
// one, but is told once; the second kind is new and comes after it.
TEST(KeyboardNoticesTest, ANoticePostedBeforeAnyoneListensWaitsAndComesOnce) {
    KeyboardNotices notices;
    notices.Post(KeyboardNotice::kLayoutCharactersOnly);
    notices.Post(KeyboardNotice::kLayoutCharactersOnly);
    std::vector<KeyboardNotice> told;
    notices.SetListener([&](KeyboardNotice notice) { told.push_back(notice); });
    notices.Post(KeyboardNotice::kLayoutCharactersOnly);
    notices.Post(KeyboardNotice::kX11WindowsOnly);
    EXPECT_EQ(told, (std::vector{KeyboardNotice::kLayoutCharactersOnly,
                                 KeyboardNotice::kX11WindowsOnly}));
}

TEST(SessionTypeTest, WaylandByTheSessionTypeOrTheDisplay) {
    struct Env {
        // Null means that the variable is unset, which the last row tells apart from an empty
        // WAYLAND_DISPLAY; neither makes a Wayland session.
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    // The "tty" row shows that a display name is enough when the session type does not say
    // Wayland.
    for (const Env& env : {Env{"wayland", nullptr, true}, Env{"x11", nullptr, false},
                           Env{nullptr, "wayland-0", true}, Env{"tty", "wayland-1", true},
                           Env{nullptr, nullptr, false}, Env{nullptr, "", false}}) {
        // Both variables are set or removed in each round, so nothing is left over from the row
        // before or from the desktop the test runs on.
        env.sessionType ? setenv("XDG_SESSION_TYPE", env.sessionType, 1)
                        : unsetenv("XDG_SESSION_TYPE");
        env.waylandDisplay ? setenv("WAYLAND_DISPLAY", env.waylandDisplay, 1)
                           : unsetenv("WAYLAND_DISPLAY");
        // The expected answer changes from row to row within one process, so the environment has
        // to be read anew on each call.
        EXPECT_EQ(SessionKeyTypist::IsWaylandSession(), env.wayland)
            << (env.sessionType ? env.sessionType : "-") << " "
            << (env.waylandDisplay ? env.waylandDisplay : "-");
    }
}

}  // namespace
