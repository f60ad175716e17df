/*
 * Set algebra a 32-bit word at a time.  The operations that set whole words
 * (fill, complement) mask the last word to the set's own bits, so that the
 * padding never makes two equal sets differ or an empty set look non-empty.
 */
#include "BackMain/bit_set.h"

#include <cstring>

namespace {

/* Mask of the valid bits of the last data word (all ones when n is a multiple of 32). */
uint32_t last_word_mask(const BitSet* a)
{
    // The remainder 0 needs its own case: the general formula would give (1 << 0) - 1 = 0 and wipe
    // a full last word. For a count of 40, r is 8 and the mask is 0xFF.
    const uint32_t r = a[0] % 32;
    return r == 0 ? 0xFFFFFFFFu : ((1u << r) - 1);
}

void clear_padding(BitSet* a)
{
    // Word 0 holds the bit count and the data start at word 1, so the index of the last data word
    // equals the word count. With no data words, that index would be the count itself.
    const uint32_t words = BitSet_WordCount(a);
    if (words)
        a[words] &= last_word_mask(a);
}

// Ones from bit i of its word upward: i = 5 gives 0xFFFFFFE0.
uint32_t low_mask(uint32_t i) { return 0xFFFFFFFFu << (i % 32); }
// Ones up to and including bit j of its word: j = 5 gives 0x3F. The shift stays within 0 to 31, so
// it is defined for every j.
uint32_t high_mask(uint32_t j) { return 0xFFFFFFFFu >> (31 - j % 32); }

} // namespace

BitSet* BitSet_New(uint32_t n, MemSection* section)
{
    // One count word plus the data words rounded up: n = 33 takes 3 words, 12 bytes. Zeroed
    // storage makes the new set empty, and it belongs to the section.
    BitSet* a = static_cast<BitSet*>(AllocSectionMemZero(section, (int32_t)(4 * (1 + (n + 31) / 32))));
    a[0] = n;
    return a;
}

BitSet* BitSet_Copy(const BitSet* a, MemSection* section)
{
    BitSet* b = BitSet_New(a[0], section);
    std::memcpy(b + 1, a + 1, 4 * BitSet_WordCount(a));
    return b;
}

void BitSet_Clear(BitSet* a) { std::memset(a + 1, 0, 4 * BitSet_WordCount(a)); }

void BitSet_Fill(BitSet* a)
{
    std::memset(a + 1, 0xFF, 4 * BitSet_WordCount(a));
    clear_padding(a);
}

// Member 37 is bit 5 of a[2]. Nothing checks i against the count, so the caller must keep it below
// a[0].
void BitSet_Add(BitSet* a, uint32_t i) { a[1 + i / 32] |= 1u << (i % 32); }
void BitSet_Remove(BitSet* a, uint32_t i) { a[1 + i / 32] &= ~(1u << (i % 32)); }

// Both ends are included, and j must be below the count because padding is not masked here. For 30
// to 65, word 0 gains 0xC0000000, word 1 is filled and word 2 gains 0x3.
void BitSet_AddRange(BitSet* a, uint32_t i, uint32_t j)
{
    if (i > j)
        return;
    const uint32_t wi = i / 32, wj = j / 32;
    if (wi == wj) {
        a[1 + wi] |= low_mask(i) & high_mask(j);
        return;
    }
    a[1 + wi] |= low_mask(i);
    for (uint32_t w = wi + 1; w < wj; ++w)
        a[1 + w] = 0xFFFFFFFFu;
    a[1 + wj] |= high_mask(j);
}

int BitSet_MeetsRange(const BitSet* a, uint32_t i, uint32_t j)
{
    if (i > j)
        return 0;
    const uint32_t wi = i / 32, wj = j / 32;
    if (wi == wj)
        return (a[1 + wi] & low_mask(i) & high_mask(j)) != 0;
    if (a[1 + wi] & low_mask(i))
        return 1;
    for (uint32_t w = wi + 1; w < wj; ++w)
        if (a[1 + w])
            return 1;
    return (a[1 + wj] & high_mask(j)) != 0;
}

void BitSet_RemoveRange(BitSet* a, uint32_t i, uint32_t j)
{
    if (i > j)
        return;
    const uint32_t wi = i / 32, wj = j / 32;
    if (wi == wj) {
        a[1 + wi] &= ~(low_mask(i) & high_mask(j));
        return;
    }
    a[1 + wi] &= ~low_mask(i);
    for (uint32_t w = wi + 1; w < wj; ++w)
        a[1 + w] = 0;
    a[1 + wj] &= ~high_mask(j);
}

// Only data words are copied, as many as a has; a keeps its own count, so b must be at least as
// long.
void BitSet_Assign(BitSet* a, const BitSet* b) { std::memcpy(a + 1, b + 1, 4 * BitSet_WordCount(a)); }

void BitSet_Not(BitSet* a)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        a[w] = ~a[w];
    clear_padding(a);
}

void BitSet_NotTo(const BitSet* a, BitSet* b)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        b[w] = ~a[w];
    // The mask comes from b's own count, so b must already have been created with the size of a.
    clear_padding(b);
}

void BitSet_Union(BitSet* a, const BitSet* b)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        a[w] |= b[w];
}

// The count of c is not written, so c must be made beforehand. It may be a or b itself, since each
// word is read before it is stored.
void BitSet_UnionTo(const BitSet* a, const BitSet* b, BitSet* c)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        c[w] = a[w] | b[w];
}

void BitSet_Intersect(BitSet* a, const BitSet* b)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        a[w] &= b[w];
}

void BitSet_IntersectTo(const BitSet* a, const BitSet* b, BitSet* c)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        c[w] = a[w] & b[w];
}

void BitSet_Difference(BitSet* a, const BitSet* b)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        a[w] &= ~b[w];
}

void BitSet_DifferenceTo(const BitSet* a, const BitSet* b, BitSet* c)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        c[w] = a[w] & ~b[w];
}

int BitSet_IsEmpty(const BitSet* a)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        if (a[w])
            return 0;
    return 1;
}

// The counts are not compared; both sets are expected to have the same size.
int BitSet_Equal(const BitSet* a, const BitSet* b)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        if (a[w] != b[w])
            return 0;
    return 1;
}

int BitSet_IsSubset(const BitSet* a, const BitSet* b)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(b); ++w)
        if (a[w] & ~b[w])
            return 0;
    return 1;
}

int BitSet_IsDisjoint(const BitSet* a, const BitSet* b)
{
    for (uint32_t w = 1; w <= BitSet_WordCount(a); ++w)
        if (a[w] & b[w])
            return 0;
    return 1;
}

void BitSet_ForEachInRange(const BitSet* a, uint32_t i, uint32_t j, BitSetVisitor visit, void* argument)
{
    // A reversed range inside one word passes this test but visits nothing, because first then
    // exceeds last.
    const uint32_t wi = i / 32, wj = j / 32;
    if (wi > wj)
        return;
    for (uint32_t w = wi; w <= wj; ++w) {
        if (a[1 + w] == 0)
            continue;
        const uint32_t first = w == wi ? i % 32 : 0;
        const uint32_t last = w == wj ? j % 32 : 31;
        /* The word is reread for every bit: a callback may change later bits. */
        for (uint32_t b = first; b <= last; ++b)
            if ((a[1 + w] >> b) & 1u)
                visit((int32_t)(w * 32 + b), argument);
    }
}

void BitSet_Print(const BitSet* a, FILE* out)
{
    for (uint32_t b = 0; b < a[0]; ++b)
        if (BitSet_Contains(a, b))
            std::fprintf(out, "%d ", (int)b);
    std::fputc('\n', out);
}
