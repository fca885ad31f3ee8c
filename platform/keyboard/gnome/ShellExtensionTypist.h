#pragma once

#include <filesystem>
#include <memory>

#include "platform/keyboard/KeyTypist.h"
#include "platform/keyboard/gnome/ShellExtension.h"
#include "platform/keyboard/portal/LayoutKeysyms.h"

class KeyboardNotices;

// Types through the program's own GNOME Shell extension, which GNOME needs
// neither a permission dialog for nor a key of the layout for each
// character: text is committed through the Shell's input method, a line at
// a time, and Return and Tab are pressed as keys.
//
// A window whose field takes no committed text (an X11 program under
// XWayland) gets keys instead, and only for the characters of the current
// layout; the others are left out and the user told, once a run. Those keys
// are read with the user's Caps Lock, told by the keyboards' lights, as for
// the portal (LayoutKeysyms).
class ShellExtensionTypist : public KeyTypist {
public:
    // notices may be null; leds: where the keyboards' lights are shown
    // (CapsLockLit).
    explicit ShellExtensionTypist(KeyboardNotices* notices,
                                  std::filesystem::path leds = "/sys/class/leds");
    ~ShellExtensionTypist() override;

    // False where the extension does not run; where it is installed but not
    // enabled, the user is told how to enable it.
    bool Open() override;
    std::size_t Type(std::u32string_view keys, const std::atomic<bool>& cancel) override;
    // Reads the layout afresh: the user may have switched it since.
    void Idle() override;
    void Close() override;
    bool Failed() const override { return m_failed; }

private:
    // False when typing must stop.
    bool TypeText(std::u32string_view text);
    bool PressLayoutKeys(std::u32string_view text);
    // Whether typing goes on after the extension's answer.
    bool GoesOn(ShellExtension::Answer answer);

    KeyboardNotices* m_notices;
    std::filesystem::path m_leds;
    std::unique_ptr<ShellExtension> m_extension;
    LayoutKeysyms m_layout;
    bool m_failed = false;
};
