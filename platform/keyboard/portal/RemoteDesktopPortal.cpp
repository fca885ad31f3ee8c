#include "platform/keyboard/portal/RemoteDesktopPortal.h"

#include <systemd/sd-bus.h>

#include <chrono>

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

// The device types of a remote-desktop session (a bit set).
constexpr std::uint32_t kKeyboardDevice = 1;
// Keep the grant until the user revokes it (version 2 of the interface).
constexpr std::uint32_t kPersistUntilRevoked = 2;
// Answers that need no person come at once; a portal that is slower than
// this is not working.
constexpr int kPortalTimeoutMs = 10000;
// A person answers the permission dialog; give them time.
constexpr int kDialogTimeoutMs = 5 * 60 * 1000;
constexpr std::uint64_t kCallTimeoutUs = 10'000'000;
// The portal answers a key as soon as it has handed it on; one that takes
// longer than this is not working, and typing stops.
constexpr std::uint64_t kKeyTimeoutUs = 2'000'000;

// The unique name ":1.42" as request and session paths spell it: "1_42".
std::string SenderPath(const char* uniqueName) {
    std::string path = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
    for (char& c : path) {
        if (c == '.') {
            c = '_';
        }
    }
    return path;
}

}  // namespace

RemoteDesktopPortal::RemoteDesktopPortal() = default;

RemoteDesktopPortal::~RemoteDesktopPortal() {
    Close();
}

bool RemoteDesktopPortal::Begin(const std::string& restoreToken, const std::string& parentWindow) {
    Close();
    if (sd_bus_open_user(&m_bus) < 0) {
        m_bus = nullptr;
        return false;
    }
    const char* uniqueName = nullptr;
    if (sd_bus_get_unique_name(m_bus, &uniqueName) < 0) {
        Close();
        return false;
    }
    m_senderPath = SenderPath(uniqueName);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t deviceTypes = 0;
    const bool known =
        sd_bus_get_property_trivial(m_bus, kPortalService, kPortalPath, kRemoteDesktop,
                                    "AvailableDeviceTypes", &error, 'u', &deviceTypes) >= 0 &&
        sd_bus_get_property_trivial(m_bus, kPortalService, kPortalPath, kRemoteDesktop, "version",
                                    &error, 'u', &m_version) >= 0;
    sd_bus_error_free(&error);
    if (!known || (deviceTypes & kKeyboardDevice) == 0) {
        Close();
        return false;
    }

    const std::string sessionToken = NextToken();
    if (!CallWithRequest("CreateSession", false, nullptr,
                         {{"session_handle_token", sessionToken}})) {
        Close();
        return false;
    }
    const std::optional<Response> created = AwaitResponse(nullptr, kPortalTimeoutMs);
    if (!created || created->code != 0 || created->sessionHandle.empty()) {
        Close();
        return false;
    }
    m_sessionHandle = created->sessionHandle;
    // The desktop closes the session when the user stops it from its own
    // interface; keys sent after that go nowhere.
    sd_bus_match_signal(m_bus, &m_closedSlot, kPortalService, m_sessionHandle.c_str(), kSession,
                        "Closed", &RemoteDesktopPortal::OnSessionClosed, this);

    std::vector<Option> devices = {{"types", kKeyboardDevice}};
    if (m_version >= 2) {
        devices.push_back({"persist_mode", kPersistUntilRevoked});
        if (!restoreToken.empty()) {
            devices.push_back({"restore_token", restoreToken});
        }
    }
    if (!CallWithRequest("SelectDevices", true, nullptr, std::move(devices))) {
        Close();
        return false;
    }
    const std::optional<Response> selected = AwaitResponse(nullptr, kPortalTimeoutMs);
    if (!selected || selected->code != 0) {
        Close();
        return false;
    }
    if (!CallWithRequest("Start", true, &parentWindow, {})) {
        Close();
        return false;
    }
    return true;
}

RemoteDesktopPortal::Start RemoteDesktopPortal::AwaitStart(const std::atomic<bool>& cancel) {
    const std::optional<Response> started = AwaitResponse(&cancel, kDialogTimeoutMs);
    if (!started) {
        return cancel ? Start::Cancelled : Start::Refused;
    }
    if (started->code != 0) {
        return Start::Refused;
    }
    m_restoreToken = started->restoreToken;
    return Start::Granted;
}

bool RemoteDesktopPortal::SendKeysym(xkb_keysym_t keysym, bool pressed) {
    // One call at a time, each answered before the next goes: the portal
    // takes each call on a thread of its own, so calls in flight together
    // reach the desktop in any order, and a release that overtakes its press
    // leaves the key (and the Shift the desktop pressed for it) down,
    // repeating. The portal answers once it has handed the key on.
    if (m_bus == nullptr || m_sessionClosed) {
        return false;
    }
    if (pressed) {
        m_held = keysym;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool taken =
        sd_bus_message_new_method_call(m_bus, &call, kPortalService, kPortalPath, kRemoteDesktop,
                                       "NotifyKeyboardKeysym") >= 0 &&
        sd_bus_message_append(call, "oa{sv}iu", m_sessionHandle.c_str(), 0,
                              static_cast<std::int32_t>(keysym), pressed ? 1u : 0u) >= 0 &&
        sd_bus_call(m_bus, call, kKeyTimeoutUs, &error, &reply) >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    if (taken && !pressed && m_held == keysym) {
        m_held.reset();
    }
    // Takes in a Closed signal that came meanwhile.
    while (sd_bus_process(m_bus, nullptr) > 0) {
    }
    return taken && !m_sessionClosed;
}

void RemoteDesktopPortal::Close() {
    if (m_bus != nullptr && !m_sessionHandle.empty() && !m_sessionClosed) {
        if (m_held) {
            // Without waiting for an answer: the portal did not answer for
            // this key's release, and switching off or Exit must not wait
            // on it again.
            sd_bus_call_method_async(m_bus, nullptr, kPortalService, kPortalPath, kRemoteDesktop,
                                     "NotifyKeyboardKeysym", nullptr, nullptr, "oa{sv}iu",
                                     m_sessionHandle.c_str(), 0, static_cast<std::int32_t>(*m_held),
                                     0u);
        }
        sd_bus_call_method_async(m_bus, nullptr, kPortalService, m_sessionHandle.c_str(), kSession,
                                 "Close", nullptr, nullptr, "");
    }
    m_requestSlot = sd_bus_slot_unref(m_requestSlot);
    m_closedSlot = sd_bus_slot_unref(m_closedSlot);
    if (m_bus != nullptr) {
        sd_bus_flush_close_unref(m_bus);
        m_bus = nullptr;
    }
    m_response.reset();
    m_sessionHandle.clear();
    m_sessionClosed = false;
    m_held.reset();
}

bool RemoteDesktopPortal::CallWithRequest(const char* method, bool withSession,
                                          const std::string* parentWindow,
                                          std::vector<Option> options) {
    const std::string token = NextToken();
    const std::string requestPath =
        std::string(kPortalPath) + "/request/" + m_senderPath + "/" + token;
    m_requestSlot = sd_bus_slot_unref(m_requestSlot);
    m_response.reset();
    if (sd_bus_match_signal(m_bus, &m_requestSlot, kPortalService, requestPath.c_str(), kRequest,
                            "Response", &RemoteDesktopPortal::OnResponse, this) < 0) {
        return false;
    }
    options.push_back({"handle_token", token});

    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bool ok = sd_bus_message_new_method_call(m_bus, &call, kPortalService, kPortalPath,
                                             kRemoteDesktop, method) >= 0;
    if (ok && withSession) {
        ok = sd_bus_message_append(call, "o", m_sessionHandle.c_str()) >= 0;
    }
    if (ok && parentWindow != nullptr) {
        ok = sd_bus_message_append(call, "s", parentWindow->c_str()) >= 0;
    }
    ok = ok && sd_bus_message_open_container(call, 'a', "{sv}") >= 0;
    for (const Option& option : options) {
        if (!ok) {
            break;
        }
        if (const auto* text = std::get_if<std::string>(&option.value)) {
            ok = sd_bus_message_append(call, "{sv}", option.key, "s", text->c_str()) >= 0;
        } else {
            ok = sd_bus_message_append(call, "{sv}", option.key, "u",
                                       std::get<std::uint32_t>(option.value)) >= 0;
        }
    }
    ok = ok && sd_bus_message_close_container(call) >= 0 &&
         sd_bus_call(m_bus, call, kCallTimeoutUs, &error, &reply) >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return ok;
}

std::optional<RemoteDesktopPortal::Response> RemoteDesktopPortal::AwaitResponse(
    const std::atomic<bool>* cancel, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_response) {
        if ((cancel != nullptr && *cancel) || m_sessionClosed ||
            std::chrono::steady_clock::now() >= until) {
            return std::nullopt;
        }
        const int processed = sd_bus_process(m_bus, nullptr);
        if (processed < 0) {
            return std::nullopt;
        }
        // In steps, so that switching off or Exit is not held up by a
        // dialog nobody answers.
        if (processed == 0 && sd_bus_wait(m_bus, 50'000) < 0) {
            return std::nullopt;
        }
    }
    std::optional<Response> response = std::move(m_response);
    m_response.reset();
    m_requestSlot = sd_bus_slot_unref(m_requestSlot);
    return response;
}

std::string RemoteDesktopPortal::NextToken() {
    return "ulvex" + std::to_string(++m_tokenCounter);
}

int RemoteDesktopPortal::OnResponse(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<RemoteDesktopPortal*>(data);
    Response response;
    if (sd_bus_message_read(message, "u", &response.code) < 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") < 0) {
        self->m_response = Response{};
        return 0;
    }
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        const char* contents = nullptr;
        sd_bus_message_read(message, "s", &key);
        sd_bus_message_peek_type(message, nullptr, &contents);
        std::string* into = nullptr;
        if (key != nullptr && std::string_view(key) == "session_handle") {
            into = &response.sessionHandle;
        } else if (key != nullptr && std::string_view(key) == "restore_token") {
            into = &response.restoreToken;
        }
        const char* text = nullptr;
        if (into != nullptr && contents != nullptr &&
            (std::string_view(contents) == "s" || std::string_view(contents) == "o") &&
            sd_bus_message_read(message, "v", contents, &text) >= 0 && text != nullptr) {
            *into = text;
        } else {
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    self->m_response = std::move(response);
    return 0;
}

int RemoteDesktopPortal::OnSessionClosed(sd_bus_message*, void* data, sd_bus_error*) {
    static_cast<RemoteDesktopPortal*>(data)->m_sessionClosed = true;
    return 0;
}
