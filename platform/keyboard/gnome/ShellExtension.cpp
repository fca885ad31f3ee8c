/*
 * Delivers text and key presses to a GNOME Shell extension through method calls on the user's
 * D-Bus session bus. Connect leaves the bus open in m_bus only when the extension's service name
 * has an owner; otherwise it asks the Shell whether the extension is installed and closes the bus
 * again. CommitText and PressKeys both go through CallExtension, which turns the outcome into an
 * Answer. They give kGone without an open bus, so Connect has to return kEnabled first.
 */
#include "platform/keyboard/gnome/ShellExtension.h"

#include <systemd/sd-bus.h>

namespace {

constexpr const char* kService = "org.orvane.UlvexKeyboard";
constexpr const char* kPath = "/org/orvane/UlvexKeyboard";
constexpr const char* kInterface = "org.orvane.UlvexKeyboard1";
constexpr const char* kNotAllowed = "org.orvane.UlvexKeyboard1.NotAllowed";
constexpr const char* kLocked = "org.orvane.UlvexKeyboard1.Locked";
// The Shell answers at once unless it hangs; a scan must not wait on it long.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

// Only the two named refusals are told apart. A timeout, a missing service or a call that could
// not be built, which leaves error unset, ends as kGone.
ShellExtension::Answer AnswerOf(int result, const sd_bus_error& error) {
    if (result >= 0) {
        return ShellExtension::Answer::kDone;
    }
    if (sd_bus_error_has_name(&error, kNotAllowed)) {
        return ShellExtension::Answer::kNotAllowed;
    }
    if (sd_bus_error_has_name(&error, kLocked)) {
        return ShellExtension::Answer::kLocked;
    }
    return ShellExtension::Answer::kGone;
}

// Calls method of the extension with the arguments append writes into the
// call; a reply is then judged by judge, what went wrong by AnswerOf.
template <typename Append, typename Judge>
ShellExtension::Answer CallExtension(sd_bus* bus, const char* method, Append append, Judge judge) {
    if (bus == nullptr) {
        return ShellExtension::Answer::kGone;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_call(bus, &call, kService, kPath, kInterface, method);
    // A negative result skips the remaining steps and reaches AnswerOf unchanged.
    if (result >= 0) {
        result = append(call);
    }
    if (result >= 0) {
        result = sd_bus_call(bus, call, kCallTimeoutUs, &error, &reply);
    }
    ShellExtension::Answer answer = AnswerOf(result, error);
    // judge runs only after a successful call, so it has a reply to read, and it must finish
    // before the reply is released below.
    if (answer == ShellExtension::Answer::kDone) {
        answer = judge(reply);
    }
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_error_free(&error);
    return answer;
}

}  // namespace

ShellExtension::~ShellExtension() {
    Close();
}

ShellExtension::Presence ShellExtension::Connect() {
    // Opening a bus overwrites m_bus, so a connection from an earlier Connect would leak if it
    // were still held.
    Close();
    if (sd_bus_open_user(&m_bus) < 0) {
        m_bus = nullptr;
        return Presence::kAbsent;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    const bool asked = sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameHasOwner", &error, &reply,
                                          "s", kService) >= 0 &&
                       sd_bus_message_read(reply, "b", &owned) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (asked && owned != 0) {
        return Presence::kEnabled;
    }
    // Also reached when the owner query itself failed. The Shell is asked over m_bus, so this has
    // to come before Close.
    const Presence presence = ShellHasExtension() ? Presence::kDisabled : Presence::kAbsent;
    Close();
    return presence;
}

bool ShellExtension::ShellHasExtension() {
    // The Shell describes an extension it has installed, whatever its state,
    // and answers an empty description for one it does not know.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The at-end check gives 0 while entries remain and a positive value for an empty dictionary,
    // so only a description with content counts as known.
    bool known = sd_bus_call_method(m_bus, "org.gnome.Shell", "/org/gnome/Shell",
                                    "org.gnome.Shell.Extensions", "GetExtensionInfo", &error,
                                    &reply, "s", kUuid) >= 0 &&
                 sd_bus_message_enter_container(reply, 'a', "{sv}") >= 0 &&
                 sd_bus_message_at_end(reply, false) == 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return known;
}

ShellExtension::Answer ShellExtension::CommitText(const std::string& utf8) {
    return CallExtension(
        m_bus, "CommitText",
        [&](sd_bus_message* call) { return sd_bus_message_append(call, "s", utf8.c_str()); },
        [](sd_bus_message* reply) {
            // sd-bus stores a D-Bus boolean in an int; a bool here would be overrun.
            int committed = 0;
            return sd_bus_message_read(reply, "b", &committed) < 0 ? Answer::kGone
                   : committed != 0                                ? Answer::kDone
                                                                   : Answer::kNotTaken;
        });
}

ShellExtension::Answer ShellExtension::PressKeys(std::span<const std::uint32_t> keysyms) {
    return CallExtension(
        m_bus, "PressKeys",
        [&](sd_bus_message* call) {
            // The length is in bytes, not elements: three keysyms give 12.
            return sd_bus_message_append_array(call, 'u', keysyms.data(),
                                               keysyms.size() * sizeof(std::uint32_t));
        },
        [](sd_bus_message*) { return Answer::kDone; });
}

void ShellExtension::Close() {
    if (m_bus != nullptr) {
        sd_bus_flush_close_unref(m_bus);
        // Clearing the pointer makes a repeated Close harmless, as when the destructor follows a
        // Connect that found nothing.
        m_bus = nullptr;
    }
}
