#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/parent_window/ParentWindow.h"

// The main window's name as the user-interface thread publishes it each time
// the window is shown, for the typing thread to read.
//
// Keyboard output is switched on at start-up before the window is shown, and
// the window's name comes a moment after it is shown: until the first
// Publish or Withdraw, Handle waits for one, at most firstShowWait.
class PublishedParentWindow : public ParentWindow {
public:
    static constexpr std::chrono::milliseconds kDefaultFirstShowWait{2000};

    explicit PublishedParentWindow(std::chrono::milliseconds firstShowWait = kDefaultFirstShowWait);

    // handle may be "": shown, but without a name the desktop knows.
    void Publish(std::string handle);
    // Hidden, or gone.
    void Withdraw();

    std::string Handle() override;

private:
    const std::chrono::milliseconds m_firstShowWait;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_known = false;
    std::string m_handle;
};
