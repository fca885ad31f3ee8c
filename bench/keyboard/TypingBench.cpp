// Keyboard output through XTest into a real Xlib client (the tests' lookup
// client), timed by what the client receives:
//   1. 1,000 characters, half ASCII, half CJK with 300 distinct, in lines of
//      50 sent as one block each: characters per second, and whether every
//      one arrived exactly.
//   2. A 60-character scan whose characters are bound already (it was typed
//      just before): time from its arrival to its last key at the client.
//   3. 20,000 ASCII characters in lines of 50: characters per second.
// Run it under an X server: xvfb-run -a ./keyboard_typing_bench
// Exits non-zero when a character is lost or wrong.
#include <algorithm>
#include <chrono>
#include <cstdio>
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

void Receive(KeyboardInjector& keyboard, const std::string& block) {
    DecodeReceivedBlock(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(),
                        ENCODING_UTF8, true, {keyboard, 65001});
}

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// 1,000 characters: 500 ASCII and 500 CJK, every one of 300 CJK characters
// at least once, mixed in runs, cut into lines of 50.
std::vector<std::string> MixedLines() {
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    std::vector<char32_t> cjk;
    for (int i = 0; i < 500; ++i) {
        cjk.push_back(char32_t(0x4E00 + 7 * (i < 300 ? i : int(next(300)))));
    }
    for (std::size_t i = cjk.size() - 1; i > 0; --i) {
        std::swap(cjk[i], cjk[next(std::uint32_t(i + 1))]);
    }
    const std::u32string ascii =
        U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-/";
    std::vector<std::string> lines;
    std::string line;
    std::size_t cjkUsed = 0;
    int asciiUsed = 0;
    int inLine = 0;
    while (cjkUsed < cjk.size() || asciiUsed < 500) {
        const bool takeCjk = asciiUsed == 500 || (cjkUsed < cjk.size() && next(2) == 0);
        for (std::uint32_t run = 1 + next(6); run > 0; --run) {
            if (takeCjk && cjkUsed < cjk.size()) {
                AppendUtf8(line, cjk[cjkUsed++]);
            } else if (!takeCjk && asciiUsed < 500) {
                AppendUtf8(line, ascii[next(std::uint32_t(ascii.size()))]);
                ++asciiUsed;
            } else {
                break;
            }
            if (++inLine == 50) {
                lines.push_back(line);
                line.clear();
                inLine = 0;
            }
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!XTestKeyTypist().Open()) {
        std::fprintf(stderr, "no X server with the XTest extension\n");
        return 2;
    }
    LookupClient client(ULVEX_LOOKUP_CLIENT);
    if (client.ReadUntil("ready\n", 10s) != "ready\n") {
        std::fprintf(stderr, "the lookup client did not start\n");
        return 2;
    }
    TypingQueue keyboard(std::make_unique<XTestKeyTypist>());
    keyboard.SetEnabled(true);
    bool exact = true;

    // 1. The mixed thousand.
    const std::vector<std::string> lines = MixedLines();
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\n";
    }
    const auto start = Clock::now();
    for (const std::string& line : lines) {
        Receive(keyboard, line + "\r\n");
    }
    std::string received;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string got = client.ReadUntil("\n", 20s);
        received += got;
        if (got != lines[i] + "\n") {
            std::printf("line %zu: expected %s\n          received %s\n", i, lines[i].c_str(),
                        got.c_str());
            break;
        }
    }
    const double mixedMs = Millis(Clock::now() - start);
    exact = exact && received == expected;
    std::printf("1000 mixed characters (300 distinct CJK): %.0f ms, %.0f characters/s, %s\n",
                mixedMs, 1000 / (mixedMs / 1000), received == expected ? "exact" : "NOT EXACT");

    // 2. A scan whose characters are bound: typed once, then again at once.
    // 58 characters, and CR LF.
    const std::string scan =
        "SN4006381333931 订单号CN20240315-0087 数量12件 ｶﾀｶﾅ café 条码扫描测试K";
    std::vector<double> latencies;
    Receive(keyboard, scan + "\r\n");
    exact = exact && client.ReadUntil("\n", 30s) == scan + "\n";
    for (int i = 0; i < 20; ++i) {
        const auto arrival = Clock::now();
        Receive(keyboard, scan + "\r\n");
        const std::string got = client.ReadUntil("\n", 30s);
        latencies.push_back(Millis(Clock::now() - arrival));
        exact = exact && got == scan + "\n";
        std::this_thread::sleep_for(50ms);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "60-character scan already bound, arrival to last key: median %.1f ms, max %.1f ms\n",
        latencies[latencies.size() / 2], latencies.back());

    // 3. An ASCII flood: 20,000 characters in lines of 50, as fast as they go.
    {
        std::uint32_t seed = 3;
        const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::vector<std::string> floodLines(400);
        for (std::string& line : floodLines) {
            for (int i = 0; i < 50; ++i) {
                seed = seed * 1664525u + 1013904223u;
                line += alnum[(seed >> 8) % alnum.size()];
            }
        }
        const auto floodStart = Clock::now();
        for (const std::string& line : floodLines) {
            Receive(keyboard, line + "\r\n");
        }
        bool floodExact = true;
        for (const std::string& line : floodLines) {
            floodExact = floodExact && client.ReadUntil("\n", 60s) == line + "\n";
        }
        const double floodMs = Millis(Clock::now() - floodStart);
        exact = exact && floodExact;
        std::printf("20000 ASCII characters: %.0f ms, %.0f characters/s, %s\n", floodMs,
                    20000 / (floodMs / 1000), floodExact ? "exact" : "NOT EXACT");
    }
    std::printf("%s\n", exact ? "every character exact" : "CHARACTERS LOST OR WRONG");
    return exact ? 0 : 1;
}
