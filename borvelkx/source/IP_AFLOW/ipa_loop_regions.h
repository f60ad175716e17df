/*
 * What the region analysis tells the parallelizer about a loop: the region
 * information of the loop (must-defined, defined, used, upward-exposed and
 * live regions of one iteration, of the iterations before it and of all
 * iterations) and the operations on one array's regions.
 *
 * The per-procedure steps that would attach the information to the loops
 * are not made yet, so no loop has any; what the parallelizer asks of such a
 * loop ends the run as an inconsistency, and the region operations answer
 * on the regions they are given.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_LOOP_REGIONS_H
#define BORVELKX_IP_AFLOW_IPA_LOOP_REGIONS_H

#include "IP_AFLOW/ar_region.h"

struct Loop;
struct MemSection;
struct Object;

/* The region information of a control-flow loop; an internal error when the
 * loop has none. */
ipa::IPA_Info* IPA_Loop_Info_Of_Loop(const Loop* loop);
/* The chain of the current procedure's loop information (null: none). */
void IPA_Set_Loop_Info_Chain(ipa::IPA_Info* first);

/* The Object's region in the set (keyed by its dictionary symbol), or null;
 * an internal error for a null set. */
ipa::rgnwid* IPA_Region_Of_Object(ipa::rgnset* set, const Object* object);
/* The region for use in a loop of the current procedure. */
ipa::rgnwid* IPA_Region_For_Loop(ipa::rgnwid* region, const Loop* loop);
/* An internal error for a null region. */
bool IPA_Region_Is_Empty(const ipa::rgnwid* region);
/* Two regions of one array; an internal error for different arrays. */
ipa::rgnwid* IPA_Region_Intersection(ipa::rgnwid* a, ipa::rgnwid* b);
/* 1 disjoint, 2 equal, 4 b strictly inside a, 8 a strictly inside b, 16
 * overlapping otherwise, 32 undecided; both of one array. */
int IPA_Compare_Regions(ipa::rgnwid* a, int mode_a, ipa::rgnwid* b, int mode_b);
ipa::rgnwid* IPA_Copy_Region(ipa::rgnwid* region, MemSection* section);

#endif
