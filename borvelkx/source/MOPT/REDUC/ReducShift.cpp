/*
 * Shifts of an induction variable rewritten as products, and the unsigned
 * product (unsigned)v * K as a linear use (see reduc_shift.h).
 *
 * v << s and v * (1 << s) have the same bits for every v of the type, the
 * negative ones included, whenever the count is one the type's shift takes
 * from 0 to its width less 1: a constant count outside that range is left
 * alone.  A count that is not a constant gives the factor (1 << s) computed
 * once by the same shift of the value's type, so the product keeps whatever
 * the shift gives for that count.
 */
#include "MOPT/REDUC/reduc_shift.h"

#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduc_build.h"
#include "MOPT/REDUC/reduc_uses.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_build.h"

namespace {

bool is_plain_int(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed && IsIntTypeUpTo4Bytes(NodeAttrCode(n));
}

bool is_ref(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }

bool has_wrapping_record(const BasePoint* head)
{
    for (const BasePoint* m = head; m; m = m->Members)
        for (const BasePoint* s = m; s; s = s->SameValue)
            if (s->Flags & REDUC_BP_WRAPS) return true;
    return false;
}

} // namespace

void ReplaceBinaryNodeKind(ILNode** node, int32_t kind)
{
    ILNode* n = *node;
    if (!n || IL_Shape(n) != IL_SHAPE_BINARY || IL_ShapeOfKind(kind) != IL_SHAPE_BINARY
        || IL_BlockBytes(IL_Kind(n)) != IL_BlockBytes(kind))
        LogicalError("MOPT/ReducShift", __LINE__, 1, "２項ノードでない", nullptr);
    IL_SetHeader(n, (IL_Header(n) & ~0x3FFu) | (uint32_t)kind);
}

bool ReducRewriteShiftUse(ILNode* r, Object* v)
{
    ILNode* p = IL_ParentThroughLinks(r);
    if (!p || IL_Kind(p) != IL_LSHIFT || IL_Op(p, 1) != r || !is_plain_int(r) || !is_plain_int(p)) return false;
    const int32_t code = NodeAttrCode(p);
    ILNode* s = IL_Op(p, 2);
    if (NodeAttrCode(r) != code || !is_plain_int(s) || ReducIsRefOf(s, v) || !IsInvariantLeaf(s)
        || TreeHasUnoptimizableRef(s))
        return false;
    ILNode* factor;
    if (IL_Kind(s) == IL_CONST) {
        const int64_t count = GetIntValueOfConst(s);
        if (count < 0 || count >= 8 * AttrByteSize(code)) return false;
        factor = Par_MakeIntConstNode((int64_t)1 << count, code);
    } else if (is_ref(s)) {
        /* (1 << s) once, in the value's type: a narrower count's type would
         * lose the factor's high bits */
        ILNode* count = IL_CopyTreeAlt(s);
        ReducTouchTree(count);
        ILNode* one = Par_MakeIntConstNode(1, code);
        ILNode* def = GetPreheaderTemp(ReducBinary(IL_LSHIFT, IL_GetNodeType(p), one, count));
        Object* t = RP(def)->Object;
        ReducTouchObject(t);
        factor = ReducNewUse(t);
    } else {
        return false;
    }
    ReducTouchTree(p);
    ReplaceBinaryNodeKind(&p, IL_MUL);
    IL_SwapNodes(s, factor);
    ReducDiscardTree(s);
    if (Dflow_IsRefNode(factor)) Register_RefPoints_Of_Tree(factor);
    return true;
}

BasePoint* ReducClassifyMulConv(ILNode* r)
{
    if (!opt_mopt_reduction_for_mul_conv || !is_ref(r) || NodeAttrCode(r) != ATTR_SIGNED_INT_4) return nullptr;
    ILNode* conv = IL_ParentThroughLinks(r);
    if (!conv || IL_Kind(conv) != IL_CONV || IL_Op(conv, 1) != r || NodeAttrCode(conv) != ATTR_UNSIGNED_INT_4)
        return nullptr;
    ILNode* mul = IL_ParentThroughLinks(conv);
    if (!mul || IL_Kind(mul) != IL_MUL || NodeAttrCode(mul) != ATTR_UNSIGNED_INT_4) return nullptr;
    int32_t position = 0;
    const ILNode* k = Hopt_GetSiblingOperand(conv, &position);
    if (!k || IL_Kind(k) != IL_CONST || NodeAttrCode(k) != ATTR_UNSIGNED_INT_4) return nullptr;
    BasePoint* bp = ReducNewUsePoint(BP_LINEAR, r, mul);
    bp->B = ReducIntTerm(GetIntValueOfConst(k));
    bp->C = ReducIntTerm(0);
    bp->Flags |= REDUC_BP_WRAPS;
    return bp;
}

ILNode* ReducLinearOperandUse(Object* v, const BasePoint* head)
{
    ILNode* use = ReducNewUse(v);
    const TypePair type = IL_GetNodeType(head->Expression);
    if (Attr_CodeOfType(type) == Attr_CodeOfType(v->Type)) return use;
    ILNode* conv = IL_NewNode(IL_CONV);
    IL_SetNodeType(conv, type.Attribute, type.TypeCode);
    IL_SetOp(conv, 1, use);
    IL_SetParent(use, conv);
    return conv;
}

bool ReducSameLinearType(const BasePoint* a, const BasePoint* b)
{
    return NodeAttrCode(a->Expression) == NodeAttrCode(b->Expression);
}

bool ReducDerivedMayWrap(const InductionVar* v, const InductionVar* d, const InductionVar* list)
{
    const BasePoint* origin = d->Origin;
    if (!origin || !has_wrapping_record(origin)) return false;
    const int32_t code = Attr_CodeOfType(d->Object_->Type);
    if (!IsIntTypeUpTo4Bytes(code) || !origin->B.IsIntConst || !origin->C.IsIntConst || !v->Initial
        || v->Initial->Kind != BP_COPY || !v->Initial->C.IsIntConst)
        return true;
    int64_t up = 0, down = 0;
    for (const BasePoint* u = v->Updates; u; u = u->Next) {
        if (!u->C.IsIntConst) return true;
        const int64_t c = (int64_t)u->C.Value;
        (c < 0 ? down : up) += c < 0 ? -c : c;
    }
    int64_t trips = 0;
    if (!ReducConstantLoopLength(list, &trips) || trips < 0 || trips > INT32_MAX) return true;
    /* after k iterations v lies between v0 - k * down and v0 + k * up, and
     * within one iteration the partial sums of the steps stay inside one more */
    const int64_t v0 = (int64_t)v->Initial->C.Value;
    const int64_t b = (int64_t)origin->B.Value;
    const int64_t c = (int64_t)origin->C.Value;
    int64_t low = 0, high = 0;
    if (__builtin_mul_overflow(trips + 1, down, &low) || __builtin_mul_overflow(trips + 1, up, &high)
        || low > ((int64_t)1 << 40) || high > ((int64_t)1 << 40))
        return true;
    for (const int64_t x : { v0 - low, v0 + high }) {
        int64_t value = 0;
        if (__builtin_mul_overflow(b, x, &value) || __builtin_add_overflow(value, c, &value)
            || !IsValueInIntRange(value, code))
            return true;
    }
    return false;
}
