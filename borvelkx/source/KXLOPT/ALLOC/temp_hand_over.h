/*
 * The hand-over table of temporaries between the scopes of a function (its
 * phase entries, takeOverTempOffset, freeTempInfo and clearTempHandOver, are
 * declared with the other phases in alloc_phases.h).
 */
#ifndef BORVELKX_KXLOPT_ALLOC_TEMP_HAND_OVER_H
#define BORVELKX_KXLOPT_ALLOC_TEMP_HAND_OVER_H

#include <cstdint>

struct ILNode;

/* Records the choice for a temporary number unless one is recorded: kind 1
 * an offset (nothing for -1), kind 0 a private copy of the expression. */
void recordTempHandOver(int32_t number, int32_t kind, int32_t offset, const ILNode* expression);
/* 1 with *offset for an offset entry (-1 when there is none and want_offset
 * is set); 0 with *expression (the stored copy itself, or null when there is
 * no entry) otherwise. */
int32_t lookupTempHandOver(int32_t want_offset, int32_t number, int32_t* offset, ILNode** expression);

#endif
