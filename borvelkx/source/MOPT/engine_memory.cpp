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
 */
#include "MOPT/engine_memory.h"

#include <cstring>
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

FreeBlock base_record;              /* the anchor of the free list */
FreeBlock* freep = nullptr;         /* where the next search starts */
Header* currentPage = nullptr;      /* the newest page record */
FreeBlock* memoryStack = nullptr;   /* freed 3-unit blocks */
MemSection* memorySection = nullptr;
uint32_t page_count = 0;

Header* header_of(const void* ptr) { return (Header*)((char*)ptr - kUnitBytes); }
void* memory_of(void* block) { return (char*)block + kUnitBytes; }
FreeBlock* unit_after(FreeBlock* b, uint32_t units) { return (FreeBlock*)((char*)b + (size_t)units * kUnitBytes); }

void free_block(FreeBlock* b);

FreeBlock* morecore(uint32_t units)
{
    if (!memorySection)
        ENGINE_ERROR("mopt morecore: memory section is empty.");
    uint32_t nu = units;
    if (nu + 1 < kMinPageUnits)
        nu = kMinPageUnits;
    const uint64_t bytes = (uint64_t)(nu + 1) * kUnitBytes;
    if (bytes > 0x7FFFFFF0u)
        ENGINE_ERROR("mopt morecore : can not get more memory.");
    auto* page = (Header*)AllocSectionMem(memorySection, (int32_t)bytes);
    if (!page)
        ENGINE_ERROR("mopt morecore : can not get more memory.");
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
    FreeBlock* p = freep;
    while (!(p < b && b < p->link)) {
        if (p >= p->link && (b > p || b < p->link))
            break; /* at the wrap-around of the list */
        p = p->link;
    }
    b->h.next = 1;
    if (unit_after(b, b->h.size) == p->link) {
        b->h.size += p->link->h.size;
        b->link = p->link->link;
    } else {
        b->link = p->link;
    }
    if (p != &base_record && unit_after(p, p->h.size) == b) {
        p->h.size += b->h.size;
        p->link = b->link;
    } else {
        p->link = b;
    }
    freep = p;
}

} // namespace

void initialMemoryBlock(void)
{
    if (freep)
        ENGINE_ERROR("mopt initialMemoryBlock : freep is not null.");
    if (currentPage)
        ENGINE_ERROR("mopt initialMemoryBlock : currentPage is not null.");
    if (memoryStack)
        ENGINE_ERROR("mopt initialMemoryBlock : memoryStack is not null.");
    if (memorySection)
        ENGINE_ERROR("mopt initialMemoryBlock : memorySection is not null.");
    CreateMemSection(&memorySection, "&memorySection");
    page_count = 0;
}

void deleteMemoryBlock(void)
{
    freep = nullptr;
    currentPage = nullptr;
    memoryStack = nullptr;
    if (memorySection)
        DeleteMemSection(memorySection);
    memorySection = nullptr;
}

void* malloc(uint32_t bytes)
{
    if (bytes == 0)
        ENGINE_ERROR("mopt malloc :demand memory less than 0.");
    if (bytes > 0x7FFFFF00u)
        ENGINE_ERROR("mopt malloc : can not get memory.");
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
    }
    FreeBlock* prev = freep;
    FreeBlock* p = prev->link;
    for (;;) {
        if (p->h.size >= units)
            break;
        if (p == freep) {
            FreeBlock* got = morecore(units);
            if (!got)
                ENGINE_ERROR("mopt malloc : can not get memory.");
            /* The new page may have merged anywhere in the list: search again
             * from the place the free left the start at. */
            prev = got;
            p = got->link;
            continue;
        }
        prev = p;
        p = p->link;
    }
    FreeBlock* handed;
    /* A one-unit rest would have no room for its link: the whole block goes. */
    if (p->h.size == units || p->h.size == units + 1) {
        prev->link = p->link;
        handed = p;
    } else {
        p->h.size -= units;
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
    if (bytes > 0x7FFFFF00u)
        ENGINE_ERROR("mopt malloc : can not get memory.");
    void* p = malloc((uint32_t)bytes);
    std::memset(p, 0, (size_t)bytes);
    return p;
}

void free(void* ptr)
{
    if (!ptr)
        ENGINE_ERROR("mopt free : pointer is NULL.");
    auto* b = (FreeBlock*)header_of(ptr);
    if (b->h.next != 0)
        ENGINE_ERROR("mopt free : irregual block free.");
    if (b->h.size == 3) {
        b->h.next = 1;
        b->link = memoryStack;
        memoryStack = b;
        return;
    }
    free_block(b);
}

int32_t linkList(const void*, const void*)
{
    ENGINE_ERROR("mopt linkList : function is not defined.");
}

void* PassThrough(void* ptr) { return ptr; }

uint32_t BlockUnits(const void* ptr) { return header_of(ptr)->size; }

bool IsOpen(void) { return memorySection != nullptr; }

} // namespace MoptEngine
