#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The per-user store of typed settings values: a key that holds named 32-bit
// values, and text values in groups of their own. An open key stays open
// until the object is destroyed.
class SettingsKey {
public:
    enum class QueryResult { Absent, OtherType, Ok };

    virtual ~SettingsKey() = default;
    // Reads a 32-bit value. OtherType: the value exists but is not a 32-bit number.
    virtual QueryResult QueryValue(std::string_view name, std::uint32_t& value) = 0;
    // Writes a 32-bit value at once; false when it could not be stored.
    virtual bool SetValue(std::string_view name, std::uint32_t value) = 0;
    // Reads a text value (UTF-8) of a group; nothing when it is absent.
    virtual std::optional<std::string> QueryText(std::string_view group, std::string_view name) = 0;
    // Writes a text value of a group at once; false when it could not be stored.
    virtual bool SetText(std::string_view group, std::string_view name, std::string_view value) = 0;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The existing key, opened for reading and writing; null when it is absent
    // or cannot be opened that way.
    virtual std::unique_ptr<SettingsKey> OpenKey() = 0;
    // Creates the key (or opens it if it exists); null on failure.
    virtual std::unique_ptr<SettingsKey> CreateKey() = 0;
};
