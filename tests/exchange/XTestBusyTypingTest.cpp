// Scans typed through the XTest typist into an Xlib client of the test's own
// while two processes keep both cores busy, so that the client is often
// behind the keys it is sent. Every scan must arrive exactly: a binding that
// changes before the client has read a press of it shows as a wrong or lost
// character.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "exchange/DecodeReceivedBlock.h"
#include "exchange/Encodings.h"
#include "platform/keyboard/x11/XTestKeyTypist.h"
#include "tests/exchange/LookupClient.h"
#include "text/Utf8Sequence.h"
#include "typing/TypingQueue.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Processes that keep one core each busy until they are ended.
class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            m_pids.push_back(pid);
        }
    }
    ~BusyCores() {
        for (pid_t pid : m_pids) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }

private:
    std::vector<pid_t> m_pids;
};

// A scan of 200 characters in runs of ASCII, accented letters, CJK and
// half-width katakana, drawn from far more characters than the spare
// keycodes hold (about 300 here), so that five scans in a row bind more
// than that and bindings are changed while presses of them may be unread.
std::string MixedScan(std::uint32_t& seed) {
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    const std::u32string ascii =
        U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-/";
    const std::u32string accented = U"àáâäåæçèéêëìíîïñòóôöøùúûüýÿÀÁÄÅÆÇÉÑÖØÜß";
    std::string scan;
    for (int count = 0; count < 200;) {
        const std::uint32_t kind = next(4);
        for (std::uint32_t run = 1 + next(5); run > 0 && count < 200; --run, ++count) {
            switch (kind) {
                case 0:
                    AppendUtf8(scan, ascii[next(std::uint32_t(ascii.size()))]);
                    break;
                case 1:
                    AppendUtf8(scan, accented[next(std::uint32_t(accented.size()))]);
                    break;
                case 2:
                    AppendUtf8(scan, char32_t(0x4E00 + 7 * next(2000)));
                    break;
                default:
                    AppendUtf8(scan, char32_t(0xFF66 + next(56)));
                    break;
            }
        }
    }
    return scan;
}

TEST(XTestBusyTypingTest, TypesEveryScanExactlyIntoAnXlibClientWhileBothCoresAreBusy) {
    ASSERT_TRUE(XTestKeyTypist().Open()) << "no X server with the XTest extension";
    // A client that is behind by a millisecond a key on top of the busy cores.
    LookupClient client(ULVEX_LOOKUP_CLIENT, 1);
    ASSERT_EQ(client.ReadUntil("ready\n", 10s), "ready\n");

    // A short quiet time, so that bindings are also given back between scans.
    TypingQueue queue(std::make_unique<XTestKeyTypist>(), TypingQueue::kDefaultCapacity, 300ms);
    queue.SetEnabled(true);
    BusyCores busy(2);

    std::uint32_t seed = 11;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string scan = MixedScan(seed);
        const std::string block = scan + "\r\n";
        DecodeReceivedBlock(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(),
                            ENCODING_UTF8, true, {queue, 65001});
        const auto start = Clock::now();
        // The scan's Return ends what the client writes for it.
        EXPECT_EQ(client.ReadUntil("\n", 30s), scan + "\n");
        std::printf(
            "round %2d: %lld ms\n", round,
            (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                .count());
        // Every few scans a pause, long enough for the bindings to be given back.
        if (round % 5 == 4) {
            std::this_thread::sleep_for(1500ms);
        }
    }

    // One scan of more distinct characters than the spare keycodes hold: it
    // needs bindings of its own first part again while the client is still
    // reading that part.
    std::string scan;
    for (char32_t c = 0x6000; c < 0x6000 + 500; ++c) {
        AppendUtf8(scan, c);
    }
    const std::string block = scan + "\r\n";
    DecodeReceivedBlock(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(),
                        ENCODING_UTF8, true, {queue, 65001});
    EXPECT_EQ(client.ReadUntil("\n", 30s), scan + "\n");
}

// Lines of characters new to the map, each sent as a block of its own right
// after the last, into a client that works a while after each Return with
// round trips to the server, as a spreadsheet's plain X11 interface does.
// Xlib fetches a changed map only for the keys its notices named, and a
// notice that comes while it fetches is forgotten: a line's characters
// bound meanwhile on other keys would read as no symbol.
TEST(XTestBusyTypingTest, TypesEveryLineIntoAClientThatWorksAfterEachReturn) {
    ASSERT_TRUE(XTestKeyTypist().Open()) << "no X server with the XTest extension";
    LookupClient client(ULVEX_LOOKUP_CLIENT, 0, 30);
    ASSERT_EQ(client.ReadUntil("ready\n", 10s), "ready\n");
    TypingQueue queue(std::make_unique<XTestKeyTypist>());
    queue.SetEnabled(true);

    std::vector<std::string> lines;
    // A few new characters a line, so that each line binds keys of its own.
    for (char32_t line = 0; line < 16; ++line) {
        std::string text = "line " + std::to_string(line) + " ";
        for (char32_t c = 0; c < 3; ++c) {
            AppendUtf8(text, 0x5000 + 3 * line + c);
        }
        lines.push_back(text);
    }
    for (const std::string& line : lines) {
        const std::string block = line + "\r\n";
        DecodeReceivedBlock(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(),
                            ENCODING_UTF8, true, {queue, 65001});
        // Typed in a stretch of its own, while the client still works on
        // the last Return.
        std::this_thread::sleep_for(15ms);
    }
    for (const std::string& line : lines) {
        EXPECT_EQ(client.ReadUntil("\n", 30s), line + "\n");
    }
}

}  // namespace
