/*
 * What the parallelizer asks of the interprocedural parallelization about a
 * loop: whether its interprocedural loop record says it contains a call, and
 * whether the loop's decision belongs to the interprocedural side; and
 * whether two array regions overlap.
 *
 * The records are made by the interprocedural passes, which are not made
 * yet.  A loop without a record is taken to contain a call, so that its
 * decision is left to the interprocedural side, which has made none: the
 * loop stays serial.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_QUERIES_H
#define BORVELKX_IPS_PARALLELIZE_IPS_QUERIES_H

#include <cstdint>

#include "IP_AFLOW/ar_region.h"

struct Loop;

/* The interprocedural loop record, as far as the parallelizer reads it. */
struct IPS_ParLoop {
    uint32_t flags;
    int32_t restriction; /* 0 none, 1 to 3 the restriction that stopped the loop */
};
enum : uint32_t { IPS_HAS_CALL_IN_LOOP = 1u << 2 };

/* The interprocedural parallelization is on (one of its passes runs). */
bool IPS_IsOn(void);
/* An internal error for a null loop. */
bool IPS_LoopHasCall(const Loop* loop);
bool IPS_IsDecidedByIPS(const Loop* loop);
/* The loop's restriction number becomes n (nothing without a record). */
void IPS_SetRestriction(const Loop* loop, int32_t n);
/* Neither region is empty and their intersection is not; a missing region
 * may overlap anything. */
bool IPS_RegionsOverlap(ipa::rgnwid* a, ipa::rgnwid* b);

#endif
