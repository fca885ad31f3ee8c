#pragma once

#include <filesystem>

// Whether Caps Lock is on, as the keyboards' Caps Lock lights show it. The
// desktops behind the portal tell a program without the focus nothing of
// the keyboard's state, but they light every keyboard's Caps Lock from it,
// and the kernel shows each light to every user under /sys/class/leds.
//
// False where no keyboard has such a light (none plugged in, or the
// kernel's keyboard light driver is not loaded): the program cannot tell.
bool CapsLockLit(const std::filesystem::path& leds = "/sys/class/leds");
