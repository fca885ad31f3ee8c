// The portal backend's conversation, against a portal of the test's own
// (fake_portal.py) on a private session bus: what it asks the desktop for,
// what it types, what it keeps of the grant, and that a dialog nobody
// answers does not hold up switching off.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/doubles/FixedParentWindow.h"
#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/portal/PortalTypist.h"
#include "platform/keyboard/portal/RestoreTokenFile.h"
#include "typing/TypingQueue.h"

#include "tests/support/PrivateBus.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string KeyLine(xkb_keysym_t keysym, bool pressed) {
    char line[32];
    std::snprintf(line, sizeof line, "Key %#x %d", keysym, pressed ? 1 : 0);
    return line;
}

class PortalTypistTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("ulvex-portal-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_log = m_dir / "portal.log";
        m_tokenFile = m_dir / "state" / "remote-desktop-token";
        // The keyboards' lights: none unless a test lights one.
        m_leds = m_dir / "leds";

        const std::string address = StartPrivateBus(m_bus);
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
        // The layout to check characters against: US, from the XKB default,
        // with no compositor to ask.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("WAYLAND_SOCKET");
        setenv("XKB_DEFAULT_LAYOUT", "us", 1);
    }

    void TearDown() override {
        StopProcess(m_portal);
        StopProcess(m_bus);
        fs::remove_all(m_dir);
    }

    // Starts the portal and waits until it owns its name. jitterMs: key calls
    // in flight together are taken in any order (fake_portal.py).
    void StartPortal(const std::string& start, int jitterMs = 0) {
        StopProcess(m_portal);
        fs::remove(m_log);
        m_portal = SpawnProcess({FAKE_PORTAL, "--log", m_log.string(), "--start", start,
                                 "--jitter-ms", std::to_string(jitterMs)});
        ASSERT_TRUE(WaitForBusName("org.freedesktop.portal.Desktop"))
            << "the portal did not come up";
    }

    // The calls the portal took, once the last of them is `last`.
    std::vector<std::string> CallsUntil(const std::string& last) {
        std::vector<std::string> lines;
        for (int i = 0; i < 100; ++i) {
            lines.clear();
            std::ifstream in(m_log);
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            if (!lines.empty() && lines.back() == last) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return lines;
    }

    std::size_t KeysTaken() {
        std::ifstream in(m_log);
        std::size_t keys = 0;
        for (std::string line; std::getline(in, line);) {
            keys += line.starts_with("Key ") ? 1 : 0;
        }
        return keys;
    }

    fs::path m_dir;
    fs::path m_log;
    fs::path m_tokenFile;
    fs::path m_leds;
    pid_t m_bus = -1;
    pid_t m_portal = -1;
    KeyboardNotices m_notices;
    std::atomic<bool> m_cancel = false;
};

TEST_F(PortalTypistTest, TypesTheLayoutsCharactersAfterANoOpAndTellsOfTheRestOnce) {
    StartPortal("grant");
    std::vector<KeyboardNotice> notices;
    m_notices.SetListener([&](KeyboardNotice notice) { notices.push_back(notice); });

    PortalTypist typist(&m_notices, m_tokenFile, nullptr, m_leds);
    ASSERT_TRUE(typist.Open());
    const std::u32string keys = {U'a', U'\u00e9', U'\u4e2d', U'A', kReturnKey, U'\u00e9'};
    EXPECT_EQ(typist.Type(keys, m_cancel), keys.size());
    typist.Close();

    EXPECT_EQ(CallsUntil("Close"),
              (std::vector<std::string>{"CreateSession", "SelectDevices persist_mode=2 types=1",
                                        "Start", KeyLine(XKB_KEY_Shift_L, true),
                                        KeyLine(XKB_KEY_Shift_L, false), KeyLine(XKB_KEY_a, true),
                                        KeyLine(XKB_KEY_a, false), KeyLine(XKB_KEY_A, true),
                                        KeyLine(XKB_KEY_A, false), KeyLine(XKB_KEY_Return, true),
                                        KeyLine(XKB_KEY_Return, false), "Close"}));
    EXPECT_EQ(notices, std::vector<KeyboardNotice>{KeyboardNotice::kLayoutCharactersOnly});
}

// The desktop stands its dialog over the window it is given, and may open it
// behind the program's window without one.
TEST_F(PortalTypistTest, StartNamesTheMainWindowAsTheDialogsParent) {
    StartPortal("grant");
    FixedParentWindow window("wayland:8d1b5a2e-7f0c");
    PortalTypist typist(nullptr, m_tokenFile, &window, m_leds);
    ASSERT_TRUE(typist.Open());
    typist.Close();
    // Hidden to the tray before output was switched on: no parent.
    window.handle.clear();
    ASSERT_TRUE(typist.Open());
    typist.Close();
    EXPECT_EQ(CallsUntil("Close"),
              (std::vector<std::string>{"CreateSession", "SelectDevices persist_mode=2 types=1",
                                        "Start parent_window=wayland:8d1b5a2e-7f0c", "Close",
                                        "CreateSession", "SelectDevices persist_mode=2 types=1",
                                        "Start", "Close"}));
}

TEST_F(PortalTypistTest, KeepsTheGrantAndShowsItNextTime) {
    StartPortal("grant");
    PortalTypist typist(nullptr, m_tokenFile, nullptr, m_leds);
    ASSERT_TRUE(typist.Open());
    EXPECT_EQ(typist.Type(U"x", m_cancel), 1u);
    typist.Close();
    CallsUntil("Close");
    EXPECT_EQ(ReadRestoreToken(m_tokenFile), "token-1");
    EXPECT_EQ(fs::status(m_tokenFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(typist.Open());
    EXPECT_EQ(typist.Type(U"y", m_cancel), 1u);
    typist.Close();
    const std::vector<std::string> calls = CallsUntil("Close");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "SelectDevices persist_mode=2 restore_token=token-1 types=1"),
              calls.end());
    // The grant of the second start replaces the first.
    EXPECT_EQ(ReadRestoreToken(m_tokenFile), "token-2");
}

// The desktop reads the keys it is handed with the user's Caps Lock, and
// lights the keyboards' Caps Lock from it.
TEST_F(PortalTypistTest, WithCapsLockLitLettersAreHandedInTheOtherCase) {
    const auto light = [this](const char* name, const char* brightness) {
        fs::create_directories(m_leds / name);
        std::ofstream(m_leds / name / "brightness") << brightness << "\n";
    };
    light("input2::numlock", "1");
    light("input3::capslock", "0");
    StartPortal("grant");
    PortalTypist typist(nullptr, m_tokenFile, nullptr, m_leds);
    ASSERT_TRUE(typist.Open());
    EXPECT_EQ(typist.Type(U"aB1", m_cancel), 3u);
    // A second keyboard's light is lit alike.
    light("input5::capslock", "1");
    EXPECT_EQ(typist.Type(U"aB1\r", m_cancel), 4u);
    typist.Close();

    std::vector<std::string> keys;
    for (const std::string& call : CallsUntil("Close")) {
        if (call.starts_with("Key ")) {
            keys.push_back(call);
        }
    }
    std::vector<std::string> expected;
    for (const xkb_keysym_t keysym : {XKB_KEY_Shift_L, XKB_KEY_a, XKB_KEY_B, XKB_KEY_1, XKB_KEY_A,
                                      XKB_KEY_b, XKB_KEY_1, XKB_KEY_Return}) {
        expected.push_back(KeyLine(keysym, true));
        expected.push_back(KeyLine(keysym, false));
    }
    EXPECT_EQ(keys, expected);
}

// The desktop's portal may hand each call to a thread of its own, so keys
// sent without waiting arrive out of order and a release can overtake its
// press, leaving the key (and the Shift the desktop pressed for it) down.
TEST_F(PortalTypistTest, KeysGoInOrderEachReleasedAlsoWhenCancelledMidway) {
    std::u32string text;
    std::vector<xkb_keysym_t> keysyms;
    const std::u32string pattern = U"AB%c5!x~Q";
    for (int i = 0; i < 30; ++i) {
        for (const char32_t c : pattern) {
            text += c;
            keysyms.push_back(xkb_utf32_to_keysym(c));
        }
        text += kReturnKey;
        keysyms.push_back(XKB_KEY_Return);
    }
    for (const bool cancelMidway : {false, true}) {
        SCOPED_TRACE(cancelMidway ? "cancelled midway" : "whole text");
        StartPortal("grant", 3);
        m_cancel = false;
        PortalTypist typist(nullptr, m_tokenFile, nullptr, m_leds);
        ASSERT_TRUE(typist.Open());
        std::thread switchOff;
        if (cancelMidway) {
            // Once the portal has taken a few keys.
            switchOff = std::thread([this] {
                for (int i = 0; i < 200 && KeysTaken() < 20; ++i) {
                    std::this_thread::sleep_for(10ms);
                }
                m_cancel = true;
            });
        }
        const std::size_t typed = typist.Type(text, m_cancel);
        if (switchOff.joinable()) {
            switchOff.join();
        }
        typist.Close();
        if (cancelMidway) {
            EXPECT_GT(typed, 0u);
            EXPECT_LT(typed, text.size());
        } else {
            EXPECT_EQ(typed, text.size());
        }

        std::vector<std::string> expected = {KeyLine(XKB_KEY_Shift_L, true),
                                             KeyLine(XKB_KEY_Shift_L, false)};
        for (std::size_t i = 0; i < typed; ++i) {
            expected.push_back(KeyLine(keysyms[i], true));
            expected.push_back(KeyLine(keysyms[i], false));
        }
        std::vector<std::string> keys;
        for (const std::string& call : CallsUntil("Close")) {
            if (call.starts_with("Key ")) {
                keys.push_back(call);
            }
        }
        EXPECT_EQ(keys, expected);
    }
}

TEST_F(PortalTypistTest, ARefusedOrDismissedGrantTypesNothingAndTellsHowToAskAgain) {
    std::vector<KeyboardNotice> notices;
    m_notices.SetListener([&](KeyboardNotice notice) { notices.push_back(notice); });
    for (const char* answer : {"refuse", "dismiss"}) {
        SCOPED_TRACE(answer);
        StartPortal(answer);
        PortalTypist typist(&m_notices, m_tokenFile, nullptr, m_leds);
        ASSERT_TRUE(typist.Open());
        EXPECT_FALSE(typist.Failed());
        // The keys are used up and the typist has failed, so that nothing
        // waits on them until output is switched off and on.
        EXPECT_EQ(typist.Type(U"abc", m_cancel), 3u);
        EXPECT_TRUE(typist.Failed());
        typist.Close();
        EXPECT_EQ(CallsUntil("Close"),
                  (std::vector<std::string>{"CreateSession", "SelectDevices persist_mode=2 types=1",
                                            "Start", "Close"}));
        EXPECT_FALSE(fs::exists(m_tokenFile));
    }
    // Once a run.
    EXPECT_EQ(notices, std::vector<KeyboardNotice>{KeyboardNotice::kPermissionRefused});
}

// Keyboard output stays switched on after a refusal: the user is told, and
// switching output off and on asks the desktop again.
TEST_F(PortalTypistTest, SwitchingOffAndOnAfterARefusalAsksAgain) {
    std::mutex mutex;
    std::vector<KeyboardNotice> notices;
    m_notices.SetListener([&](KeyboardNotice notice) {
        std::lock_guard lock(mutex);
        notices.push_back(notice);
    });
    const auto unicode = [](char16_t c) {
        return KeyboardRecord{.type = INPUT_KEYBOARD, .wScan = c, .dwFlags = KEYEVENTF_UNICODE};
    };
    StartPortal("dismiss");
    TypingQueue queue(std::make_unique<PortalTypist>(&m_notices, m_tokenFile));
    queue.SetEnabled(true);
    queue.SendInput(unicode(u'a'));
    for (int i = 0; i < 100; ++i) {
        std::lock_guard lock(mutex);
        if (!notices.empty()) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(notices, std::vector<KeyboardNotice>{KeyboardNotice::kPermissionRefused});
    }
    queue.SetEnabled(false);
    EXPECT_EQ(CallsUntil("Close"),
              (std::vector<std::string>{"CreateSession", "SelectDevices persist_mode=2 types=1",
                                        "Start", "Close"}));

    StartPortal("grant");
    queue.SetEnabled(true);
    queue.SendInput(unicode(u'c'));
    EXPECT_EQ(
        CallsUntil(KeyLine(XKB_KEY_c, false)),
        (std::vector<std::string>{"CreateSession", "SelectDevices persist_mode=2 types=1", "Start",
                                  KeyLine(XKB_KEY_Shift_L, true), KeyLine(XKB_KEY_Shift_L, false),
                                  KeyLine(XKB_KEY_c, true), KeyLine(XKB_KEY_c, false)}));
}

TEST_F(PortalTypistTest, ADialogNobodyAnswersDoesNotHoldUpSwitchingOff) {
    StartPortal("never");
    PortalTypist typist(nullptr, m_tokenFile, nullptr, m_leds);
    ASSERT_TRUE(typist.Open());
    std::thread switchOff([this] {
        std::this_thread::sleep_for(300ms);
        m_cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(typist.Type(U"abc", m_cancel), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Switched off before an answer: no refusal to tell of.
    EXPECT_FALSE(typist.Failed());
    switchOff.join();
    typist.Close();
    EXPECT_EQ(CallsUntil("Close"),
              (std::vector<std::string>{"CreateSession", "SelectDevices persist_mode=2 types=1",
                                        "Start", "Close"}));
}

TEST_F(PortalTypistTest, WithoutAPortalItCannotType) {
    PortalTypist typist(nullptr, m_tokenFile, nullptr, m_leds);
    EXPECT_FALSE(typist.Open());
    EXPECT_EQ(typist.Type(U"abc", m_cancel), 3u);
}

}  // namespace
