// Clock readings in milliseconds.
#pragma once
#include <cstdint>

// Processor time used by this process, in milliseconds.
int64_t Plat_CpuClockMs();
// Monotonic wall time in milliseconds (from an arbitrary start).
int64_t Plat_WallClockMs();
// The local time of day as "HH:MM:SS" into `text`, with the milliseconds of
// its second in `*ms`, for the traces that print when a step ran.
void Plat_TimeOfDay(char (&text)[9], unsigned *ms);

#include <ctime>

// The time a build writes into its outputs.  With SOURCE_DATE_EPOCH set (the
// reproducible-builds convention: a decimal number of seconds since 1970 in
// UTC) that time, otherwise the clock.  `*utc` tells whether the time is to be
// shown in UTC (the given time) or in local time (the clock).  Returns false,
// leaving `*when` at the clock, when the variable is set but is not a decimal
// number of seconds that a time value holds.
bool Plat_BuildTime(std::time_t *when, bool *utc);
// The broken-down form of Plat_BuildTime's result (UTC or local as it says).
bool Plat_BuildTimeParts(std::time_t when, bool utc, std::tm *parts);
