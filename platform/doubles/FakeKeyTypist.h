#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/keyboard/KeyTypist.h"

// A typist that types into memory, for tests of what drives typists: the
// typing queue, the choice of backend. Typists and the test share one record;
// the typing thread writes it under its mutex.
class FakeKeyTypist : public KeyTypist {
public:
    struct Record {
        std::mutex mutex;
        std::condition_variable changed;
        std::u32string typed;
        // "open", "type", "idle" and "close", each followed by a space and the
        // typist's name when it has one.
        std::vector<std::string> calls;
        bool canOpen = true;
        // While shut, each key waits for it to open, as a backend waiting for
        // a rebinding does.
        bool gateOpen = true;
        std::chrono::microseconds perKey{0};
        // Set by a test once no key may be typed any more; a key typed after
        // it is counted.
        bool stopped = false;
        int typedAfterStop = 0;

        // The first letters of the calls, upper case: "OTIC" for open, type,
        // idle, close. Under the mutex, as in WaitFor's done.
        std::string CallLetters() const;
        // Waits until done holds, under the mutex; false when it timed out.
        bool WaitFor(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    };

    // A typist that cannot open never types; name tells typists apart in the
    // calls.
    explicit FakeKeyTypist(Record& record, std::string name = {}, bool canOpen = true);

    bool Open() override;
    std::size_t Type(std::u32string_view keys, const std::atomic<bool>& cancel) override;
    void Idle() override;
    void Close() override;

private:
    void Note(const char* call);

    Record& m_record;
    std::string m_name;
    bool m_canOpen;
};
