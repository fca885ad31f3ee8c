#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "exchange/Encodings.h"
#include "platform/SettingsStore.h"

// 0 = English, 1 = Chinese; any other value leaves the interface texts as they are.
using UiLanguage = std::uint32_t;

// Bits of the startup options (app_Startup).
enum StartupFlags : std::uint32_t {
    STARTUP_NONE = 1,
    STARTUP_AT_LOGON = 2,
    STARTUP_MINIMIZED = 4,
    STARTUP_SERVER = 8,
};

inline constexpr std::string_view kAppLanguage = "app_Language";
inline constexpr std::string_view kAppEncoding = "app_Encoding";
inline constexpr std::string_view kAppStartup = "app_Startup";
inline constexpr std::string_view kAppKeyboardOutput = "app_Keyboard_Output";
// The scan log's file, kept apart from the four values; empty while the log is off.
inline constexpr std::string_view kScanLogGroup = "ScanLog";
inline constexpr std::string_view kScanLogPath = "path";

// The main window's four settings and the open key that persists them. The
// fields are the working copy: the store is read only by LoadSettings, and
// every change is written through at once with WriteSetting.
class MainWindowSettings {
public:
    // Fills the fields from the store. A missing key is created and given the
    // defaults; a value that is missing or not a 32-bit number is rewritten
    // with its default. A key that can be neither opened nor created leaves
    // the defaults in place and nothing is persisted. Failures are silent.
    void LoadSettings(SettingsStore& store);

    // Writes one value to the open key; silently does nothing without a key.
    void WriteSetting(std::string_view name, std::uint32_t value);

    // A text value of a group: what the open key holds, or empty without one.
    std::string ReadTextSetting(std::string_view group, std::string_view name);
    // Writes a text value to the open key; silently does nothing without a key.
    void WriteTextSetting(std::string_view group, std::string_view name, std::string_view value);

protected:
    std::unique_ptr<SettingsKey> m_settingsKey;
    UiLanguage m_language = 0;
    EncodingIndex m_encoding = 0;
    std::uint32_t m_startup = STARTUP_NONE;
    std::uint32_t m_keyboardOutput = 0;
};
