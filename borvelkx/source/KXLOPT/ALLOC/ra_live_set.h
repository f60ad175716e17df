/*
 * A variable's live points in its layer, as bits over the layer's points but
 * held only over the words from the one of its first live point to the one
 * of its last.  Most variables live at a few points of a long layer (each
 * constant of a switch that returns constants, a temporary of one
 * statement): a whole set per variable made the allocator's memory grow
 * with the variables times the points.
 *
 * To its readers the set is the whole one: its size is the layer's points,
 * a word outside the held words reads as clear, and a bit past the size but
 * inside its last word is kept as the whole set keeps it.  The held words
 * grow as points are added, in steps that at least double them, so a set
 * built point by point is copied a few times only; a grown set's old words
 * stay in the section until it is flushed.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_LIVE_SET_H
#define BORVELKX_KXLOPT_ALLOC_RA_LIVE_SET_H

#include <cstdint>

#include "BackMain/bit_set.h"
#include "MEM/mem_mgr.h"

struct RA_LiveSet {
    uint32_t size;       /* the points of the layer: the width of the whole set */
    uint32_t first_word; /* the word of the whole set that words[0] holds */
    uint32_t word_count; /* the words held */
    uint32_t* words;
    MemSection* section;
};

RA_LiveSet* RA_LiveSetNew(uint32_t size, MemSection* section);
inline uint32_t RA_LiveSetSize(const RA_LiveSet* s) { return s->size; }
/* The words of the whole set. */
inline uint32_t RA_LiveSetWordCount(const RA_LiveSet* s) { return (s->size + 31) / 32; }
/* Word w of the whole set. */
inline uint32_t RA_LiveSetWord(const RA_LiveSet* s, uint32_t w)
{
    return w - s->first_word < s->word_count ? s->words[w - s->first_word] : 0u;
}
/* Whether p is a point of the set (false past its size). */
inline bool RA_LiveSetContains(const RA_LiveSet* s, uint32_t p)
{
    return p < s->size && ((RA_LiveSetWord(s, p / 32) >> (p % 32)) & 1u);
}
void RA_LiveSetAdd(RA_LiveSet* s, uint32_t p);
/* Adds the points p to q (none when p > q). */
void RA_LiveSetAddRange(RA_LiveSet* s, uint32_t p, uint32_t q);
void RA_LiveSetClear(RA_LiveSet* s);
bool RA_LiveSetIsEmpty(const RA_LiveSet* s);
/* The points of the set (within its size). */
int32_t RA_LiveSetCount(const RA_LiveSet* s);

/* With a whole bit set, over the words both have. */
bool RA_LiveSetMeets(const BitSet* a, const RA_LiveSet* s);
void RA_LiveSetUnionInto(BitSet* a, const RA_LiveSet* s);
/* a's words to the set's words, a's words past the set cleared. */
void RA_LiveSetAssignTo(BitSet* a, const RA_LiveSet* s);

/* The set as a whole bit set, written into one of two work sets that stay
 * valid until the next view into the same one: for code that takes any
 * set of points. */
const BitSet* RA_LiveSetView(const RA_LiveSet* s, int32_t which);

#endif
