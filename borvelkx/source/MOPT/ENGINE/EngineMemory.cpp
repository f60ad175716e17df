/*
 * The engine's allocator.  Memory is counted in 8-byte units; a block is a
 * one-unit header {next, size in units} followed by the caller's memory.  Free
 * blocks sit on a circular list ordered by address and anchored by a base
 * record of size 0; a request is served first fit from where the last one
 * ended, from the tail of the block found, and freed blocks merge with free
 * neighbours.  Blocks of exactly 3 units (payloads of 9 to 16 bytes, the
 * engine's list elements) are the common case: they go on a stack of their
 * own and come back from it without searching or merging.
 *
 * The header's next word is 0 while the block is handed out and 1 while it is
 * free or stacked; the link to the following free block lives in the first
 * word of the free block's own memory, so the header stays one unit wide
 * with host pointers of any size.  A free of a block that is not handed out
 * is therefore always caught.  So that every free block has room for that
 * link, a block one unit larger than the request is handed out whole.
 *
 * The list is also kept in ordered sets, all its blocks by address and the
 * free blocks by size (one set per size below 64 units, one for the larger
 * ones), so that the first fit after the start and the place of a freed
 * block are found without walking the list: a long-fragmented list made a
 * large function's allocations quadratic.  The blocks chosen are exactly
 * those of the walk.
 */
#include "MOPT/ENGINE/engine_memory.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

[[noreturn]] void MoptEngineError(const char* file, int line, const char* routine_text)
{
    std::string text = "subexpression elimination error. excuse me.(;_;)\n         ";
    text += routine_text;
    LogicalError(file, line, 1, text.c_str(), nullptr);
}

namespace MoptEngine {

namespace {

struct Header {
    uint32_t next; /* 0 handed out, 1 free */
    uint32_t size; /* units, header included */
};
static_assert(sizeof(Header) == kUnitBytes, "the block header is one unit");

/* A free block: its header and, in its first memory word, the next free block. */
struct FreeBlock {
    Header h;
    FreeBlock* link;
};

FreeBlock base_record; /* the anchor of the free list */
FreeBlock* freep = nullptr; /* where the next search starts */
Header* currentPage = nullptr; /* the newest page record */
FreeBlock* memoryStack = nullptr; /* freed 3-unit blocks */
MemSection* memorySection = nullptr;
uint32_t page_count = 0;
uint32_t opening = 0;

Header* header_of(const void* ptr) { return (Header*)((char*)ptr - kUnitBytes); }
void* memory_of(void* block) { return (char*)block + kUnitBytes; }
FreeBlock* unit_after(FreeBlock* b, uint32_t units) { return (FreeBlock*)((char*)b + (size_t)units * kUnitBytes); }

void free_block(FreeBlock* b);

/* The free list's blocks (the base record too) in address order, and the
 * free blocks by size. */
constexpr uint32_t kSizeSets = 64;
std::set<FreeBlock*> list_blocks;
std::set<FreeBlock*> blocks_of_size[kSizeSets]; /* the last holds every size from kSizeSets - 1 up */
uint64_t sizes_present; /* bit s: blocks_of_size[s] is not empty */

uint32_t size_set_of(uint32_t size) { return size < kSizeSets - 1 ? size : kSizeSets - 1; }

void index_free(FreeBlock* b)
{
    const uint32_t k = size_set_of(b->h.size);
    blocks_of_size[k].insert(b);
    sizes_present |= (uint64_t)1 << k;
}

void unindex_free(FreeBlock* b)
{
    const uint32_t k = size_set_of(b->h.size);
    blocks_of_size[k].erase(b);
    if (blocks_of_size[k].empty()) sizes_present &= ~((uint64_t)1 << k);
}

void add_to_list_index(FreeBlock* b)
{
    list_blocks.insert(b);
    index_free(b);
}

void remove_from_list_index(FreeBlock* b)
{
    list_blocks.erase(b);
    unindex_free(b);
}

void resize_free(FreeBlock* b, uint32_t size)
{
    unindex_free(b);
    b->h.size = size;
    index_free(b);
}

void clear_index()
{
    list_blocks.clear();
    for (std::set<FreeBlock*>& set : blocks_of_size) set.clear();
    sizes_present = 0;
}

/* How far b lies after the start of the search, in the circular order of the
 * list: the start itself comes last, after a full turn. */
uintptr_t turn_distance(const FreeBlock* b) { return b == freep ? UINTPTR_MAX : (uintptr_t)b - (uintptr_t)freep; }

/* The first block after freep, in the list's circular order, with at least
 * units units (freep itself last), or null: the block the first-fit walk
 * stops at. */
FreeBlock* first_fit(uint32_t units)
{
    FreeBlock* best = nullptr;
    uintptr_t best_distance = 0;
    auto consider = [&](FreeBlock* b) {
        const uintptr_t d = turn_distance(b);
        if (!best || d < best_distance) {
            best = b;
            best_distance = d;
        }
    };
    const uint32_t large = kSizeSets - 1;
    const uint32_t from = units < large ? units : large;
    for (uint64_t present = sizes_present & ~(((uint64_t)1 << from) - 1); present; present &= present - 1) {
        const uint32_t k = (uint32_t)__builtin_ctzll(present);
        std::set<FreeBlock*>& set = blocks_of_size[k];
        auto it = set.upper_bound(freep);
        if (k < large || units <= large) {
            consider(it != set.end() ? *it : *set.begin());
            continue;
        }
        /* a request beyond the sized sets: the large blocks in turn */
        for (size_t seen = 0; seen < set.size(); ++seen, ++it) {
            if (it == set.end()) it = set.begin();
            if ((*it)->h.size >= units) {
                consider(*it);
                break;
            }
        }
    }
    return best;
}

/* The block before b in the list's circular order. */
FreeBlock* list_predecessor(FreeBlock* b)
{
    auto it = list_blocks.lower_bound(b);
    if (it == list_blocks.begin()) it = list_blocks.end();
    return *--it;
}

FreeBlock* morecore(uint32_t units)
{
    if (!memorySection) ENGINE_ERROR("mopt morecore: memory section is empty.");
    uint32_t nu = units;
    if (nu + 1 < kMinPageUnits) nu = kMinPageUnits;
    const uint64_t bytes = (uint64_t)(nu + 1) * kUnitBytes;
    if (bytes > 0x7FFFFFF0u) ENGINE_ERROR("mopt morecore : can not get more memory.");
    auto* page = (Header*)AllocSectionMem(memorySection, (int32_t)bytes);
    if (!page) ENGINE_ERROR("mopt morecore : can not get more memory.");
    /* The page record: its number (the chain is kept by the section) and size. */
    page->next = ++page_count;
    page->size = nu + 1;
    currentPage = page;
    auto* b = (FreeBlock*)(page + 1);
    b->h.next = 0;
    b->h.size = nu;
    free_block(b);
    return freep;
}

void free_block(FreeBlock* b)
{
    /* the one place of the address-ordered circle where b belongs */
    FreeBlock* p = list_predecessor(b);
    b->h.next = 1;
    if (unit_after(b, b->h.size) == p->link) {
        FreeBlock* above = p->link;
        remove_from_list_index(above);
        b->h.size += above->h.size;
        b->link = above->link;
    } else {
        b->link = p->link;
    }
    if (p != &base_record && unit_after(p, p->h.size) == b) {
        resize_free(p, p->h.size + b->h.size);
        p->link = b->link;
    } else {
        p->link = b;
        add_to_list_index(b);
    }
    freep = p;
}

} // namespace

void initialMemoryBlock(void)
{
    if (freep) ENGINE_ERROR("mopt initialMemoryBlock : freep is not null.");
    if (currentPage) ENGINE_ERROR("mopt initialMemoryBlock : currentPage is not null.");
    if (memoryStack) ENGINE_ERROR("mopt initialMemoryBlock : memoryStack is not null.");
    if (memorySection) ENGINE_ERROR("mopt initialMemoryBlock : memorySection is not null.");
    CreateMemSection(&memorySection, "&memorySection");
    ++opening;
    page_count = 0;
    clear_index();
}

void deleteMemoryBlock(void)
{
    freep = nullptr;
    currentPage = nullptr;
    memoryStack = nullptr;
    clear_index();
    if (memorySection) DeleteMemSection(memorySection);
    memorySection = nullptr;
}

void* malloc(uint32_t bytes)
{
    if (bytes == 0) ENGINE_ERROR("mopt malloc :demand memory less than 0.");
    if (bytes > 0x7FFFFF00u) ENGINE_ERROR("mopt malloc : can not get memory.");
    const uint32_t units = (bytes + 7) / 8 + 1;
    if (units == 3 && memoryStack) {
        FreeBlock* b = memoryStack;
        memoryStack = b->link;
        b->h.next = 0;
        return memory_of(b);
    }
    if (!freep) {
        base_record.link = &base_record;
        base_record.h.size = 0;
        base_record.h.next = 1;
        freep = &base_record;
        clear_index();
        list_blocks.insert(&base_record);
    }
    FreeBlock* p = first_fit(units);
    if (!p) {
        /* a full turn found none: a new page, and the search starts again
         * from where its free left the start */
        if (!morecore(units)) ENGINE_ERROR("mopt malloc : can not get memory.");
        p = first_fit(units);
        if (!p) ENGINE_ERROR("mopt malloc : can not get memory.");
    }
    FreeBlock* prev = list_predecessor(p);
    FreeBlock* handed;
    /* A one-unit rest would have no room for its link: the whole block goes. */
    if (p->h.size == units || p->h.size == units + 1) {
        prev->link = p->link;
        remove_from_list_index(p);
        handed = p;
    } else {
        resize_free(p, p->h.size - units);
        handed = unit_after(p, p->h.size);
        handed->h.size = units;
    }
    handed->h.next = 0;
    freep = prev;
    return memory_of(handed);
}

void* calloc(uint32_t count, uint32_t size)
{
    const uint64_t bytes = (uint64_t)count * size;
    if (bytes > 0x7FFFFF00u) ENGINE_ERROR("mopt malloc : can not get memory.");
    void* p = malloc((uint32_t)bytes);
    std::memset(p, 0, (size_t)bytes);
    return p;
}

void free(void* ptr)
{
    if (!ptr) ENGINE_ERROR("mopt free : pointer is NULL.");
    auto* b = (FreeBlock*)header_of(ptr);
    if (b->h.next != 0) ENGINE_ERROR("mopt free : irregual block free.");
    if (b->h.size == 3) {
        b->h.next = 1;
        b->link = memoryStack;
        memoryStack = b;
        return;
    }
    free_block(b);
}

int32_t linkList(const void*, const void*) { ENGINE_ERROR("mopt linkList : function is not defined."); }

void* PassThrough(void* ptr) { return ptr; }

uint32_t BlockUnits(const void* ptr) { return header_of(ptr)->size; }

bool IsOpen(void) { return memorySection != nullptr; }

uint32_t Opening(void) { return opening; }

} // namespace MoptEngine
