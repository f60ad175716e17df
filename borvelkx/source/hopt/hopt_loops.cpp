/*
 * The loop optimizer's own questions of a loop: whether a nest phase takes it,
 * and what a per-loop list option gives it.
 */
#include "hopt/hopt_loops.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_report.h"

bool Hopt_IsNestCandidateLoop(const Loop* loop)
{
    if (!loop || CflowIsDummyLoop(loop) || Hopt_IsLoopOptSuppressed(loop))
        return false;
    return Hopt_IsDoFormLoop(loop) != 0;
}

bool Hopt_LookupListOption(const Loop* loop, char** list, int32_t, int32_t* value)
{
    if (!loop || !list)
        return false;
    const int32_t line = Hopt_LoopSourceLine(loop);
    for (; *list; ++list) {
        const char* text = *list;
        char* end = nullptr;
        errno = 0;
        const long at = std::strtol(text, &end, 10);
        if (end == text || *end != '=' || errno || at != line)
            continue;
        const char* number = end + 1;
        const long v = std::strtol(number, &end, 10);
        if (end == number || *end || errno || v < INT32_MIN || v > INT32_MAX)
            continue;
        if (value)
            *value = (int32_t)v;
        return true;
    }
    return false;
}
