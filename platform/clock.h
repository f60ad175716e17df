// Clock readings in milliseconds.
#pragma once
#include <cstdint>

// Processor time used by this process, in milliseconds.
int64_t Plat_CpuClockMs();
// Monotonic wall time in milliseconds (from an arbitrary start).
int64_t Plat_WallClockMs();
