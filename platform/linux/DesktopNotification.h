#pragma once

#include <string>
#include <string_view>

// Puts a text among the desktop's notifications (org.freedesktop.Notifications
// on the session bus), which the desktop shows without taking the focus from
// any window. False when no notification service answers within half a
// second; nothing is shown then.
bool ShowDesktopNotification(const std::string& title, std::string_view text);
