#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "platform/SettingsStore.h"

// An in-memory settings store. A value is either a 32-bit number or text (the
// "other type"); failures of opening, creating and writing can be injected.
// A text value of a group is kept under "group/name".
class MemorySettingsStore : public SettingsStore {
public:
    using Value = std::variant<std::uint32_t, std::string>;

    std::unique_ptr<SettingsKey> OpenKey() override;
    std::unique_ptr<SettingsKey> CreateKey() override;

    static std::string TextName(std::string_view group, std::string_view name) {
        return std::string(group) + '/' + std::string(name);
    }

    bool keyExists = false;
    bool failOpen = false;
    bool failCreate = false;
    bool failWrites = false;
    std::map<std::string, Value, std::less<>> values;
    int writeCount = 0;
};
