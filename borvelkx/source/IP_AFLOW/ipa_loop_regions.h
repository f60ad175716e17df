/*
 * What the region analysis tells the parallelizer about the loops of the
 * procedure the post-pass (IPA_PPT) has summarised: each loop's region
 * information (must-defined, defined, used, upward-exposed and live regions
 * of one iteration, of the iterations before it and of all iterations) and
 * the operations on one array's regions.
 *
 * The answers live until IPA_PPT_End: the loop records, and every region a
 * query builds (they are kept in the manager's query list and let go
 * there).  A region handed out is never changed; copy it with
 * IPA_Copy_Region to keep it longer.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_LOOP_REGIONS_H
#define BORVELKX_IP_AFLOW_IPA_LOOP_REGIONS_H

#include "IP_AFLOW/ar_region.h"

struct DictSymbol;
struct Loop;
struct MemSection;
struct Object;
struct Triplet_Array;

/* ---- the manager's queries ------------------------------------------------ */

/* The record of a control-flow loop of the current procedure: the first of
 * the post-pass's loop records whose CFS loop stands for it; an internal
 * error when there is none. */
ipa::IPA_Info* IPA_Find_Info_Of_Loop(const Loop* loop);
/* The parts of a region-information record; an internal error for null. */
ipa::rgnset* IPA_Kill_Of(ipa::rgninf* info);
ipa::rgnset* IPA_Mod_Of(ipa::rgninf* info);
ipa::rgnset* IPA_Use_Of(ipa::rgninf* info);
ipa::rgnset* IPA_Reuse_Of(ipa::rgninf* info);
ipa::rgnset* IPA_Live_Of(ipa::rgninf* info);
/* The region of the array `symbol` in the set; when the set has none, a new
 * certainly empty region of the array (kept in the query list).  An
 * internal error for a null set. */
ipa::rgnwid* IPA_Region_Of_Array(DictSymbol* symbol, ipa::rgnset* set);
/* The symbol of the region's array, or null when the current procedure has
 * no Object for it.  An internal error for a null region. */
DictSymbol* IPA_Array_Of_Region(const ipa::rgnwid* region);
/* 1 when the region is certainly empty (empty and exact), else 0; an
 * internal error for a null region. */
int IPA_Region_Is_Empty(const ipa::rgnwid* region);
/* The comparison code (1 no overlap, 2 equal, 4 the second strictly inside
 * the first, 8 the first strictly inside the second, 16 overlap, 32 not to
 * be told) of two regions of one array, each taken in its shrinking (1) or
 * enlarging (2) approximation.  Internal errors for a null region and for
 * regions of different arrays. */
int IPA_Compare_Regions(ipa::rgnwid* region1, int approximation1, ipa::rgnwid* region2, int approximation2);
/* A new region of the same array holding the intersection (kept in the
 * query list); the same internal errors. */
ipa::rgnwid* IPA_Intersect_Regions(ipa::rgnwid* region1, ipa::rgnwid* region2);
/* The region as the parallelizer's descriptors, one per region of the
 * expression (the last region's first), each with one TRIPLET per
 * dimension of its enlarging approximation; Triplet_Array_Empty for an
 * empty region, Triplet_Array_Unknown when a bound has no MIL form.
 * `context` is the loop the descriptor is made for. */
Triplet_Array* IPA_Region_Descriptor(ipa::rgnwid* region, const Loop* context);
/* A new region record drawn in `section` over the same region expression
 * (an inequality form gets its own copy of the constraints there). */
ipa::rgnwid* IPA_Copy_Region(ipa::rgnwid* region, MemSection* section);

/* ---- the parallelizer's names for them ------------------------------------ */

ipa::IPA_Info* IPA_Loop_Info_Of_Loop(const Loop* loop);
inline ipa::rgninf* IPA_Region_Info_Of_One_Iteration(const ipa::IPA_Info* i) { return i->lrgninf1; }
inline ipa::rgninf* IPA_Region_Info_Of_Previous_Iterations(const ipa::IPA_Info* i) { return i->lrgninfprev; }
inline ipa::rgninf* IPA_Region_Info_Of_Entire_Iterations(const ipa::IPA_Info* i) { return i->lrgninfall; }
/* The Object's region in the set, or null when the set has none; an
 * internal error for a null set. */
ipa::rgnwid* IPA_Region_Of_Object(ipa::rgnset* set, const Object* object);
/* Whether the Object's variable takes part in the analysis (its record
 * carries the analysis's information): a set without its region says
 * nothing about one that does not. */
bool IPA_Object_Takes_Part(const Object* object);
/* The regions the post-pass made are already in the terms of the current
 * procedure's loops: the region itself. */
ipa::rgnwid* IPA_Region_For_Loop(ipa::rgnwid* region, const Loop* loop);
ipa::rgnwid* IPA_Region_Intersection(ipa::rgnwid* a, ipa::rgnwid* b);

/* ---- the manager's side ---------------------------------------------------- */

/* The region joins the query list (held once). */
void IPA_Register_Query_Region(ipa::rgnwid* region);
/* Every region of the query list let go; the list is empty. */
void IPA_Release_Query_Regions(void);
/* The number of regions in the query list. */
int IPA_Query_Region_Count(void);
/* The section the queries build constraint systems and descriptors in
 * (null: the current one of the array data flow). */
void IPA_Set_Query_Section(MemSection* section);

#endif
