#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <systemd/sd-bus.h>

#include "platform/keyboard/portal/RemoteDesktopKeyboard.h"

// The conversation with the XDG desktop portal's RemoteDesktop interface on
// the session bus: a session with the keyboard device type, the desktop's
// one permission dialog, and keysyms typed through the session.
//
// D-Bus through sd-bus: the conversation runs on the typing thread, which
// has no Qt event loop, and waits for the portal's answers right there,
// in steps that let switching off or Exit through.
class RemoteDesktopPortal : public RemoteDesktopKeyboard {
public:
    RemoteDesktopPortal();
    ~RemoteDesktopPortal() override;
    RemoteDesktopPortal(const RemoteDesktopPortal&) = delete;
    RemoteDesktopPortal& operator=(const RemoteDesktopPortal&) = delete;

    // Creates a session for the keyboard and asks the desktop to start it;
    // the desktop may show its permission dialog meanwhile. restoreToken,
    // from an earlier grant, lets a desktop start it without asking again.
    // parentWindow: the window the dialog is to stand over, as the portal
    // spells it ("wayland:<handle>", "x11:<id>"), or "" for none.
    // False when there is no session bus, no portal with a keyboard, or the
    // portal refuses the session.
    bool Begin(const std::string& restoreToken, const std::string& parentWindow);

    enum class Start { Granted, Refused, Cancelled };
    // Waits for the desktop's answer to Begin; Cancelled once cancel is set.
    Start AwaitStart(const std::atomic<bool>& cancel);
    // From a granted start: the token that restores this grant next time,
    // when the desktop gave one.
    const std::string& RestoreToken() const { return m_restoreToken; }

    bool SendKeysym(xkb_keysym_t keysym, bool pressed) override;
    // The desktop ended the session (the user stopped it from the desktop's
    // own interface).
    bool SessionClosed() const { return m_sessionClosed; }

    // Releases a key whose release the desktop did not take, ends the
    // session and leaves the bus.
    void Close();

private:
    struct Response {
        std::uint32_t code = 2;
        std::string sessionHandle;
        std::string restoreToken;
    };
    struct Option {
        const char* key;
        std::variant<std::string, std::uint32_t> value;
    };
    // Calls a RemoteDesktop method whose answer comes later as the Response
    // signal of a Request object, with the session handle first where the
    // method takes one, then the parent window where given, then the
    // options. Subscribes to the Response before calling, so that it cannot
    // slip past.
    bool CallWithRequest(const char* method, bool withSession, const std::string* parentWindow,
                         std::vector<Option> options);
    // Nothing: the portal did not answer in time, the bus failed or cancel was set.
    std::optional<Response> AwaitResponse(const std::atomic<bool>* cancel, int timeoutMs);
    std::string NextToken();
    static int OnResponse(sd_bus_message* message, void* data, sd_bus_error* error);
    static int OnSessionClosed(sd_bus_message* message, void* data, sd_bus_error* error);

    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_requestSlot = nullptr;
    sd_bus_slot* m_closedSlot = nullptr;
    std::optional<Response> m_response;
    std::string m_senderPath;  // the unique name as request and session paths spell it
    std::uint32_t m_version = 0;
    std::uint32_t m_tokenCounter = 0;
    std::string m_sessionHandle;
    std::string m_restoreToken;
    bool m_sessionClosed = false;
    // Pressed, its release not yet taken by the desktop.
    std::optional<xkb_keysym_t> m_held;
};
