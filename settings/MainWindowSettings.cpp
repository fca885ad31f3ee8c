/*
 * Loads the numeric settings into the members through a table of names and member pointers, and
 * passes later reads and writes to the key that LoadSettings left open. Until LoadSettings has
 * obtained a key, writes are dropped and text reads come back empty.
 */
#include "settings/MainWindowSettings.h"

#include <array>
#include <utility>

void MainWindowSettings::LoadSettings(SettingsStore& store) {
    const std::array<std::pair<std::string_view, std::uint32_t*>, 4> values = {{
        {kAppLanguage, &m_language},
        {kAppEncoding, &m_encoding},
        {kAppStartup, &m_startup},
        {kAppKeyboardOutput, &m_keyboardOutput},
    }};

    // Trying to open before creating is what tells an existing key from a new one.
    m_settingsKey = store.OpenKey();
    if (!m_settingsKey) {
        m_settingsKey = store.CreateKey();
        if (!m_settingsKey) {
            return;
        }
        // A new key: the fields hold their defaults; store all four.
        for (const auto& [name, field] : values) {
            WriteSetting(name, *field);
        }
        return;
    }

    for (const auto& [name, field] : values) {
        // Read into a local first, so a failed query cannot touch the field and its present value
        // is what gets written back.
        std::uint32_t stored = 0;
        if (m_settingsKey->QueryValue(name, stored) == SettingsKey::QueryResult::Ok) {
            *field = stored;
        } else {
            WriteSetting(name, *field);
        }
    }
}

void MainWindowSettings::WriteSetting(std::string_view name, std::uint32_t value) {
    if (m_settingsKey) {
        m_settingsKey->SetValue(name, value);
    }
}

std::string MainWindowSettings::ReadTextSetting(std::string_view group, std::string_view name) {
    if (!m_settingsKey) {
        return {};
    }
    // A missing text and an empty one look the same to the caller.
    return m_settingsKey->QueryText(group, name).value_or(std::string());
}

void MainWindowSettings::WriteTextSetting(std::string_view group, std::string_view name,
                                          std::string_view value) {
    if (m_settingsKey) {
        m_settingsKey->SetText(group, name, value);
    }
}
