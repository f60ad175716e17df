/*
 * The inequality form of region expressions: a region expression that
 * holds a union of constraint systems of the array data-flow analysis over
 * one variable per array dimension and one per scalar its bounds name.
 * Boxes that the list algebra can only widen (a triangle, a diagonal) stay
 * exact there.  The form is used only when the ip_aflow option use_ineqrgn
 * is on.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_INEQRGN_H
#define BORVELKX_IP_AFLOW_IPA_INEQRGN_H

#include "IP_AFLOW/ar_region.h"

struct ArrayRegion;
struct MemSection;

namespace ipa {

constexpr uint16_t RGNEXP_INEQ = 0x400;

/* Union, intersection and difference: the list algebra, redone over
 * constraint systems when its result lost exactness that both exact and
 * linear operands had, or always over systems when force_ineqrgn is on or
 * an operand already is one. */
rgnexp* ar_rgnexp_add_ineq(rgnexp* a, rgnexp* b);
rgnexp* ar_rgnexp_mult_ineq(rgnexp* a, rgnexp* b);
rgnexp* ar_rgnexp_sub_ineq(rgnexp* a, rgnexp* b);

/* The system of a region expression: its own for the inequality form,
 * AR_EMPTY for an empty one, else one record per region in order
 * (AR_UNKNOWN when one cannot be built). */
ArrayRegion* IPA_Rgnexp_To_System(rgnexp* e);
/* A record of one region under the current declared bounds (gdimrlulist);
 * a missing or non-linear bound of the region leaves its constraint out
 * and marks the record inexact. */
ArrayRegion* IPA_Rgn_To_Record(rgn* r);
/* gemptyrgnexp for the empty system, else a new inequality form that owns
 * the system. */
rgnexp* IPA_System_To_Rgnexp(ArrayRegion* system);
bool IPA_Exp_Is_Linear(exp* e);
bool IPA_Rgnexp_Is_Linear(rgnexp* e);

/* The array data-flow sections the systems are built in, saved four deep. */
void IPA_Push_Aflow_Sections(MemSection* section);
void IPA_Pop_Aflow_Sections();
MemSection* IPA_Work_Var_Section();

} // namespace ipa

#endif
