#pragma once

#include <cstdint>

// Time, memory and processor use of this process, as the drivers report them.

// Microseconds on the monotonic clock, which every process of the machine
// shares: a time taken by a device process compares with one taken here.
std::int64_t NowMicros();

// Resident and peak resident memory of this process, in bytes.
long ResidentBytes();
long PeakResidentBytes();

// Processor time (user + system) of this process and of the calling thread.
double ProcessCpuSeconds();
double ThreadCpuSeconds();

// Raises the soft open-file limit towards wanted (no higher than the hard
// limit); returns the soft limit now in force.
long RaiseOpenFileLimit(long wanted);
