/*
 * Looks through the folder of lights for Caps Lock ones and answers true at the first whose
 * brightness reads above zero.
 */
#include "platform/keyboard/portal/CapsLockLed.h"

#include <fstream>
#include <string>
#include <string_view>

bool CapsLockLit(const std::filesystem::path& leds) {
    std::error_code error;
    // The overloads with an error code do not throw: a missing folder ends the loop, and the
    // answer is false.
    for (std::filesystem::directory_iterator it(leds, error), end; !error && it != end;
         it.increment(error)) {
        // "input3::capslock": the light of input device 3.
        if (!std::string_view(it->path().filename().native()).ends_with("::capslock")) {
            continue;
        }
        std::ifstream file(it->path() / "brightness");
        int brightness = 0;
        if (file >> brightness && brightness > 0) {
            return true;
        }
    }
    return false;
}
