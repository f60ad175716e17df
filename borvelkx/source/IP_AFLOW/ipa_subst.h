/*
 * Substitution of known scalar values into regions, assignments, region
 * sets and region-information records, and the composition of records.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_SUBST_H
#define BORVELKX_IP_AFLOW_IPA_SUBST_H

#include "IP_AFLOW/ar_region.h"
#include "Option/kx_option.h"

namespace ipa {

/* Marks the variables of the assignments and of the variable list as
 * changing (marks do not nest) and clears them again. */
void ar_mark_changing(reflist* a, reflist* v);
void ar_unmark_changing(reflist* a, reflist* v);
int ar_exp_will_change(exp* e);
int ar_rgn_will_change(rgn* r);
int ar_rgnexp_will_change(rgnexp* e);

/* The region expression in terms of the values before the assignments a
 * (v: variables changed without a known value). */
rgnexp* ar_rgnexp_subst(rgnexp* e, reflist* a, reflist* v);
/* The same over the list form, region by region. */
rgnexp* ar_rgnexp_subst_exact(rgnexp* e, reflist* a, reflist* v);
/* null when a bound cannot be expressed */
asgn* ar_asgn_subst(asgn* x, reflist* a, reflist* v);
rgnset* ar_substs(rgnset* s, reflist* a, reflist* v);
reflist* ar_asgn_substs(reflist* l, reflist* a, reflist* v);

/* Update in place: the slot holds one reference; the new object is held
 * before the old one is let go (and freed when nothing else holds it). */
void ar_substs_to(rgnset** slot, reflist* a, reflist* v);
void ar_asgn_substs_to(reflist** slot, reflist* a, reflist* v);
void ar_asgn_subst_to(asgn** slot, reflist* a, reflist* v);
void ar_asgnlist_join_to(reflist** slot, reflist* b);

/* Nothing killed, modified, used or exposed and no values: the live part
 * does not count. */
int ar_rgninf_isempty(rgninf* r);
/* New records holding only the four region sets, each held once. */
rgninf* ar_rgninf_substs(rgninf* r, reflist* a, reflist* v);
rgninf* ar_rgninf_seq(rgninf* later, rgninf* earlier);
rgninf* ar_rgninf_join(rgninf* a, rgninf* b);
/* The members of s1 whose array is not in s2, and those whose array is. */
void ar_split(rgnset* s1, rgnset* s2, rgnset** out1, rgnset** out2);

/* Assignment lists, sorted by variable. */
/* Inserts x, replacing the entry of its variable; the place holds one
 * reference and moves it to the new list. */
void ar_asgnlist_put(reflist** place, asgn* x);
/* The entries of a, then those of b whose variable neither a has nor v
 * names: an earlier block's values carried past a later block (a its
 * values, v its modified variables). */
reflist* ar_asgnlist_merge(reflist* a, reflist* v, reflist* b);
/* At a merge: the variables both lists know, each over the hull of its
 * two values. */
reflist* ar_asgnlist_join(reflist* a, reflist* b);
asgn* ar_asgn_hull(asgn* x, asgn* y);

/* The record whose live regions are those before the block. */
rgninf* ar_rgninf_live_before(rgninf* after, rgninf* block);
void ar_rgninf_live_join(rgninf* a, rgninf* b);

} // namespace ipa

#endif
