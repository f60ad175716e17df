/*
 * Section records and their links.
 */
#include "Parallelize/par_section.h"

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_records.h"

// Creates zeroed section records in PAR_MemSection and links them into a tree whose siblings form
// doubly linked lists. A new record belongs to no list until one of the two linking functions
// attaches it.
int32_t Par_SectionCounter = 0;

ParSection* Par_NewSection(int32_t kind)
{
    if (!PAR_MemSection)
        LogicalError("Parallelize/parallel_region", __LINE__, 1, "メモリセクションがない", nullptr);
    auto* s = static_cast<ParSection*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(ParSection)));
    s->number = Par_SectionCounter++;
    s->kind = kind;
    return s;
}

void Par_AppendChildSection(ParSection* parent, ParSection* section)
{
    section->parent = parent;
    section->next = nullptr;
    ParSection* last = parent->first_child;
    while (last && last->next)
        last = last->next;
    section->previous = last;
    if (last)
        last->next = section;
    else
        parent->first_child = section;
}

void Par_InsertSectionAfter(ParSection* section, ParSection* sibling)
{
    section->parent = sibling->parent;
    section->previous = sibling;
    section->next = sibling->next;
    // The old follower must be relinked before sibling->next is overwritten, since that field is
    // the way to reach it.
    if (sibling->next)
        sibling->next->previous = section;
    sibling->next = section;
}
