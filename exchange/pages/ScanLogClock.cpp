#include "exchange/pages/ScanLogClock.h"

#include <time.h>

namespace {

std::int64_t Millis(const timespec& time) {
    return std::int64_t(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

}  // namespace

ScanLogMoment ScanLogNow() {
    timespec steady{};
    timespec wall{};
    clock_gettime(CLOCK_MONOTONIC, &steady);
    clock_gettime(CLOCK_REALTIME, &wall);
    // The offset changes only with the time zone's rules, so it is looked up
    // once a second at most, not for every block received.
    static thread_local time_t offsetSecond = -1;
    static thread_local long offset = 0;
    if (wall.tv_sec != offsetSecond) {
        tm local{};
        localtime_r(&wall.tv_sec, &local);
        offset = local.tm_gmtoff;
        offsetSecond = wall.tv_sec;
    }
    return {Millis(steady), {Millis(wall), std::int32_t(offset)}};
}
