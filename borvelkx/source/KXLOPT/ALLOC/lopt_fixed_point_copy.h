/*
 * The copy of a fixed-point value between two leaves: a DSP copy whose
 * destination is paired with DSR, as the allocator's own fixed-point copies.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_LOPT_FIXED_POINT_COPY_H
#define BORVELKX_KXLOPT_ALLOC_LOPT_FIXED_POINT_COPY_H

struct ILNode;

/* A new bare statement destination := PCOPY(source), typed like the
 * destination. */
ILNode* makeFixedPointCopyStmt(ILNode* destination, ILNode* source);

#endif
