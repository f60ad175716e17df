// Millisecond clocks: processor time of the process and a monotonic wall clock.
#include "platform/clock.h"

#include <ctime>

static int64_t ReadMs(clockid_t id) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0)
    return 0;
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t Plat_CpuClockMs() { return ReadMs(CLOCK_PROCESS_CPUTIME_ID); }
int64_t Plat_WallClockMs() { return ReadMs(CLOCK_MONOTONIC); }
