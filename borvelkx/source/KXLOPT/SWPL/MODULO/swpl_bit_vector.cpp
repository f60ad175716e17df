/*
 * Bit vectors with four bits to a word, in one piece from the typed
 * allocator.
 */
#include "KXLOPT/SWPL/MODULO/swpl_bit_vector.h"

#include "BackMain/logical_error.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"

#include <cstddef>

namespace {

// Creates and works on fixed-length bit sets, each one block holding its length, its word count
// and its words. Single-bit calls check the index, and the two-operand calls check that lengths
// agree before going word by word. Create and Delete pass the allocator the same label.
const char* const kLabel = "BitVectorImplementation*";

void checkIndex(const BitVector* b, int32_t i)
{
    if (i < 0 || i >= b->bits) LogicalError(__FILE__, __LINE__, 1, "BitVector index out of range", nullptr);
}

void checkLength(const BitVector* a, const BitVector* b)
{
    if (a->bits != b->bits) LogicalError(__FILE__, __LINE__, 1, "bit vector length mismatch", nullptr);
}

} // namespace

BitVector* BitVector_Create(int32_t n)
{
    // Rounds up to whole words: 5 bits need 2 words, so 20 bytes are requested, 8 of them for the
    // two header fields.
    const int32_t words = (n + 3) >> 2;
    auto* b = static_cast<BitVector*>(SwplMem_Alloc(words * 4 + 12, kLabel));
    b->bits = n;
    b->words = words;
    // Clear loops over b->words, so the word count must be stored first.
    BitVector_Clear(b);
    return b;
}

void BitVector_Delete(BitVector* b) { SwplMem_Free(b, kLabel); }

void BitVector_Clear(BitVector* b)
{
    for (int32_t i = 0; i < b->words; ++i) b->word[i] = 0;
}

void BitVector_Set(BitVector* b, int32_t i)
{
    checkIndex(b, i);
    b->word[i / 4] |= 1u << (i % 4);
}

void BitVector_Reset(BitVector* b, int32_t i)
{
    checkIndex(b, i);
    b->word[i / 4] &= ~(1u << (i % 4));
}

int32_t BitVector_Test(const BitVector* b, int32_t i)
{
    checkIndex(b, i);
    return (b->word[i / 4] >> (i % 4)) & 1u;
}

void BitVector_Or(BitVector* dst, const BitVector* a, const BitVector* b)
{
    checkLength(dst, a);
    checkLength(dst, b);
    for (int32_t i = 0; i < dst->words; ++i) dst->word[i] = a->word[i] | b->word[i];
}

void BitVector_Copy(BitVector* dst, const BitVector* src)
{
    checkLength(dst, src);
    for (int32_t i = 0; i < dst->words; ++i) dst->word[i] = src->word[i];
}

int32_t BitVector_Count(const BitVector* b)
{
    int32_t n = 0;
    // Counts up to bits, not words, so the unused places of a partly filled last word are not
    // visited.
    for (int32_t i = 0; i < b->bits; ++i) n += BitVector_Test(b, i);
    return n;
}
