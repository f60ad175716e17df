// Millisecond clocks (processor time of the process, a monotonic wall clock)
// and the time a build writes into its outputs.
#include "platform/clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

static int64_t ReadMs(clockid_t id) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0)
    return 0;
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t Plat_CpuClockMs() { return ReadMs(CLOCK_PROCESS_CPUTIME_ID); }
int64_t Plat_WallClockMs() { return ReadMs(CLOCK_MONOTONIC); }

void Plat_TimeOfDay(char (&text)[9], unsigned *ms) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t secs = ts.tv_sec;
  std::tm local{};
  localtime_r(&secs, &local);
  if (std::strftime(text, sizeof text, "%H:%M:%S", &local) == 0)
    text[0] = '\0';
  *ms = static_cast<unsigned>(ts.tv_nsec / 1000000);
}

bool Plat_BuildTime(std::time_t *when, bool *utc) {
  *when = std::time(nullptr);
  *utc = false;
  const char *text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr)
    return true;
  // Only digits: no sign, blanks or suffix, at most what a 64-bit count of
  // seconds holds before the calendar's year 9999 ends (253402300799).
  size_t n = std::strlen(text);
  if (n == 0 || n > 12)
    return false;
  int64_t seconds = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    seconds = seconds * 10 + (text[i] - '0');
  }
  if (seconds > 253402300799LL)
    return false;
  *when = static_cast<std::time_t>(seconds);
  *utc = true;
  return true;
}

bool Plat_BuildTimeParts(std::time_t when, bool utc, std::tm *parts) {
  return (utc ? gmtime_r(&when, parts) : localtime_r(&when, parts)) != nullptr;
}
