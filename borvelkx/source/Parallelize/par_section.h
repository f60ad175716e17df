/*
 * The section tree of a scope: a partition of its blocks into serial runs,
 * loops, branches and joins, in which parallel regions are formed and
 * barriers placed.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_SECTION_H
#define BORVELKX_PARALLELIZE_PAR_SECTION_H

#include <cstdint>

struct BBlock;
struct Loop;

enum {
    PAR_SECTION_REGION_CONTROL = 0,
    PAR_SECTION_CONTROL = 1,
    PAR_SECTION_LINK = 2,
    PAR_SECTION_BRANCH = 3,
    PAR_SECTION_PARALLEL_LOOP = 4,
    PAR_SECTION_SERIAL_LOOP = 5,
    PAR_SECTION_SERIAL = 6,
    PAR_SECTION_PARALLEL_CALLEE = 7,
};

enum : uint32_t {
    PAR_SECTION_CONTAIN_PARALLEL_LOOP = 0x1,
    PAR_SECTION_NO_PARALLEL = 0x2,
    PAR_SECTION_NO_DOMINATE = 0x4,
    PAR_SECTION_CONTAIN_EFFECTIVE_LOOP = 0x8,
    PAR_SECTION_IS_EMPTY = 0x10,
    PAR_SECTION_NEED_BARRIER_AT_ENTRY = 0x20,
    PAR_SECTION_NEED_BARRIER_AT_EXIT = 0x40,
    PAR_SECTION_NEED_FINAL_BARRIER = 0x80,
};

struct ParSection {
    int32_t number;
    int32_t kind;
    Loop* object;
    BBlock* first_block;
    BBlock* last_block;
    ParSection* previous;
    ParSection* next;
    ParSection* previous_link;
    ParSection* next_link;
    ParSection* parent;
    ParSection* first_child;
    uint32_t flags;
};

/* The next section number of the scope. */
extern int32_t Par_SectionCounter;

/* A zeroed section of the kind with the next number (in PAR_MemSection). */
ParSection* Par_NewSection(int32_t kind);
/* Sets the parent and appends the section after the parent's last child. */
void Par_AppendChildSection(ParSection* parent, ParSection* section);
/* Inserts the section right after the sibling, under the same parent. */
void Par_InsertSectionAfter(ParSection* section, ParSection* sibling);

#endif
