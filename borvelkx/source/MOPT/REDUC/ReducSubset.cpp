/*
 * Subset elements and the order and sharing tests of the array subsets of
 * the induction-variable reduction.
 */
#include "MD/md_cpu.h"
#include "MOPT/REDUC/reduc_subset.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduction.h"
#include "Option/kx_option.h"

// Describes array elements that may be addressed from one common pointer and answers the questions
// needed to group and order them. NewSubsetElement takes the displacement and a base class from an
// index node; CanShareBase compares these two between the head of a subset and a candidate.
// IsEvaluatedAfter and IsElementBefore order records by control flow and statement position. The
// limits and the ordering depend on the target options and on MD_CpuIsKxm.
static_assert(sizeof(SubsetElement) <= REDUC_RECORD_BYTES, "SubsetElement outgrows its work memory");

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducSubset", line, 1, text, nullptr); }

bool is_index(const ILNode* x) { return x && (IL_Kind(x) == IL_BYTE_INDEX || IL_Kind(x) == IL_SCALE_INDEX); }

bool is_named_base(const ILNode* n) { return n && (IL_Kind(n) == IL_ARRAY_BASE || IL_Kind(n) == IL_OPT_ID); }

// Three results: 0 for a named base or a temporary assigned one, the address of x's Object for a
// temporary defined as array base + x, and -1 when nothing is known. Which array is named is not
// part of the class: &a + x and &b + x get the same value.
intptr_t base_class(ILNode* base)
{
    if (is_named_base(base)) return 0;
    if (!base || IL_Kind(base) != IL_OPT_TEMP) return -1;
    ILNode* def = FindTempDefinition(base);
    ILNode* value = def ? IL_Op(def, 2) : nullptr;
    if (!value) return -1;
    if (is_named_base(value)) return 0;
    if (IL_Kind(value) == IL_ADD) {
        ILNode* a = IL_Op(value, 1);
        ILNode* b = IL_Op(value, 2);
        if (a && b && IL_Kind(a) == IL_ARRAY_BASE && IL_Kind(b) == IL_OPT_TEMP && RP(b))
            return reinterpret_cast<intptr_t>(RP(b)->Object);
        if (a && b && IL_Kind(b) == IL_ARRAY_BASE && IL_Kind(a) == IL_OPT_TEMP && RP(a))
            return reinterpret_cast<intptr_t>(RP(a)->Object);
    }
    return -1;
}

// Null when operand 3 is missing or is no reference; IsSameArray then falls back on the base
// symbols.
const Object* storage_object(const ILNode* x)
{
    const ILNode* leaf = IL_Op(x, 3);
    return leaf && Dflow_IsRefNode(leaf) && RP(leaf) ? RP(leaf)->Object : nullptr;
}

bool is_store(const BasePoint* b) { return (b->Flags & 0x20) != 0; }

} // namespace

SubsetElement* NewSubsetElement(BasePoint* base)
{
    ILNode* x = base->Expression;
    if (!is_index(x)) fail(__LINE__, "Indexノードでない");
    auto* e = static_cast<SubsetElement*>(newReducMemory(MEM_SUBSET));
    *e = SubsetElement {};
    e->Base = base;
    e->Displacement = (int64_t)IL_Word32(x, IL_WORD_BYTE);
    e->BaseClass = base_class(IL_Op(x, 1));
    return e;
}

// Any one of three proofs is enough: the same storage object with equal base trees, array bases of
// the same symbol, or two parts of one complex parent.
bool IsSameArray(const BasePoint* a, const BasePoint* b)
{
    const ILNode* x = a->Expression;
    const ILNode* y = b->Expression;
    const Object* ox = storage_object(x);
    const Object* oy = storage_object(y);
    if (ox && ox == oy && IsSameExpressionTree(IL_Op(x, 1), IL_Op(y, 1))) return true;
    const ILNode* bx = IL_Op(x, 1);
    const ILNode* by = IL_Op(y, 1);
    if (bx && by && IL_Kind(bx) == IL_ARRAY_BASE && IL_Kind(by) == IL_ARRAY_BASE
        && IL_Word(bx, IL_WORD_SYMBOL) == IL_Word(by, IL_WORD_SYMBOL))
        return true;
    /* the real and imaginary parts of one complex variable */
    if (ox && oy && ox->Parent && ox->Parent == oy->Parent) {
        // The range test relies on the complex type codes lying next to each other.
        const int32_t code = Attr_CodeOfType(ox->Parent->Type);
        if (code >= ATTR_COMPLEX_8 && code <= ATTR_COMPLEX_32) return true;
    }
    return false;
}

bool IsSubsetDisplacementInRange(int64_t d, const ILNode* node)
{
    if (d < 0) return false;
    const int32_t code = NodeAttrCode(node);
    const bool kxm = MD_CpuIsKxm();
    // With the test option on, the option values replace the built-in limits altogether, and a
    // type without a case is refused.
    if (opt_mopt_enable_test_value_at_subset_routine) {
        switch (code) {
        case ATTR_SIGNED_INT_1:
        case ATTR_UNSIGNED_INT_1:
            return d <= opt_mopt_subset_routine_test_max_value_for_byte;
        case ATTR_SIGNED_INT_2:
        case ATTR_UNSIGNED_INT_2:
            return d <= opt_mopt_subset_routine_test_max_value_for_word;
        case ATTR_SIGNED_INT_4:
        case ATTR_UNSIGNED_INT_4:
            return d <= opt_mopt_subset_routine_test_max_value_for_long;
        case ATTR_SIGNED_INT_8:
        case ATTR_UNSIGNED_INT_8:
            return d <= opt_mopt_subset_routine_test_max_value_for_longlong;
        case ATTR_FLOAT_4:
            return d <= opt_mopt_subset_routine_test_max_value_for_f4;
        case ATTR_FLOAT_8:
            return d <= opt_mopt_subset_routine_test_max_value_for_f8;
        default:
            return false;
        }
    }
    // The limits are 4095 or 15 times the element size. A 4-byte integer at distance 64 is thus
    // refused with the limit 60 and accepted with 16380. Other types take the general displacement
    // test.
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
        return d <= (kxm ? 4095 : 15);
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
        return d <= (kxm ? 8190 : 30);
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
        return d <= (kxm ? 16380 : 60);
    default:
        return IsDisplacementInRange(d, node);
    }
}

bool CanShareBase(const SubsetElement* head, const SubsetElement* e)
{
    if (head->BaseClass == -1 || e->BaseClass == -1 || head->BaseClass != e->BaseClass) return false;
    // The distance is measured from the head, so the order of the arguments matters: head 8 and
    // element 24 give 16, the reverse gives -16, which IsSubsetDisplacementInRange refuses.
    const int64_t d = e->Displacement - head->Displacement;
    // Refuses a distance that does not survive the cut to 32 bits.
    if (d != (int64_t)(int32_t)d) return false;
    const ILNode* x = head->Base->Expression;
    if (!(opt_mopt_use_advanced_subset_routine_at_reduction ? IsSubsetDisplacementInRange(d, x)
                                                            : IsDisplacementInRange(d, x)))
        return false;
    const int32_t code = NodeAttrCode(e->Base->Expression);
    // For integers of 4 bytes or more in this mode the distance must be a multiple of 4: 8 passes,
    // 6 does not.
    if (opt_mopt_ppc && opt_lilgen_64bit_inst && d % 4 != 0 && IsIntegerAttrCode(code) && AttrByteSize(code) >= 4)
        return false;
    return true;
}

bool IsElementAlwaysExecuted(const SubsetElement* e)
{
    return IsAlwaysExecutedInLoop(e->Base->Block, ReducCurrentLoop);
}

// Across blocks, a is after b when b's block dominates a's, or when a's block postdominates b's
// and has the higher DFN_No. False means only that the order is not proved, so callers test both
// directions.
bool IsEvaluatedAfter(const BasePoint* a, const BasePoint* b)
{
    if (a->Block != b->Block)
        return (CflowIsPostDominator(a->Block, b->Block) && b->Block->Ext->DFN_No < a->Block->Ext->DFN_No)
            || CflowIsDominator(b->Block, a->Block);
    const ILNode* sa = IL_GetStmtHead(a->Expression);
    const ILNode* sb = IL_GetStmtHead(b->Expression);
    // Within one statement the store comes last, so nothing in it counts as evaluated after its
    // store.
    if (sa == sb) return !is_store(b);
    return CflowIsStmtBefore(b->Expression, a->Expression) != 0;
}

// The two modes sort in opposite directions. In the ppc mode the earlier statement goes first and
// a store follows the other references of its statement; otherwise the later statement goes first
// and the store leads.
bool IsElementBefore(const SubsetElement* e1, const SubsetElement* e2)
{
    const BasePoint* a = e1->Base;
    const BasePoint* b = e2->Base;
    const bool ppc = opt_mopt_ppc && !opt_mopt_reduction_for_kx;
    if (a->Block != b->Block)
        return ppc ? CflowIsBackwardBBlock(a->Block, b->Block) != 0 : CflowIsBackwardBBlock(b->Block, a->Block) != 0;
    const bool same_stmt = IL_GetStmtHead(a->Expression) == IL_GetStmtHead(b->Expression);
    if (ppc) return same_stmt ? is_store(b) : CflowIsStmtBefore(a->Expression, b->Expression) != 0;
    return same_stmt ? is_store(a) : CflowIsStmtBefore(b->Expression, a->Expression) != 0;
}

bool SubsetHasIntegerStore(const SubsetElement* e)
{
    // The walk starts at e, so elements ahead of it in the chain are not looked at; a null e gives
    // false.
    for (; e; e = e->NextInSubset)
        if (e->Base && (e->Base->Flags & 0x8)) return true;
    return false;
}

bool IsStepNotDisplacement(const BasePoint* update, const BasePoint* base)
{
    if (!update->C.IsIntConst) return true;
    const ILNode* x = base->Expression;
    if (!is_index(x)) fail(__LINE__, "Indexノードでない");
    int64_t step = (int64_t)update->C.Value;
    // The step of a scaled index counts elements: step 3 with scale 4 is tested as 12 bytes.
    if (IL_Kind(x) == IL_SCALE_INDEX) step *= GetIndexScale(x);
    return !IsDisplacementInRange(step, x);
}
