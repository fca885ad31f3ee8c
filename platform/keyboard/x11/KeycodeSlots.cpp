#include "platform/keyboard/x11/KeycodeSlots.h"

#include <algorithm>
#include <utility>

void KeycodeSlots::Clear() {
    m_keys.clear();
    m_bound.clear();
}

void KeycodeSlots::Unbind() {
    for (Key& key : m_keys) {
        for (auto& group : key.keysyms) {
            std::fill(std::begin(group), std::end(group), 0);
        }
    }
    m_bound.clear();
}

std::optional<KeycodeSlots::Slot> KeycodeSlots::Find(Keysym keysym) const {
    const auto it = m_bound.find(keysym);
    return it == m_bound.end() ? std::nullopt : std::optional(it->second);
}

KeycodeSlots::Clock::time_point KeycodeSlots::LatestPress() const {
    Clock::time_point latest{};
    for (const Key& key : m_keys) {
        for (const auto& group : key.lastPress) {
            latest = std::max(latest, *std::max_element(std::begin(group), std::end(group)));
        }
    }
    return latest;
}

void KeycodeSlots::SortFree(std::vector<Slot>& slots) const {
    std::stable_sort(slots.begin(), slots.end(), [this](Slot a, Slot b) {
        return std::pair(KeysymAt(a) != 0, LastPressAt(a)) <
               std::pair(KeysymAt(b) != 0, LastPressAt(b));
    });
}

std::vector<std::size_t> KeycodeSlots::Bind(std::span<const Keysym> keysyms,
                                            std::span<const Slot> slots) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        Keysym& current = KeysymOf(slots[i]);
        if (current != 0) {
            m_bound.erase(current);
        }
        current = keysyms[i];
        m_bound[current] = slots[i];
        changed.push_back(slots[i].key);
    }
    return changed;
}

std::vector<std::size_t> KeycodeSlots::GiveBack(Clock::duration age, Clock::time_point now) {
    std::vector<std::size_t> changed;
    for (std::size_t key = 0; key < m_keys.size(); ++key) {
        for (int group = 0; group < kGroups; ++group) {
            for (int level = 0; level < kMaxLevels; ++level) {
                const Slot slot{key, group, level};
                if (KeysymAt(slot) != 0 &&
                    (age == Clock::duration::zero() || LastPressAt(slot) + age <= now)) {
                    m_bound.erase(KeysymAt(slot));
                    KeysymOf(slot) = 0;
                    changed.push_back(key);
                }
            }
        }
    }
    return changed;
}
