/*
 * Typed allocator: chunk classes for the DAG's many small records, first-fit
 * blocks for the rest.
 *
 * The layouts keep the target's 32-bit sizes on every host: a block header
 * is 48 bytes and an area header 32, so the links inside a block are 32-bit
 * offsets from the block's start (0 is the block header, never an area).
 * The header word of every pointer handed out sits 8 bytes before it; bit 24
 * alone tells a chunk element from an area.
 */
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <cstddef>
#include <cstring>

FILE* Swpl_DumpFile = nullptr;

FILE* Swpl_Dump(void) { return Swpl_DumpFile ? Swpl_DumpFile : stdout; }

namespace {

constexpr uint32_t kSizeMask = 0x00ffffffu;
constexpr uint32_t kChunkBit = 1u << 24;
constexpr uint32_t kUsedBit = 1u << 25;
constexpr int kBuckets = 31;

struct MemBlock {
    MemSection* section;
    MemBlock* prev;
    MemBlock* next;
    int32_t inUse;
    int32_t firstFree;
    int32_t firstUsed;
    int32_t number;
    int32_t dataSize;
    int32_t areaCount;
};
static_assert(sizeof(MemBlock) == 48, "block header is 48 bytes");

struct Area {
    int32_t self; /* offset from the owning block */
    int32_t prevAddr;
    int32_t nextAddr;
    int32_t prevFree;
    int32_t nextFree;
    int32_t unused1;
    uint32_t header;
    int32_t unused2;
};
static_assert(sizeof(Area) == 32, "area header is 32 bytes");

struct ChunkBuffer {
    ChunkBuffer* prev;
    int32_t used;
    int32_t pad;
};
static_assert(sizeof(ChunkBuffer) == 16, "chunk buffer head is 16 bytes");

struct ChunkClass {
    ChunkClass* next;
    void* freeList;
    int32_t size;
    int32_t perBuffer;
    ChunkBuffer* buffers;
    int32_t allocs;
    int32_t frees;
    int32_t bufs;
};

struct SizeRecord {
    SizeRecord* next;
    int32_t size;
    int32_t blockAlloc, blockFree, chunkAlloc, chunkFree;
};

struct TypeRecord {
    TypeRecord* next;
    const char* label;
    SizeRecord* sizes;
};

bool initialized = false;
MemSection* localSection = nullptr;
MemSection* globalSection = nullptr;
MemSection* chunkHeaderSection = nullptr;
MemSection* typeInfoSection = nullptr;
ChunkClass* chunkTable[kBuckets];
MemBlock* blockList = nullptr;
TypeRecord* typeList = nullptr;
int32_t blockAllocs = 0, blockFrees = 0, peakBlocks = 0, peakSize = 0, nextBlockNumber = 0;

bool statistics() { return opt_lopt_dump_modulo_memory_info != 0; }

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

Area* areaAt(MemBlock* b, int32_t off) { return off ? reinterpret_cast<Area*>(reinterpret_cast<char*>(b) + off) : nullptr; }
MemBlock* blockOf(Area* a) { return reinterpret_cast<MemBlock*>(reinterpret_cast<char*>(a) - a->self); }
void* dataOf(Area* a) { return reinterpret_cast<char*>(a) + sizeof(Area); }
int32_t sizeOf(uint32_t header) { return static_cast<int32_t>(header & kSizeMask); }
void setSize(Area* a, int32_t size) { a->header = (a->header & ~kSizeMask) | (static_cast<uint32_t>(size) & kSizeMask); }
uint32_t& headerWord(void* p) { return *reinterpret_cast<uint32_t*>(static_cast<char*>(p) - 8); }

ChunkClass* findClass(int32_t size)
{
    for (ChunkClass* c = chunkTable[size % kBuckets]; c; c = c->next)
        if (c->size == size) return c;
    return nullptr;
}

void countType(const char* label, int32_t size, int which)
{
    if (!statistics()) return;
    if (!typeInfoSection) CreateMemSection(&typeInfoSection, "&typeInfoSection");
    TypeRecord* t = typeList;
    for (; t; t = t->next)
        if (t->label == label || (t->label && label && std::strcmp(t->label, label) == 0)) break;
    if (!t) {
        t = static_cast<TypeRecord*>(AllocSectionMem(typeInfoSection, sizeof(TypeRecord)));
        t->next = typeList;
        t->label = label;
        t->sizes = nullptr;
        typeList = t;
    }
    SizeRecord* s = t->sizes;
    for (; s; s = s->next)
        if (s->size == size) break;
    if (!s) {
        s = static_cast<SizeRecord*>(AllocSectionMem(typeInfoSection, sizeof(SizeRecord)));
        *s = SizeRecord{t->sizes, size, 0, 0, 0, 0};
        t->sizes = s;
    }
    int32_t* counters[] = {&s->blockAlloc, &s->blockFree, &s->chunkAlloc, &s->chunkFree};
    ++*counters[which];
}

void updatePeaks()
{
    int32_t count = 0, size = 0;
    for (MemBlock* b = blockList; b; b = b->next) {
        ++count;
        size += GetMemSectionSize(b->section);
    }
    if (count > peakBlocks) peakBlocks = count;
    if (size > peakSize) peakSize = size;
}

void unlinkFree(MemBlock* b, Area* a)
{
    if (a->prevFree) areaAt(b, a->prevFree)->nextFree = a->nextFree;
    else b->firstFree = a->nextFree;
    if (a->nextFree) areaAt(b, a->nextFree)->prevFree = a->prevFree;
    a->prevFree = a->nextFree = 0;
}

void pushFree(MemBlock* b, Area* a)
{
    a->prevFree = 0;
    a->nextFree = b->firstFree;
    if (b->firstFree) areaAt(b, b->firstFree)->prevFree = a->self;
    b->firstFree = a->self;
}

/* The used list shares the free-list links: an area is on one of them at a time. */
void pushUsed(MemBlock* b, Area* a)
{
    a->prevFree = 0;
    a->nextFree = b->firstUsed;
    if (b->firstUsed) areaAt(b, b->firstUsed)->prevFree = a->self;
    b->firstUsed = a->self;
}

void unlinkUsed(MemBlock* b, Area* a)
{
    if (a->prevFree) areaAt(b, a->prevFree)->nextFree = a->nextFree;
    else if (b->firstUsed == a->self) b->firstUsed = a->nextFree;
    if (a->nextFree) areaAt(b, a->nextFree)->prevFree = a->prevFree;
    a->prevFree = a->nextFree = 0;
}

void* searchBlocks(int32_t n)
{
    const int32_t need = SwplMem_Need(n);
    for (MemBlock* b = blockList; b; b = b->next) {
        for (Area* a = areaAt(b, b->firstFree); a; a = areaAt(b, a->nextFree)) {
            if (a->header & kUsedBit) fail("Block is used");
            const uint32_t size = static_cast<uint32_t>(sizeOf(a->header));
            Area* taken = nullptr;
            if (size > static_cast<uint32_t>(need) + 64u) {
                const int32_t rest = static_cast<int32_t>(size) - need;
                if (rest <= 0) fail("Illegal free area size");
                Area* c = areaAt(b, a->self + 32 + rest);
                c->self = a->self + 32 + rest;
                c->prevAddr = a->self;
                c->nextAddr = a->nextAddr;
                if (a->nextAddr) areaAt(b, a->nextAddr)->prevAddr = c->self;
                a->nextAddr = c->self;
                c->prevFree = c->nextFree = 0;
                c->unused1 = c->unused2 = 0;
                c->header = kUsedBit | static_cast<uint32_t>(need - 32);
                setSize(a, rest);
                if (statistics()) ++b->areaCount;
                taken = c;
            } else if (size >= static_cast<uint32_t>(n)) {
                a->header |= kUsedBit;
                unlinkFree(b, a);
                taken = a;
            }
            if (taken) {
                ++b->inUse;
                if (statistics()) pushUsed(b, taken);
                return dataOf(taken);
            }
        }
    }
    return nullptr;
}

void newBlock(int32_t n)
{
    int32_t d = SwplMem_Need(n);
    if (d < opt_lopt_dag_min_memory_block_size) d = opt_lopt_dag_min_memory_block_size;
    MemSection* section = nullptr;
    CreateMemSection(&section, "&section");
    auto* b = static_cast<MemBlock*>(AllocSectionMem(section, d + 48));
    b->section = section;
    b->prev = nullptr;
    b->next = blockList;
    if (blockList) blockList->prev = b;
    blockList = b;
    b->inUse = 0;
    b->firstUsed = 0;
    b->number = statistics() ? nextBlockNumber++ : 0;
    b->dataSize = statistics() ? d : 0;
    b->areaCount = statistics() ? 1 : 0;
    Area* a = areaAt(b, 48);
    *a = Area{48, 0, 0, 0, 0, 0, static_cast<uint32_t>(d - 32), 0};
    b->firstFree = 48;
}

/* b directly follows a in their block. */
void mergeAreas(Area* a, Area* b)
{
    MemBlock* block = blockOf(a);
    if (blockOf(b) != block) fail("Not same memory block");
    if (a->nextAddr != b->self || b->prevAddr != a->self) fail("Not contiguous block");
    if (!(b->header & kUsedBit)) unlinkFree(block, b);
    setSize(a, sizeOf(a->header) + sizeOf(b->header) + 32);
    a->nextAddr = b->nextAddr;
    if (b->nextAddr) areaAt(block, b->nextAddr)->prevAddr = a->self;
    if (statistics()) --block->areaCount;
}

void deleteBlock(MemBlock* b)
{
    if (b->prev) b->prev->next = b->next;
    else blockList = b->next;
    if (b->next) b->next->prev = b->prev;
    DeleteMemSection(b->section);
}

} // namespace

int32_t SwplMem_Need(int32_t n) { return static_cast<int32_t>((static_cast<uint32_t>(n) + 8u) & ~7u) + 40; }

void SwplMem_Init(void)
{
    if (localSection || globalSection) fail("Alloc mem initialized twice?");
    CreateMemSection(&localSection, "&localMemSection");
    CreateMemSection(&globalSection, "&globalMemSection");
    blockList = nullptr;
    initialized = true;
}

void SwplMem_RegisterChunkSize(int32_t size, int32_t count)
{
    if (!initialized) SwplMem_Init();
    const int32_t key = (size + 15) & ~15;
    if (ChunkClass* c = findClass(key)) {
        if (count > c->perBuffer) c->perBuffer = count;
        return;
    }
    if (!chunkHeaderSection) CreateMemSection(&chunkHeaderSection, "&chunkHeaderSection");
    auto* c = static_cast<ChunkClass*>(AllocSectionMem(chunkHeaderSection, sizeof(ChunkClass)));
    *c = ChunkClass{chunkTable[key % kBuckets], nullptr, key, count, nullptr, 0, 0, 0};
    chunkTable[key % kBuckets] = c;
}

void* SwplMem_Alloc(int32_t size, const char* type)
{
    if (!initialized) SwplMem_Init();
    if (size <= 0) fail("memory alloc size must be >0");
    if (ChunkClass* c = findClass((size + 15) & ~15)) {
        ++c->allocs;
        void* p;
        if (c->freeList) {
            p = c->freeList;
            c->freeList = *static_cast<void**>(p);
        } else {
            ChunkBuffer* buf = c->buffers;
            if (!buf || buf->used >= c->perBuffer) {
                ++c->bufs;
                buf = static_cast<ChunkBuffer*>(AllocSectionMem(localSection, (c->size + 8) * c->perBuffer + 16));
                buf->prev = c->buffers;
                buf->used = 0;
                buf->pad = 0;
                c->buffers = buf;
            }
            char* slot = reinterpret_cast<char*>(buf + 1) + static_cast<ptrdiff_t>(buf->used) * (c->size + 8);
            ++buf->used;
            p = slot + 8;
            headerWord(p) = kChunkBit | static_cast<uint32_t>(c->size);
        }
        countType(type, c->size, 2);
        return p;
    }
    if (statistics()) ++blockAllocs;
    void* p = searchBlocks(size);
    if (!p) {
        newBlock(size);
        p = searchBlocks(size);
    }
    countType(type, sizeOf(headerWord(p)), 0);
    return p;
}

void SwplMem_Free(void* p, const char* type)
{
    const uint32_t header = headerWord(p);
    if (header & kChunkBit) {
        ChunkClass* c = findClass(sizeOf(header));
        if (!c) fail("Not chunk member");
        countType(type, c->size, 3);
        ++c->frees;
        *static_cast<void**>(p) = c->freeList;
        c->freeList = p;
        return;
    }
    if (!(header & kUsedBit)) fail("Can't free free block");
    Area* a = reinterpret_cast<Area*>(static_cast<char*>(p) - sizeof(Area));
    MemBlock* b = blockOf(a);
    countType(type, sizeOf(header), 1);
    if (statistics()) {
        ++blockFrees;
        unlinkUsed(b, a);
    }
    a->prevFree = a->nextFree = 0;
    Area* next = areaAt(b, a->nextAddr);
    if (next && !(next->header & kUsedBit)) mergeAreas(a, next);
    Area* prev = areaAt(b, a->prevAddr);
    if (prev && !(prev->header & kUsedBit)) {
        mergeAreas(prev, a);
    } else {
        a->header &= ~kUsedBit;
        pushFree(b, a);
    }
    if (--b->inUse == 0) {
        if (statistics()) updatePeaks();
        deleteBlock(b);
    }
}

void SwplMem_ReleaseAll(void)
{
    if (statistics()) {
        updatePeaks();
        SwplMem_Dump();
        blockAllocs = blockFrees = peakBlocks = peakSize = 0;
        if (typeInfoSection) DeleteMemSection(typeInfoSection);
        typeInfoSection = nullptr;
        typeList = nullptr;
    }
    for (ChunkClass* head : chunkTable)
        for (ChunkClass* c = head; c; c = c->next) {
            c->freeList = nullptr;
            c->buffers = nullptr;
            c->allocs = c->frees = c->bufs = 0;
        }
    while (blockList) {
        MemBlock* next = blockList->next;
        DeleteMemSection(blockList->section);
        blockList = next;
    }
    if (localSection) DeleteMemSection(localSection);
    if (globalSection) DeleteMemSection(globalSection);
    localSection = globalSection = nullptr;
    initialized = false;
}

void SwplMem_Dump(void)
{
    if (!initialized) SwplMem_Init();
    FILE* f = Swpl_Dump();
    if (localSection) std::fprintf(f, "Local  MS: %8d\n", GetMemSectionSize(localSection));
    if (globalSection) std::fprintf(f, "Global MS: %8d\n", GetMemSectionSize(globalSection));
    std::fprintf(f, "CHUNKS:<<\n");
    for (ChunkClass* head : chunkTable)
        for (ChunkClass* c = head; c; c = c->next)
            std::fprintf(f, "  %4d: [alloc=%5d/free=%5d/buf_alloc=%5d/elem=%4d/size=%4d]\n", c->size, c->allocs, c->frees,
                         c->bufs, c->perBuffer, (c->size + 8) * c->perBuffer + 16);
    std::fprintf(f, ">>\n");
    std::fprintf(f, "Memory Block Header:<<[peak_num=%d/peak_size=%d]\n", peakBlocks, peakSize);
    for (MemBlock* b = blockList; b; b = b->next) {
        int32_t used = 0, freeCount = 0, usedSize = 0, freeSize = 0;
        for (Area* a = areaAt(b, 48); a; a = areaAt(b, a->nextAddr)) {
            if (a->header & kUsedBit) {
                ++used;
                usedSize += sizeOf(a->header);
            } else {
                ++freeCount;
                freeSize += sizeOf(a->header);
            }
        }
        std::fprintf(f, "  MB%04d/%5d: %3d[%3d used/%3d free]", b->number, GetMemSectionSize(b->section), b->areaCount, used,
                     freeCount);
        std::fprintf(f, "/Size %3d[%3d used/%3d free]\n", b->dataSize, usedSize, freeSize);
    }
    std::fprintf(f, ">>\n");
    std::fprintf(f, "BLOCKS:<<[alloc=%d/free=%d]\n", blockAllocs, blockFrees);
    std::fprintf(f, ">>\n");
    std::fprintf(f, "Type Alloc Info:<<\n");
    MemSection* sortSection = nullptr;
    CreateMemSection(&sortSection, "&sort_section");
    for (TypeRecord* t = typeList; t; t = t->next) {
        std::fprintf(f, "  %s:\n", t->label ? t->label : "<>");
        int32_t count = 0;
        for (SizeRecord* s = t->sizes; s; s = s->next) ++count;
        auto** sorted = static_cast<SizeRecord**>(AllocSectionMem(sortSection, count * static_cast<int32_t>(sizeof(void*)) + 8));
        int32_t i = 0;
        for (SizeRecord* s = t->sizes; s; s = s->next) sorted[i++] = s;
        /* largest first; insertion keeps equal sizes in list order (sizes are distinct anyway) */
        for (int32_t j = 1; j < count; ++j)
            for (int32_t k = j; k > 0 && sorted[k - 1]->size < sorted[k]->size; --k) {
                SizeRecord* x = sorted[k];
                sorted[k] = sorted[k - 1];
                sorted[k - 1] = x;
            }
        for (int32_t j = 0; j < count; ++j)
            std::fprintf(f, "      Size %4d/ Block [alloc=%5d/free=%5d]/ Chunk [alloc=%5d/free=%5d]\n", sorted[j]->size,
                         sorted[j]->blockAlloc, sorted[j]->blockFree, sorted[j]->chunkAlloc, sorted[j]->chunkFree);
    }
    DeleteMemSection(sortSection);
    std::fprintf(f, ">>\n");
}

int32_t SwplMem_BlockCount(void)
{
    int32_t n = 0;
    for (MemBlock* b = blockList; b; b = b->next) ++n;
    return n;
}

int32_t SwplMem_BlockDataSize(int32_t i)
{
    for (MemBlock* b = blockList; b; b = b->next, --i)
        if (i == 0) {
            /* D is kept only with statistics; the piece's end tells it anyway */
            int32_t d = 0;
            for (Area* a = areaAt(b, 48); a; a = areaAt(b, a->nextAddr)) d += sizeOf(a->header) + 32;
            return d;
        }
    return -1;
}

int32_t SwplMem_ChunkBuffers(int32_t size)
{
    ChunkClass* c = findClass((size + 15) & ~15);
    return c ? c->bufs : -1;
}

uint32_t SwplMem_HeaderWord(const void* p) { return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(p) - 8); }
