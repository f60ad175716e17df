/*
 * The loop optimizer's own questions of a loop: whether a nest phase takes it,
 * and what a per-loop list option gives it.
 */
#include "hopt/hopt_loops.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/logical_error.h"

bool Hopt_IsNestCandidateLoop(const Loop* loop)
{
    if (!loop || CflowIsDummyLoop(loop) || Hopt_IsLoopOptSuppressed(loop))
        return false;
    return Hopt_IsDoFormLoop(loop) != 0;
}

/* One element of a per-loop list is <line>=<n>, both decimal and in range.
 * Anything else is refused with the option parser's text for a bad
 * element, at the element's position in the value as it was written (each
 * element was followed by one separator): an element silently passed over
 * would leave the user believing the loop had its amount.  Every element
 * is checked, also those after the one that names the loop. */
static bool parse_list_element(const char* text, int32_t* at, int32_t* v)
{
    char* end = nullptr;
    errno = 0;
    const long l = std::strtol(text, &end, 10);
    if (end == text || *end != '=' || errno || l < INT32_MIN || l > INT32_MAX)
        return false;
    const char* number = end + 1;
    const long n = std::strtol(number, &end, 10);
    if (end == number || *end || errno || n < INT32_MIN || n > INT32_MAX)
        return false;
    *at = (int32_t)l;
    *v = (int32_t)n;
    return true;
}

bool Hopt_LookupListOption(const Loop* loop, char** list, int32_t, int32_t* value)
{
    if (!loop || !list)
        return false;
    const int32_t line = Hopt_LoopSourceLine(loop);
    int32_t position = 0;
    bool found = false;
    for (; *list; ++list) {
        int32_t at = 0, v = 0;
        if (!parse_list_element(*list, &at, &v))
            LogicalErrorf("hopt/hopt_loops", __LINE__, 1, "<hopt>オプションの%d番目の右辺値が不正です", position);
        position += (int32_t)std::strlen(*list) + 1;
        if (found || at != line)
            continue;
        found = true;
        if (value)
            *value = v;
    }
    return found;
}
