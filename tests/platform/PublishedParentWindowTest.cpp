// The main window's name between the user-interface thread, which publishes
// it as the window is shown and hidden, and the typing thread, which reads
// it when keyboard output is switched on, at start-up before the window is
// shown.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/parent_window/PublishedParentWindow.h"

namespace {

using namespace std::chrono_literals;

TEST(PublishedParentWindowTest, BeforeTheFirstShowingItWaitsForTheWindow) {
    PublishedParentWindow window(30s);
    std::thread shown([&window] {
        std::this_thread::sleep_for(100ms);
        window.Publish("x11:3a00004");
    });
    EXPECT_EQ(window.Handle(), "x11:3a00004");
    shown.join();

    // Hidden into the tray: no parent, and no waiting for one.
    window.Withdraw();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(window.Handle(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(PublishedParentWindowTest, AWindowThatNeverComesLeavesNoParentOnceTheWaitIsOver) {
    PublishedParentWindow window(50ms);
    EXPECT_EQ(window.Handle(), "");
}

}  // namespace
