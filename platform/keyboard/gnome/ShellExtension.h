#pragma once

#include <cstdint>
#include <span>
#include <string>

struct sd_bus;

// The conversation with the program's own GNOME Shell extension
// (shell-extension/) on the session bus, which commits text through the
// Shell's input method and presses keys on a keyboard of its own.
//
// D-Bus through sd-bus, as the portal's: the calls run on the typing thread,
// which has no Qt event loop, and each waits for its answer, so that what
// one call types is in before the next one starts.
class ShellExtension {
public:
    ShellExtension() = default;
    ~ShellExtension();
    ShellExtension(const ShellExtension&) = delete;
    ShellExtension& operator=(const ShellExtension&) = delete;

    // The uuid under which the Shell knows the extension, for the user to enable.
    static constexpr const char* kUuid = "ulvex-keyboard@orvane";

    enum class Presence { kEnabled, kDisabled, kAbsent };
    // Joins the session bus and looks for the extension: kDisabled when the
    // Shell has it installed but it does not run.
    Presence Connect();

    enum class Answer {
        kDone,
        // The focused window has no text field that takes committed text.
        kNotTaken,
        // The extension answers another program only.
        kNotAllowed,
        kLocked,
        // The extension or the bus went away, or did not answer in time.
        kGone,
    };
    Answer CommitText(const std::string& utf8);
    // Pressed and released one after the other.
    Answer PressKeys(std::span<const std::uint32_t> keysyms);

    void Close();

private:
    bool ShellHasExtension();

    sd_bus* m_bus = nullptr;
};
