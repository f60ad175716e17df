/*
 * The unit list of the inliner: one record per unit file that takes part,
 * the -f unit (the target) first, each name once.
 */
#ifndef BORVELKX_MILINLINE_INLINE_MAIN_H
#define BORVELKX_MILINLINE_INLINE_MAIN_H

#include <cstdint>

struct DictSymbol;
struct FunctionRecord;
struct InlineUnitState;
struct HashTable;

enum { INLINE_NAME_BYTES = 1088 };

struct InlineUnit {
    InlineUnit* next;
    InlineUnit* prev;
    FunctionRecord* root;
    void* function_names;
    char cif_name[INLINE_NAME_BYTES];
    char source_name[INLINE_NAME_BYTES];
    int32_t highest_function_number;
    HashTable* symbol_map_cache; /* other unit -> its global-symbol map into this one */
    uint32_t flags;
    InlineUnitState* state;      /* the saved unit state while another unit is current */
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
/* Are the memory sections larger than inline,memory_size_limit allows? */
bool Inline_MemoryLimitExceeded(void);
/* Deletes the node and block sections of every unit but the target. */
void Inline_FreeUnitSections(const InlineUnitList& list, const InlineUnit* target);
/* At the end of an inlining run: the target (cif_gen_mode 1) or every unit
 * marked modified (2) written back to its own file, each made current for
 * its writing; true when a file was written.  The target must be current:
 * its state is saved first, and the caller makes it current again. */
bool Inline_WriteBackUnits(const InlineUnitList& list, InlineUnit* target);
/* After the units are written back: the records that constants of other
 * units gave a unit (MilInline/merge_units) appended to the initial-value
 * file of every unit written back, and handed to the target's output when
 * its compilation goes on and does not read them from its file. */
void Inline_KeepGivenRecords(const InlineUnitList& list, InlineUnit* target);

/* The unit step: every unit file read into MIL, and the inliner run over them. */
void InlineMain(void);

#endif
