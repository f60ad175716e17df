/*
 * The framework's chip heap.  Small objects come from free chips of 4096-byte
 * blocks taken from "&FW_LM_Section" (best fit within the newest block that has
 * room); a large one gets a block of its own in a section of its own, deleted
 * when the object is freed.
 *
 * A chip is an 8-byte header (16-bit 0xFFFF, a tag byte, a spare byte, the
 * 16-bit size of the chip before it and its own 16-bit size, header included)
 * and its data.  A free chip keeps the block offsets of the next and the
 * previous free chip in its first eight data bytes; each block's free list is
 * ordered by decreasing size and ends at offset 0 (the block's begin marker).
 */
#include <cstring>

#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_common.h"

namespace {

// The 16-byte gap between LM_BEGIN + LM_CHIP and LM_BIG_LIMIT aside, the offsets fit together: the
// begin marker takes bytes 24 to 31, so the first chip starts at 32. LM_OVERHEAD is these 32 bytes
// plus 8 behind the chip. All chip offsets and sizes are multiples of 8, which lmFindBlock relies
// on.
enum {
    LM_BLOCK = 4096,
    LM_BEGIN = 24,     /* the begin marker chip */
    LM_FIRST = 32,     /* the first chip */
    LM_BIG_LIMIT = 2048,
    LM_OVERHEAD = 40,
    LM_CHIP = 8
};
enum : uint8_t { TAG_FREE = 'U', TAG_USED = 'X', TAG_BEGIN = 'B', TAG_END = 'Z', LM_BIG = 0x80 };

// The record itself lives in FW_LM_Section even for a big block; only a big block's data lies in
// the section named here. The section field is set for big blocks only, so code must test LM_BIG
// before it uses the field.
struct LMBlock {
    LMBlock* older;
    LMBlock* newer;
    uint8_t* data;      /* LM_BLOCK bytes, or the big block's bytes */
    int32_t size;
    uint32_t free_head; /* offset of the largest free chip, 0 for none */
    MemSection* section;
    uint8_t flags;
};

MemSection* FW_LM_Section;
// Blocks are linked from oldest to newest. Allocation walks back from last_block, address lookup
// walks forward from first_block.
LMBlock* first_block;
LMBlock* last_block;

const char* const kFile = "IP_FRAME/fw_LocalMemory";

// Header and link fields are put together byte by byte, low byte first, so the layout depends
// neither on the host's byte order nor on alignment.
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
uint32_t get32(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

uint8_t* chip(LMBlock* b, uint32_t off) { return b->data + off; }
uint8_t tag(const uint8_t* c) { return c[2]; }
int32_t chip_size(const uint8_t* c) { return get16(c + 6); }
int32_t prev_size(const uint8_t* c) { return get16(c + 4); }
void set_chip(uint8_t* c, uint8_t t, int32_t prev, int32_t size)
{
    put16(c, 0xFFFF);
    c[2] = t;
    c[3] = 0;
    put16(c + 4, (uint32_t)prev);
    put16(c + 6, (uint32_t)size);
}
uint32_t next_free(LMBlock* b, uint32_t off) { return get32(chip(b, off) + 8); }
uint32_t prev_free(LMBlock* b, uint32_t off) { return get32(chip(b, off) + 12); }
void set_next_free(LMBlock* b, uint32_t off, uint32_t v) { put32(chip(b, off) + 8, v); }
void set_prev_free(LMBlock* b, uint32_t off, uint32_t v) { put32(chip(b, off) + 12, v); }

// Works on the links alone and never reads the chip's size, so a caller may remove a chip first
// and change its size afterwards. Offset 0 can stand for "none" because the first chip is at 32.
void lmRemoveFreeChip(LMBlock* b, uint32_t off)
{
    const uint32_t n = next_free(b, off), p = prev_free(b, off);
    if (p)
        set_next_free(b, p, n);
    else
        b->free_head = n;
    if (n)
        set_prev_free(b, n, p);
}

void lmInsertFreeChip(LMBlock* b, uint32_t off)
{
    const int32_t size = chip_size(chip(b, off));
    uint32_t prev = 0, at = b->free_head;
    // Only strictly larger chips are passed, so a chip goes in front of those of its own size. The
    // size must be final before this call, since the order of the list is what FW_LM_Alloc
    // searches by.
    while (at && chip_size(chip(b, at)) > size) {
        prev = at;
        at = next_free(b, at);
    }
    set_next_free(b, off, at);
    set_prev_free(b, off, prev);
    if (prev)
        set_next_free(b, prev, off);
    else
        b->free_head = off;
    if (at)
        set_prev_free(b, at, off);
}

// Must follow each change of a chip's size: FW_LM_FreeChip steps back to the chip before by this
// copy. For the last chip of an ordinary block the copy lands in the end marker.
void set_prev_of_next(LMBlock* b, uint32_t off)
{
    uint8_t* c = chip(b, off);
    uint8_t* n = c + chip_size(c);
    if (n < b->data + b->size)
        put16(n + 4, (uint32_t)chip_size(c));
}

// Leaves the record's own fields alone, so the caller can still read b->section afterwards.
void lmUnlinkBlock(LMBlock* b)
{
    if (b->older)
        b->older->newer = b->newer;
    else
        first_block = b->newer;
    if (b->newer)
        b->newer->older = b->older;
    else
        last_block = b->older;
}

LMBlock* lmAllocateBlock(int32_t size, uint8_t flags)
{
    auto* b = static_cast<LMBlock*>(AllocSectionMemZero(FW_LM_Section, (int32_t)sizeof(LMBlock)));
    b->flags = flags;
    if (flags & LM_BIG) {
        // A section per big block lets FW_LM_FreeChip give back the whole block by deleting that
        // section.
        CreateMemSection(&b->section, "&new_section");
        b->size = size + LM_OVERHEAD;
        b->data = static_cast<uint8_t*>(AllocSectionMemZero(b->section, b->size));
    } else {
        b->size = LM_BLOCK;
        b->data = static_cast<uint8_t*>(AllocSectionMemZero(FW_LM_Section, LM_BLOCK));
    }
    if (!b->data)
        LogicalError(kFile, __LINE__, 1, "lmAllocateBlock:メモリが不足しているのでブロックが確保できない", nullptr);
    set_chip(b->data + LM_BEGIN, TAG_BEGIN, 0, LM_CHIP);
    if (flags & LM_BIG) {
        set_chip(b->data + LM_FIRST, TAG_USED, LM_CHIP, size);
    } else {
        // 4096 - 32 - 8 = 4056 bytes for the one free chip; the end marker follows at 4088. Its
        // tag is neither free nor used, so merging stops there.
        const int32_t free_size = LM_BLOCK - LM_FIRST - LM_CHIP;
        set_chip(b->data + LM_FIRST, TAG_FREE, LM_CHIP, free_size);
        set_chip(b->data + LM_BLOCK - LM_CHIP, TAG_END, free_size, LM_CHIP);
        b->free_head = 0;
        lmInsertFreeChip(b, LM_FIRST);
    }
    b->older = last_block;
    if (last_block)
        last_block->newer = b;
    else
        first_block = b;
    last_block = b;
    return b;
}

uint8_t* lmSplitChip(LMBlock* b, uint32_t off, int32_t size)
{
    uint8_t* c = chip(b, off);
    lmRemoveFreeChip(b, off);
    const int32_t have = chip_size(c);
    // The rest must be able to hold a header and both links. With sizes in multiples of 8 it is
    // split off from 24 bytes up: a 128-byte chip asked for 112 bytes is handed out whole, while a
    // 4056-byte chip at 32 leaves 3944 bytes at offset 144.
    if (have - size > 16) {
        set_chip(c, TAG_USED, prev_size(c), size);
        const uint32_t rest = off + (uint32_t)size;
        set_chip(chip(b, rest), TAG_FREE, size, have - size);
        set_prev_of_next(b, rest);
        lmInsertFreeChip(b, rest);
    } else {
        c[2] = TAG_USED;
    }
    return c + LM_CHIP;
}

// Returns null when no block contains the address. When a block does contain it but no chip's data
// starts there, the block is returned with valid false, so the caller can tell the two errors
// apart.
LMBlock* lmFindBlock(const uint8_t* address, bool* valid)
{
    *valid = false;
    for (LMBlock* b = first_block; b; b = b->newer) {
        if (address < b->data || address >= b->data + b->size)
            continue;
        const uint8_t* c = address - LM_CHIP;
        const uintptr_t off = (uintptr_t)(c - b->data);
        if (c < b->data + LM_FIRST || (off & 7u) != 0 || get16(c) != 0xFFFF)
            return b;
        if ((b->flags & LM_BIG) && off != LM_FIRST)
            return b;
        // A matching header is not enough: a chip merged into its neighbour leaves its old header
        // behind in the data. Only the walk over the present chip sizes shows whether a chip still
        // starts here.
        if (tag(c) == TAG_FREE || tag(c) == TAG_USED || tag(c) == TAG_BEGIN) {
            /* a chip start: the walk from the first chip must reach it */
            for (uint32_t at = LM_FIRST; at < (uint32_t)b->size;) {
                if (at == off) {
                    *valid = true;
                    break;
                }
                const int32_t s = chip_size(b->data + at);
                // A size of 0 would keep the walk on one spot for ever. A big block has a single
                // chip, so there is nothing to step to.
                if (s <= 0 || (b->flags & LM_BIG))
                    break;
                at += (uint32_t)s;
            }
        }
        return b;
    }
    return nullptr;
}

} // namespace

void FW_LM_Init(void)
{
    CreateMemSection(&FW_LM_Section, "&FW_LM_Section");
    first_block = last_block = nullptr;
}

void FW_LM_Term(void)
{
    // The big sections go first, because the records that name them are in FW_LM_Section.
    for (LMBlock* b = first_block; b; b = b->newer)
        if (b->flags & LM_BIG)
            DeleteMemSection(b->section);
    if (FW_LM_Section)
        DeleteMemSection(FW_LM_Section);
    FW_LM_Section = nullptr;
    first_block = last_block = nullptr;
}

void* FW_LM_Alloc(int32_t size)
{
    if (!FW_LM_Section)
        FW_LM_Init();
    // The size is rounded up to a multiple of 8 and the header added: 100 gives 104 + 8 = 112. A
    // size below 1 still gets 16 bytes, room for the two links once the chip is freed. The largest
    // request served from an ordinary block is 2040 bytes; 2041 gives 2056 and a block of its own.
    const int32_t need = size < 1 ? 16 : ((size + 7) & ~7) + LM_CHIP;
    if (need > LM_BIG_LIMIT) {
        LMBlock* b = lmAllocateBlock(need, LM_BIG);
        return b->data + LM_FIRST + LM_CHIP;
    }
    for (LMBlock* b = last_block; b; b = b->older) {
        // The list head is the block's largest free chip, so this one test tells whether the block
        // can serve the request.
        if ((b->flags & LM_BIG) || !b->free_head || chip_size(chip(b, b->free_head)) < need)
            continue;
        uint32_t at = b->free_head;
        // Sizes only fall along the list, so the last chip that still fits is the best fit. For
        // 112 bytes and free chips of 3944, 256, 120 and 48 the walk ends at 120.
        for (uint32_t n = next_free(b, at); n && chip_size(chip(b, n)) >= need; n = next_free(b, n))
            at = n;
        return lmSplitChip(b, at, need);
    }
    LMBlock* b = lmAllocateBlock(LM_BLOCK, 0);
    return lmSplitChip(b, LM_FIRST, need);
}

int32_t FW_LM_ChipSize(const void* address)
{
    return chip_size(static_cast<const uint8_t*>(address) - LM_CHIP);
}

void FW_LM_FreeChip(void* address)
{
    auto* a = static_cast<uint8_t*>(address);
    bool valid = false;
    LMBlock* b = lmFindBlock(a, &valid);
    if (!b)
        LogicalError(kFile, __LINE__, 1, "FW_LM_FreeChip:解放するエントリのアドレスが確保したブロックの範囲外", nullptr);
    if (!valid)
        LogicalError(kFile, __LINE__, 1, "FW_LM_FreeChip:解放するエントリのアドレスが不当", nullptr);
    if (b->flags & LM_BIG) {
        lmUnlinkBlock(b);
        DeleteMemSection(b->section);
        return;
    }
    uint32_t off = (uint32_t)(a - LM_CHIP - b->data);
    uint8_t* c = chip(b, off);
    // A chip that is free already is taken out of the list first, so that the insertion at the end
    // cannot enter it twice.
    if (tag(c) == TAG_FREE)
        lmRemoveFreeChip(b, off);
    c[2] = TAG_FREE;
    /* lmMergeNextChip */
    uint8_t* n = c + chip_size(c);
    // Example: chips of 112 at 32 and at 144, both used, with 3832 bytes free at 256. Freeing the
    // first only lists it. Freeing the second joins the chip behind to 3944, then the one before
    // to 4056 at offset 32, and the end marker's previous size becomes 4056.
    if (tag(n) == TAG_FREE) {
        lmRemoveFreeChip(b, (uint32_t)(n - b->data));
        put16(c + 6, (uint32_t)(chip_size(c) + chip_size(n)));
        set_prev_of_next(b, off);
    }
    /* lmMergePrevChip */
    uint8_t* p = c - prev_size(c);
    if (off > LM_FIRST && tag(p) == TAG_FREE) {
        const uint32_t poff = (uint32_t)(p - b->data);
        lmRemoveFreeChip(b, poff);
        put16(p + 6, (uint32_t)(chip_size(p) + chip_size(c)));
        // From here the merged chip starts at the earlier neighbour. It is inserted only now, with
        // its final size.
        off = poff;
        set_prev_of_next(b, off);
    }
    lmInsertFreeChip(b, off);
}
