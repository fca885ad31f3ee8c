// Which spare keycode slot typing takes next: empty ones first, then the
// least recently pressed of those it may rebind, the first group first;
// never one that holds a character of the same stretch, nor one still busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/keyboard/x11/KeycodeSlots.h"

namespace {

using Clock = KeycodeSlots::Clock;
using Slot = KeycodeSlots::Slot;
using Keysym = KeycodeSlots::Keysym;
using namespace std::chrono_literals;

const Clock::time_point kStart = Clock::time_point{} + 1h;

// Two spare keycodes, 200 and 201.
KeycodeSlots TwoKeys() {
    KeycodeSlots slots;
    slots.AddKey(200);
    slots.AddKey(201);
    return slots;
}

const auto kAlways = [](Slot) { return true; };
const auto kNever = [](Slot) { return false; };

TEST(KeycodeSlots, EmptySlotsComeInGroupThenLevelThenKeyOrder) {
    const KeycodeSlots slots = TwoKeys();
    struct Case {
        int levels;
        std::vector<Slot> first;
        std::size_t count;
    };
    const Case cases[] = {
        {1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 8},
        {2, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}}, 16},
        {4, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 2}}, 32},
    };
    for (const Case& c : cases) {
        const KeycodeSlots::Free free = slots.FreeSlots(c.levels, {}, kAlways);
        ASSERT_EQ(free.slots.size(), c.count) << c.levels << " levels";
        EXPECT_EQ(std::vector(free.slots.begin(), free.slots.begin() + c.first.size()), c.first)
            << c.levels << " levels";
        EXPECT_FALSE(free.earliestBusy);
    }
}

TEST(KeycodeSlots, BoundSlotsFollowTheEmptyOnesLeastRecentlyPressedFirst) {
    KeycodeSlots slots = TwoKeys();
    const Slot a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    const std::vector<Keysym> keysyms = {'a', 'b', 'c'};
    EXPECT_EQ(slots.Bind(keysyms, std::vector{a, b, c}), (std::vector<std::size_t>{0, 1, 0}));
    slots.Pressed(a, kStart + 3ms);
    slots.Pressed(b, kStart + 1ms);
    slots.Pressed(c, kStart + 2ms);

    // The five empty slots at the first level first, then b, c, a.
    const KeycodeSlots::Free free = slots.FreeSlots(1, {}, kAlways);
    ASSERT_EQ(free.slots.size(), 8u);
    EXPECT_EQ(std::count(free.slots.begin(), free.slots.begin() + 5, b), 0);
    EXPECT_EQ(std::vector(free.slots.end() - 3, free.slots.end()), (std::vector{b, c, a}));

    // Holding a character of the stretch, a slot is never offered; one that
    // may not be rebound yet is not either, and tells when it was pressed.
    const std::vector<Keysym> keep = {'c'};
    const KeycodeSlots::Free kept = slots.FreeSlots(1, keep, [&](Slot s) { return s == a; });
    EXPECT_EQ(kept.slots.back(), a);
    EXPECT_EQ(std::count(kept.slots.begin(), kept.slots.end(), c), 0);
    EXPECT_EQ(std::count(kept.slots.begin(), kept.slots.end(), b), 0);
    EXPECT_EQ(kept.earliestBusy, kStart + 1ms);

    const KeycodeSlots::Free busy = slots.FreeSlots(1, {}, kNever);
    EXPECT_EQ(busy.slots.size(), 5u);
    EXPECT_EQ(busy.earliestBusy, kStart + 1ms);
}

TEST(KeycodeSlots, RebindingMovesTheCharacterAndGiveBackFreesByAge) {
    KeycodeSlots slots = TwoKeys();
    const Slot a{0, 0, 0}, b{1, 2, 3};
    const std::vector<Keysym> first = {'a', 'b'};
    slots.Bind(first, std::vector{a, b});
    ASSERT_EQ(slots.Find('b'), b);
    slots.Pressed(a, kStart);
    slots.Pressed(b, kStart + 500ms);
    EXPECT_EQ(slots.LatestPress(), kStart + 500ms);

    // A new character on a's slot: a is no longer bound anywhere.
    const std::vector<Keysym> second = {'x'};
    slots.Bind(second, std::vector{a});
    EXPECT_FALSE(slots.IsBound('a'));
    EXPECT_EQ(slots.Find('x'), a);
    EXPECT_EQ(slots.KeysymAt(a), Keysym('x'));

    // Older than the age: given back; younger: kept.
    EXPECT_EQ(slots.GiveBack(1s, kStart + 1200ms), (std::vector<std::size_t>{0}));
    EXPECT_FALSE(slots.IsBound('x'));
    EXPECT_TRUE(slots.IsBound('b'));
    EXPECT_TRUE(slots.GiveBack(1s, kStart + 1200ms).empty());
    // Zero: all of them, whenever pressed.
    EXPECT_EQ(slots.GiveBack(Clock::duration::zero(), kStart), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(slots.Empty());
    EXPECT_EQ(slots.KeysymAt(b), 0u);

    slots.Bind(first, std::vector{a, b});
    slots.Unbind();
    EXPECT_TRUE(slots.Empty());
    EXPECT_EQ(slots.Keys().size(), 2u);
    EXPECT_EQ(slots.FreeSlots(4, {}, kNever).slots.size(), 32u);
}

}  // namespace
