/*
 * The bases of an induction variable: its classified uses turned into the
 * list the reduction works through.  Uses other than element addresses are
 * bases of their own (equal ones reduced together); the element addresses of
 * one array form a group, divided into subsets that each share one new
 * pointer, addressed from the subset's head; last, the register estimate
 * decides whether the variable's bases are taken at all and in which order.
 */
#ifndef BORVELKX_MOPT_REDUC_GROUPS_H
#define BORVELKX_MOPT_REDUC_GROUPS_H

#include <cstdint>

struct BasePoint;
struct InductionVar;
struct Loop;
struct Object;
struct ReducTerm;

/* The bases of iv's uses, in the order they are to be reduced; iv->Uses
 * becomes that list.  A subset's other accesses are the base's Members.
 * Gives iv up where an access can be neither hosted nor reduced alone, and
 * empties the list when the estimate `counted` is already past
 * max_count_of_gr_for_reduc. */
BasePoint* ReducFormBases(InductionVar* iv, int32_t counted);

/* iv's uses in their order in the loop (the list holds them newest first);
 * iv->Uses is left empty. */
BasePoint* ReducTakeUsesInLoopOrder(InductionVar* iv);
/* u joins the base head: reduced with it, through head's new variable. */
void ReducJoinBase(BasePoint* head, BasePoint* u);
/* Whether two terms of a use (constants, or trees) are the same. */
bool ReducSameTerm(const ReducTerm& a, const ReducTerm& b);
/* Two uses other than element addresses that one new variable serves. */
bool ReducSameOtherBase(const BasePoint* a, const BasePoint* b);

/* An element-address base of a loop whose record asks its addresses to keep
 * their index, which permit_to_suspend_reduction_for_array lets the
 * reduction honour: the base is folded back and its variable given up. */
bool ReducArrayReductionSuspended(const BasePoint* base, const Loop* loop);
/* The accesses of the base, of its members and of the records of equal terms
 * lose their index: a byte index x[i] becomes one of the sum (x + i) with no
 * index of its own, registered again and no longer an indexed address of the
 * loop.  A scaled index keeps its form. */
void ReducFoldBackArrayBase(BasePoint* base);

/* The general registers the reduction of a base is estimated to cost. */
int32_t ReducRegisterNeed(const BasePoint* base);

/* Whether the member of a subset base was merged into it without a
 * displacement that its access can reach from the base: it is addressed
 * through the pointer plus a difference computed once before the loop. */
bool ReducIsMergedMember(const BasePoint* member);
/* Such a member's access becomes one through the pointer indexed by the
 * difference (in bytes, scaled back for a scaled access); false, and the
 * access unchanged, where the scale does not divide it. */
bool ReducRewriteMemberByDifference(BasePoint* member, Object* pointer, int64_t difference);

/* The pair record of the symbol an access reads or writes: the two byte
 * values that mark the halves of a paired two-word load or store, false when
 * the symbol carries none.  No phase of this tree attaches one yet; tests may
 * install a lookup. */
using ReducPairLookup = bool (*)(const BasePoint* access, int32_t* first, int32_t* second);
void ReducSetPairLookup(ReducPairLookup lookup);

#endif
