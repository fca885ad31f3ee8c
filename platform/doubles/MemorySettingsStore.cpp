/*
 * Implements settings keys as thin handles onto one store's map. Handles hold no values, so a
 * write through one is seen at once through the others, and the store must outlive them all.
 * Numbers and text share the map, told apart by the variant's type.
 */
#include "platform/doubles/MemorySettingsStore.h"

namespace {

class MemoryKey : public SettingsKey {
public:
    explicit MemoryKey(MemorySettingsStore& store) : m_store(store) {}

    QueryResult QueryValue(std::string_view name, std::uint32_t& value) override {
        auto it = m_store.values.find(name);
        if (it == m_store.values.end()) {
            return QueryResult::Absent;
        }
        if (auto* number = std::get_if<std::uint32_t>(&it->second)) {
            value = *number;
            return QueryResult::Ok;
        }
        // value is left untouched here, as it is when the name is absent.
        return QueryResult::OtherType;
    }

    bool SetValue(std::string_view name, std::uint32_t value) override {
        if (m_store.failWrites) {
            return false;
        }
        // Replaces text held under the same name too, so the value's type can change.
        m_store.values.insert_or_assign(std::string(name), value);
        ++m_store.writeCount;
        return true;
    }

    std::optional<std::string> QueryText(std::string_view group, std::string_view name) override {
        auto it = m_store.values.find(MemorySettingsStore::TextName(group, name));
        if (it == m_store.values.end()) {
            return std::nullopt;
        }
        if (auto* text = std::get_if<std::string>(&it->second)) {
            return *text;
        }
        // A number under this name reads as absent, since text queries have no OtherType result.
        return std::nullopt;
    }

    bool SetText(std::string_view group, std::string_view name, std::string_view value) override {
        if (m_store.failWrites) {
            return false;
        }
        m_store.values.insert_or_assign(MemorySettingsStore::TextName(group, name),
                                        std::string(value));
        ++m_store.writeCount;
        return true;
    }

private:
    MemorySettingsStore& m_store;
};

}  // namespace

std::unique_ptr<SettingsKey> MemorySettingsStore::OpenKey() {
    // failOpen simulates a key that exists but cannot be opened; the caller sees null either way.
    if (!keyExists || failOpen) {
        return nullptr;
    }
    return std::make_unique<MemoryKey>(*this);
}

std::unique_ptr<SettingsKey> MemorySettingsStore::CreateKey() {
    if (failCreate) {
        return nullptr;
    }
    // Later OpenKey calls now succeed unless failOpen is set. Values already in the map are kept.
    keyExists = true;
    return std::make_unique<MemoryKey>(*this);
}
