/*
 * The unit list of the inliner: one record per unit file that takes part,
 * the -f unit (the target) first, each name once.
 */
#ifndef BORVELKX_MILINLINE_INLINE_MAIN_H
#define BORVELKX_MILINLINE_INLINE_MAIN_H

#include <cstdint>

struct FunctionRecord;

enum { INLINE_NAME_BYTES = 1088 };

struct InlineUnit {
    InlineUnit* next;
    InlineUnit* prev;
    FunctionRecord* root;
    void* function_names;
    char cif_name[INLINE_NAME_BYTES];
    char source_name[INLINE_NAME_BYTES];
    int32_t highest_function_number;
    void* symbol_map_cache;
    uint32_t flags;
};

struct InlineUnitList {
    InlineUnit* first;
    InlineUnit* last;
    int32_t count;
};

InlineUnitList Inline_BuildUnitList(const char* current);
void Inline_AddUnit(const char* name, InlineUnitList& list);
InlineUnit* Inline_FindUnit(const InlineUnitList& list, const char* name);
void Inline_SetSourceName(const char* name);

#endif
