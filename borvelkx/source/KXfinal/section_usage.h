/*
 * Two small services of the final output's writers: the section usage
 * summary of the unit (which of the implicit sections of the storage
 * services are in use, and which section symbol stands for each) and the
 * long-string buffer that joins up to ten texts into one growing buffer.
 */
#ifndef BORVELKX_KXFINAL_SECTION_USAGE_H
#define BORVELKX_KXFINAL_SECTION_USAGE_H

#include <cstdint>

struct DictSymbol;

/* Usage bits: the four literal pools, data, bss, task-local bss, a main
 * program not named "main", eight or more implicit section symbols. */
enum {
    TOC_USE_INT_LITERAL = 1u << 0, TOC_USE_FLOAT_LITERAL = 1u << 1, TOC_USE_STRING_LITERAL = 1u << 2,
    TOC_USE_AGGREGATE_LITERAL = 1u << 3, TOC_SEC_DATA = 1u << 4, TOC_SEC_BSS = 1u << 5,
    TOC_SEC_TASK_LOCAL_BSS = 1u << 6, TOC_USE_MAIN_RENAMED = 1u << 7, TOC_USE_MANY_SECTIONS = 1u << 8
};

void TocUsage_Reset(void);
void TocUsage_Collect(void);
/* k from -3 to 6: -3 any bit, -2 any bit and fewer than eight sections,
 * -1 the renamed main program, 0 to 6 the section's bit. */
int32_t TocUsage_Test(int32_t k);
/* The section symbol of slot k (0 to 6), none when unused. */
DictSymbol* TocUsage_Symbol(int32_t k);
/* The flags as collected last. */
uint32_t TocUsage_Flags(void);

/* The unit's presence bits, computed once per unit for the refiner: bits 0
 * to 3 the integer, floating-point, string and aggregate literals (set when
 * the unit has constants of the kind), bit 4 static initialized data, bit 5
 * static uninitialized data, bit 6 the remaining kind of data, task-local
 * uninitialized data, and bit 7 the further kind, a main program not named
 * "main".  The interprocedural collection run leaves every bit 0. */
void orv_scan_unit_contents(void);
/* 1 when presence bit 0 to 6 is set, else 0. */
int32_t orv_unit_has_content(int32_t bit);

void LongString_Open(void);
/* list: the count n (1 to 10) followed by n texts; the joined texts, in a
 * buffer that the next call overwrites. */
const char* LongString_Concat(const char* const* list, int32_t n);
void LongString_Close(void);
/* The long-string buffer's capacity in bytes, 0 when it is closed. */
int32_t LongString_Capacity(void);

#endif
