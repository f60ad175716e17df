/*
 * The low-level optimizer's pass timers.  A timer is found by its name in a
 * table of 256 records kept for the whole run; times are processor
 * milliseconds relative to the first start of any timer.  Misuse (starting a
 * running timer, stopping a stopped one, a 257th name) is only warned about:
 * timing never changes what the optimizer does.
 */
#include "KXLOPT/MAIN/lopt_timer.h"

#include <cstring>
#include <ctime>

#include "BackMain/phase_timer.h"

namespace {

struct LoptTimer {
    char name[128];
    long total_ms;
    long start_ms;
    int running;
};

enum { MAX_TIMERS = 256 };
LoptTimer timers[MAX_TIMERS];
int timer_count;
bool based;
long base_ms;

long process_ms(void) { return (long)((long long)std::clock() * 1000 / CLOCKS_PER_SEC); }

long now(void) { return Lopt_TimerClock() - base_ms; }

LoptTimer* lookup(const char* name)
{
    for (int i = 0; i < timer_count; ++i)
        if (std::strcmp(timers[i].name, name) == 0)
            return &timers[i];
    if (timer_count == MAX_TIMERS) {
        Print_Warning("time record table overflow.");
        return &timers[0];
    }
    LoptTimer& t = timers[timer_count++];
    std::strncpy(t.name, name, sizeof t.name - 1);
    t.name[sizeof t.name - 1] = '\0';
    t.total_ms = t.start_ms = 0;
    t.running = 0;
    return &t;
}

const char* const rule = "      ------------------------------------------\n";

} // namespace

long (*Lopt_TimerClock)(void) = process_ms;

void Lopt_StartTimer(const char* name)
{
    if (!based) {
        base_ms = Lopt_TimerClock();
        based = true;
    }
    LoptTimer* t = lookup(name);
    if (t->running) {
        Print_Warning("time is already started.");
        t->total_ms += now() - t->start_ms;
        return;
    }
    t->running = 1;
    t->start_ms = now();
}

void Lopt_StopTimer(const char* name)
{
    LoptTimer* t = lookup(name);
    if (!t->running) {
        Print_Warning("timer is not started.");
        return;
    }
    t->total_ms += now() - t->start_ms;
    t->running = 0;
}

void Lopt_PrintTimers(FILE* stream)
{
    std::fputs(rule, stream);
    std::fputs("        spent time (sec.)   function\n", stream);
    std::fputs(rule, stream);
    for (int i = 0; i < timer_count; ++i)
        std::fprintf(stream, "\t%7.2f\t\t%s\n", (double)timers[i].total_ms * 0.001, timers[i].name);
    std::fputs(rule, stream);
}

void Lopt_ResetTimers(void)
{
    timer_count = 0;
    based = false;
    base_ms = 0;
}
