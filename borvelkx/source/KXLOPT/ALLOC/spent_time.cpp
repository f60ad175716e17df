/*
 * The allocator's phase timers.  Entries keep the order in which their labels
 * were first started and are never removed; nested phases count once per
 * level in the total, and labels that begin with "_" stay out of the real
 * total.  The table lives in the function's allocator section.
 */
#include "KXLOPT/ALLOC/spent_time.h"

#include <cstring>
#include <ctime>

#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

// Null only before the first growth. The array belongs to the function's section, so nothing here
// frees it.
SpentTimeEntry* entries;
// last is the index of the newest entry, so last + 1 is the count and -1 means empty. longest is
// the length of the longest stored name and sets the report's column width.
int32_t capacity, last = -1, longest;
float total, real_total;

int64_t process_clock_ms(void) { return (int64_t)std::clock() * 1000 / CLOCKS_PER_SEC; }

int32_t find(const char* label)
{
    for (int32_t i = 0; i <= last; ++i)
        if (std::strcmp(entries[i].name, label) == 0)
            return i;
    return -1;
}

} // namespace

int64_t (*SpentTime_Clock)(void) = process_clock_ms;

void SpentTime_Init(void)
{
    entries = nullptr;
    capacity = 0;
    last = -1;
    longest = 0;
    total = real_total = 0.0f;
    SpentTime_Grow();
}

void SpentTime_Grow(void)
{
    const int32_t grown = capacity + 32;
    auto* fresh = (SpentTimeEntry*)AllocSectionMemArrayZero(RA_MemFunction, grown, sizeof(SpentTimeEntry));
    // Only the used entries are copied: with 32 in use, capacity goes from 32 to 64 and entries 32
    // to 63 stay zero. A pointer obtained earlier from SpentTime_Find keeps referring to the old
    // array.
    if (entries)
        std::memcpy(fresh, entries, sizeof(SpentTimeEntry) * (size_t)(last + 1));
    entries = fresh;
    capacity = grown;
}

void SpentTime_Start(const char* label)
{
    if (!opt_lopt_alloc_time)
        return;
    const int32_t i = find(label);
    if (i >= 0) {
        // Only the start moves; spent is kept, so repeated phases add up.
        entries[i].start = SpentTime_Clock();
        return;
    }
    if (last + 1 >= capacity)
        SpentTime_Grow();
    // Taken after the growth, which may move the table.
    SpentTimeEntry& e = entries[++last];
    std::strncpy(e.name, label, sizeof e.name - 1);
    // strncpy writes no terminator when the label fills the space.
    e.name[sizeof e.name - 1] = '\0';
    e.start = SpentTime_Clock();
    e.spent = 0.0f;
    const int32_t length = (int32_t)std::strlen(e.name);
    if (length > longest)
        longest = length;
}

void SpentTime_Stop(const char* label)
{
    if (!opt_lopt_alloc_time)
        return;
    const int32_t i = find(label);
    if (i < 0)
        LogicalErrorf(__FILE__, __LINE__, 1, "time measurement of %s was never started", label);
    // The subtraction is done in 64-bit integers, since a float would round large clock values;
    // 1250 ms gives 1.25.
    const float dt = (float)(SpentTime_Clock() - entries[i].start) * 0.001f;
    entries[i].spent += dt;
    total += dt;
    // A 5 s phase enclosing a 2 s "_x" adds 7 to total but 5 to real_total.
    if (label[0] != '_')
        real_total += dt;
}

void SpentTime_PrintRun(FILE* file, char c, int32_t count)
{
    if (count <= 0)
        return;
    if (count > 256) {
        std::fputs("maxchar\n", stdout);
        count = 256;
    }
    for (int32_t i = 0; i < count; ++i)
        std::fputc(c, file);
}

void SpentTime_Report(void)
{
    if (!opt_lopt_alloc_time)
        return;
    char name[300];
    std::snprintf(name, sizeof name, "SPENT_TIME_%s", RA_FunctionScopeName);
    FILE* f = std::fopen(name, "w");
    if (!f)
        LogicalErrorf(__FILE__, __LINE__, 1, "the file %s cannot be opened", name);
    auto rule = [f] {
        std::fputc('\t', f);
        // A row takes longest + 4 blanks + 7 digits, so the rule runs three columns further.
        SpentTime_PrintRun(f, '-', longest + 14);
        std::fputc('\n', f);
    };
    rule();
    std::fprintf(f, "\t%-*s  SpentTime\n", longest, "PhaseName");
    rule();
    for (int32_t i = 0; i <= last; ++i)
        std::fprintf(f, "\t%-*s    %7.2f\n", longest, entries[i].name, (double)entries[i].spent);
    rule();
    std::fputs("\tTotal", f);
    // Pads the five letters of "Total" to the name column; a negative count prints nothing.
    SpentTime_PrintRun(f, ' ', longest - 5);
    std::fprintf(f, "    %7.2f\n", (double)total);
    std::fputs("\tRealTotal", f);
    SpentTime_PrintRun(f, ' ', longest - 9);
    std::fprintf(f, "    %7.2f\n", (double)real_total);
    rule();
    std::fclose(f);
}

const SpentTimeEntry* SpentTime_Find(const char* label)
{
    const int32_t i = find(label);
    return i < 0 ? nullptr : &entries[i];
}
int32_t SpentTime_Capacity(void) { return capacity; }
float SpentTime_Total(void) { return total; }
float SpentTime_RealTotal(void) { return real_total; }
