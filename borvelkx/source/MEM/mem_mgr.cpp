/*
 * The memory-section manager: sections, their page chains, the free-page pool,
 * freeable small elements and the heap accounting.
 *
 * A section bump-allocates from its current page; a request that does not fit
 * takes a page of the request's size class from the pool, or a new one from the
 * heap.  Pages come back to the pool when a section is flushed or deleted: class 1
 * (up to 8 KB) keeps every page, classes 2 to 10 keep only the largest page seen,
 * class 11 (above 4 MB) never keeps one.  Section headers are never given back to
 * the heap; deleted ones are reused most recently deleted first.
 */
#include "MEM/mem_mgr.h"

#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"

#include "platform/process.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t Mem_CompSizeLimit = 0;

namespace {

MemSection* section_head = nullptr;
MemSection* section_tail = nullptr;
MemSection* free_header_list = nullptr;
uint32_t last_section_serial = 0;
MemSection free_page_pool[MEM_PAGE_CLASS_COUNT + 1];
MemPage* small_page_mark = nullptr;
int64_t heap_usage = 0; /* wide: a damaged unit may ask for sizes near 2^31 */
MemPage* sort_work[MEM_SORT_WORK_PAGES];
/* Per bin, the last page of the part of its chain that is in order (largest
 * first); pages after it came back since the last sort.  Null: none is. */
MemPage* sorted_last[MEM_PAGE_CLASS_COUNT + 1];

inline intptr_t SelfCheckOf(const void* record) { return -reinterpret_cast<intptr_t>(record); }
inline bool SelfCheckBroken(const void* record, intptr_t word) {
    return word + reinterpret_cast<intptr_t>(record) != 0;
}
inline int32_t RoundUp8(uint32_t size) { return static_cast<int32_t>((size + 7u) & ~7u); }

/* A caller's position: its return address relative to a fixed function of this
 * module, so the value is the same in every run of one build. */
#define MEM_CALLER_POSITION()                                                                     \
    static_cast<MemPosition>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)) -          \
                             reinterpret_cast<uintptr_t>(&CreateMemSection))

[[noreturn]] void MemOutOfMemory(size_t size) {
    if (opt_back_dump_mem_section_when_fail) {
        std::printf("# Required size = %d\n", static_cast<int>(size));
        DumpMemSections();
    }
    Back_FatalMessage(3021, nullptr);
}

[[noreturn]] void MemErrorAt(const char* format, MemPosition position) {
    LogicalErrorf(__FILE__, __LINE__, 1, format, position);
}

void* MemMallocOrStop(size_t size) {
    void* block = MemMalloc(size);
    if (!block) MemOutOfMemory(size);
    CountMemUsage(static_cast<int32_t>(size));
    return block;
}

void ReleasePage(MemPage* page) {
    std::free(page->data);
    std::free(page);
}

MemPage* NewPage(int32_t request) {
    int32_t size = request > opt_back_min_page_size ? request : opt_back_min_page_size;
    unsigned char* data = static_cast<unsigned char*>(MemMallocOrStop(static_cast<size_t>(size) + 16));
    MemPage* page = static_cast<MemPage*>(MemMallocOrStop(sizeof(MemPage)));
    page->self_check = SelfCheckOf(page);
    page->next = nullptr;
    page->data = data;
    page->size = size;
    page->unuse_size = size - request;
    page->last_ref_position = 0;
    return page;
}

MemPage* GetMemPage(int32_t request) {
    int c = MemPageSizeClass(static_cast<uint32_t>(request));
    MemSection* bin = &free_page_pool[c];
    if (!bin->first_page) return NewPage(request);

    int32_t n = opt_back_page_search_length;
    if (n > 0) {
        MemPage* prev = nullptr;
        MemPage* page = bin->first_page;
        for (int32_t links = 0; links < n && page->size < request && page->next; ++links) {
            prev = page;
            page = page->next;
        }
        if (prev) {
            /* every page before it is smaller, so the ordered part stays in
             * order with the page in front of it */
            prev->next = page->next;
            if (bin->current_page == page) bin->current_page = prev;
            if (sorted_last[c] == page) sorted_last[c] = prev;
            page->next = bin->first_page;
            bin->first_page = page;
        }
    }
    if (bin->first_page->size < request) return NewPage(request);

    MemPage* taken;
    if (request <= opt_back_min_page_size && small_page_mark && small_page_mark->next &&
        small_page_mark->next->size >= request) {
        taken = small_page_mark->next;
        small_page_mark->next = taken->next;
        if (bin->current_page == taken) bin->current_page = small_page_mark;
        if (sorted_last[c] == taken) sorted_last[c] = small_page_mark;
    } else {
        taken = bin->first_page;
        bin->first_page = taken->next;
        if (!bin->first_page) bin->current_page = nullptr;
        if (sorted_last[c] == taken) sorted_last[c] = nullptr;
        if (taken == small_page_mark) small_page_mark = taken->next;
    }
    taken->next = nullptr;
    bin->total_size -= taken->size;
    bin->page_num -= 1;
    free_page_pool[0].total_size -= taken->size;
    free_page_pool[0].page_num -= 1;
    taken->unuse_size = taken->size - request;
    return taken;
}

void ResetMemPages(MemPage* page, MemPosition position) {
    for (; page; page = page->next) {
        page->unuse_size = page->size;
        page->last_ref_position = position;
    }
}

void PoolAppend(MemSection* bin, MemPage* page) {
    page->next = nullptr;
    if (bin->current_page)
        bin->current_page->next = page;
    else
        bin->first_page = page;
    bin->current_page = page;
    bin->total_size += page->size;
    bin->page_num += 1;
    free_page_pool[0].total_size += page->size;
    free_page_pool[0].page_num += 1;
}

void ReturnPagesToPool(MemPage* page) {
    while (page) {
        MemPage* next = page->next;
        int c = MemPageSizeClass(static_cast<uint32_t>(page->size));
        MemSection* bin = &free_page_pool[c];
        if (c == 1 || (c <= 10 && !bin->first_page)) {
            PoolAppend(bin, page);
        } else if (c <= 10) {
            MemPage* kept = bin->current_page;
            if (kept->size >= page->size) {
                ReleasePage(page);
            } else {
                bin->total_size -= kept->size;
                bin->page_num -= 1;
                free_page_pool[0].total_size -= kept->size;
                free_page_pool[0].page_num -= 1;
                if (small_page_mark == kept) small_page_mark = nullptr;
                ReleasePage(kept);
                bin->first_page = bin->current_page = nullptr;
                sorted_last[c] = nullptr;
                PoolAppend(bin, page);
            }
        } else {
            ReleasePage(page);
        }
        page = next;
    }
}

}  // namespace

int MemPageSizeClass(uint32_t size) {
    if (size <= 8192u) return 1;
    uint32_t bound = 16384u;
    for (int c = 2; c <= 10; ++c, bound <<= 1)
        if (size <= bound) return c;
    return 11;
}

void CountMemUsage(int32_t delta) {
    heap_usage += delta;
    if (Mem_CompSizeLimit != 0 && delta > 0 &&
        static_cast<int64_t>(heap_usage) > static_cast<int64_t>(Mem_CompSizeLimit) * 1000000)
        LogicalError(__FILE__, __LINE__, 2, "COMPSIZEの制限値を超えました。", nullptr);
}

int MemExtendDataLimit(void) {
    const unsigned long long maximum = 4294967264u; /* 2^32 - 32 */
    unsigned long long current, highest;
    if (!Plat_DataLimit(&current, &highest)) return -1;
    if (current >= maximum) return -1;
    unsigned long long half = (maximum - current) / 2;
    unsigned long long wanted = half > 1048675u ? current + half : maximum;
    if (highest != PLAT_LIMIT_NONE && wanted > highest) return -1;
    return Plat_SetDataLimit(wanted);
}

void* MemMalloc(size_t size) {
    void* block = std::malloc(size);
    while (!block && opt_back_change_limit_data_size && MemExtendDataLimit() == 0) block = std::malloc(size);
    return block;
}

void CreateMemSection(MemSection** section_var, const char* name) {
    MemPosition position = MEM_CALLER_POSITION();
    MemSection* section;
    if (free_header_list) {
        section = free_header_list;
        free_header_list = section->next;
        if (SelfCheckBroken(section, section->self_check) && section->page_num != -1)
            MemErrorAt("メモリセクションがDeleteされてから再使用されるまでの間に、\n不正な書き込みが行われた。\nFree Position = %0X",
                       section->last_ref_position);
    } else {
        section = static_cast<MemSection*>(MemMallocOrStop(sizeof(MemSection)));
    }
    *section_var = section;
    section->self_check = SelfCheckOf(section);
    section->next = section->prev = nullptr;
    section->first_page = section->current_page = nullptr;
    section->free_ptr = nullptr;
    section->total_size = section->total_unuse_size = section->page_num = 0;
    section->free_lists = nullptr;
    section->last_ref_position = section->create_position = position;
    section->section_name = name;
    section->serial = ++last_section_serial;
    if (section->serial == 0)
        section->serial = ++last_section_serial;
    section->prev = section_tail;
    if (section_tail)
        section_tail->next = section;
    else
        section_head = section;
    section_tail = section;
}

uint32_t MemSectionSerial(const MemSection* section) { return section ? section->serial : 0; }

static void* AllocSectionMemAt(MemSection* section, int32_t size, MemPosition position) {
    if (size == 0) return nullptr;
    int32_t rounded = RoundUp8(static_cast<uint32_t>(size));
    MemPage* page = section->current_page;
    void* block;
    if (page && static_cast<uint32_t>(page->unuse_size) >= static_cast<uint32_t>(rounded)) {
        block = section->free_ptr;
        section->free_ptr += rounded;
        page->unuse_size -= rounded;
        section->total_unuse_size -= rounded;
    } else {
        if (rounded <= 0) MemOutOfMemory(static_cast<uint32_t>(size));
        page = GetMemPage(rounded);
        if (section->current_page)
            section->current_page->next = page;
        else
            section->first_page = page;
        section->current_page = page;
        block = page->data + 8;
        section->free_ptr = page->data + 8 + rounded;
        section->total_size += page->size;
        section->total_unuse_size += page->unuse_size;
        section->page_num += 1;
    }
    section->last_ref_position = position;
    page->last_ref_position = position;
    return block;
}

void* AllocSectionMem(MemSection* section, int32_t size) {
    return AllocSectionMemAt(section, size, MEM_CALLER_POSITION());
}

void* AllocSectionMemZero(MemSection* section, int32_t size) {
    void* block = AllocSectionMemAt(section, size, MEM_CALLER_POSITION());
    if (block) std::memset(block, 0, static_cast<size_t>(RoundUp8(static_cast<uint32_t>(size))));
    return block;
}

static int32_t ArraySize(int32_t count, int32_t size) {
    /* a product beyond what a page can hold cannot be had */
    uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(count)) * static_cast<uint32_t>(size);
    if (product > 0x7ffffff0u) MemOutOfMemory(static_cast<size_t>(product));
    return RoundUp8(static_cast<uint32_t>(product));
}

void* AllocSectionMemArray(MemSection* section, int32_t count, int32_t size) {
    int32_t total = ArraySize(count, size);
    if (total == 0) return nullptr;
    return AllocSectionMemAt(section, total, MEM_CALLER_POSITION());
}

void* AllocSectionMemArrayZero(MemSection* section, int32_t count, int32_t size) {
    int32_t total = ArraySize(count, size);
    if (total == 0) return nullptr;
    void* block = AllocSectionMemAt(section, total, MEM_CALLER_POSITION());
    std::memset(block, 0, static_cast<size_t>(total));
    return block;
}

static const char kSizeZero[] = "要求された確保サイズが0又は負である。";

static void* AllocMemAt(MemSection* section, int32_t size, MemPosition position) {
    if (size <= 0) LogicalError(__FILE__, __LINE__, 1, kSizeZero, nullptr);
    int32_t rounded = RoundUp8(static_cast<uint32_t>(size));
    if (rounded > MEM_SMALL_ELEMENT_MAX)
        LogicalError(__FILE__, __LINE__, 1, "要求された確保サイズが確保可能最大長を超えている。", nullptr);
    if (section->page_num == -1)
        MemErrorAt("セクションが削除されているにも関わらずAllocMemされた。\nDelete Position = %0X",
                   section->last_ref_position);
    if (SelfCheckBroken(section, section->self_check))
        MemErrorAt("セクションヘッダが以前に参照されてからAllocMemされるまでの間に、\n不正な書き込みが行われた。\nLast Ref Position = %0X",
                   section->last_ref_position);
    MemElement* header = nullptr;
    int list = rounded / 8 - 1;
    if (section->free_lists && section->free_lists[list]) {
        header = section->free_lists[list];
        section->free_lists[list] = reinterpret_cast<MemElement*>(header->size);
        if (SelfCheckBroken(header, header->self_check))
            MemErrorAt("要素がfreeされてからallocされるまでの間に\n不正な書き込みが行われた。\nFree Position = %0X",
                       static_cast<MemPosition>(header->position));
    } else {
        header = static_cast<MemElement*>(
            AllocSectionMemAt(section, static_cast<int32_t>(sizeof(MemElement)) + rounded, position));
        header->self_check = SelfCheckOf(header);
        header->section = section;
    }
    header->size = rounded;
    section->last_ref_position = position;
    header->position = position;
    return header + 1;
}

static void* AllocMemZeroAt(MemSection* section, int32_t size, MemPosition position) {
    if (size <= 0) LogicalError(__FILE__, __LINE__, 1, kSizeZero, nullptr);
    int32_t rounded = RoundUp8(static_cast<uint32_t>(size));
    void* element = AllocMemAt(section, rounded, position);
    std::memset(element, 0, static_cast<size_t>(rounded));
    section->last_ref_position = position;
    (static_cast<MemElement*>(element) - 1)->position = position;
    return element;
}

void* AllocMem(MemSection* section, int32_t size) { return AllocMemAt(section, size, MEM_CALLER_POSITION()); }

void* AllocMemZero(MemSection* section, int32_t size) {
    return AllocMemZeroAt(section, size, MEM_CALLER_POSITION());
}

void* AllocMemArray(MemSection* section, int32_t count, int32_t size) {
    int64_t product = static_cast<int64_t>(count) * size;
    if (product <= 0) LogicalError(__FILE__, __LINE__, 1, kSizeZero, nullptr);
    if (product > MEM_SMALL_ELEMENT_MAX)
        LogicalError(__FILE__, __LINE__, 1, "要求された確保サイズが確保可能最大長を超えている。", nullptr);
    return AllocMemZeroAt(section, static_cast<int32_t>(product), MEM_CALLER_POSITION());
}

void FreeMem(void* element) {
    MemPosition position = MEM_CALLER_POSITION();
    if (!element) LogicalError(__FILE__, __LINE__, 1, "NULLポインタをfreeしようとした。", nullptr);
    MemElement* header = static_cast<MemElement*>(element) - 1;
    if (header->size < 1 || header->size > MEM_SMALL_ELEMENT_MAX)
        MemErrorAt("freeされているメモリ要素を、再度freeしようとした\nFree Position = %0X",
                   static_cast<MemPosition>(header->position));
    if (SelfCheckBroken(header, header->self_check))
        MemErrorAt("メモリ要素がAllocされてからfreeされるまでの間に、\n不正な書き込みが行われた。\nAlloc Position = %0X",
                   static_cast<MemPosition>(header->position));
    MemSection* section = header->section;
    if (SelfCheckBroken(section, section->self_check))
        MemErrorAt("セクションヘッダが以前に参照されてからFreeMemされるまでの間に、\n不正な書き込みが行われた。\nLast Ref Position = %0X",
                   section->last_ref_position);
    if (!section->free_lists) {
        section->free_lists = static_cast<MemElement**>(AllocSectionMemAt(
            section, static_cast<int32_t>(MEM_FREE_LIST_COUNT * sizeof(MemElement*)), position));
        std::memset(section->free_lists, 0, MEM_FREE_LIST_COUNT * sizeof(MemElement*));
    }
    int list = static_cast<int>(header->size / 8 - 1);
    header->size = reinterpret_cast<intptr_t>(section->free_lists[list]);
    section->free_lists[list] = header;
    section->last_ref_position = position;
    header->position = position;
}

static void ReleaseSectionPages(MemSection* section, MemPosition position) {
    ResetMemPages(section->first_page, position);
    ReturnPagesToPool(section->first_page);
    section->first_page = section->current_page = nullptr;
    section->free_ptr = nullptr;
    section->total_unuse_size = 0;
    section->free_lists = nullptr;
}

void FlushMemSection(MemSection* section) {
    MemPosition position = MEM_CALLER_POSITION();
    if (section->page_num == -1)
        MemErrorAt("セクションが削除されているにも関わらずFlushされた。\nDelete Position = %0X", section->last_ref_position);
    if (SelfCheckBroken(section, section->self_check))
        MemErrorAt("メモリセクションが最後に参照されてからFlushされるまでの間に、\n不正な書き込みが行われた。\nLast Ref Position = %0X",
                   section->last_ref_position);
    ReleaseSectionPages(section, position);
    section->total_size = 0;
    section->page_num = 0;
    section->last_ref_position = position;
}

void DeleteMemSection(MemSection* section) {
    MemPosition position = MEM_CALLER_POSITION();
    if (section->page_num == -1)
        MemErrorAt("セクションが削除されているにも関わらずDeleteされた。\nDelete Position = %0X", section->last_ref_position);
    if (SelfCheckBroken(section, section->self_check))
        MemErrorAt("メモリセクションが最後に参照されてからDeleteされるまでの間に、\n不正な書き込みが行われた。\nLast Ref Position = %0X",
                   section->last_ref_position);
    ReleaseSectionPages(section, position);
    if (section->prev)
        section->prev->next = section->next;
    else
        section_head = section->next;
    if (section->next)
        section->next->prev = section->prev;
    else
        section_tail = section->prev;
    section->next = free_header_list;
    free_header_list = section;
    section->prev = nullptr;
    section->page_num = -1;
    section->last_ref_position = position;
}

int32_t GetMemSectionSize(MemSection* section) { return section->total_size; }

int32_t TotalMemSectionSize(void) {
    int32_t total = 0;
    for (MemSection* s = section_head; s; s = s->next) total += s->total_size;
    return total;
}

/* Puts the pages that came back since the last sort in order (largest first)
 * and merges them into the part of the chain that already is, so a sort costs
 * what changed, not the size of the pool. */
void SortMemPagePool(void) {
    if (free_page_pool[0].page_num == 0) return;
    small_page_mark = nullptr;
    for (int c = 1; c <= MEM_PAGE_CLASS_COUNT; ++c) {
        MemSection* bin = &free_page_pool[c];
        if (!bin->first_page) {
            sorted_last[c] = nullptr;
            continue;
        }
        MemPage* ordered_end = sorted_last[c];
        MemPage* fresh = ordered_end ? ordered_end->next : bin->first_page;
        if (fresh) {
            int32_t n = 0;
            for (MemPage* p = fresh; p; p = p->next) ++n;
            MemPage** work = sort_work;
            size_t heap_bytes = 0;
            if (n > MEM_SORT_WORK_PAGES) {
                heap_bytes = sizeof(MemPage*) * static_cast<size_t>(n);
                work = static_cast<MemPage**>(MemMallocOrStop(heap_bytes));
            }
            n = 0;
            for (MemPage* p = fresh; p; p = p->next) work[n++] = p;
            std::qsort(work, static_cast<size_t>(n), sizeof(MemPage*), [](const void* a, const void* b) {
                const MemPage* pa = *static_cast<MemPage* const*>(a);
                const MemPage* pb = *static_cast<MemPage* const*>(b);
                return pb->size - pa->size;
            });
            for (int32_t i = 0; i + 1 < n; ++i) work[i]->next = work[i + 1];
            work[n - 1]->next = nullptr;
            MemPage* fresh_first = work[0];
            MemPage* fresh_last = work[n - 1];
            if (heap_bytes) {
                std::free(work);
                CountMemUsage(-static_cast<int32_t>(heap_bytes));
            }
            if (!ordered_end) {
                bin->first_page = fresh_first;
                bin->current_page = fresh_last;
            } else if (fresh_first->size <= ordered_end->size) {
                /* the usual case: no returned page is larger than the ordered ones */
                ordered_end->next = fresh_first;
                bin->current_page = fresh_last;
            } else {
                ordered_end->next = nullptr;
                MemPage* a = bin->first_page;
                MemPage* b = fresh_first;
                MemPage head;
                MemPage* tail = &head;
                while (a && b) {
                    MemPage** pick = a->size >= b->size ? &a : &b;
                    tail->next = *pick;
                    tail = *pick;
                    *pick = (*pick)->next;
                }
                tail->next = a ? a : b;
                bin->first_page = head.next;
                bin->current_page = a ? ordered_end : fresh_last;
            }
        }
        sorted_last[c] = bin->current_page;
        /* the small-page mark: the page before the first page of the minimum
         * size, or that page itself when it leads the chain; only pages larger
         * than the minimum are passed on the way */
        MemPage* before = nullptr;
        MemPage* p = bin->first_page;
        while (p && p->size > opt_back_min_page_size) {
            before = p;
            p = p->next;
        }
        if (p && p->size == opt_back_min_page_size) {
            if (!before)
                small_page_mark = p;
            else if (!small_page_mark)
                small_page_mark = before;
        }
    }
}

void DumpMemSections(void) {
    int number = 1;
    int64_t alloc = free_page_pool[0].total_size;
    int64_t unuse = free_page_pool[0].total_size;
    for (MemSection* s = section_head; s; s = s->next, ++number) {
        std::printf("MemSection No.%d\n", number);
        std::printf("\ttotal_size = %d\ttotal_unuse_size = %d\n", s->total_size, s->total_unuse_size);
        std::printf("\tpage_num = %d\tcreate_position = %0X\n", s->page_num, s->create_position);
        std::printf("\tsection_name = \"%s\"\n", s->section_name);
        for (MemPage* p = s->first_page; p; p = p->next) std::printf("\t  size : %d   \n", p->size);
        alloc += s->total_size;
        unuse += s->total_unuse_size;
    }
    number = 1;
    for (MemSection* s = free_header_list; s; s = s->next, ++number) {
        std::printf("FreeMemSection No.%d\n", number);
        std::printf("\ttotal_size = %d\n", s->total_size);
        std::printf("\tsection_name = \"%s\"\n", s->section_name);
        for (MemPage* p = s->first_page; p; p = p->next) std::printf("\t size : %d   \n", p->size);
    }
    std::printf("\nFreePage Total Size = %d\tFreePage Num = %d\n", free_page_pool[0].total_size,
                free_page_pool[0].page_num);
    for (int r = 0; r <= MEM_PAGE_CLASS_COUNT; ++r) {
        if (free_page_pool[r].total_size > 0)
            std::printf("\n (%2d) FreePage Total Size = %d\tFreePage Num = %d\n", r, free_page_pool[r].total_size,
                        free_page_pool[r].page_num);
        for (MemPage* p = free_page_pool[r].first_page; p; p = p->next) std::printf("\t size : %d   \n", p->size);
    }
    std::printf("\nTotal Alloc Size = %d\tTotal Unuse Size = %d\n", static_cast<int32_t>(alloc),
                static_cast<int32_t>(unuse));
}

int32_t Mem_HeapUsage(void) { return heap_usage > INT32_MAX ? INT32_MAX : static_cast<int32_t>(heap_usage); }
int32_t Mem_PoolTotalSize(int record) { return free_page_pool[record].total_size; }
int32_t Mem_PoolPageNum(int record) { return free_page_pool[record].page_num; }
MemPage* Mem_PoolFirstPage(int record) { return free_page_pool[record].first_page; }
MemPage* Mem_SmallPageMark(void) { return small_page_mark; }
MemSection* Mem_FirstSection(void) { return section_head; }
MemSection* Mem_FirstFreeHeader(void) { return free_header_list; }
