/*
 * Bit sets of a fixed number of bits, held in a memory section: one word with the
 * bit count n followed by ceil(n / 32) data words.  Bit b is bit (b mod 32) of
 * data word b / 32.  The bits of the last word beyond n are kept clear by every
 * operation, so the whole-word tests compare exactly the n bits of the set.
 */
#ifndef BORVELKX_BACKMAIN_BIT_SET_H
#define BORVELKX_BACKMAIN_BIT_SET_H

#include <cstdint>
#include <cstdio>

#include "MEM/mem_mgr.h"

typedef uint32_t BitSet; /* a set is addressed by its count word */

inline uint32_t BitSet_Size(const BitSet* a) { return a[0]; }
inline uint32_t BitSet_WordCount(const BitSet* a) { return (a[0] + 31) / 32; }
inline uint32_t* BitSet_Words(BitSet* a) { return a + 1; }
inline int BitSet_Contains(const BitSet* a, uint32_t i) { return (a[1 + i / 32] >> (i % 32)) & 1u; }

typedef void (*BitSetVisitor)(int32_t bit, void* argument);

BitSet* BitSet_New(uint32_t n, MemSection* section);
BitSet* BitSet_Copy(const BitSet* a, MemSection* section);
void BitSet_Clear(BitSet* a);
void BitSet_Fill(BitSet* a);
void BitSet_Add(BitSet* a, uint32_t i);
void BitSet_Remove(BitSet* a, uint32_t i);
void BitSet_AddRange(BitSet* a, uint32_t i, uint32_t j);
void BitSet_RemoveRange(BitSet* a, uint32_t i, uint32_t j);
void BitSet_Assign(BitSet* a, const BitSet* b);
void BitSet_Not(BitSet* a);
void BitSet_NotTo(const BitSet* a, BitSet* b);
void BitSet_Union(BitSet* a, const BitSet* b);
void BitSet_UnionTo(const BitSet* a, const BitSet* b, BitSet* c);
void BitSet_Intersect(BitSet* a, const BitSet* b);
void BitSet_IntersectTo(const BitSet* a, const BitSet* b, BitSet* c);
void BitSet_Difference(BitSet* a, const BitSet* b);
void BitSet_DifferenceTo(const BitSet* a, const BitSet* b, BitSet* c);
int BitSet_IsEmpty(const BitSet* a);
int BitSet_Equal(const BitSet* a, const BitSet* b);
int BitSet_IsSubset(const BitSet* a, const BitSet* b);
int BitSet_IsDisjoint(const BitSet* a, const BitSet* b);
/* Whether a holds any of the elements i to j (none when i > j); costs the
 * words of the range, not of the set. */
int BitSet_MeetsRange(const BitSet* a, uint32_t i, uint32_t j);
void BitSet_ForEachInRange(const BitSet* a, uint32_t i, uint32_t j, BitSetVisitor visit, void* argument);
void BitSet_Print(const BitSet* a, FILE* out);

#endif
