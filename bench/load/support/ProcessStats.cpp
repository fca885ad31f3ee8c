/*
 * Reads the process's own figures from Linux: memory from the status file in /proc, processor time
 * from getrusage and the time from the monotonic clock. It also raises the open-file limit.
 * Nothing is cached, so each call gives the state of that moment.
 */
#include "bench/load/support/ProcessStats.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

// The name must include the colon, since it is compared with a whole word of the file. Returns 0
// if the field is not found.
long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = 0;
    while (status >> key) {
        if (key == name) {
            status >> kib;
            // The file gives kB: 2048 becomes 2097152 bytes.
            return kib * 1024;
        }
        // Skips the rest of the line, so that its values are not read as keys.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

double Seconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

std::int64_t NowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

long ResidentBytes() {
    return StatusField("VmRSS:");
}

long PeakResidentBytes() {
    return StatusField("VmHWM:");
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage);
}

double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return Seconds(usage);
}

long RaiseOpenFileLimit(long wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < rlim_t(wanted)) {
        limit.rlim_cur = std::min<rlim_t>(rlim_t(wanted), limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
        // Read again, so the result is the limit in force even if the raise was refused.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return long(limit.rlim_cur);
}
