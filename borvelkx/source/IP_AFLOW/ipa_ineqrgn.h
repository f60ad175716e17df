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

#include <functional>
#include <vector>

#include "IP_AFLOW/ar_region.h"

struct ArrayRegion;
struct ILNode;
struct IP_Object;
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

/* Each record of the system with the constraints of each record of
 * `with` added, their variables matched by kind, value and mark (auxiliary
 * variables never shared); AR_UNKNOWN when that is wider than the Omega
 * test takes or `with` is unknown.  Neither argument is freed. */
ArrayRegion* Substitute_Regions(ArrayRegion* system, ArrayRegion* with);
/* The records with their auxiliary variables and the named variables
 * marked for removal eliminated (integer projection by the Omega test):
 * exact records stay exact; AR_UNKNOWN when the test can only
 * approximate, empty records dropped.  The argument is not freed. */
ArrayRegion* IPA_Record_Project(ArrayRegion* record);
ArrayRegion* IPA_System_Project(ArrayRegion* system);

/* Substitution and extension of systems.  The assignments' values after
 * them are tied to the values before (all at once) and projected away; a
 * range of values, a value that is not linear or a variable the modified
 * list names leave the record inexact (the latter two lose their
 * constraints).  Over a loop, the control variable is projected away
 * through the loop's extension system; without one it loses its
 * constraints.  Sentinels pass unchanged; otherwise the result is new. */
bool IPA_System_Drop_Vars(ArrayRegion* system, reflist* vars);
/* The system projected, then widened by the modified variables and
 * projected once more when that dropped anything; the argument is not
 * freed. */
ArrayRegion* IPA_Project_And_Widen(ArrayRegion* system, reflist* vars);
/* Marking a named variable for the next projection to remove (a value
 * before an assignment, the control variable of one iteration), in every
 * record; clearing every such mark of a variable with an object. */
void IPA_System_Protect_Var(ArrayRegion* system, void* object);
void IPA_System_Unprotect_All(ArrayRegion* system);
/* Marks in the system every variable whose value after an assignment the
 * substitution record holds. */
void IPA_System_Protect_Assigned(ArrayRegion* system, const ArrayRegion* with);
/* The assignments (first of each variable) to variables the system names,
 * as a chain of cells that hold no reference; null for none. */
ar_cell* IPA_Select_Asgns_For_System(const ArrayRegion* system, reflist* asgns);
/* The substitution record of the chain: each variable's value after its
 * assignment (marked) tied to the values before, never marked inexact;
 * exact turns false when a range, a value that is not linear or a
 * coefficient out of 32 bits leaves the record wider than the
 * assignments.  AR_UNKNOWN when it is wider than the Omega test takes. */
ArrayRegion* IPA_Asgns_To_Record(ar_cell* chain, bool& exact);
/* In every record, an unmarked twin of each marked named variable. */
void IPA_System_Add_Twins(ArrayRegion* system);
ArrayRegion* IPA_System_Subst(ArrayRegion* system, reflist* asgns, reflist* vars);
ArrayRegion* IPA_System_Extend(ArrayRegion* system, IPA_Info* loop, reflist* vars);
/* The region expression after the assignments a (v: changed without a
 * value) or over every iteration of the loop: through its system when the
 * inequality form is in use for it, else by the list route given. */
/* The loop's lextsystem from its lloopsystem, wextk and wextmode: mode 0
 * keeps the iterations with at least wextk successors; mode 1 relates
 * the iteration p (removed) to a later one t, at least wextk steps on,
 * that keeps the control variable's name.  AR_UNKNOWN without a constant
 * step of the main induction variable or a loop system naming the control
 * variable. */
void IPA_Make_Loop_Ext_System(IPA_Info* loop);
rgnexp* ar_rgnexp_subst_ineq(rgnexp* e, reflist* asgns, reflist* vars);
rgnexp* ar_rgnexp_extend_ineq(rgnexp* e, IPA_Info* loop, reflist* vars, const std::function<rgnexp*()>& list_route);
/* An inequality form names a variable marked as changing. */
bool IPA_Rgnexp_Names_Changing(rgnexp* e);
/* The callee's variables of the system in the caller's terms at the call
 * being mapped: the substitution record of each variable the caller gives
 * a linear value other than the variable itself; vars (unheld) gets each
 * variable the caller cannot name, to be widened.  A sentinel is its own
 * result, with gemptyvarlist. */
ArrayRegion* IPA_Map_System_Vars(ArrayRegion* system, reflist*& vars);
/* An inequality form at a call, through the record above: the values put
 * in, the variables the caller cannot name left without constraints. */
rgnexp* IPA_Map_Rgnexp_Ineq(rgnexp* e);

/* An inequality form over new coordinates y = x + shift, dimension by
 * dimension (the region moved by shift); null when a coefficient would
 * leave 32 bits. */
rgnexp* IPA_Shift_Ineq_Dims(rgnexp* e, const std::vector<int32_t>& shift);

/* The relation between the elements x of a first array (nP dimensions,
 * declared bounds p_bounds, outermost first) and y of a second one laid
 * over it from the element at offsets (its first element without them):
 * x within its bounds and both at the same distance in elements from
 * there.  x are the index variables 1..nP, y kind-6 variables without an
 * object marked 1..nQ.  AR_UNKNOWN when a stride is not a constant, the
 * second array's lower bounds are not constants, an offset is not linear
 * or a list has not the length given; inexact when a bound of the first
 * array is not linear. */
ArrayRegion* IPA_Shape_Relation(int32_t nP, int32_t nQ, ar_cell* p_bounds, ar_cell* q_bounds, ar_cell* offsets);
/* A system over the second array's elements as one over the first's
 * (the relation above, the second array's variables projected away);
 * AR_UNKNOWN when it cannot be told.  The system is not freed. */
ArrayRegion* IPA_Map_Through_Shape(ArrayRegion* system, int32_t nP, int32_t nQ, ar_cell* p_bounds, ar_cell* q_bounds,
                                   ar_cell* offsets);

/* The callee's member W for a formal array laid over the actual array A
 * through the relation of their elements, both counted from the actual's
 * element the call passes (the shape part of the call-mapping context),
 * its variables renamed to the caller's when the call passes the argument
 * expression X; null (the caller takes the whole actual) when the
 * relation cannot be built or nothing is left. */
rgnwid* IPA_Map_Formal_Array_Ineq(rgnwid* W, IP_Object* A, ILNode* X);

/* The array data-flow sections the systems are built in, saved four deep. */
void IPA_Push_Aflow_Sections(MemSection* section);
void IPA_Pop_Aflow_Sections();
MemSection* IPA_Work_Var_Section();

} // namespace ipa

#endif
