/*
 * Named memory sections of the back end.
 *
 * Every phase takes its working memory from a MemSection: an arena created under
 * a name, bump-allocated and then flushed (emptied, kept) or deleted as a whole.
 * Pages given back go to a free-page pool sorted into eleven size classes, so the
 * per-function cycle of the optimizer keeps reusing the same pages.  Beside the
 * bump allocator a section hands out freeable small elements (at most 800 bytes)
 * through per-section free lists.  Headers, pages and elements carry a self-check
 * word (the negated address of the record) and the position of the code that last
 * touched them; a broken record ends the compilation as an internal error.
 */
#ifndef BORVELKX_MEM_MEM_MGR_H
#define BORVELKX_MEM_MEM_MGR_H

#include <cstddef>
#include <cstdint>

/* Identifies the code that last operated on a section, page or element.  Only
 * printed by the dump and the internal-error texts. */
typedef uint32_t MemPosition;

struct MemPage {
    intptr_t self_check;
    MemPage* next;
    unsigned char* data;
    int32_t size;
    int32_t unuse_size;
    MemPosition last_ref_position;
};

struct MemElement;

struct MemSection {
    intptr_t self_check;
    MemSection* next;
    MemSection* prev;
    MemPage* first_page;
    MemPage* current_page;
    unsigned char* free_ptr;
    int32_t total_size;
    int32_t total_unuse_size;
    int32_t page_num; /* -1 marks a deleted header */
    MemElement** free_lists;
    MemPosition last_ref_position;
    MemPosition create_position;
    const char* section_name;
    /* the section's number among all sections made: a header is used
     * again after a delete, so only this tells a new section from the one
     * deleted before it */
    uint32_t serial;
};

/* Header of a small element; lies directly before the element's bytes. */
struct MemElement {
    intptr_t self_check;
    intptr_t size; /* rounded size, or the next free element while on a free list */
    MemSection* section;
    intptr_t position;
};

enum {
    MEM_SMALL_ELEMENT_MAX = 800,
    MEM_FREE_LIST_COUNT = 100,
    MEM_PAGE_CLASS_COUNT = 11,
    MEM_SORT_WORK_PAGES = 8000
};

void CreateMemSection(MemSection** section_var, const char* name);
/* The number of a section, never 0; 0 for none.  Something kept for one
 * section's lifetime (the symbols made once per unit dictionary) compares
 * the numbers, not the addresses. */
uint32_t MemSectionSerial(const MemSection* section);
void* AllocSectionMem(MemSection* section, int32_t size);
void* AllocSectionMemZero(MemSection* section, int32_t size);
void* AllocSectionMemArray(MemSection* section, int32_t count, int32_t size);
void* AllocSectionMemArrayZero(MemSection* section, int32_t count, int32_t size);
void* AllocMem(MemSection* section, int32_t size);
void* AllocMemZero(MemSection* section, int32_t size);
void* AllocMemArray(MemSection* section, int32_t count, int32_t size);
void FreeMem(void* element);
void FlushMemSection(MemSection* section);
void DeleteMemSection(MemSection* section);
int32_t GetMemSectionSize(MemSection* section);
int32_t TotalMemSectionSize(void);
void SortMemPagePool(void);
void DumpMemSections(void);
void WriteMemSectionFile(const char* file_name, int32_t header_length, const void* header, MemSection* section);
void AppendMemSectionFile(const char* file_name, MemSection* section);

/* Inner operations, public for the drivers' reports and for tests. */
int MemPageSizeClass(uint32_t size);
void CountMemUsage(int32_t delta);
void* MemMalloc(size_t size);
int MemExtendDataLimit(void);

/* The COMPSIZE limit of option -c in units of 1,000,000 bytes; 0 = no limit. */
extern int32_t Mem_CompSizeLimit;

/* Read-only views of the manager's state for reports and tests. */
int32_t Mem_HeapUsage(void);
/* record 0 = totals over all bins, 1..11 the bins of the page-size classes */
int32_t Mem_PoolTotalSize(int record);
int32_t Mem_PoolPageNum(int record);
MemPage* Mem_PoolFirstPage(int record);
MemPage* Mem_SmallPageMark(void);
MemSection* Mem_FirstSection(void);
MemSection* Mem_FirstFreeHeader(void);

#endif
