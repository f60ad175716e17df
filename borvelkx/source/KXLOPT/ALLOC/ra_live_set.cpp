/*
 * Live sets held over the words their points fall in (see ra_live_set.h).
 */
#include "KXLOPT/ALLOC/ra_live_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/* Makes the held words cover the words lo to hi (within the whole set).  A
 * set that grows takes at least as many new words again as it holds, on the
 * side it grows to, so that adding point after point costs a few copies. */
void cover(RA_LiveSet* s, uint32_t lo, uint32_t hi)
{
    // Callers pass lo <= hi, both below the whole word count; with a size of 0 the count here is
    // 0, so they return before calling.
    const uint32_t whole = RA_LiveSetWordCount(s);
    if (s->word_count != 0 && lo >= s->first_word && hi < s->first_word + s->word_count)
        return;
    uint32_t first = lo, last = hi;
    if (s->word_count != 0) {
        const uint32_t held_last = s->first_word + s->word_count - 1;
        const uint32_t step = s->word_count;
        first = std::min(first, s->first_word);
        last = std::max(last, held_last);
        if (lo < s->first_word)
            first = s->first_word >= step ? std::min(first, s->first_word - step) : 0;
        // Holding words 10 to 13 of 100, adding word 14 asks for 13 + 4 = 17, so 10 to 17 are then
        // held. The cap at whole - 1 keeps growth inside the set.
        if (hi > held_last)
            last = std::min(whole - 1, std::max(last, held_last + step));
        /* past half of the whole set the rest costs less than another step */
        if (2 * (last - first + 1) > whole) {
            first = 0;
            last = whole - 1;
        }
    }
    const uint32_t count = last - first + 1;
    // The new words must start as zero: only the old range is copied in, and the rest has to read
    // as clear.
    auto* words = static_cast<uint32_t*>(AllocSectionMemZero(s->section, (int32_t)(4 * count)));
    if (s->word_count != 0)
        std::memcpy(words + (s->first_word - first), s->words, 4 * s->word_count);
    s->words = words;
    s->first_word = first;
    s->word_count = count;
}

// Shared by every set, so two views can be used together only under different numbers.
std::vector<uint32_t> views[2];

} // namespace

RA_LiveSet* RA_LiveSetNew(uint32_t size, MemSection* section)
{
    auto* s = static_cast<RA_LiveSet*>(AllocSectionMem(section, (int32_t)sizeof(RA_LiveSet)));
    *s = {size, 0, 0, nullptr, section};
    return s;
}

void RA_LiveSetAdd(RA_LiveSet* s, uint32_t p)
{
    const uint32_t w = p / 32;
    // Tests the word, not the point: with size 40, point 50 is stored in word 1 while point 64 is
    // dropped.
    if (w >= RA_LiveSetWordCount(s))
        return;
    cover(s, w, w);
    s->words[w - s->first_word] |= 1u << (p % 32);
}

void RA_LiveSetAddRange(RA_LiveSet* s, uint32_t p, uint32_t q)
{
    const uint32_t whole = RA_LiveSetWordCount(s);
    if (p > q || p / 32 >= whole)
        return;
    q = std::min(q, 32 * whole - 1);
    const uint32_t wp = p / 32, wq = q / 32;
    // This may replace s->words, so the pointer into them is taken only afterwards.
    cover(s, wp, wq);
    uint32_t* words = s->words - s->first_word;
    // For points 5 to 70, low keeps bits 5 to 31 of word 0, high keeps bits 0 to 6 of word 2, and
    // word 1 is filled. Within one word the two masks are intersected.
    const uint32_t low = ~0u << (p % 32), high = ~0u >> (31 - q % 32);
    if (wp == wq) {
        words[wp] |= low & high;
        return;
    }
    words[wp] |= low;
    for (uint32_t w = wp + 1; w < wq; ++w)
        words[w] = ~0u;
    words[wq] |= high;
}

void RA_LiveSetClear(RA_LiveSet* s)
{
    // The held range stays, so refilling the same points allocates nothing.
    if (s->word_count)
        std::memset(s->words, 0, 4 * s->word_count);
}

bool RA_LiveSetIsEmpty(const RA_LiveSet* s)
{
    for (uint32_t i = 0; i < s->word_count; ++i)
        if (s->words[i])
            return false;
    return true;
}

int32_t RA_LiveSetCount(const RA_LiveSet* s)
{
    int32_t n = 0;
    for (uint32_t i = 0; i < s->word_count; ++i) {
        uint32_t bits = s->words[i];
        const uint32_t w = s->first_word + i;
        // Bits past the size don't count: size 40 leaves 8 bits of word 1.
        if (32 * w + 32 > s->size)
            bits &= (1u << (s->size - 32 * w)) - 1u;
        n += __builtin_popcount(bits);
    }
    return n;
}

bool RA_LiveSetMeets(const BitSet* a, const RA_LiveSet* s)
{
    // Word 0 of a whole bit set is its size, hence the 1 + w below. An empty live set gives end 0
    // and no loop.
    const uint32_t end = std::min(BitSet_WordCount(a), s->first_word + s->word_count);
    for (uint32_t w = s->first_word; w < end; ++w)
        if (a[1 + w] & s->words[w - s->first_word])
            return true;
    return false;
}

void RA_LiveSetUnionInto(BitSet* a, const RA_LiveSet* s)
{
    const uint32_t end = std::min(BitSet_WordCount(a), s->first_word + s->word_count);
    for (uint32_t w = s->first_word; w < end; ++w)
        a[1 + w] |= s->words[w - s->first_word];
}

void RA_LiveSetAssignTo(BitSet* a, const RA_LiveSet* s)
{
    const uint32_t words = BitSet_WordCount(a);
    for (uint32_t w = 0; w < words; ++w)
        a[1 + w] = RA_LiveSetWord(s, w);
}

const BitSet* RA_LiveSetView(const RA_LiveSet* s, int32_t which)
{
    std::vector<uint32_t>& v = views[which];
    v.assign(1 + (size_t)RA_LiveSetWordCount(s), 0u);
    v[0] = s->size;
    if (s->word_count)
        std::memcpy(&v[1 + s->first_word], s->words, 4 * s->word_count);
    // The view is a copy, so points added later don't show in it.
    return v.data();
}
