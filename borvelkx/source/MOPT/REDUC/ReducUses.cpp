/*
 * Quadratic, conversion and sum uses of an induction variable v.
 *
 * A quadratic form Q(v) = A*v*v + B*v + C of a variable with one update
 * v = v + s becomes a variable Q advanced by a second variable P that carries
 * its first difference: P starts at Q(v0) - Q(v0 - s) and grows by 2*A*s*s
 * right after v's update, and Q grows by P after that, so Q holds Q(v) at
 * every point of the loop.  A conversion (T)v becomes a variable of type T
 * started at (T)v0 and advanced by the step in T after every update of v.  A
 * sum v + w of two induction variables that each have one update, read on
 * the same side of both updates, becomes a variable started at v0 + w0 and
 * advanced by both steps after v's update.  Every value is computed in the
 * wrapping arithmetic of its own type, so the identities hold whatever the
 * values.
 */
#include "MOPT/REDUC/reduc_uses.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduc_build.h"
#include "MOPT/REDUC/reduc_subset.h"
#include "MOPT/algebra.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/par_const.h"

namespace {

// Finds uses of an induction variable that are more than a plain linear product and replaces them
// by variables advanced in step with it. The classifiers turn a reference into a BasePoint whose
// A, B and C mean something different for each kind, and ReduceOtherUse picks the reduction by
// that kind. A reduction first checks its conditions and gives up through leave_alone before
// anything is built. Otherwise it sets start values in the preheader, adds the advances after the
// updates, rewrites the uses and registers the new variable. All of it works on ReducCurrentLoop.
ReducTerm leaf_term(const ILNode* n)
{
    if (IL_Kind(n) == IL_CONST) return ReducIntTerm(GetIntValueOfConst(n));
    return ReducTerm { 0, 0, reinterpret_cast<intptr_t>(n) };
}
// For a term that is not an integer constant, Value can hold a node address, so the flag has to be
// tested before the number.
bool is_int(const ReducTerm& t, int64_t v) { return t.IsIntConst && (int64_t)t.Value == v; }

// The comparison is by node address, so in v * v each v finds the other one. Null means that n is
// not a direct operand of p; the callers take that as no match.
ILNode* other_operand(const ILNode* p, const ILNode* n)
{
    if (IL_Op(p, 1) == n) return IL_Op(p, 2);
    if (IL_Op(p, 2) == n) return IL_Op(p, 1);
    return nullptr;
}

// The typed test comes first because the type code is read only from kinds that carry one.
bool has_code(const ILNode* n, int32_t code) { return n && IL_KindTable[IL_Kind(n)].typed && NodeAttrCode(n) == code; }

bool is_index(const ILNode* n) { return n && (IL_Kind(n) == IL_BYTE_INDEX || IL_Kind(n) == IL_SCALE_INDEX); }

// Compares the block's own loop only: a block of a nested loop with its own BelongingLoop is not
// in this one.
bool in_this_loop(const BBlock* b) { return b && b->Ext && b->Ext->BelongingLoop == ReducCurrentLoop; }

/* --- the pass's tests of a reference -------------------------------------------- */

bool is_variable_ref(const ILNode* n, const void* context)
{
    // ReducIsRefOf has to hold before the reference data of n is read. Definitions and references
    // that are not TRUE_REF are turned away.
    const auto* o = static_cast<const Object*>(context);
    return ReducIsRefOf(n, o) && RP_Type(RP(n)) == TRUE_REF && RP_Kind(RP(n)) == REF_USE;
}

bool is_invariant_operand(const ILNode* n, const void* context)
{
    const auto* o = static_cast<const Object*>(context);
    if (!n || ReducIsRefOf(n, o) || IL_Kind(n) == IL_ARRAY_BASE || !IsInvariantLeaf(n) || TreeHasUnoptimizableRef(n))
        return false;
    // A constant may have any integer type up to 4 bytes, since its value is rebuilt as needed;
    // other operands must have exactly the type of v.
    if (IL_Kind(n) == IL_CONST) return IsIntegerAttrCode(NodeAttrCode(n)) && AttrByteSize(NodeAttrCode(n)) <= 4;
    return NodeAttrCode(n) == Attr_CodeOfType(o->Type);
}

/* --- building ------------------------------------------------------------------ */

Object* new_temp(TypePair type)
{
    Object* t = Create_Temp_Object(type, 1);
    t->AnalysisLevel = FULL_DEPENDENCE;
    ReducTouchObject(t);
    return t;
}

/* t = value at the end of the preheader, its constants folded. */
ILNode* assign_in_preheader(Object* t, ILNode* value)
{
    ILNode* assign = ReducNewAssign(t, value);
    AppendToPreheader(assign);
    // Folding runs once the assignment is in place and may put a constant where the value was. A
    // caller that wants the value must read it again from the returned assignment, as reduce_sum
    // does.
    ConstantFoldingOfTree(assign);
    return assign;
}

/* t = t + step right after the statement of the update u. */
ILNode* advance_after(const BasePoint* u, Object* t, TypePair type, ILNode* step)
{
    ILNode* assign = ReducNewAssign(t, ReducBinary(IL_ADD, type, ReducNewUse(t), step));
    // The statement goes directly behind u, so of two calls for the same u the later one ends up
    // first in execution order.
    BBlock_InsertStmt(u->Expression, assign, u->Block, 0);
    Register_RefPoints_Of_Tree(assign);
    return assign;
}

/* v's value on entry to the loop: its constant initial value or a read of v
 * at the end of the preheader. */
ILNode* entry_value(InductionVar* v, int32_t code)
{
    // A constant start needs no read of v. Otherwise the new read sees the right value only
    // because its statement is appended at the end of the preheader.
    if (v->Initial && v->Initial->Kind == BP_COPY) return Par_MakeIntConstNode((int64_t)v->Initial->C.Value, code);
    ReducTouchObject(v->Object_);
    return ReducNewUse(v->Object_);
}

/* Replaces every reference of o in the arithmetic tree by a new value. */
template <typename Value> void substitute(ILNode* tree, const Object* o, const Value& value)
{
    if (!tree) return;
    // Only these arithmetic kinds are descended into; a reference below any other node stays. The
    // root itself is not replaced either, so tree must be an operation on o and not a bare
    // reference.
    const int32_t k = IL_Kind(tree);
    int32_t operands = 0;
    if (k == IL_ADD || k == IL_MUL || k == IL_SUB || k == IL_POW)
        operands = 2;
    else if (k == IL_MINUS || k == IL_CONV)
        operands = 1;
    for (int32_t i = 1; i <= operands; ++i) {
        ILNode* c = IL_Op(tree, i);
        if (ReducIsRefOf(c, o)) {
            // value is called once for each reference, because every place in the tree needs a
            // node of its own.
            IL_SwapNodes(c, value());
            ReducDiscardTree(c);
        } else {
            substitute(c, o, value);
        }
    }
}

/* The base stays as it is: v is given up (its later bases are still
 * reduced, its test and its updates stay). */
bool leave_alone(InductionVar* iv, const BasePoint* head)
{
    // Each member counts as one unreduced use. The result is true as after a reduction, so
    // ReduceOtherUse reports the base as handled and GivenUp tells the difference.
    for (const BasePoint* m = head; m; m = m->Members) ++iv->Unreduced;
    iv->GivenUp = 1;
    return true;
}

// A zero step counts for neither direction, and a variable without updates passes.
bool steps_have_one_sign(const InductionVar* v)
{
    bool up = false, down = false;
    for (const BasePoint* u = v->Updates; u; u = u->Next) {
        up |= (int64_t)u->C.Value > 0;
        down |= (int64_t)u->C.Value < 0;
    }
    return !(up && down);
}

// Types not listed give 0, which is right for the unsigned ones; ReducConstantLoopLength also
// takes a minimum of 0 as the sign of an unsigned type.
int64_t min_of(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1:
        return -128;
    case ATTR_SIGNED_INT_2:
        return -32768;
    case ATTR_SIGNED_INT_4:
        return INT32_MIN;
    case ATTR_SIGNED_INT_8:
        return INT64_MIN;
    default:
        return 0;
    }
}

// The result is signed, so an unsigned 8-byte type is held to INT64_MAX, the lower half of its
// range.
int64_t max_of(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1:
        return 127;
    case ATTR_UNSIGNED_INT_1:
        return 255;
    case ATTR_SIGNED_INT_2:
        return 32767;
    case ATTR_UNSIGNED_INT_2:
        return 65535;
    case ATTR_SIGNED_INT_4:
        return INT32_MAX;
    case ATTR_UNSIGNED_INT_4:
        return UINT32_MAX;
    default:
        return INT64_MAX;
    }
}

/* --- the reductions ------------------------------------------------------------- */

bool reduce_quadratic(InductionVar* iv, BasePoint* head)
{
    // The scheme needs exactly one update with a constant step, and room for two more variables
    // under the limit.
    const BasePoint* u = iv->Updates;
    if (!u || u->Next || !u->C.IsIntConst || ReductionCounted + 2 > opt_mopt_max_count_of_gr_for_reduc)
        return leave_alone(iv, head);
    // The type is taken now because ReducRewriteUses later discards this expression.
    const TypePair type = IL_GetNodeType(head->Expression);
    const int32_t code = Attr_CodeOfType(type);
    const TypePair v_type = iv->Object_->Type;
    const int32_t v_code = Attr_CodeOfType(v_type);
    const int64_t s = (int64_t)u->C.Value;
    ReducTouchObject(iv->Object_);
    ReducTouchTree(head->Expression);
    Object* q = new_temp(type);
    Object* p = new_temp(type);

    /* Q = E(v0); P = E(v0) - E(v0 - s) */
    auto at = [&](int64_t back) {
        // Works on a copy of the whole expression, so the B term and any added invariant enter
        // both start values without being handled separately. For v * v with v0 = 3 and s = 1,
        // at(0) gives 9 and at(1) gives 4, so Q starts at 9 and P at 5.
        ILNode* e = IL_CopyTreeAlt(head->Expression);
        substitute(e, iv->Object_, [&]() {
            ILNode* v0 = entry_value(iv, v_code);
            return back == 0 ? v0 : ReducBinary(IL_ADD, v_type, v0, Par_MakeIntConstNode(-back, v_code));
        });
        return e;
    };
    assign_in_preheader(q, at(0));
    assign_in_preheader(p, ReducBinary(IL_SUB, type, at(0), at(s)));

    /* P grows by the second difference 2*A*s*s */
    ILNode* second;
    // Q(v) - Q(v - s) is 2*A*s*v - A*s*s + B*s, and it grows by 2*A*s*s when v grows by s; B and C
    // cancel out. With A = 1 and s = 1 the factor is 2: P goes from 5 to 7 and Q from 9 to 16,
    // which is 4 * 4.
    const int64_t factor = 2 * s * s;
    if (head->A.IsIntConst) {
        second = Par_MakeIntConstNode((int64_t)head->A.Value * factor, code);
    } else {
        // A coefficient that is not a constant is kept as the address of its node. Its product
        // with the factor is computed once in the preheader, and the loop only adds k.
        ILNode* a = IL_CopyTreeAlt(reinterpret_cast<const ILNode*>(head->A.Value));
        Object* k = new_temp(type);
        assign_in_preheader(k, ReducBinary(IL_MUL, type, a, Par_MakeIntConstNode(factor, code)));
        second = ReducNewUse(k);
    }
    /* after v's update: P = P + 2As^2, then Q = Q + P */
    advance_after(u, q, type, ReducNewUse(p));
    // Inserted second and therefore executed first: Q has to add the P that already belongs to the
    // new v.
    advance_after(u, p, type, second);
    ReducRewriteUses(head, q);
    InductionVar* n = ReducNewDerivedVar(iv, q, head);
    n->Flags |= IV_QUADRATIC;
    // P serves no use of its own; it is reached through the Partner of Q's variable.
    n->Partner = ReducNewDerivedVar(iv, p, head);
    ++ReductionNewVariables;
    return true;
}

bool reduce_conversion(InductionVar* iv, BasePoint* head)
{
    // The reduction goes ahead only with DO loop information or when ReducHasCountFrom accepts the
    // variable.
    if (!CflowHasDoLoopInfo(ReducCurrentLoop) && !ReducHasCountFrom(iv)) return leave_alone(iv, head);
    const TypePair type = IL_GetNodeType(head->Expression);
    const int32_t to = Attr_CodeOfType(type);
    /* a wider value follows v only while v moves one way */
    if (AttrByteSize(to) > 4 && !steps_have_one_sign(iv)) return leave_alone(iv, head);
    if (ReductionCounted + 1 > opt_mopt_max_count_of_gr_for_reduc) return leave_alone(iv, head);
    ReducTouchObject(iv->Object_);
    Object* n = new_temp(type);
    ILNode* conv = IL_NewNode(IL_CONV);
    IL_SetNodeType(conv, type.Attribute, type.TypeCode);
    ILNode* v0 = entry_value(iv, Attr_CodeOfType(iv->Object_->Type));
    IL_SetOp(conv, 1, v0);
    IL_SetParent(v0, conv);
    assign_in_preheader(n, conv);
    // Every update of v gets its own advance, so the copy stays in step between two updates of one
    // iteration as well. For a target of ATTR_FLOAT_8 the step becomes a floating constant: a step
    // of 4 adds 4.0.
    for (const BasePoint* u = iv->Updates; u; u = u->Next) {
        const int64_t step = (int64_t)u->C.Value;
        ILNode* k
            = to == ATTR_FLOAT_8 ? MakeFloatConstNode(ATTR_FLOAT_8, (double)step) : Par_MakeIntConstNode(step, to);
        advance_after(u, n, type, k);
    }
    ReducRewriteUses(head, n);
    ReducNewDerivedVar(iv, n, head);
    ++ReductionNewVariables;
    return true;
}

bool reduce_sum(InductionVar* iv, BasePoint* head)
{
    // For a sum, B holds the address of the partner variable and not a coefficient; ClassifySumUse
    // stores it there.
    auto* w = reinterpret_cast<InductionVar*>(head->B.Value);
    const BasePoint* u = iv->Updates;
    const BasePoint* uw = w->Updates;
    if (!u || u->Next || !uw || uw->Next || ReductionCounted + 1 > opt_mopt_max_count_of_gr_for_reduc)
        return leave_alone(iv, head);
    const TypePair type = IL_GetNodeType(head->Expression);
    const int32_t code = Attr_CodeOfType(type);
    ReducTouchObject(iv->Object_);
    ReducTouchObject(w->Object_);
    Object* n = new_temp(type);
    ILNode* init = assign_in_preheader(n, ReducBinary(IL_ADD, type, entry_value(iv, code), entry_value(w, code)));
    // The combined step is cut to 32 bits and wraps: steps 2 and 3 give 5, while INT32_MAX and 1
    // give INT32_MIN.
    const int64_t step = (int64_t)(int32_t)((int64_t)u->C.Value + (int64_t)uw->C.Value);
    // Both steps are added at v's update alone. Between the updates of v and w the new variable
    // differs from v + w, which is why ClassifySumUse refuses a read lying there.
    ILNode* update = advance_after(u, n, type, Par_MakeIntConstNode(step, code));
    ReducRewriteUses(head, n);
    /* the sum is an induction variable of its own: the walk reduces its uses
     * in turn (an element a[i + j] through a pointer) */
    InductionVar* s = ReducNewDerivedVar(iv, n, head);
    BasePoint* first = ReducNewBasePoint(BP_NONCONST_INIT);
    first->Use = IL_Op(init, 1);
    first->Expression = init;
    first->Block = ReducCurrentLoop->LoopPreheader;
    // Read from the assignment again, since folding may have left one constant: v0 = 2 and w0 = 5
    // arrive here as 7. The record then becomes a BP_COPY, the kind that entry_value and
    // MayLeaveTypeRange need for a known start.
    const ILNode* value = IL_Op(init, 2);
    if (value && IL_Kind(value) == IL_CONST && IsIntegerAttrCode(NodeAttrCode(value))
        && AttrByteSize(NodeAttrCode(value)) <= 4) {
        first->Kind = BP_COPY;
        first->C = ReducIntTerm(GetIntValueOfConst(value));
    }
    s->Initial = first;
    BasePoint* advance = ReducNewBasePoint(BP_UPDATE);
    advance->Use = IL_Op(update, 1);
    advance->Expression = update;
    advance->Block = u->Block;
    advance->C = ReducIntTerm(step);
    // With its own start and update record the sum meets the same tests as a variable found in the
    // source; advance is its only update.
    s->Updates = advance;
    ++ReductionNewVariables;
    return true;
}

} // namespace

/* Every use the base stands for reads the new variable n. */
void ReducRewriteUses(BasePoint* head, Object* n)
{
    for (BasePoint* m = head; m; m = m->Members) {
        ILNode* e = m->Expression;
        // The old tree is touched while it is still in place, then swapped out and discarded, and
        // the new read is registered last. m->Expression is not changed, so it must not be used as
        // a live tree afterwards.
        ReducTouchTree(e);
        ILNode* r = ReducNewUse(n);
        IL_SwapNodes(e, r);
        ReducDiscardTree(e);
        Register_RefPoints_Of_Tree(r);
    }
}

/* --- shapes -------------------------------------------------------------------- */

bool MatchQuadratic(ILNode* r, const ReducShape& shape, QuadraticForm* form)
{
    // What counts as the variable or as an invariant is decided by the caller's two predicates and
    // their context; a null node is neither.
    auto is_v = [&](const ILNode* n) { return n && shape.IsVariable(n, shape.Context); };
    auto is_inv = [&](const ILNode* n) { return n && !is_v(n) && shape.IsInvariant(n, shape.Context); };
    ILNode* p = IL_ParentThroughLinks(r);
    if (!p || !has_code(r, shape.Code) || !has_code(p, shape.Code)) return false;
    ReducTerm a = ReducIntTerm(1), b = ReducIntTerm(0);
    ILNode* n = nullptr;
    // This first step finds the square itself. It accepts v * v, (k * v) * v with A = k, (-v) * v
    // with A = -1, and v to the constant power 2. Both factors must have the type given in the
    // shape.
    if (IL_Kind(p) == IL_MUL) {
        ILNode* o = other_operand(p, r);
        if (is_v(o)) {
            n = p;
        } else if (is_inv(o)) {
            /* k * v, then (k * v) * v */
            ILNode* pp = IL_ParentThroughLinks(p);
            if (!pp || IL_Kind(pp) != IL_MUL || !has_code(pp, shape.Code) || !is_v(other_operand(pp, p))) return false;
            a = leaf_term(o);
            n = pp;
        } else {
            return false;
        }
    } else if (IL_Kind(p) == IL_MINUS) {
        /* (-v) * v */
        ILNode* pp = IL_ParentThroughLinks(p);
        if (!pp || IL_Kind(pp) != IL_MUL || !has_code(pp, shape.Code) || !is_v(other_operand(pp, p))) return false;
        a = ReducIntTerm(-1);
        n = pp;
    } else if (IL_Kind(p) == IL_POW) {
        const ILNode* e = IL_Op(p, 2);
        if (IL_Op(p, 1) != r || !e || IL_Kind(e) != IL_CONST || !IsIntegerAttrCode(NodeAttrCode(e))
            || GetIntValueOfConst(e) != 2)
            return false;
        n = p;
    } else {
        return false;
    }
    // Climbs as long as the parent still gives a quadratic form of the same type, so the largest
    // such expression is returned. From v * v in (v * v + 3 * v) + c it passes the first sum with
    // B = 3 and the second with A and B unchanged. A stop at any level keeps what was matched
    // below it.
    for (ILNode* up = IL_ParentThroughLinks(n); up && has_code(up, shape.Code); up = IL_ParentThroughLinks(n)) {
        const int32_t k = IL_Kind(up);
        ILNode* o = other_operand(up, n);
        if (!o) break;
        if (k == IL_MUL) {
            /* k * (v * v) */
            if (!is_inv(o) || !is_int(a, 1) || !is_int(b, 0)) break;
            a = leaf_term(o);
        } else if (k == IL_ADD || (k == IL_SUB && IL_Op(up, 1) == n)) {
            // The addend is recorded in neither A nor B; it stays inside the returned expression,
            // from which the start values are computed. A difference is accepted only with the
            // form on the left and an invariant on the right.
            if (is_inv(o)) {
                /* an addend of an index stays the index's */
                if (is_index(IL_ParentThroughLinks(up))) break;
            } else if (k == IL_ADD && is_int(b, 0) && is_v(o)) {
                b = ReducIntTerm(1);
            } else if (k == IL_ADD && is_int(b, 0) && IL_Kind(o) == IL_MUL && has_code(o, shape.Code)
                && (is_v(IL_Op(o, 1)) ? is_inv(IL_Op(o, 2)) : is_v(IL_Op(o, 2)) && is_inv(IL_Op(o, 1)))) {
                b = leaf_term(is_v(IL_Op(o, 1)) ? IL_Op(o, 2) : IL_Op(o, 1));
            } else {
                break;
            }
        } else {
            break;
        }
        n = up;
    }
    form->Expression = n;
    form->A = a;
    form->B = b;
    return true;
}

bool IsReducibleConversion(int32_t from, int32_t to)
{
    // Only 4-byte integers are converted. The step from signed to unsigned of the same size counts
    // as a conversion, the same type does not.
    if (from != ATTR_SIGNED_INT_4 && from != ATTR_UNSIGNED_INT_4) return false;
    switch (to) {
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_FLOAT_8:
        return to != from;
    default:
        return false;
    }
}

bool ReducConstantLoopLength(const InductionVar* list, int64_t* trips)
{
    if (CflowIsLoopLengthConstant(ReducCurrentLoop)) {
        *trips = CflowPredictedLoopLength(ReducCurrentLoop);
        return true;
    }
    // Without a length from the flow analysis, any variable of the list with a constant start and
    // a constant loop test can supply it. A variable that does not qualify is passed over and the
    // next one is tried.
    for (const InductionVar* v = list; v; v = v->Next) {
        const BasePoint* test = v->LoopTest;
        if (!test || !test->C.IsIntConst || !v->Initial || v->Initial->Kind != BP_COPY || !v->Updates || !test->Block
            || IL_Kind(test->Expression) != IL_COMP)
            continue;
        int64_t step = 0;
        // The trip count needs the movement of one whole iteration: updates by 1 and by 3 count as
        // a step of 4.
        for (const BasePoint* u = v->Updates; u; u = u->Next) step += (int64_t)u->C.Value;
        /* the comparison that keeps the loop running */
        const BBlockEdge* inside = nullptr;
        for (const BBlockEdge* e = test->Block->HeadSuccList; e && !inside; e = e->Next)
            if (in_this_loop(e->BBlock_)) inside = e;
        if (!inside || (inside->Kind != EDGE_TAKEN && inside->Kind != EDGE_NOT_TAKEN)) continue;
        int32_t kind = (int32_t)(IL_Word32(test->Expression, 3) & 0xF);
        if (kind != COND_GT && kind != COND_LT && kind != COND_GE && kind != COND_LE) continue;
        // When the branch not taken stays in the loop, the condition as written is the one that
        // leaves it. A test i >= 100 that jumps out is therefore counted as i < 100.
        if (inside->Kind != EDGE_TAKEN) kind = ReducNegatedComparison(kind);
        const int32_t code = Attr_CodeOfType(v->Object_->Type);
        const bool is_unsigned = min_of(code) == 0;
        if (ReducConstantTripCount(
                kind, (int64_t)v->Initial->C.Value, (int64_t)test->C.Value, step, is_unsigned, true, trips))
            return true;
    }
    return false;
}

bool MayLeaveTypeRange(const InductionVar* v, const InductionVar* list)
{
    // A missing entry is an internal error, not a reason to answer true.
    if (!v) LogicalError("MOPT/ReducUses", __LINE__, 1, "I.V.エントリが空", nullptr);
    int64_t trips = 0;
    // True also stands for not known: without a constant start, one single constant step and a
    // constant trip count, the caller has to assume that the range may be left.
    if ((v->Flags & IV_FOLLOWS) || !v->Initial || v->Initial->Kind != BP_COPY || !v->Initial->C.IsIntConst
        || !v->Updates || v->Updates->Next || !v->Updates->C.IsIntConst || !ReducConstantLoopLength(list, &trips))
        return true;
    // With one constant step the value moves in a straight line, so the end value decides. Start
    // 0, step 4 and 100 trips end at 400, which fits 2 bytes but not 1.
    const int64_t final_value = (int64_t)v->Updates->C.Value * trips + (int64_t)v->Initial->C.Value;
    const int32_t code = Attr_CodeOfType(v->Object_->Type);
    return final_value < min_of(code) || final_value > max_of(code);
}

/* --- classification ------------------------------------------------------------- */

bool IsInsideQuadraticUse(const InductionVar* iv, const ILNode* node)
{
    for (const BasePoint* u = iv->Uses; u; u = u->Next)
        if (u->Kind == BP_QUADRATIC && ContainsNodeInArith(u->Expression, node)) return true;
    return false;
}

void ClassifyQuadraticUses(InductionVar* iv)
{
    const BasePoint* u = iv->Updates;
    // The same condition as in reduce_quadratic; testing it here avoids records that would be
    // given up later.
    if (!u || u->Next || !u->C.IsIntConst) return;
    const ReducShape shape { is_variable_ref, is_invariant_operand, iv->Object_, Attr_CodeOfType(iv->Object_->Type) };
    for (RefBlock* rb = iv->Object_->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_this_loop(rb->BBlock) || RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            QuadraticForm form {};
            // The second v of a v * v already recorded is skipped here, so one square does not
            // give two records.
            if (!is_variable_ref(r, iv->Object_) || IsInsideQuadraticUse(iv, r) || !MatchQuadratic(r, shape, &form))
                continue;
            /* an earlier form inside this one goes */
            for (BasePoint** link = &iv->Uses; *link;) {
                if ((*link)->Kind == BP_QUADRATIC && ContainsNodeInArith(form.Expression, (*link)->Expression))
                    *link = (*link)->Next;
                else
                    link = &(*link)->Next;
            }
            BasePoint* bp = ReducNewUsePoint(BP_QUADRATIC, r, form.Expression);
            bp->A = form.A;
            bp->B = form.B;
            // C stays 0 even when the expression has an invariant addend, because that addend is
            // part of Expression.
            bp->C = ReducIntTerm(0);
            bp->Next = iv->Uses;
            iv->Uses = bp;
        }
    }
}

BasePoint* ClassifyConversionUse(ILNode* r)
{
    ILNode* p = IL_ParentThroughLinks(r);
    if (!p || IL_Kind(p) != IL_CONV || IL_Op(p, 1) != r || !IsReducibleConversion(NodeAttrCode(r), NodeAttrCode(p)))
        return nullptr;
    if (Attr_KindOfType(IL_GetNodeType(p)) == ATTR_KIND_FLOAT && opt_mopt_no_reduction_of_conv_to_float) return nullptr;
    BasePoint* bp = ReducNewUsePoint(BP_CONVERSION, r, p);
    // B carries the type code converted to, not a factor of the value.
    bp->B = ReducIntTerm(NodeAttrCode(p));
    bp->C = ReducIntTerm(0);
    return bp;
}

BasePoint* ClassifySumUse(ILNode* r, InductionVar* iv, InductionVar* list)
{
    ILNode* p = IL_ParentThroughLinks(r);
    const int32_t code = Attr_CodeOfType(iv->Object_->Type);
    if (!p || IL_Kind(p) != IL_ADD || !has_code(p, code) || !has_code(r, code)) return nullptr;
    ILNode* o = other_operand(p, r);
    if (!o || (IL_Kind(o) != IL_OPT_ID && IL_Kind(o) != IL_OPT_TEMP) || !RP(o) || RP(o)->Object == iv->Object_
        || !has_code(o, code) || RP_Type(RP(o)) != TRUE_REF)
        return nullptr;
    InductionVar* w = nullptr;
    // The search ends at iv, so only variables ahead of it in the list can be partners. A sum v +
    // w is thus recorded for the later of the two and not a second time for the earlier.
    for (InductionVar* x = list; x && x != iv && !w; x = x->Next)
        if (x->Object_ == RP(o)->Object) w = x;
    if (!w || (iv->Flags & IV_FOLLOWS) || (w->Flags & IV_FOLLOWS) || (w->Flags & IV_MADE_HERE)) return nullptr;
    const BasePoint* uv = iv->Updates;
    const BasePoint* uw = w->Updates;
    // Either variable leaving its type's range, or not being provably inside it, rules the sum
    // out.
    if (!uv || uv->Next || !uw || uw->Next || MayLeaveTypeRange(iv, list) || MayLeaveTypeRange(w, list)) return nullptr;
    BasePoint* bp = ReducNewUsePoint(BP_SUM, r, p);
    if (!bp->Block) return nullptr;
    // The read must come after both updates or before both. With i = i + 1; x = i + j; j = j + 1
    // neither test holds, and the use is refused.
    const bool after = IsEvaluatedAfter(bp, uv) && IsEvaluatedAfter(bp, uw);
    const bool before = IsEvaluatedAfter(uv, bp) && IsEvaluatedAfter(uw, bp);
    if (!after && !before) return nullptr;
    bp->B = ReducTerm { 0, 0, reinterpret_cast<intptr_t>(w) };
    bp->C = ReducTerm { 0, 0, reinterpret_cast<intptr_t>(w->Object_) };
    return bp;
}

bool IsSameOtherUse(const BasePoint* a, const BasePoint* b)
{
    // For sums the partner recorded in B has to agree as well as the expression tree.
    return a->Kind == b->Kind && IsSameExpressionTree(a->Expression, b->Expression)
        && (a->Kind != BP_SUM || a->B.Value == b->B.Value);
}

bool ReduceOtherUse(InductionVar* iv, BasePoint* head)
{
    // False is returned only for a kind not handled here; a base that was given up still returns
    // true.
    switch (head->Kind) {
    case BP_QUADRATIC:
        return reduce_quadratic(iv, head);
    case BP_CONVERSION:
        return reduce_conversion(iv, head);
    case BP_SUM:
        return reduce_sum(iv, head);
    default:
        return false;
    }
}
