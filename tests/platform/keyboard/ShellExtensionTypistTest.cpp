// The GNOME Shell extension backend against an extension of the test's own
// (fake_shell_extension.py) on a private session bus: what it commits and
// presses, in what order, and how it stops on a refusal.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/gnome/ShellExtensionTypist.h"

#include "tests/support/PrivateBus.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ShellExtensionTypistTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("ulvex-shell-extension-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_log = m_dir / "extension.log";
        // The keyboards' lights: none unless a test lights one.
        m_leds = m_dir / "leds";

        const std::string address = StartPrivateBus(m_bus);
        ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
        // The layout that keys are pressed from where no text is taken: US,
        // from the XKB default, with no compositor to ask.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("WAYLAND_SOCKET");
        setenv("XKB_DEFAULT_LAYOUT", "us", 1);
        m_notices.SetListener([this](KeyboardNotice notice) { m_told.push_back(notice); });
    }

    void TearDown() override {
        StopProcess(m_extension);
        StopProcess(m_bus);
        fs::remove_all(m_dir);
    }

    // Starts the Shell's stand-in and waits until it owns the last of its names.
    void StartShell(std::vector<std::string> options) {
        const bool enabled =
            std::find(options.begin(), options.end(), "--extension") == options.end();
        std::vector<std::string> argv = {FAKE_SHELL_EXTENSION, "--log", m_log.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        m_extension = SpawnProcess(argv);
        ASSERT_TRUE(WaitForBusName(enabled ? "org.orvane.UlvexKeyboard" : "org.gnome.Shell"))
            << "the Shell's stand-in did not come up";
    }

    // Every call answers before the next is made, so the log is complete.
    std::vector<std::string> Calls() {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    fs::path m_dir;
    fs::path m_log;
    fs::path m_leds;
    pid_t m_bus = -1;
    pid_t m_extension = -1;
    KeyboardNotices m_notices;
    std::vector<KeyboardNotice> m_told;
    std::atomic<bool> m_cancel = false;
};

TEST_F(ShellExtensionTypistTest, CommitsEachLineAndPressesReturnAndTabInOrder) {
    StartShell({});
    ShellExtensionTypist typist(&m_notices, m_leds);
    ASSERT_TRUE(typist.Open());
    const std::u32string keys = U"世界 café" + std::u32string(1, kReturnKey) + U"Ünï 中\tx";
    EXPECT_EQ(typist.Type(keys, m_cancel), keys.size());
    typist.Close();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Commit 世界 café taken", "Keys 0xff0d",
                                        "Commit Ünï 中 taken", "Keys 0xff09", "Commit x taken"}));
    EXPECT_TRUE(m_told.empty());
}

TEST_F(ShellExtensionTypistTest, AWindowThatTakesNoTextGetsTheLayoutsKeysAndTheUserIsTold) {
    StartShell({"--focus", "none"});
    ShellExtensionTypist typist(&m_notices, m_leds);
    ASSERT_TRUE(typist.Open());
    const std::u32string keys = U"aé中B" + std::u32string(1, kReturnKey) + U"é";
    EXPECT_EQ(typist.Type(keys, m_cancel), keys.size());
    // Those keys are read with the user's Caps Lock.
    fs::create_directories(m_leds / "input3::capslock");
    std::ofstream(m_leds / "input3::capslock" / "brightness") << "1\n";
    EXPECT_EQ(typist.Type(U"aB", m_cancel), 2u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Commit aé中B not taken", "Keys 0x61 0x42",
                                                 "Keys 0xff0d", "Commit é not taken",
                                                 "Commit aB not taken", "Keys 0x41 0x62"}));
    EXPECT_EQ(m_told, std::vector{KeyboardNotice::kLayoutCharactersOnly});
}

struct Refusal {
    const char* name;
    const char* error;
    bool failed;  // typing stops until output is switched on again
    KeyboardNotice told;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class ShellExtensionRefusalTest : public ShellExtensionTypistTest,
                                  public testing::WithParamInterface<Refusal> {};

TEST_P(ShellExtensionRefusalTest, ARefusedCallDropsTheRestAndSaysSoOnce) {
    const Refusal& r = GetParam();
    // The first line and its Return go through; the second line is refused.
    StartShell({"--refuse", r.error, "--refuse-from", "2"});
    ShellExtensionTypist typist(&m_notices, m_leds);
    ASSERT_TRUE(typist.Open());
    const std::u32string keys = U"ab" + std::u32string(1, kReturnKey) + U"cd\tef";
    EXPECT_EQ(typist.Type(keys, m_cancel), keys.size());
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Commit ab taken", "Keys 0xff0d", "CommitText refused"}));
    EXPECT_EQ(typist.Failed(), r.failed);

    // The next scan: after a lock, the extension is asked again; after any
    // other refusal, it is not.
    EXPECT_EQ(typist.Type(U"gh", m_cancel), 2u);
    EXPECT_EQ(Calls().size(), r.failed ? 3u : 4u);
    EXPECT_EQ(m_told, std::vector{r.told});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ShellExtensionRefusalTest,
    testing::Values(Refusal{"NotTheProgram", "not-allowed", true, KeyboardNotice::kTypingStopped},
                    Refusal{"Locked", "locked", false, KeyboardNotice::kSessionLocked}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(ShellExtensionTypistTest, SwitchedOffBeforeTypingTypesNothing) {
    StartShell({});
    ShellExtensionTypist typist(&m_notices, m_leds);
    ASSERT_TRUE(typist.Open());
    m_cancel = true;
    EXPECT_EQ(typist.Type(U"abc", m_cancel), 0u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ShellExtensionTypistTest, InstalledButNotEnabledTheUserIsToldHowToEnableIt) {
    for (const char* state : {"absent", "disabled"}) {
        StartShell({"--extension", state});
        ShellExtensionTypist typist(&m_notices, m_leds);
        EXPECT_FALSE(typist.Open()) << state;
        StopProcess(m_extension);
    }
    // Only for the installed one.
    EXPECT_EQ(m_told, std::vector{KeyboardNotice::kShellExtensionDisabled});
}

}  // namespace
