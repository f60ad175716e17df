/*
 * Fixed-size bit vectors of the software pipeliner.  A word holds four bits,
 * not thirty-two: bit i is bit i mod 4 of word i / 4, which is how the
 * pipeliner's tables have always been laid out.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_BIT_VECTOR_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_BIT_VECTOR_H

#include <cstdint>

struct BitVector {
    int32_t bits;
    int32_t words;
    uint32_t word[1]; /* words words */
};

BitVector* BitVector_Create(int32_t n);
void BitVector_Delete(BitVector* b);
void BitVector_Clear(BitVector* b);
void BitVector_Set(BitVector* b, int32_t i);
void BitVector_Reset(BitVector* b, int32_t i);
int32_t BitVector_Test(const BitVector* b, int32_t i);
void BitVector_Or(BitVector* dst, const BitVector* a, const BitVector* b);
void BitVector_Copy(BitVector* dst, const BitVector* src);
int32_t BitVector_Count(const BitVector* b);

#endif
