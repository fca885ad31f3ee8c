// The typing queue with a typist of the test's own: which keys records
// become, that typing follows the caller without holding it up, the bound
// on what is queued, and stopping at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "exchange/KeyboardOutput.h"
#include "platform/doubles/FakeKeyTypist.h"
#include "typing/TypingQueue.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test holds its queue as a local, so the queue is destroyed before this record, through
// which the test steers the typist and reads what it did.
struct TypingQueueTest : testing::Test {
    FakeKeyTypist::Record typist;

    // Runs after the test body, when the queue is gone. The count matters to the tests that set
    // stopped.
    void TearDown() override {
        EXPECT_EQ(typist.typedAfterStop, 0) << "keys were typed after typing was stopped";
    }

    // Hands over a queue already switched on. The quiet time of 5 s is long enough that tests
    // which do not ask for a shorter one are not meant to meet the idle call.
    std::unique_ptr<TypingQueue> MakeQueue(std::size_t capacity = TypingQueue::kDefaultCapacity,
                                           std::chrono::milliseconds quiet = 5s) {
        auto queue =
            std::make_unique<TypingQueue>(std::make_unique<FakeKeyTypist>(typist), capacity, quiet);
        queue->SetEnabled(true);
        return queue;
    }

    // The flag changes under the record's mutex and the waiters are notified, so a typist waiting
    // at the gate sees the change.
    void SetGate(bool open) {
        std::lock_guard lock(typist.mutex);
        typist.gateOpen = open;
        typist.changed.notify_all();
    }

    // Copies under the lock, as the typing thread may be adding keys meanwhile.
    std::u32string Typed() {
        std::lock_guard lock(typist.mutex);
        return typist.typed;
    }

    std::string Calls() {
        std::lock_guard lock(typist.mutex);
        return typist.CallLetters();
    }

    // At least, not exactly: more keys may have been typed by the time the condition is looked at.
    bool WaitTyped(std::size_t count) {
        return typist.WaitFor([&] { return typist.typed.size() >= count; });
    }

    // Goes unit by unit, so a character above U+FFFF is sent as its two surrogates.
    static void SendText(KeyboardInjector& queue, std::u16string_view text) {
        for (char16_t unit : text) {
            TypeUnicodeUnit(queue, unit);
        }
    }
};

// With KEYEVENTF_UNICODE the UTF-16 unit travels in the scan code field and the virtual key stays
// 0.
KeyboardRecord Unicode(std::uint16_t unit, bool up = false) {
    return {INPUT_KEYBOARD, 0, unit, KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0u), 0, 0};
}

// Here the key is in the virtual key field and no Unicode flag is set.
KeyboardRecord Virtual(std::uint16_t vk, bool up = false) {
    return {INPUT_KEYBOARD, vk, 0, up ? KEYEVENTF_KEYUP : 0u, 0, 0};
}

TEST_F(TypingQueueTest, TypesOneKeyPerPressedCharacter) {
    struct Case {
        const char* name;
        std::vector<KeyboardRecord> records;
        std::u32string keys;
    };
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, one key from four
    // records. In the virtual key case six records give one key.
    const Case cases[] = {
        {"each character on its key-down only",
         {Unicode('a'), Unicode('a', true), Unicode(0x4E2D), Unicode(0x4E2D, true)},
         U"a\u4E2D"},
        {"virtual key 13 is Return; 10 and others type nothing",
         {Virtual(13), Virtual(13, true), Virtual(10), Virtual(10, true), Virtual(65),
          Virtual(65, true)},
         std::u32string(1, kReturnKey)},
        {"a surrogate pair is one character",
         {Unicode(0xD83D), Unicode(0xD83D, true), Unicode(0xDE00), Unicode(0xDE00, true)},
         U"\U0001F600"},
        {"lone surrogates type nothing",
         {Unicode(0xDE00), Unicode(0xDE00, true), Unicode(0xD83D), Unicode(0xD83D, true),
          Unicode('x'), Unicode('x', true)},
         U"x"},
        {"CR as a character is not Return", {Unicode(0x0D), Unicode(0x0D, true)}, U"\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typist.typed.clear();
        auto queue = MakeQueue();
        for (const KeyboardRecord& record : c.records) {
            queue->SendInput(record);
        }
        queue->SendInput(Unicode('.'));  // a marker: everything before it is typed
        // One more than the expected keys, for the marker. A case that types too much fails in the
        // comparison, since the extra key stands before the marker.
        ASSERT_TRUE(WaitTyped(c.keys.size() + 1));
        EXPECT_EQ(Typed(), c.keys + U".");
    }
}

TEST_F(TypingQueueTest, TypesInOrderOnItsOwnThreadWithoutHoldingUpTheCaller) {
    auto queue = MakeQueue();
    // Closed before anything is sent, so that no key can slip through before the check that
    // nothing was typed.
    SetGate(false);
    const auto start = Clock::now();
    std::u16string text;
    for (int i = 0; i < 5000; ++i) {
        // Neighbouring characters differ and the pattern repeats after 300, so a lost or swapped
        // key shows in the comparison.
        text += char16_t(0x4E00 + i % 300);
    }
    SendText(*queue, text);
    // Nothing typed yet, as the typist waits: the caller did not wait with it.
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(Typed().empty());
    SetGate(true);
    ASSERT_TRUE(WaitTyped(text.size()));
    EXPECT_EQ(Typed(), std::u32string(text.begin(), text.end()));
    EXPECT_EQ(Calls().front(), 'O');
}

TEST_F(TypingQueueTest, TellsTheTypistItIsIdleAfterAQuietTimeAndClosesItWhenSwitchedOff) {
    auto queue = MakeQueue(TypingQueue::kDefaultCapacity, 100ms);
    SendText(*queue, u"ab");
    ASSERT_TRUE(
        typist.WaitFor([&] { return typist.CallLetters().find('I') != std::string::npos; }));
    EXPECT_EQ(Typed(), U"ab");
    queue->SetEnabled(false);
    // Waits for the close before going on, so the later switching on has to open the typist anew.
    ASSERT_TRUE(typist.WaitFor([&] { return typist.CallLetters().back() == 'C'; }));
    // Switched off, nothing is queued or typed.
    SendText(*queue, u"cd");
    queue->SetEnabled(true);
    SendText(*queue, u"e");
    // The three keys are a, b and e; had c and d been queued while off, the text would differ.
    ASSERT_TRUE(WaitTyped(3));
    EXPECT_EQ(Typed(), U"abe");
    const std::string calls = Calls();
    EXPECT_EQ(calls.substr(0, 2), "OT");
    // Idle, close and open stand side by side, so no typing call came between them.
    EXPECT_NE(calls.find("ICO"), std::string::npos) << calls;
}

TEST_F(TypingQueueTest, IsFullAtItsCapacityAndCallsBackOnceDrainedToHalf) {
    constexpr std::size_t kCapacity = 4000;
    auto queue = MakeQueue(kCapacity);
    std::atomic<int> roomCalls = 0;
    std::atomic<std::size_t> typedAtRoom = 0;
    queue->SetRoomCallback([&] {
        // Stored before the counter rises, so whoever sees the count also sees the size that
        // belongs to it.
        typedAtRoom = Typed().size();
        ++roomCalls;
    });
    SetGate(false);
    std::u16string text;
    while (!queue->IsFull()) {
        const char16_t unit = char16_t('A' + text.size() % 26);
        text += unit;
        TypeUnicodeUnit(*queue, unit);
        // Ends the loop with a failure if the queue does not fill, with 1024 keys allowed beyond
        // the capacity.
        ASSERT_LE(text.size(), kCapacity + 1024) << "never full";
    }
    // The caller goes on with the rest of its block: nothing is refused.
    SendText(*queue, u"0123456789");
    text += u"0123456789";
    EXPECT_TRUE(queue->IsFull());
    EXPECT_EQ(roomCalls, 0);

    SetGate(true);
    ASSERT_TRUE(WaitTyped(text.size()));
    EXPECT_EQ(Typed(), std::u32string(text.begin(), text.end()));
    EXPECT_EQ(roomCalls, 1);
    EXPECT_FALSE(queue->IsFull());
    // Room came once at most half was still to type.
    EXPECT_GE(typedAtRoom + kCapacity / 2 + 1024, text.size());
    EXPECT_LE(typedAtRoom, text.size() - kCapacity / 2 + 1024);
}

TEST_F(TypingQueueTest, SwitchingOffStopsTypingAtOnceAndDropsTheQueueAndItsFullness) {
    auto queue = MakeQueue(1000);
    std::atomic<int> roomCalls = 0;
    queue->SetRoomCallback([&] { ++roomCalls; });
    // At 1 ms a key the 5000 keys need about 5 s, so most are still waiting when typing is
    // switched off.
    typist.perKey = 1ms;
    SendText(*queue, std::u16string(5000, u'x'));
    ASSERT_TRUE(queue->IsFull());
    ASSERT_TRUE(WaitTyped(10));

    queue->SetEnabled(false);
    {
        // Set once SetEnabled has returned: a key typed from here on counts as typed after the
        // stop, and TearDown fails on it.
        std::lock_guard lock(typist.mutex);
        typist.stopped = true;
    }
    EXPECT_FALSE(queue->IsFull());
    // Dropping the queue makes room too, so the callback comes although the keys were not typed.
    ASSERT_TRUE(typist.WaitFor([&] { return roomCalls == 1; }));
    ASSERT_TRUE(typist.WaitFor([&] { return typist.CallLetters().back() == 'C'; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(Typed().size(), 5000u);
    // On again, only what comes next is typed.
    {
        std::lock_guard lock(typist.mutex);
        // Reset before switching on again, or the keys of the second text would count as typed
        // after the stop.
        typist.stopped = false;
        typist.typed.clear();
    }
    queue->SetEnabled(true);
    SendText(*queue, u"ok");
    ASSERT_TRUE(WaitTyped(2));
    EXPECT_EQ(Typed(), U"ok");
}

TEST_F(TypingQueueTest, ShutdownStopsAtOnceWhateverIsQueuedAndTheQueueEndsPromptly) {
    auto queue = MakeQueue();
    typist.perKey = 1ms;
    // Typing all of this would take about a minute, so ending within 2 s shows that the rest was
    // dropped.
    SendText(*queue, std::u16string(60000, u'\u4E2D'));
    ASSERT_TRUE(WaitTyped(10));

    const auto start = Clock::now();
    queue->Shutdown();
    {
        std::lock_guard lock(typist.mutex);
        typist.stopped = true;
    }
    EXPECT_LT(Clock::now() - start, 100ms);
    queue.reset();
    EXPECT_LT(Clock::now() - start, 2s);
    // The record belongs to the fixture and can still be read after the queue and its typist are
    // gone.
    EXPECT_EQ(Calls().back(), 'C');
    EXPECT_LT(Typed().size(), 60000u);
}

TEST_F(TypingQueueTest, ABackendThatCannotTypeQueuesNothingAndNeverFills) {
    // Set before the queue is made, since MakeQueue switches it on and opening can start at once.
    typist.canOpen = false;
    auto queue = MakeQueue(100);
    ASSERT_TRUE(typist.WaitFor([&] { return typist.CallLetters() == "O"; }));
    // Records that come while Open runs are queued, then dropped; these come after.
    std::this_thread::sleep_for(50ms);
    // Ten times the capacity, so the queue would be full if these were kept.
    SendText(*queue, std::u16string(1000, u'x'));
    EXPECT_FALSE(queue->IsFull());
    std::this_thread::sleep_for(50ms);
    // Still the single open: no second attempt, no typing and no close.
    EXPECT_EQ(Calls(), "O");
    EXPECT_TRUE(Typed().empty());
}

TEST_F(TypingQueueTest, ClearingTheRoomCallbackWaitsForOneThatRuns) {
    auto queue = MakeQueue(10);
    std::atomic<bool> inCallback = false;
    std::atomic<bool> callbackDone = false;
    queue->SetRoomCallback([&] {
        inCallback = true;
        std::this_thread::sleep_for(100ms);
        callbackDone = true;
    });
    // Held at its first key until all are queued, so that the queue fills
    // however fast its thread is.
    SetGate(false);
    SendText(*queue, std::u16string(20, u'x'));
    SetGate(true);
    ASSERT_TRUE(typist.WaitFor([&] { return inCallback.load(); }));
    // The callback is still in its 100 ms sleep here. Were this call to return early, callbackDone
    // would be false; because it waits, a caller may then destroy what the callback refers to.
    queue->SetRoomCallback({});
    EXPECT_TRUE(callbackDone);
}

}  // namespace
