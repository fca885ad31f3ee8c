#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

// Which character each spare keycode carries, and which of them typing may
// take next. It knows nothing of the X server: the typist writes the map.
//
// Each spare keycode has slots on XKB's four groups of up to four levels; a
// slot holds one keysym (0: none) and the time of its last press. A keysym is
// bound to one slot at most.
class KeycodeSlots {
public:
    using Clock = std::chrono::steady_clock;
    using Keysym = std::uint32_t;
    static constexpr int kGroups = 4;
    static constexpr int kMaxLevels = 4;

    struct Key {
        std::uint8_t keycode;
        Keysym keysyms[kGroups][kMaxLevels] = {};
        Clock::time_point lastPress[kGroups][kMaxLevels] = {};
    };
    struct Slot {
        std::size_t key;
        int group;
        int level;
        bool operator==(const Slot&) const = default;
    };
    // The slots a stretch of typing may bind, best first, and when the
    // earliest of those it may not take yet was last pressed.
    struct Free {
        std::vector<Slot> slots;
        std::optional<Clock::time_point> earliestBusy;
    };

    void AddKey(std::uint8_t keycode) { m_keys.push_back({keycode}); }
    // Forgets the keys and every binding.
    void Clear();
    // Forgets every binding, keeping the keys.
    void Unbind();

    const std::vector<Key>& Keys() const { return m_keys; }
    bool Empty() const { return m_bound.empty(); }
    bool IsBound(Keysym keysym) const { return m_bound.contains(keysym); }
    std::optional<Slot> Find(Keysym keysym) const;
    Keysym KeysymAt(Slot slot) const { return m_keys[slot.key].keysyms[slot.group][slot.level]; }
    Clock::time_point LastPressAt(Slot slot) const {
        return m_keys[slot.key].lastPress[slot.group][slot.level];
    }
    void Pressed(Slot slot, Clock::time_point at) {
        m_keys[slot.key].lastPress[slot.group][slot.level] = at;
    }
    Clock::time_point LatestPress() const;

    // The slots of the first `levels` levels that hold none of `keep`: empty
    // ones first, then those rebindable says may be bound anew, least
    // recently pressed first; within each, the first group first, so that a
    // few characters need no other group.
    template <typename Rebindable>
    Free FreeSlots(int levels, std::span<const Keysym> keep, Rebindable rebindable) const;
    // Binds keysyms[i] to slots[i], unbinding what they held. Returns the
    // indexes of the keys it changed.
    std::vector<std::size_t> Bind(std::span<const Keysym> keysyms, std::span<const Slot> slots);
    // Unbinds every slot last pressed `age` or longer before now; every slot
    // when age is zero. Returns the indexes of the keys it changed.
    std::vector<std::size_t> GiveBack(Clock::duration age, Clock::time_point now);

private:
    // Best first: empty, then least recently pressed, in the order found.
    void SortFree(std::vector<Slot>& slots) const;
    Keysym& KeysymOf(Slot slot) { return m_keys[slot.key].keysyms[slot.group][slot.level]; }

    std::vector<Key> m_keys;
    std::unordered_map<Keysym, Slot> m_bound;
};

// Typing asks for free slots at every stretch, over every slot: a template,
// so that the test of each slot is inlined.
template <typename Rebindable>
KeycodeSlots::Free KeycodeSlots::FreeSlots(int levels, std::span<const Keysym> keep,
                                           Rebindable rebindable) const {
    Free free;
    for (int group = 0; group < kGroups; ++group) {
        for (int level = 0; level < levels; ++level) {
            for (std::size_t key = 0; key < m_keys.size(); ++key) {
                const Slot slot{key, group, level};
                const Keysym current = KeysymAt(slot);
                if (current != 0 && std::find(keep.begin(), keep.end(), current) != keep.end()) {
                    continue;
                }
                if (current == 0 || rebindable(slot)) {
                    free.slots.push_back(slot);
                } else if (!free.earliestBusy || LastPressAt(slot) < *free.earliestBusy) {
                    free.earliestBusy = LastPressAt(slot);
                }
            }
        }
    }
    SortFree(free.slots);
    return free;
}
