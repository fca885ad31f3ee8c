// Types a text file through one keyboard output backend, straight through
// its typist (no queue), into whatever window has the focus, and reports how
// long it took. A script of its own starts the session and the window and
// checks what arrived.
//
//   keyboard_typist_rate <virtual-keyboard|portal> <UTF-8 text file> [runs]
//
// A line break in the file is the Return key. Exits non-zero when the
// backend cannot type here or a run typed fewer keys than it was given.

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/keyboard/KeyTypist.h"
#include "platform/keyboard/portal/PortalTypist.h"
#include "platform/keyboard/wayland/VirtualKeyboardTypist.h"

namespace {

std::unique_ptr<KeyTypist> MakeTypist(const std::string& name) {
    if (name == "virtual-keyboard") {
        return std::make_unique<VirtualKeyboardTypist>();
    }
    if (name == "portal") {
        return std::make_unique<PortalTypist>(nullptr, PortalTypist::DefaultTokenFile());
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <virtual-keyboard|portal> <text file> [runs]\n", argv[0]);
        return 2;
    }
    std::unique_ptr<KeyTypist> typist = MakeTypist(argv[1]);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!typist || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "unknown backend or unreadable file\n");
        return 2;
    }
    std::u32string keys;
    for (const char32_t c : QString::fromUtf8(file.readAll()).toUcs4()) {
        keys.push_back(c == U'\n' ? kReturnKey : c);
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;

    if (!typist->Open()) {
        std::fprintf(stderr, "%s cannot type here\n", argv[1]);
        return 1;
    }
    // The program opens its typist when keyboard output is switched on, long
    // before the first scan; windows take keys from a new keyboard only once
    // they have seen it appear.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::atomic<bool> cancel = false;
    int status = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t typed = typist->Type(keys, cancel);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("run %d: %zu of %zu keys in %.1f ms, %.0f keys/s\n", run + 1, typed,
                    keys.size(), ms, typed / (ms / 1000.0));
        std::fflush(stdout);
        if (typed != keys.size()) {
            status = 1;
        }
    }
    typist->Close();
    return status;
}
