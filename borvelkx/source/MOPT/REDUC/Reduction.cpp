/*
 * Induction-variable reduction of one loop (strength reduction of element
 * addresses).
 *
 * Per loop, after loop-invariant code motion: the register estimate over the
 * loop's variable list (Counted, Uncounted), the basic induction variables
 * (integers of 4 bytes changed in the loop only by v = v +- c with a constant
 * c, in statements run on every iteration), the classification of their uses
 * and the reduction of the indexed element addresses SCALE_INDEX(b, v) and
 * BYTE_INDEX(b, v) whose base b is invariant: the accesses of one base and one
 * scale share a new pointer N = b + scale * v, assigned at the end of the
 * preheader and advanced by scale * c right after every update of v, and each
 * access becomes an access through N at a constant displacement.  N equals the
 * old address at every point of the loop, whatever path an iteration takes.
 * The old variable keeps its test and its updates.
 */
#include "IL_Tree/il_walk.h"
#include "BackMain/checked_arith.h"
#include "MOPT/REDUC/reduction.h"

#include <cstdio>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduc_build.h"
#include "MOPT/REDUC/reduc_copies.h"
#include "MOPT/REDUC/reduc_cost.h"
#include "MOPT/REDUC/reduc_groups.h"
#include "MOPT/REDUC/reduc_hoist.h"
#include "MOPT/REDUC/reduc_ifconv.h"
#include "MOPT/REDUC/reduc_refs.h"
#include "MOPT/REDUC/reduc_reuse.h"
#include "MOPT/REDUC/reduc_shift.h"
#include "MOPT/REDUC/reduc_subset.h"
#include "MOPT/REDUC/reduc_uses.h"
#include "MOPT/base_commonning.h"
#include "MOPT/code_motion.h"
#include "MOPT/deadcode.h"
#include "MOPT/index_form.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_services.h"

int32_t ReductionCounted;
int32_t ReductionUncounted;
int32_t ReductionNewVariables;

static_assert(sizeof(InductionVar) <= REDUC_RECORD_BYTES, "InductionVar outgrows its work memory");
static_assert(sizeof(BasePoint) <= REDUC_RECORD_BYTES, "BasePoint outgrows its work memory");

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Reduction", line, 1, text, nullptr); }

/* --- pass state (one loop at a time) --------------------------------------- */
Loop* current_loop;
InductionVar* iv_head;
InductionVar* iv_tail;
ReducCandidate* candidates;
TypePair pointer_type;
/* the Objects the pass changed or made, re-analysed at the end */
enum { MAX_TOUCHED = 256 };
Object* touched[MAX_TOUCHED];
int32_t touched_count;
bool touched_overflow;
TypePair unsigned_type;
/* the block of the loop's test, when it is a post-test loop */
BBlock* post_test_block;
/* the loop-count branch: the count variable's preheader definition, its
 * object and constant value, the variable whose test it replaced and that
 * test, freed at the end */
ILNode* loop_count_def;
Object* count_object;
bool count_is_constant;
int64_t constant_count;
InductionVar* count_variable;
ILNode* old_loop_test;
/* per variable: its value on entry and the count before the loop, copied in
 * the preheader for the final values */
Object* entry_copy;
Object* count_copy;

void touch(Object* o)
{
    if (!o) return;
    for (int32_t i = 0; i < touched_count; ++i)
        if (touched[i] == o) return;
    if (touched_count < MAX_TOUCHED)
        touched[touched_count++] = o;
    else
        touched_overflow = true;
}

void touch_tree(ILNode* tree)
{
    if (!tree) return;
    if (Dflow_IsRefNode(tree) && RP(tree)) touch(RP(tree)->Object);
    const int32_t k = IL_Kind(tree);
    if (k == IL_SCALE_INDEX || k == IL_BYTE_INDEX || k == IL_INDIRECT) {
        touch_tree(IL_Op(tree, 1));
        touch_tree(IL_Op(tree, 2));
        touch_tree(IL_Op(tree, 3));
        return;
    }
    if (IL_Shape(tree) == IL_SHAPE_UNARY || IL_Shape(tree) == IL_SHAPE_BINARY)
        IL_ForEachChild(tree, [](ILNode* c) { touch_tree(c); });
}

bool is_int4(TypePair t)
{
    const int32_t code = Attr_CodeOfType(t);
    return (code == ATTR_SIGNED_INT_4 || code == ATTR_UNSIGNED_INT_4) && !(t.TypeCode & TYPECODE_IS_POINTER);
}

bool is_int_up_to_4(TypePair t)
{
    const int32_t code = Attr_CodeOfType(t);
    return code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4 && !(t.TypeCode & TYPECODE_IS_POINTER);
}

bool in_this_loop(const BBlock* b) { return b && b->Ext && b->Ext->BelongingLoop == current_loop; }

BasePoint* new_base_point(int32_t kind)
{
    auto* bp = static_cast<BasePoint*>(newReducMemory(MEM_BASE_POINT));
    *bp = BasePoint {};
    bp->Kind = kind;
    bp->ListHead = bp;
    return bp;
}

/* A base point for the use r inside the expression, in the expression's block. */
BasePoint* new_use_point(int32_t kind, ILNode* r, ILNode* expression)
{
    BasePoint* bp = new_base_point(kind);
    bp->Use = r;
    bp->Expression = expression;
    bp->Block = IL_GetBBlockOfNode(expression);
    return bp;
}

InductionVar* new_induction_var(Object* o)
{
    auto* iv = static_cast<InductionVar*>(newReducMemory(MEM_INDUCTION_VAR));
    *iv = InductionVar {};
    iv->Object_ = o;
    if (iv_tail)
        iv_tail->Next = iv;
    else
        iv_head = iv;
    iv_tail = iv;
    ++ReductionCounted;
    return iv;
}

/* --- register estimate and candidates -------------------------------------- */

int32_t references_in_loop(const Object* o)
{
    int32_t count = 0;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        bool member = false;
        for (const BBlockListNode* n = current_loop->BBlockList; n && !member; n = n->next)
            member = n->block == rb->BBlock;
        if (!member) continue;
        const RefBlock* refs = RB_StandInRefs(rb);
        if (!refs) fail(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = refs->FirstRefPoint; r; r = RP(r)->NextRef) ++count;
    }
    return count;
}

void estimate_registers()
{
    ReductionCounted = ReductionUncounted = 0;
    candidates = nullptr;
    for (const LoopVariableCell* c = LoopMopt(current_loop)->VariableList; c; c = c->Next) {
        Object* o = c->Object_;
        switch (c->Kind) {
        case VAR_INVARIANT:
            if (is_int_up_to_4(o->Type)) {
                if (IsCountedReferenceCount(references_in_loop(o)))
                    ++ReductionCounted;
                else
                    ++ReductionUncounted;
            }
            break;
        case VAR_ARRAY:
            for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
                if (!in_this_loop(rb->BBlock) || RB_Is(rb, RBF_RefPointIsOmitted)) continue;
                for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                    ILNode* t = RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r;
                    AddIndexedAddress(t);
                }
            }
            break;
        case VAR_VARIANT:
            if (is_int_up_to_4(o->Type)) {
                ++ReductionCounted;
                if (ReducListCell* updates = FindInductionUpdates(o, current_loop)) {
                    auto* cell = static_cast<ReducCandidate*>(newReducMemory(MEM_CANDIDATE));
                    cell->Object_ = o;
                    cell->Updates = updates;
                    cell->Next = candidates;
                    candidates = cell;
                }
            }
            break;
        default:
            fail(__LINE__, "ループ内に変な変数がある");
        }
    }
    if (opt_mopt_tabledump)
        std::fprintf(MOPT_DumpToFile(2), "Loop#%3d:  Counted = %3d,  Uncounted = %3d,  ", (int)current_loop->LoopNumber,
            (int)ReductionCounted, (int)ReductionUncounted);
}

/* --- induction variables, their updates and initial values ------------------ */

/* The update v = v + c or v = v - c with an integer constant c: its record,
 * term C the signed increment; null for any other update. */
BasePoint* classify_update(ILNode* assign, Object* o)
{
    ILNode* target = IL_Op(assign, 1);
    ILNode* value = IL_Op(assign, 2);
    if (!ReducIsRefOf(target, o) || RP_Type(RP(target)) != TRUE_REF || !value) return nullptr;
    const int32_t k = IL_Kind(value);
    if ((k != IL_ADD && k != IL_SUB) || !ReducIsRefOf(IL_Op(value, 1), o)) return nullptr;
    ILNode* step = IL_Op(value, 2);
    if (!step || IL_Kind(step) != IL_CONST || !IsIntegerAttrCode(NodeAttrCode(step))) return nullptr;
    if (NodeAttrCode(value) != Attr_CodeOfType(o->Type) || NodeAttrCode(IL_Op(value, 1)) != NodeAttrCode(value))
        return nullptr;
    const int64_t c = GetInt8ValueOfConst(step);
    BasePoint* bp = new_use_point(BP_UPDATE, target, assign);
    bp->C = ReducIntTerm(k == IL_ADD ? c : -c);
    return bp;
}

/* The single definition reaching the loop from its preheader, when it assigns
 * an integer constant: a BP_COPY record; otherwise BP_NONCONST_INIT. */
BasePoint* initial_value(Object* o)
{
    BBlock* pre = current_loop->LoopPreheader;
    BasePoint* bp = new_base_point(BP_NONCONST_INIT);
    if (Outside_Def_Reaches_BBlock_Exit(pre, o)) return bp;
    RefPointList* defs = ReachingDefs_At_BBlock_Exit(pre, o);
    if (!defs || defs->Count != 1 || !defs->First) return bp;
    ILNode* def = defs->First->RefNode;
    if (!def || Dflow_IsSideEffectRef(def) || RP_Type(RP(def)) != TRUE_REF) return bp;
    ILNode* p = IL_ParentThroughLinks(def);
    if (!p || IL_Kind(p) != IL_ASSIGN || IL_Op(p, 1) != def) return bp;
    bp->Use = def;
    bp->Expression = p;
    ILNode* value = IL_Op(p, 2);
    if (value && IL_Kind(value) == IL_CONST && IsIntegerAttrCode(NodeAttrCode(value))
        && AttrByteSize(NodeAttrCode(value)) <= 4) {
        bp->Kind = BP_COPY;
        bp->C = ReducIntTerm(GetIntValueOfConst(value));
    }
    return bp;
}

void find_induction_variables()
{
    for (ReducCandidate* c = candidates; c; c = c->Next) {
        Object* o = c->Object_;
        if (!is_int4(o->Type)) continue;
        InductionVar* iv = new_induction_var(o);
        for (ReducListCell* u = c->Updates; u; u = u->Next) {
            BasePoint* bp = classify_update(static_cast<ILNode*>(u->Item), o);
            if (!bp) {
                iv->GivenUp = 1;
                break;
            }
            bp->Next = iv->Updates;
            iv->Updates = bp;
        }
        iv->Initial = initial_value(o);
    }
}

/* --- use classification ------------------------------------------------------ */

/* v read in the other integer type of its width: (int)u of an unsigned u.
 * An address computed from it wraps as one computed from v. */
bool is_same_width_conversion_of(const ILNode* n, const Object* o)
{
    if (!n || IL_Kind(n) != IL_CONV || !ReducIsRefOf(IL_Op(n, 1), o)) return false;
    const int32_t from = NodeAttrCode(IL_Op(n, 1));
    const int32_t to = NodeAttrCode(n);
    return (from == ATTR_SIGNED_INT_4 || from == ATTR_UNSIGNED_INT_4)
        && (to == ATTR_SIGNED_INT_4 || to == ATTR_UNSIGNED_INT_4) && is_int4(IL_GetNodeType(n));
}

/* The index of an indexed address as B * v + A (bytes): v, v + k, v - k, v * k. */
bool linear_index(const ILNode* index, const Object* o, int64_t* b, int64_t* a)
{
    if (ReducIsRefOf(index, o) || is_same_width_conversion_of(index, o)) {
        *b = 1;
        *a = 0;
        return true;
    }
    if (!index || !IL_KindTable[IL_Kind(index)].typed || !is_int4(IL_GetNodeType(index))) return false;
    const int32_t k = IL_Kind(index);
    if (k != IL_ADD && k != IL_SUB && k != IL_MUL) return false;
    const ILNode* x = IL_Op(index, 1);
    const ILNode* c = IL_Op(index, 2);
    /* c + v and c * v as v + c and v * c */
    if (k != IL_SUB && c && ReducIsRefOf(c, o) && x && IL_Kind(x) == IL_CONST) {
        c = x;
        x = IL_Op(index, 2);
    }
    if (!ReducIsRefOf(x, o) || !c || IL_Kind(c) != IL_CONST || NodeAttrCode(x) != NodeAttrCode(index)) return false;
    const int64_t v = GetIntValueOfConst(c);
    if (k == IL_MUL) {
        *b = v;
        *a = 0;
    } else {
        *b = 1;
        *a = k == IL_ADD ? v : -v;
    }
    return true;
}

/* An indexed address whose value is the element's, not its address. */
bool is_accessed_value(const ILNode* x)
{
    const ILNode* p = IL_ParentThroughLinks(x);
    if (!p) return true;
    const int32_t k = IL_Kind(p);
    if (k == IL_ADDRESS) return false;
    if ((k == IL_ARG || k == IL_PARAM) && (IL_Word32(p, 2) & 1)) return false;
    return true;
}

/* The use r of v as the index of an element address with an invariant base:
 * a BP_ARRAY record (A the byte displacement, B the byte multiplier, C the
 * base tree). */
BasePoint* classify_array_use(ILNode* r, Object* o)
{
    ILNode* index = r;
    ILNode* x = IL_ParentThroughLinks(r);
    if (is_same_width_conversion_of(x, o)) {
        index = x;
        x = IL_ParentThroughLinks(x);
    }
    if (x && (IL_Kind(x) == IL_ADD || IL_Kind(x) == IL_SUB || IL_Kind(x) == IL_MUL)) {
        index = x;
        x = IL_ParentThroughLinks(x);
    }
    if (!x || (IL_Kind(x) != IL_SCALE_INDEX && IL_Kind(x) != IL_BYTE_INDEX) || IL_Op(x, 2) != index) return nullptr;
    int64_t b = 0, a = 0;
    if (!linear_index(index, o, &b, &a)) return nullptr;
    ILNode* base = IL_Op(x, 1);
    if (!base || !IsInvariantLeaf(base) || IL_Kind(base) == IL_CONST) return nullptr;
    if (!is_accessed_value(x) || TreeHasUnoptimizableRef(base)) return nullptr;
    /* an element of a packed array is packed by its array's name: through a
     * pointer it would be read as an aligned one */
    if (IsPackedIndexAccess(x)) return nullptr;
    const int64_t scale = IL_Kind(x) == IL_SCALE_INDEX ? GetIndexScale(x) : 1;
    if (scale <= 0) return nullptr;
    BasePoint* bp = new_use_point(BP_ARRAY, r, x);
    bp->A = ReducIntTerm((int64_t)IL_Word32(x, IL_WORD_BYTE) + a * scale);
    bp->B = ReducIntTerm(b * scale);
    bp->C = ReducTerm { 0, IL_Kind(base) == IL_ARRAY_BASE, reinterpret_cast<intptr_t>(base) };
    if (IsAssignDestination(x)) bp->Flags |= 0x20;
    return bp;
}

/* subscript_fold: the index v + x of an element address, x an invariant
 * variable, leaves x to the base: a[v + x] is a[v] on the base a + x (times
 * the element's scale), computed once in the preheader (one temporary for
 * each base and addend).  v then indexes the element by itself and the
 * access is reduced to a pointer. */
void fold_invariant_into_index(ILNode* r, const Object* o)
{
    if (!opt_mopt_subscript_fold) return;
    /* the varying part: v, or v * k with a constant k */
    ILNode* y = r;
    ILNode* sum = IL_ParentThroughLinks(r);
    if (sum && IL_Kind(sum) == IL_MUL && NodeAttrCode(sum) == NodeAttrCode(r)) {
        const ILNode* k = IL_Op(sum, 1) == r ? IL_Op(sum, 2) : IL_Op(sum, 2) == r ? IL_Op(sum, 1) : nullptr;
        if (!k || IL_Kind(k) != IL_CONST) return;
        y = sum;
        sum = IL_ParentThroughLinks(y);
    }
    if (!sum || IL_Kind(sum) != IL_ADD || (IL_Op(sum, 1) != y && IL_Op(sum, 2) != y)) return;
    ILNode* x = IL_Op(sum, 1) == y ? IL_Op(sum, 2) : IL_Op(sum, 1);
    ILNode* q = IL_ParentThroughLinks(sum);
    if (!q || (IL_Kind(q) != IL_SCALE_INDEX && IL_Kind(q) != IL_BYTE_INDEX) || IL_Op(q, 2) != sum) return;
    if (Attr_KindOfType(IL_GetNodeType(q)) == ATTR_KIND_STRING || IsPackedIndexAccess(q)) return;
    const int32_t code = NodeAttrCode(sum);
    if (code != ATTR_SIGNED_INT_4 || (IL_GetNodeType(sum).TypeCode & TYPECODE_IS_POINTER)) return;
    if (NodeAttrCode(y) != code || !x || NodeAttrCode(x) != code) return;
    if (IL_Kind(x) == IL_CONST || IL_Kind(x) == IL_ARRAY_BASE || ReducIsRefOf(x, o) || !IsInvariantLeaf(x)
        || TreeHasUnoptimizableRef(x))
        return;
    ILNode* base = IL_Op(q, 1);
    if (!base || IL_Kind(base) == IL_CONST || !IsInvariantLeaf(base) || TreeHasUnoptimizableRef(base)) return;
    if (!is_accessed_value(q)) return;
    const int64_t scale = IL_Kind(q) == IL_SCALE_INDEX ? GetIndexScale(q) : 1;
    if (scale <= 0) return;

    ILNode* addend = IL_CopyTreeAlt(x);
    touch_tree(addend);
    if (scale != 1) {
        ILNode* def = GetPreheaderTemp(ReducBinary(IL_MUL, IL_GetNodeType(x), addend, Par_MakeIntConstNode(scale, code)));
        touch(RP(def)->Object);
        addend = ReducNewUse(RP(def)->Object);
    }
    ILNode* start = IL_CopyTreeAlt(base);
    touch_tree(start);
    ILNode* def = GetPreheaderTemp(ReducBinary(IL_ADD, pointer_type, start, addend));
    Object* t = RP(def)->Object;
    touch(t);

    touch_tree(q);
    ILNode* u = ReducNewUse(t);
    IL_SwapNodes(base, u);
    ReducDiscardTree(base);
    /* v + x becomes v */
    IL_DetachNode(y);
    IL_SwapNodes(sum, y);
    ReducDiscardTree(sum);
    Register_RefPoints_Of_Tree(q);
}

/* The use r of v as an operand of v * k, k an integer constant or an
 * invariant leaf: a BP_LINEAR record (B the multiplier, C 0). */
BasePoint* classify_linear_use(ILNode* r, Object* o)
{
    ILNode* e = IL_ParentThroughLinks(r);
    if (!e || IL_Kind(e) != IL_MUL) return nullptr;
    ILNode* k = IL_Op(e, 1) == r ? IL_Op(e, 2) : IL_Op(e, 2) == r ? IL_Op(e, 1) : nullptr;
    if (!k) return nullptr;
    const int32_t code = Attr_CodeOfType(o->Type);
    if (NodeAttrCode(e) != code || NodeAttrCode(r) != code) return nullptr;
    BasePoint* bp = new_use_point(BP_LINEAR, r, e);
    /* a negative multiplier reads as the negation of a constant */
    const bool negated = IL_Kind(k) == IL_MINUS && IL_Op(k, 1) && IL_Kind(IL_Op(k, 1)) == IL_CONST;
    if (IL_Kind(k) == IL_CONST || negated) {
        const ILNode* c = negated ? IL_Op(k, 1) : k;
        if (!IsIntegerAttrCode(NodeAttrCode(c)) || AttrByteSize(NodeAttrCode(c)) > 4 || NodeAttrCode(k) != code)
            return nullptr;
        const int64_t value = GetIntValueOfConst(c);
        bp->B = ReducIntTerm((int64_t)(int32_t)(negated ? -value : value));
    } else {
        if (ReducIsRefOf(k, o) || !IsInvariantLeaf(k) || IL_Kind(k) == IL_ARRAY_BASE || NodeAttrCode(k) != code
            || TreeHasUnoptimizableRef(k))
            return nullptr;
        bp->B = ReducTerm { 0, 0, reinterpret_cast<intptr_t>(k) };
    }
    bp->C = ReducIntTerm(0);
    return bp;
}

BasePoint* classify_compare_use(ILNode* r, Object* o);

bool is_update_target(const InductionVar* iv, const ILNode* r)
{
    for (const BasePoint* u = iv->Updates; u; u = u->Next)
        if (u->Use == r || ContainsNodeInArith(IL_Op(u->Expression, 2), r)) return true;
    return false;
}

void classify_uses(InductionVar* iv)
{
    Object* o = iv->Object_;
    ClassifyQuadraticUses(iv);
    /* the references as they stand before any is classified: classifying
     * a use may rewrite its tree and register it again, which moves its
     * block's record within o's chain, so that a walk of the chain would meet
     * that record again and take its uses twice; a record that gives the
     * variable up ends the references taken */
    std::vector<ILNode*> refs;
    bool unusable = false;
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_this_loop(rb->BBlock)) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) {
            unusable = true;
            break;
        }
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (RP(r)->RefBlock != rb) fail(__LINE__, "ref_point <--> ref_blockのチェインが変");
            refs.push_back(r);
        }
    }
    for (ILNode* r : refs) {
        if (RP_Type(RP(r)) != TRUE_REF || !IL_ParentThroughLinks(r)) {
            iv->GivenUp = 1;
            break;
        }
        if (is_update_target(iv, r)) continue;
        if (RP_Kind(RP(r)) != REF_USE) {
            ++iv->Unreduced;
            continue;
        }
        if (iv->LoopTest && r == iv->LoopTest->Use) continue;
        if (IsInsideQuadraticUse(iv, r)) continue;
        /* shifts and unsigned products (MOPT/ReducShift.cpp) */
        const bool shifted = ReducRewriteShiftUse(r, o);
        fold_invariant_into_index(r, o);
        BasePoint* bp = classify_array_use(r, o);
        if (!bp) bp = classify_linear_use(r, o);
        if (bp && shifted) bp->Flags |= REDUC_BP_WRAPS;
        if (!bp) bp = ReducClassifyMulConv(r);
        /* end of shifts and unsigned products */
        if (!bp && (bp = ClassifyConversionUse(r)) && !ReducConversionPays(bp)) bp = nullptr;
        if (!bp) bp = ClassifySumUse(r, iv, iv_head);
        if (bp) {
            bp->Next = iv->Uses;
            iv->Uses = bp;
        } else if ((bp = classify_compare_use(r, o))) {
            bp->Next = iv->Compares;
            iv->Compares = bp;
        } else {
            ++iv->Unreduced;
        }
    }
    if (unusable) iv->GivenUp = 1;
}

/* --- groups and their new pointers ------------------------------------------- */

/* The record of a variable N = B * v + C the pass made for the base origin:
 * parent v, not visited by the walk (it has no updates of its own). */
InductionVar* new_derived_var(InductionVar* v, Object* n, BasePoint* origin)
{
    InductionVar* d = new_induction_var(n);
    d->Parent = v;
    d->Origin = origin;
    d->Flags |= IV_MADE_HERE;
    return d;
}

/* N's value on entry: base + A + B * v, with v's constant initial value
 * folded into the displacement when it has one. */
ILNode* initial_pointer_value(const InductionVar* iv, const BasePoint* head)
{
    ILNode* base = IL_CopyTreeAlt(IL_Op(head->Expression, 1));
    const int64_t multiplier = (int64_t)head->B.Value;
    int64_t offset = (int64_t)head->A.Value;
    ILNode* value = base;
    if (iv->Initial && iv->Initial->Kind == BP_COPY) {
        offset += (int64_t)iv->Initial->C.Value * multiplier;
    } else {
        const TypePair int_type = iv->Object_->Type;
        ILNode* v = ReducNewUse(iv->Object_);
        ILNode* scaled = multiplier == 1
            ? v
            : ReducBinary(IL_MUL, int_type, v, Par_MakeIntConstNode(multiplier, Attr_CodeOfType(int_type)));
        value = ReducBinary(IL_ADD, pointer_type, value, scaled);
    }
    offset = (int64_t)(int32_t)offset;
    /* an ARRAY_BASE names the array: its address is a sum */
    if (offset != 0 || !(IL_GetNodeType(value).TypeCode & TYPECODE_IS_POINTER))
        value = ReducBinary(IL_ADD, pointer_type, value, Par_MakeIntConstNode(offset, ATTR_SIGNED_INT_4));
    return value;
}

bool on_address_list(const ILNode* index)
{
    for (const ReducListCell* c = IndexedAddressList; c; c = c->Next)
        if (c->Item == index) return true;
    return false;
}

/* The access X becomes an access through N at displacement d: its base is a
 * use of N and its index goes. */
void rewrite_access(BasePoint* bp, Object* n, int64_t d)
{
    ILNode* x = bp->Expression;
    touch_tree(x);
    ILNode* index = IL_Op(x, 2);
    ILNode* base = IL_Op(x, 1);
    IL_DetachNode(index);
    ReducDiscardTree(index);
    ILNode* u = ReducNewUse(n);
    IL_SwapNodes(base, u);
    ReducDiscardTree(base);
    IL_SetOp(x, 2, nullptr);
    IL_SetWord32(x, IL_WORD_BYTE, (int32_t)d);
    Register_RefPoints_Of_Tree(u);
    if (on_address_list(x)) RemoveIndexedAddress(x);
}

/* The new pointer of a group: assigned in the preheader, advanced after
 * every update of v, and every access of the group rewritten. */
void reduce_group(InductionVar* iv, BasePoint* head)
{
    const int64_t multiplier = (int64_t)head->B.Value;
    touch_tree(IL_Op(head->Expression, 1));
    Object* n = Create_Temp_Object(pointer_type, 1);
    n->AnalysisLevel = FULL_DEPENDENCE;
    touch(n);
    touch(iv->Object_);

    AppendToPreheader(ReducNewAssign(n, initial_pointer_value(iv, head)));

    BasePoint* steps = nullptr;
    for (const BasePoint* u = iv->Updates; u; u = u->Next) {
        const int64_t step = (int64_t)(int32_t)((int64_t)u->C.Value * multiplier);
        ILNode* sum = ReducBinary(IL_ADD, pointer_type, ReducNewUse(n), Par_MakeIntConstNode(step, ATTR_SIGNED_INT_4));
        ILNode* assign = ReducNewAssign(n, sum);
        BBlock_InsertStmt(u->Expression, assign, u->Block, 0);
        Register_RefPoints_Of_Tree(assign);
        BasePoint* s = new_base_point(BP_UPDATE);
        s->Expression = assign;
        s->Block = u->Block;
        s->C = ReducIntTerm(step);
        s->Next = steps;
        steps = s;
    }

    const int64_t a0 = (int64_t)head->A.Value;
    /* the record keeps its own copy of the base: the access's goes.  The
     * copy stays outside the IL, so it takes no dependences: a copied one
     * would stand as a use of the base's definitions that no block holds,
     * and a later copy of it would carry that stale tie into the loop */
    head->C.Value = reinterpret_cast<intptr_t>(IL_CopyTree(IL_Op(head->Expression, 1)));
    rewrite_access(head, n, 0);
    for (BasePoint* m = head->Members; m; m = m->Members)
        if (!ReducIsMergedMember(m) || !ReducRewriteMemberByDifference(m, n, (int64_t)m->A.Value - a0))
            rewrite_access(m, n, (int64_t)m->A.Value - a0);
    /* N = B * v + (base + A): a pointer derived from v */
    head->Kind = BP_LINEAR;
    head->Flags |= 0x1;
    InductionVar* d = new_derived_var(iv, n, head);
    d->Flags |= IV_ARRAY_GROUP;
    d->Steps = steps;
    /* processors whose loads and stores add the step to the address first */
    if (opt_mopt_ppc && !opt_mopt_reduction_for_kx) {
        head->Flags |= 0x200;
        d->Flags |= IV_PRE_UPDATE;
    }
    ++ReductionNewVariables;
}

/* The multiplier of a linear base as a new tree. */
ILNode* multiplier_tree(const BasePoint* head, int32_t code)
{
    if (head->B.IsIntConst) return Par_MakeIntConstNode((int64_t)head->B.Value, code);
    ILNode* k = IL_CopyTreeAlt(reinterpret_cast<const ILNode*>(head->B.Value));
    touch_tree(k);
    return k;
}

/* v * k by a new variable M: M = v * k in the preheader, M = M + k * c after
 * every update v = v + c, and every use of the group reads M. */
void reduce_linear(InductionVar* iv, BasePoint* head)
{
    const TypePair type = IL_GetNodeType(head->Expression);
    const int32_t code = Attr_CodeOfType(type);
    /* taken before the group's uses are rewritten, which frees the product,
     * and only where a final value may divide by it */
    const bool divides = opt_mopt_assure_has_divide_by_variable && !opt_mopt_reduction_prohibit_div;
    ILNode* multiplier = divides && !head->B.IsIntConst ? multiplier_tree(head, code) : nullptr;
    /* a temporary an inner loop's preheader assigns the product may carry it */
    ILNode* reused = nullptr;
    Object* m = ReducReusableTemp(iv, head, &reused);
    if (!m) {
        m = Create_Temp_Object(type, 1);
        m->AnalysisLevel = FULL_DEPENDENCE;
    }
    touch(m);
    touch(iv->Object_);

    ILNode* init;
    if (iv->Initial && iv->Initial->Kind == BP_COPY) {
        const int64_t v0 = (int64_t)iv->Initial->C.Value;
        if (head->B.IsIntConst)
            init = Par_MakeIntConstNode(v0 * (int64_t)head->B.Value, code);
        else if (v0 == 0)
            init = Par_MakeIntConstNode(0, code);
        else if (v0 == 1)
            init = multiplier_tree(head, code);
        else
            init = ReducBinary(IL_MUL, type, multiplier_tree(head, code), Par_MakeIntConstNode(v0, code));
    } else {
        init = ReducBinary(IL_MUL, type, ReducLinearOperandUse(iv->Object_, head), multiplier_tree(head, code));
    }
    AppendToPreheader(ReducNewAssign(m, init));

    for (const BasePoint* u = iv->Updates; u; u = u->Next) {
        const int64_t c = (int64_t)u->C.Value;
        ILNode* sum;
        if (head->B.IsIntConst) {
            sum = ReducBinary(IL_ADD, type, ReducNewUse(m), Par_MakeIntConstNode(c * (int64_t)head->B.Value, code));
        } else if (c == 1 || c == -1) {
            sum = ReducBinary(c == 1 ? IL_ADD : IL_SUB, type, ReducNewUse(m), multiplier_tree(head, code));
        } else {
            ILNode* step = GetPreheaderTemp(
                ReducBinary(IL_MUL, type, multiplier_tree(head, code), Par_MakeIntConstNode(c, code)));
            touch(RP(step)->Object);
            sum = ReducBinary(IL_ADD, type, ReducNewUse(m), ReducNewUse(RP(step)->Object));
        }
        ILNode* assign = ReducNewAssign(m, sum);
        BBlock_InsertStmt(u->Expression, assign, u->Block, 0);
        Register_RefPoints_Of_Tree(assign);
    }

    ReducRewriteUses(head, m);
    InductionVar* d = new_derived_var(iv, m, head);
    d->Multiplier = multiplier;
    if (reused) {
        ReducDeleteReusedAssign(m, reused);
        d->Flags |= IV_REUSES_TEMP;
    }
    ++ReductionNewVariables;
}

/* --- loop test, loop-count branch ------------------------------------------- */

/* A use of v in the preheader reading its value on entry. */
ILNode* initial_value_use(InductionVar* v)
{
    ILNode* u = MakeInitialValueUse(v);
    RP_SetType(RP(u), TRUE_REF);
    return u;
}

int32_t comparison_kind(const ILNode* comp) { return (int32_t)(IL_Word32(comp, 3) & 0xF); }
void set_comparison_kind(ILNode* comp, int32_t kind)
{
    IL_SetWord32(comp, 3, (int32_t)(((uint32_t)IL_Word32(comp, 3) & ~0xFu) | (uint32_t)kind));
}
bool is_magnitude(int32_t kind) { return kind == COND_GT || kind == COND_LT || kind == COND_GE || kind == COND_LE; }

bool is_signed_code(int32_t code)
{
    return code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4
        || code == ATTR_SIGNED_INT_8;
}

/* The block that is the source of the loop's single back edge and of one of
 * its exits: the block of a post-test loop's test. */
BBlock* find_post_test_block()
{
    if (current_loop->NumOfBackEdge != 1 || !current_loop->BackEdgeList) return nullptr;
    BBlock* latch = current_loop->BackEdgeList->second;
    for (const EdgeListNode* e = current_loop->ExitEdgeList; e; e = e->next)
        if (e->second == latch) return latch;
    return nullptr;
}

/* The operand of a comparison with v that the test can be rewritten
 * against: an integer constant of at most 4 bytes or an invariant leaf of
 * v's type. */
bool is_comparison_limit(const ILNode* x, const Object* o)
{
    if (!x) return false;
    if (IL_Kind(x) == IL_CONST) return IsIntegerAttrCode(NodeAttrCode(x)) && AttrByteSize(NodeAttrCode(x)) <= 4;
    return !ReducIsRefOf(x, o) && IsInvariantLeaf(x) && IL_Kind(x) != IL_ARRAY_BASE
        && NodeAttrCode(x) == Attr_CodeOfType(o->Type) && !TreeHasUnoptimizableRef(x);
}

/* The use r of v as a side of a comparison with a limit: a BP_COMPARE
 * record, v made the first operand (the kind turned to match), C the limit. */
BasePoint* classify_compare_use(ILNode* r, Object* o)
{
    ILNode* e = IL_ParentThroughLinks(r);
    if (!e || IL_Kind(e) != IL_COMP || NodeAttrCode(r) != Attr_CodeOfType(o->Type)) return nullptr;
    const int32_t kind = comparison_kind(e);
    if (!is_magnitude(kind) && kind != COND_NE && kind != COND_EQ) return nullptr;
    ILNode* a = IL_Op(e, 1);
    ILNode* b = IL_Op(e, 2);
    ILNode* limit = a == r ? b : b == r ? a : nullptr;
    if (!is_comparison_limit(limit, o)) return nullptr;
    if (b == r) {
        IL_SetOp(e, 1, r);
        IL_SetOp(e, 2, limit);
        set_comparison_kind(e, ReducReversedComparison(kind));
    }
    BasePoint* bp = new_use_point(BP_COMPARE, r, e);
    if (IL_Kind(limit) == IL_CONST)
        bp->C = ReducIntTerm(GetInt8ValueOfConst(limit));
    else
        bp->C = ReducTerm { 0, 0, reinterpret_cast<intptr_t>(limit) };
    return bp;
}

/* v's loop test: the magnitude comparison of v with a limit that decides
 * the IF ending the post-test block. */
void find_loop_test(InductionVar* iv)
{
    if (!post_test_block || iv->GivenUp) return;
    ILNode* last = BBlock_GetEndStmt(post_test_block, 0);
    if (!last || IL_Kind(last) != IL_IF) return;
    ILNode* comp = IL_Op(last, 1);
    if (!comp || IL_Kind(comp) != IL_COMP || !is_magnitude(comparison_kind(comp))) return;
    ILNode* r = ReducIsRefOf(IL_Op(comp, 1), iv->Object_) ? IL_Op(comp, 1)
        : ReducIsRefOf(IL_Op(comp, 2), iv->Object_)       ? IL_Op(comp, 2)
                                                          : nullptr;
    if (!r || RP_Type(RP(r)) != TRUE_REF || RP_Kind(RP(r)) != REF_USE) return;
    iv->LoopTest = classify_compare_use(r, iv->Object_);
}

int64_t step_sum(const InductionVar* iv)
{
    int64_t sum = 0;
    for (const BasePoint* u = iv->Updates; u; u = u->Next) sum += (int64_t)u->C.Value;
    return sum;
}

/* Whether the count of a loop whose test is v's cannot overflow v's type. */
bool count_cannot_overflow(const InductionVar* iv)
{
    const BasePoint* test = iv->LoopTest;
    const int32_t code = Attr_CodeOfType(iv->Object_->Type);
    const bool wide = opt_back_mode64bit;
    if (!test) return false;
    if (iv->Initial && iv->Initial->Kind == BP_COPY) {
        if (!ReducConstantFits(code, (int64_t)iv->Initial->C.Value, wide)) return false;
    } else {
        BBlock* pre = current_loop->LoopPreheader;
        if (Outside_Def_Reaches_BBlock_Exit(pre, iv->Object_)) return false;
        RefPointList* defs = ReachingDefs_At_BBlock_Exit(pre, iv->Object_);
        for (RefPointListCell* c = defs ? defs->First : nullptr; c; c = c->NextCell) {
            ILNode* def = c->RefNode;
            ILNode* p = def ? IL_ParentThroughLinks(def) : nullptr;
            if (!def || RP_Type(RP(def)) != TRUE_REF || !p || IL_Kind(p) != IL_ASSIGN) return false;
            ILNode* value = IL_Op(p, 2);
            if (value && IL_Kind(value) == IL_CONST && IsIntegerAttrCode(NodeAttrCode(value))
                && AttrByteSize(NodeAttrCode(value)) <= 4) {
                if (!ReducConstantFits(code, GetInt8ValueOfConst(value), wide)) return false;
            } else if (!value || AttrByteSize(NodeAttrCode(value)) > AttrByteSize(code)) {
                return false;
            }
        }
    }
    const ILNode* limit = IL_Op(test->Expression, 2);
    if (test->C.IsIntConst) {
        if (!ReducConstantFits(code, (int64_t)test->C.Value, wide)) return false;
    } else if (AttrByteSize(NodeAttrCode(limit)) > AttrByteSize(code)) {
        return false;
    }
    const BasePoint* last = nullptr;
    for (const BasePoint* u = iv->Updates; u; u = u->Next) {
        if (!ReducConstantFits(ATTR_SIGNED_INT_4, (int64_t)u->C.Value, wide)) return false;
        if (!last || RP_StmtNo(u->Use) > RP_StmtNo(last->Use)) last = u;
    }
    const bool v_signed = is_signed_code(code);
    const int32_t kind = comparison_kind(test->Expression);
    switch (kind) {
    case COND_GT:
    case COND_GE:
        if (last && (int64_t)last->C.Value > 0) return false;
        if (!test->C.IsIntConst && is_signed_code(NodeAttrCode(limit)) && !v_signed) return false;
        return true;
    case COND_LT:
    case COND_LE:
        if (last && (int64_t)last->C.Value < 0) return false;
        if (!test->C.IsIntConst && !is_signed_code(NodeAttrCode(limit)) && v_signed
            && AttrByteSize(NodeAttrCode(limit)) == AttrByteSize(code))
            return false;
        return true;
    default:
        fail(__LINE__, "大小比較以外が入力された");
    }
}

/* Whether a use of v lies under an indexed access of a word, a float or a
 * wider type. */
bool used_under_indexed_access(const InductionVar* iv)
{
    for (const RefBlock* rb = iv->Object_->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_this_loop(rb->BBlock) || RB_Is(rb, RBF_RefPointIsOmitted)) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            for (ILNode* p = IL_ParentThroughLinks(r); p && IL_Kind(p) != IL_STMT_HEAD; p = IL_ParentThroughLinks(p)) {
                if (IL_Kind(p) != IL_BYTE_INDEX && IL_Kind(p) != IL_SCALE_INDEX) continue;
                const int32_t code = NodeAttrCode(p);
                const int32_t kind = Attr_KindOfType(IL_GetNodeType(p));
                if (kind == ATTR_KIND_FLOAT || kind == ATTR_KIND_FIXED || kind == ATTR_KIND_ACCUM
                    || (kind == ATTR_KIND_INTEGER && AttrByteSize(code) >= 4)
                    || (kind == ATTR_KIND_STRING && (uint32_t)IL_GetNodeType(p).Attribute > 3))
                    return true;
            }
    }
    return false;
}

/* The loop is declared countable: its directives, or the option bct_loop. */
bool declared_countable() { return opt_mopt_bct_loop != 0; }

/* Gives up the loop-count branch: the loop test goes back among v's
 * comparisons. */
void abandon_count(InductionVar* iv)
{
    BasePoint* test = iv->LoopTest;
    iv->LoopTest = nullptr;
    test->Next = iv->Compares;
    iv->Compares = test;
}

/* The loop-count branch of v's loop test: t = count in the preheader,
 * t = t - 1 before the test, and the test becomes t != 0. */
void convert_to_count(InductionVar* iv)
{
    BasePoint* test = iv->LoopTest;
    if (!test || loop_count_def) return;
    const bool do_info = CflowHasDoLoopInfo(current_loop) != 0;
    const bool posttest = CflowIsConvertedToPosttest(current_loop) != 0;
    const bool countable = do_info || declared_countable();
    if (!do_info && !posttest && !(opt_mopt_try_bct_for_pretest && Hopt_IsPretestDoLoop(current_loop))
        && !opt_mopt_try_bct_for_do_while)
        return abandon_count(iv);
    if (opt_mopt_prohibit_bct_if_another_place && iv->GivenUp) return abandon_count(iv);
    if (AttrByteSize(Attr_CodeOfType(iv->Object_->Type)) > 4 && !opt_back_mode64bit) return abandon_count(iv);

    /* the test being true keeps the loop running */
    ILNode* comp = test->Expression;
    BBlock* b = test->Block;
    BBlockEdge* inside = nullptr;
    for (BBlockEdge* e = b->HeadSuccList; e && !inside; e = e->Next)
        if (e->BBlock_->Ext && e->BBlock_->Ext->BelongingLoop == current_loop) inside = e;
    if (!inside) fail(__LINE__, "プリヘッダがSUCC_LISTにない");
    if (inside->Kind != EDGE_TAKEN) {
        set_comparison_kind(comp, ReducNegatedComparison(comparison_kind(comp)));
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            if (e->Kind != EDGE_TAKEN && e->Kind != EDGE_NOT_TAKEN) fail(__LINE__, "分岐種別が変");
            e->Kind = e->Kind == EDGE_TAKEN ? EDGE_NOT_TAKEN : EDGE_TAKEN;
            for (BBlockEdge* p = e->BBlock_->HeadPredList; p; p = p->Next)
                if (p->BBlock_ == b && (p->Kind == EDGE_TAKEN || p->Kind == EDGE_NOT_TAKEN))
                    p->Kind = p->Kind == EDGE_TAKEN ? EDGE_NOT_TAKEN : EDGE_TAKEN;
        }
    }
    const int32_t kind = comparison_kind(comp);
    const bool init_const = iv->Initial && iv->Initial->Kind == BP_COPY;
    const int64_t step = step_sum(iv);
    if (step == 0) return abandon_count(iv);
    const TypePair type = iv->Object_->Type;
    const int32_t code = Attr_CodeOfType(type);
    ILNode* count = nullptr;
    int64_t constant = 0;
    if (init_const && test->C.IsIntConst) {
        if (!countable && !count_cannot_overflow(iv)) return abandon_count(iv);
        if (!ReducConstantTripCount(kind, (int64_t)iv->Initial->C.Value, (int64_t)test->C.Value, step,
                !is_signed_code(code), !countable, &constant))
            return abandon_count(iv);
        count = Par_MakeIntConstNode(constant, ATTR_SIGNED_INT_4);
    } else {
        if (!countable) {
            const bool general = opt_mopt_try_bct_for_general && count_cannot_overflow(iv)
                && (opt_mopt_try_bct_with_no_subscript_ref || used_under_indexed_access(iv));
            const bool calculable = opt_mopt_try_bct_loop_length_is_calculable && posttest && step == 1 && init_const
                && (((int64_t)iv->Initial->C.Value == 0 && kind == COND_LT)
                    || ((int64_t)iv->Initial->C.Value == 1 && kind == COND_LE));
            if (!general && !calculable) return abandon_count(iv);
        }
        if ((step > 0) != (kind == COND_LT || kind == COND_LE)) return abandon_count(iv);
        ILNode* init = init_const ? Par_MakeIntConstNode((int64_t)iv->Initial->C.Value, code) : initial_value_use(iv);
        ILNode* limit
            = test->C.IsIntConst ? Par_MakeIntConstNode((int64_t)test->C.Value, code) : IL_CopyTreeAlt(IL_Op(comp, 2));
        const bool down = kind == COND_GT || kind == COND_GE;
        ILNode* n = down ? ReducBinary(IL_SUB, type, init, limit) : ReducBinary(IL_SUB, type, limit, init);
        const int64_t divisor = down ? -step : step;
        if (kind == COND_GT || kind == COND_LT) {
            if (divisor != 1) n = ReducBinary(IL_SUB, type, n, Par_MakeIntConstNode(1, code));
        }
        if (divisor != 1) n = ReducBinary(IL_DIV, type, n, Par_MakeIntConstNode(divisor, code));
        if ((kind == COND_GE || kind == COND_LE) || divisor != 1)
            n = ReducBinary(IL_ADD, type, n, Par_MakeIntConstNode(1, code));
        count = n;
        touch_tree(count);
    }

    Object* t = Create_Temp_Object(unsigned_type, 1);
    t->AnalysisLevel = FULL_DEPENDENCE;
    touch(t);
    touch(iv->Object_);
    ILNode* set = ReducNewAssign(t, count);
    AppendToPreheader(set);
    loop_count_def = IL_Op(set, 1);
    count_object = t;
    count_is_constant = IL_Kind(count) == IL_CONST;
    constant_count = constant;
    if (!CflowIsLoopLengthConstant(current_loop)) {
        if (count_is_constant) {
            CflowSetLoopLengthConstant(current_loop, 1);
            CflowSetPredictedLoopLength(current_loop, (int32_t)constant);
        } else {
            CflowSetLoopLengthObject(current_loop, t);
        }
    }
    ILNode* decrement = ReducNewAssign(
        t, ReducBinary(IL_SUB, unsigned_type, ReducNewUse(t), Par_MakeIntConstNode(1, ATTR_SIGNED_INT_4)));
    BBlock_InsertStmt(IL_ParentThroughLinks(comp), decrement, b, 1);
    Register_RefPoints_Of_Tree(decrement);
    ILNode* test_zero = IL_NewNode(IL_COMP);
    const TypePair comp_type = IL_GetNodeType(comp);
    IL_SetNodeType(test_zero, comp_type.Attribute, comp_type.TypeCode);
    IL_SetWord32(test_zero, 3, IL_Word32(comp, 3));
    set_comparison_kind(test_zero, COND_NE);
    ILNode* use = ReducNewUse(t);
    ILNode* zero = Par_MakeIntConstNode(0, ATTR_SIGNED_INT_4);
    IL_SetOp(test_zero, 1, use);
    IL_SetParent(use, test_zero);
    IL_SetOp(test_zero, 2, zero);
    IL_SetParent(zero, test_zero);
    touch_tree(comp);
    IL_SwapNodes(comp, test_zero);
    Register_RefPoints_Of_Tree(test_zero);
    /* v's side of the old comparison goes at once; the limit at the end of
     * the pass (its references are still on the lists the walk reads) */
    ILNode* old_v = IL_Op(comp, 1);
    IL_SetOp(comp, 1, nullptr);
    IL_SetParent(old_v, nullptr);
    ReducDiscardTree(old_v);
    old_loop_test = comp;
    count_variable = iv;
}

/* --- loop-test replacement, deletion of the old variable -------------------- */

bool is_signed_object(const Object* o) { return is_signed_code(Attr_CodeOfType(o->Type)); }

/* The derived variables N = B * v + C of v whose multiplier is an integer
 * constant (or any multiplier, when any_multiplier), in the order they were
 * made. */
InductionVar* derived_var(const InductionVar* v, const InductionVar* after, bool (*accept)(const InductionVar*),
    bool any_multiplier = false)
{
    for (InductionVar* d = after ? after->Next : v->Next; d; d = d->Next)
        if (d->Parent == v && !(d->Flags & IV_PRE_UPDATE) && d->Origin && d->Origin->Kind == BP_LINEAR
            && (d->Origin->B.IsIntConst || any_multiplier) && accept(d) && !ReducDerivedMayWrap(v, d, iv_head))
            return d;
    return nullptr;
}

/* N's addend C as a tree (the base address plus the displacement of a
 * pointer), or null when it is the integer 0. */
ILNode* derived_addend(const InductionVar* n)
{
    const BasePoint* o = n->Origin;
    if (!(n->Flags & IV_ARRAY_GROUP))
        return (int64_t)o->C.Value == 0 ? nullptr : Par_MakeIntConstNode((int64_t)o->C.Value, ATTR_SIGNED_INT_4);
    ILNode* base = IL_CopyTreeAlt(reinterpret_cast<const ILNode*>(o->C.Value));
    touch_tree(base);
    const int64_t a = (int64_t)o->A.Value;
    if (a != 0 || !(IL_GetNodeType(base).TypeCode & TYPECODE_IS_POINTER))
        base = ReducBinary(IL_ADD, pointer_type, base, Par_MakeIntConstNode(a, ATTR_SIGNED_INT_4));
    return base;
}

bool constant_terms(const InductionVar* n) { return !(n->Flags & IV_ARRAY_GROUP) && n->Origin->C.IsIntConst; }

bool replace_loop_tests(InductionVar* v)
{
    if (v->GivenUp) return false;
    if (!v->Compares) return true;
    if (!opt_mopt_reduction_comp_replacement || !is_signed_object(v->Object_)) return false;
    InductionVar* n = derived_var(v, nullptr,
        [](const InductionVar* d) { return opt_mopt_reduction_to_unsigned_comp || is_signed_object(d->Object_); });
    if (!n) return false;
    const BasePoint* origin = n->Origin;
    const int64_t b = (int64_t)origin->B.Value;
    const int32_t code = Attr_CodeOfType(n->Object_->Type);
    if (opt_mopt_strict_overflow_check) {
        if (!constant_terms(n)) return false;
        for (const BasePoint* c = v->Compares; c; c = c->Next)
            if (!c->C.IsIntConst
                || !ReducConstantFits(code, b * (int64_t)c->C.Value + (int64_t)origin->C.Value, opt_back_mode64bit))
                return false;
    }
    const TypePair type = n->Object_->Type;
    touch(n->Object_);
    touch(v->Object_);
    for (BasePoint* c = v->Compares; c; c = c->Next) {
        ILNode* comp = c->Expression;
        touch_tree(comp);
        ILNode* r = ReducNewUse(n->Object_);
        ILNode* old_use = IL_Op(comp, 1);
        IL_SwapNodes(old_use, r);
        ReducDiscardTree(old_use);
        ILNode* old_limit = IL_Op(comp, 2);
        ILNode* limit;
        if (c->C.IsIntConst && constant_terms(n)) {
            limit = Par_MakeIntConstNode(b * (int64_t)c->C.Value + (int64_t)origin->C.Value, code);
        } else {
            ILNode* value = c->C.IsIntConst ? Par_MakeIntConstNode((int64_t)c->C.Value, ATTR_SIGNED_INT_4)
                                            : IL_CopyTreeAlt(old_limit);
            touch_tree(value);
            value = ReducBinary(IL_MUL, type, value, Par_MakeIntConstNode(b, ATTR_SIGNED_INT_4));
            if (ILNode* addend = derived_addend(n)) value = ReducBinary(IL_ADD, type, addend, value);
            Object* t = Create_Temp_Object(type, 1);
            t->AnalysisLevel = FULL_DEPENDENCE;
            touch(t);
            AppendToPreheader(ReducNewAssign(t, value));
            limit = ReducNewUse(t);
        }
        IL_SwapNodes(old_limit, limit);
        ReducDiscardTree(old_limit);
        if (b < 0) set_comparison_kind(comp, ReducReversedComparison(comparison_kind(comp)));
        Register_RefPoints_Of_Tree(comp);
    }
    v->Compares = nullptr;
    v->Flags |= IV_TEST_REPLACED;
    return true;
}

/* Whether v is referenced in a loop nested in the current one. */
bool used_in_nested_loop(const Object* o)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        const BBlock* b = rb->BBlock;
        if (!b || !b->Ext || b->Ext->BelongingLoop == current_loop) continue;
        for (const Loop* l = b->Ext->BelongingLoop; l; l = l->ParentLoop)
            if (l->ParentLoop == current_loop) return true;
    }
    return false;
}

bool is_power_of_two(int64_t x, int64_t low, int64_t high) { return x >= low && x <= high && x > 0 && IsPowerOfTwo(x); }

int32_t log2_of(int64_t x)
{
    int32_t s = 0;
    while (x > 1) {
        x >>= 1;
        ++s;
    }
    return s;
}

/* v's value on entry to the loop, as a new tree: its constant initial
 * value, or a copy of v made at the end of the preheader. */
ILNode* entry_value(InductionVar* v)
{
    const int32_t code = Attr_CodeOfType(v->Object_->Type);
    if (v->Initial && v->Initial->Kind == BP_COPY) return Par_MakeIntConstNode((int64_t)v->Initial->C.Value, code);
    if (!entry_copy) {
        entry_copy = Create_Temp_Object(v->Object_->Type, 1);
        entry_copy->AnalysisLevel = FULL_DEPENDENCE;
        touch(entry_copy);
        AppendToPreheader(ReducNewAssign(entry_copy, initial_value_use(v)));
    }
    return ReducNewUse(entry_copy);
}

/* v = entry + count * step, the count being the loop's constant count or a
 * copy of the count variable taken before the loop runs it down. */
ILNode* final_from_count(InductionVar* v, int64_t step)
{
    const TypePair type = v->Object_->Type;
    const int32_t code = Attr_CodeOfType(type);
    if (count_is_constant) {
        const int64_t total = (int64_t)(int32_t)(constant_count * step);
        if (v->Initial && v->Initial->Kind == BP_COPY)
            return Par_MakeIntConstNode((int64_t)(int32_t)((int64_t)v->Initial->C.Value + total), code);
        return ReducBinary(IL_ADD, type, entry_value(v), Par_MakeIntConstNode(total, code));
    }
    if (!count_copy) {
        count_copy = Create_Temp_Object(unsigned_type, 1);
        count_copy->AnalysisLevel = FULL_DEPENDENCE;
        touch(count_copy);
        AppendToPreheader(ReducNewAssign(count_copy, ReducNewUse(count_object)));
    }
    /* the count is unsigned: read as v's type */
    ILNode* copy = IL_NewNode(IL_CONV);
    IL_SetNodeType(copy, type.Attribute, type.TypeCode);
    ILNode* read = ReducNewUse(count_copy);
    IL_SetOp(copy, 1, read);
    IL_SetParent(read, copy);
    ILNode* product = step == 1 ? copy : ReducBinary(IL_MUL, type, copy, Par_MakeIntConstNode(step, code));
    return ReducBinary(IL_ADD, type, entry_value(v), product);
}

/* v = (D - C) / B from the derived variable D = B * v + C. */
ILNode* final_from_derived(InductionVar* v, InductionVar* d)
{
    const TypePair type = v->Object_->Type;
    const int32_t code = Attr_CodeOfType(type);
    const int64_t b = (int64_t)d->Origin->B.Value;
    const int64_t c = (int64_t)d->Origin->C.Value;
    ILNode* value = ReducNewUse(d->Object_);
    if (c != 0) value = ReducBinary(IL_SUB, type, value, Par_MakeIntConstNode(c, code));
    if (!d->Origin->B.IsIntConst) {
        ILNode* k = IL_CopyTreeAlt(d->Multiplier);
        touch_tree(k);
        return ReducBinary(IL_DIV, type, value, k);
    }
    if (b == 1) return value;
    if (opt_mopt_reduction_use_shift_for_div && is_power_of_two(b, 2, (int64_t)1 << 30))
        return ReducBinary(IL_RSHIFT, type, value, Par_MakeIntConstNode(log2_of(b), ATTR_SIGNED_INT_4));
    return ReducBinary(IL_DIV, type, value, Par_MakeIntConstNode(b, code));
}

/* Deletes v's updates and gives v its final value at every exit where it is
 * live, when every such exit can have it. */
void delete_old_variable(InductionVar* v)
{
    if (!current_loop->ExitEdgeList || v->Followers || v->Unreduced || v->Compares) return;
    for (const EdgeListNode* e = current_loop->ExitEdgeList; e; e = e->next)
        if (!e->second->Ext || e->second->Ext->BelongingLoop != current_loop) return;
    const int64_t step = step_sum(v);
    const bool step_usable = step != 0;
    const bool division_allowed = !opt_mopt_reduction_prohibit_div
        || (opt_mopt_reduction_use_shift_for_div && is_power_of_two(step < 0 ? -step : step, 1, (int64_t)1 << 30));
    if (used_in_nested_loop(v->Object_)) return;
    InductionVar* d = nullptr;
    /* a multiplier that is a variable asks for a division by it, which only
     * the user's assurance admits, and only where divisions are made at all */
    if (division_allowed && step_usable)
        d = derived_var(
            v, nullptr,
            [](const InductionVar* x) {
                return constant_terms(x)
                    && (x->Origin->B.IsIntConst ? (int64_t)x->Origin->B.Value != 0 : x->Multiplier != nullptr)
                    && is_signed_object(x->Object_);
            },
            opt_mopt_assure_has_divide_by_variable && !opt_mopt_reduction_prohibit_div);
    const bool counted = count_variable == v;
    enum { MAX_EXITS = 16 };
    BBlock* needs[MAX_EXITS];
    bool by_count[MAX_EXITS];
    int32_t needed = 0;
    for (const EdgeListNode* e = current_loop->ExitEdgeList; e; e = e->next) {
        BBlock* target = e->first;
        if (!Is_Object_Live_At_BBlock_Entry(target, v->Object_)) continue;
        /* the value goes at the start of the exit block: only this edge may
         * reach it */
        if (needed == MAX_EXITS || BBlock_NumPred(target) != 1) return;
        const bool test_exit = counted && e->second == post_test_block;
        if (test_exit && step_usable) {
            by_count[needed] = true;
        } else if (d) {
            by_count[needed] = false;
        } else {
            return;
        }
        needs[needed++] = target;
    }
    --ReductionCounted;
    touch(v->Object_);
    for (int32_t i = 0; i < needed; ++i) {
        ILNode* value = by_count[i] ? final_from_count(v, step) : final_from_derived(v, d);
        if (!by_count[i]) d->Flags |= IV_FINAL_FOR_OTHER;
        ILNode* assign = ReducAssignTo(MakeExitDefinition(v), value);
        BBlock_InsertStmt(nullptr, assign, needs[i], 1);
        Register_RefPoints_Of_Tree(assign);
    }
    for (BasePoint* u = v->Updates; u; u = u->Next) {
        touch_tree(u->Expression);
        BBlock_DeleteStmt(u->Expression, 1);
    }
    v->Updates = nullptr;
}

/* --- variables that advance in step ------------------------------------------ */

/* v's single update adds a constant and v starts at a constant. */
bool steps_once_from_constant(const InductionVar* v)
{
    return !v->GivenUp && v->Updates && !v->Updates->Next && v->Updates->C.IsIntConst && v->Initial
        && v->Initial->Kind == BP_COPY && Hopt_IsAliasFreeInLoop(v->Object_, current_loop)
        && !used_in_nested_loop(v->Object_);
}

/* The references of v in the loop other than its update; false when one is
 * not a plain use or there are more than `room`. */
bool loop_uses(const InductionVar* v, ILNode** uses, int32_t room, int32_t* count)
{
    *count = 0;
    for (RefBlock* rb = v->Object_->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_this_loop(rb->BBlock)) continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (is_update_target(v, r)) continue;
            if (RP_Type(RP(r)) != TRUE_REF || RP_Kind(RP(r)) != REF_USE || !IL_ParentThroughLinks(r) || *count == room)
                return false;
            uses[(*count)++] = r;
        }
    }
    return true;
}

/* Whether the reference r is evaluated before the update u in an iteration. */
bool is_before_update(ILNode* r, const BasePoint* u)
{
    BasePoint use {};
    use.Use = r;
    use.Expression = r;
    use.Block = IL_GetBBlockOfNode(r);
    return use.Block && IsEvaluatedAfter(u, &use);
}

/* Two variables A and B that start at constants and advance by one constant
 * once per iteration differ by their starts: B's uses that come before both
 * updates read A + (B's start - A's start), so they reduce with A's (an
 * element a[j] becomes a[i + 3]). */
void merge_variables_in_step()
{
    enum { MAX_USES = 64 };
    ILNode* uses[MAX_USES];
    ILNode* test = post_test_block ? BBlock_GetEndStmt(post_test_block, 0) : nullptr;
    for (InductionVar* a = iv_head; a; a = a->Next) {
        if (!steps_once_from_constant(a)) continue;
        int32_t count = 0;
        if (!loop_uses(a, uses, MAX_USES, &count) || count == 0) continue;
        for (InductionVar* b = a->Next; b; b = b->Next) {
            if (!steps_once_from_constant(b) || b->Updates->C.Value != a->Updates->C.Value
                || Attr_CodeOfType(b->Object_->Type) != Attr_CodeOfType(a->Object_->Type))
                continue;
            if (!loop_uses(b, uses, MAX_USES, &count) || count == 0) continue;
            bool ok = true;
            for (int32_t i = 0; i < count && ok; ++i)
                ok = (!test || IL_GetStmtHead(uses[i]) != IL_GetStmtHead(test)) && is_before_update(uses[i], a->Updates)
                    && is_before_update(uses[i], b->Updates);
            if (!ok) continue;
            const int64_t d = (int64_t)(int32_t)((int64_t)b->Initial->C.Value - (int64_t)a->Initial->C.Value);
            touch(a->Object_);
            touch(b->Object_);
            for (int32_t i = 0; i < count; ++i) {
                ILNode* r = uses[i];
                touch_tree(r);
                ILNode* value = ReducNewUse(a->Object_);
                if (d != 0)
                    value = ReducBinary(IL_ADD, IL_GetNodeType(r), value, Par_MakeIntConstNode(d, NodeAttrCode(r)));
                IL_SwapNodes(r, value);
                ReducDiscardTree(r);
                Register_RefPoints_Of_Tree(value);
            }
        }
    }
}

void reduce_variable(InductionVar* iv)
{
    if (iv->GivenUp || !iv->Updates) return;
    entry_copy = nullptr;
    count_copy = nullptr;
    find_loop_test(iv);
    const bool alias_free = Hopt_IsAliasFreeInLoop(iv->Object_, current_loop);
    if (alias_free) classify_uses(iv);
    if (alias_free && !iv->GivenUp) ClassifyFollowerUses(iv);
    /* with prohibit_bct_if_another_place the count waits until v's bases are
     * reduced: it is made only when v can then go */
    const bool count_later = opt_mopt_prohibit_bct_if_another_place != 0;
    if (!count_later) convert_to_count(iv);
    if (!alias_free || iv->GivenUp) {
        if (count_later && iv->LoopTest) abandon_count(iv);
        return;
    }
    const bool nested = used_in_nested_loop(iv->Object_);
    for (BasePoint* head = ReducFormBases(iv, ReductionCounted); head; head = head->Next) {
        if (head->ListHead != head) fail(__LINE__, "基点がリストの先頭にない。");
        /* an element address the loop optimizer keeps indexed */
        if (ReducArrayReductionSuspended(head, current_loop)) {
            ReducFoldBackArrayBase(head);
            iv->GivenUp = 1;
            continue;
        }
        if (!ReducNewVariablePays(head, current_loop, ReducVariableKept(iv), nested)) {
            for (const BasePoint* m = head; m; m = m->Members) ++iv->Unreduced;
            continue;
        }
        /* a base whose registers no longer fit leaves the variable */
        if (ReductionCounted + ReducRegisterNeed(head) > opt_mopt_max_count_of_gr_for_reduc && !(head->Flags & 0x10)) {
            iv->GivenUp = 1;
            continue;
        }
        if (ReduceOtherUse(iv, head)) continue;
        if (head->Kind == BP_LINEAR)
            reduce_linear(iv, head);
        else
            reduce_group(iv, head);
    }
    ReduceSecondValueUses(iv);
    DeleteDeadFollowerCopies(iv);
    if (count_later && iv->LoopTest) {
        if (ReducVariableStays(iv) || used_in_nested_loop(iv->Object_))
            abandon_count(iv);
        else
            convert_to_count(iv);
    }
    if (replace_loop_tests(iv) && !iv->GivenUp) delete_old_variable(iv);
}

/* --- pre-update addressing ---------------------------------------------------- */

/* Whether the access m is evaluated after the statement u in an iteration. */
bool is_after_update(const BasePoint* m, const BasePoint* u)
{
    if (m->Block == u->Block) return CflowIsStmtBefore(u->Expression, m->Expression) != 0;
    return CflowIsDominator(u->Block, m->Block) != 0;
}

/* The new pointer N of an update-form group: its single update N = N + c
 * moves to the start of the block of the group's first access, N starts one
 * step lower (N = N - c at the end of the preheader) and gets the step back
 * at the start of the exit from the post-test block, so every access through
 * N sees the address it saw before.  Accesses the moved update would no
 * longer precede keep the update where it is, unless
 * reduction_make_displacement lets those before it take the step into their
 * displacement. */
void make_pre_update(InductionVar* n)
{
    if (opt_mopt_modify_after || n->Secondary || !n->Steps || n->Steps->Next || !post_test_block) return;
    BasePoint* u = n->Steps;
    if (!IsAlwaysExecutedInLoop(u->Block, current_loop)) return;
    BasePoint* head = n->Origin;
    for (const BasePoint* m = head; m; m = m->Members)
        if (m->Block != u->Block && CflowIsDominator(u->Block, m->Block) && CflowIsPostDominator(u->Block, m->Block))
            fail(__LINE__, "このケースは対象外のハズ。");
    BBlock* target = head->Block;
    /* a block that if-conversion will join to the one before it moves the
     * update there */
    if (!IsAlwaysExecutedInLoop(target, current_loop) && opt_mopt_reduction_expect_if_conv && ReducBlockList
        && IsIfConvertibleBlock(target)) {
        target = NearestAlwaysExecutedCell(target)->Block;
        if (!CflowIsDominator(target, head->Block)) return;
    }
    if (!IsAlwaysExecutedInLoop(target, current_loop)) return;
    ILNode* update = u->Expression;
    ILNode* sum = IL_Op(update, 2);
    const int32_t kind = IL_Kind(sum);
    if (kind != IL_ADD && kind != IL_SUB) fail(__LINE__, "更新式の演算種別が変");
    const int64_t step = (int64_t)u->C.Value;
    /* every access must come after the update's new place and before its old one */
    bool shifted = false;
    for (const BasePoint* m = head; m; m = m->Members) {
        if (is_after_update(m, u)) return;
        if (m->Block != target && !CflowIsDominator(target, m->Block)) {
            if (!opt_mopt_reduction_make_displacement) return;
            shifted = true;
        }
    }
    touch(n->Object_);
    if (shifted) {
        for (BasePoint* m = head; m; m = m->Members) {
            if (m->Block == target || CflowIsDominator(target, m->Block)) continue;
            ILNode* x = m->Expression;
            const int32_t k = IL_Kind(x);
            if (k != IL_BYTE_INDEX && k != IL_INDIRECT && !(k == IL_SCALE_INDEX && !IL_Op(x, 2)))
                fail(__LINE__, "不正なノードである。");
            IL_SetWord32(x, IL_WORD_BYTE, (int32_t)((int64_t)(int32_t)IL_Word32(x, IL_WORD_BYTE) + step));
        }
    }
    const TypePair type = IL_GetNodeType(sum);
    auto step_statement = [&](int32_t op) {
        return ReducNewAssign(
            n->Object_, ReducBinary(op, type, ReducNewUse(n->Object_), IL_CopyTreeAlt(IL_Op(sum, 2))));
    };
    /* N = N - c before the loop */
    AppendToPreheader(step_statement(kind == IL_ADD ? IL_SUB : IL_ADD));
    /* N = N + c where the loop test leaves */
    for (const EdgeListNode* e = current_loop->ExitEdgeList; e; e = e->next) {
        if (e->second != post_test_block) continue;
        ILNode* again = step_statement(kind);
        BBlock_InsertStmt(nullptr, again, e->first, 1);
        Register_RefPoints_Of_Tree(again);
        break;
    }
    ILNode* moved = step_statement(kind);
    touch_tree(update);
    BBlock_DeleteStmt(update, 1);
    BBlock_InsertStmt(nullptr, moved, target, 1);
    Register_RefPoints_Of_Tree(moved);
    u->Expression = moved;
    u->Block = target;
}

void set_up(Loop* loop)
{
    current_loop = loop;
    ReducCurrentLoop = loop;
    for (int32_t k = 0; k < MEM_KIND_COUNT; ++k) CreateReducMemory(k);
    iv_head = iv_tail = nullptr;
    candidates = nullptr;
    IndexedAddressList = nullptr;
    PreheaderAssignCount = 0;
    ReductionCounted = ReductionUncounted = ReductionNewVariables = 0;
    touched_count = 0;
    touched_overflow = false;
    ILNode* carrier = Par_MakeIntConstNode(0, ATTR_UNSIGNED_INT_4);
    pointer_type = IL_GetNodeType(carrier);
    unsigned_type = pointer_type;
    pointer_type.TypeCode |= TYPECODE_IS_POINTER;
    IL_FreeNode(carrier);
    post_test_block = find_post_test_block();
    loop_count_def = nullptr;
    count_object = nullptr;
    count_is_constant = false;
    constant_count = 0;
    count_variable = nullptr;
    old_loop_test = nullptr;
}

void clean_up()
{
    if (touched_overflow) {
        Register_All_Objects_To_Reanalyze();
    } else {
        for (int32_t i = 0; i < touched_count; ++i)
            if (!Obj_Is(touched[i], OF_IsInvalid)) RegisterObjectToReanalyze(touched[i]);
    }
    Reanalyze_Registered_Objects();
    for (int32_t k = 0; k < MEM_KIND_COUNT; ++k) DeleteReducMemory(k);
    IndexedAddressList = nullptr;
    ReducBlockList = nullptr;
    candidates = nullptr;
    iv_head = iv_tail = nullptr;
    current_loop = nullptr;
    ReducCurrentLoop = nullptr;
}

} // namespace

/* --- services of the quadratic, conversion and sum uses (MOPT/ReducUses.cpp) --- */
void ReducTouchObject(Object* object) { touch(object); }
void ReducTouchTree(ILNode* tree) { touch_tree(tree); }
BasePoint* ReducNewBasePoint(int32_t kind) { return new_base_point(kind); }
BasePoint* ReducNewUsePoint(int32_t kind, ILNode* r, ILNode* expression) { return new_use_point(kind, r, expression); }
InductionVar* ReducNewDerivedVar(InductionVar* v, Object* n, BasePoint* origin)
{
    return new_derived_var(v, n, origin);
}
bool ReducHasCountFrom(const InductionVar* v) { return count_variable == v; }
bool ReducIsInt4(TypePair t) { return is_int4(t); }
bool ReducInThisLoop(const BBlock* b) { return in_this_loop(b); }
bool ReducIsAccessedValue(const ILNode* x) { return is_accessed_value(x); }
bool ReducOnAddressList(const ILNode* index) { return on_address_list(index); }

bool IsCountedReferenceCount(int32_t references) { return (double)references > opt_mopt_ref_weight; }

void Reduction(Loop* loop)
{
    if (!loop || !LoopMopt(loop)) return;
    if (opt_mopt_propagate && opt_mopt_copy_propagation_before_reduction) {
        CopyPropagation();
        PropagateCopies();
        InvalidateCopyStack();
    }
    /* the variable list is code motion's: without it nothing is known */
    if (!opt_mopt_motion) LoopMopt(loop)->VariableList = nullptr;
    PruneLoopVariableList(loop);
    /* arrays that can share a base are grouped before the induction
     * variables are found, so that the group needs one base address */
    if (opt_mopt_base_commonning) BaseCommonning(loop);
    ReductionApplied = 1;
    if (!loop->LoopPreheader) return;
    set_up(loop);
    if (opt_mopt_reduction_expect_if_conv) MakeReducBlockList(loop);
    estimate_registers();
    find_induction_variables();
    merge_variables_in_step();
    for (InductionVar* iv = iv_head; iv; iv = iv->Next) reduce_variable(iv);
    if (old_loop_test) {
        touch_tree(old_loop_test);
        ReducDiscardTree(old_loop_test);
        old_loop_test = nullptr;
    }
    for (InductionVar* iv = iv_head; iv; iv = iv->Next)
        if (iv->Flags & IV_PRE_UPDATE) make_pre_update(iv);
    if (opt_mopt_tabledump)
        std::fprintf(MOPT_DumpToFile(2), "Total GR = %3d\n", (int)(ReductionCounted + ReductionUncounted));
    ReducHoistIndexedAddresses(pointer_type);
    clean_up();
}

/* --- services of the followers of induction variables (MOPT/ReducCopies.cpp) --- */
BasePoint* ReducClassifyCopiedUse(ILNode* r, Object* x)
{
    BasePoint* bp = classify_array_use(r, x);
    return bp ? bp : classify_linear_use(r, x);
}

InductionVar* ReducNewFollower(Object* x, InductionVar* v)
{
    InductionVar* f = new_induction_var(x);
    --ReductionCounted;
    f->Flags |= IV_FOLLOWS;
    f->Secondary = v;
    ++v->Followers;
    touch(x);
    touch(v->Object_);
    return f;
}

BBlock* ReducPostTestBlock() { return post_test_block; }

bool ReducIsLoopTestOperand(ILNode* r, Object* x)
{
    ILNode* comp = IL_ParentThroughLinks(r);
    if (!comp || IL_Kind(comp) != IL_COMP || NodeAttrCode(r) != Attr_CodeOfType(x->Type)) return false;
    ILNode* limit = IL_Op(comp, 1) == r ? IL_Op(comp, 2) : IL_Op(comp, 1);
    return is_magnitude(comparison_kind(comp)) && is_comparison_limit(limit, x);
}

InductionVar* ReducNewConvertedCopy(Object* x, ILNode* update, ILNode* initial)
{
    BasePoint* step = classify_update(update, x);
    if (!step) return nullptr;
    InductionVar* iv = new_induction_var(x);
    iv->Updates = step;
    BasePoint* init = new_base_point(BP_NONCONST_INIT);
    init->Use = IL_Op(initial, 1);
    init->Expression = initial;
    init->Block = current_loop->LoopPreheader;
    ILNode* value = IL_Op(initial, 2);
    if (IL_Kind(value) == IL_CONST) {
        init->Kind = BP_COPY;
        init->C = ReducIntTerm(GetIntValueOfConst(value));
    }
    iv->Initial = init;
    return iv;
}

void ReducTouchCopiedObject(Object* o) { touch(o); }

/* The uses of a copy that a pair of new variables carries are grouped on
 * their own, outside the bases of the index: the first of each base and
 * multiplier heads a group, the others whose displacement difference the
 * access reaches join it. */
namespace {

bool pair_same_group(const BasePoint* a, const BasePoint* b)
{
    if (a->Kind != BP_ARRAY || b->Kind != BP_ARRAY) return ReducSameOtherBase(a, b);
    return a->B.Value == b->B.Value && a->C.IsAddrConst == b->C.IsAddrConst
        && IsSameExpressionTree(
            reinterpret_cast<const ILNode*>(a->C.Value), reinterpret_cast<const ILNode*>(b->C.Value));
}

/* Whether the access u can be addressed from the head's pointer: the
 * subset test on their displacements (the index's constant part included).
 * Both have the same base tree: a base the classes do not name shares with
 * itself. */
bool pair_shares_pointer(BasePoint* head, BasePoint* u)
{
    SubsetElement* h = NewSubsetElement(head);
    SubsetElement* e = NewSubsetElement(u);
    h->Displacement = (int64_t)head->A.Value;
    e->Displacement = (int64_t)u->A.Value;
    if (h->BaseClass == -1 && e->BaseClass == -1) h->BaseClass = e->BaseClass = reinterpret_cast<intptr_t>(h);
    return CanShareBase(h, e);
}

} // namespace

BasePoint* ReducGroupUses(InductionVar* iv)
{
    BasePoint* heads = nullptr;
    BasePoint* tail = nullptr;
    BasePoint* next = nullptr;
    for (BasePoint* u = ReducTakeUsesInLoopOrder(iv); u; u = next) {
        next = u->Next;
        u->Next = nullptr;
        BasePoint* head = nullptr;
        for (BasePoint* h = heads; h && !head; h = h->Next)
            if (pair_same_group(h, u) && (u->Kind != BP_ARRAY || pair_shares_pointer(h, u))) head = h;
        if (head) {
            ReducJoinBase(head, u);
            continue;
        }
        u->GroupHead = u;
        if (tail)
            tail->Next = u;
        else
            heads = u;
        tail = u;
    }
    iv->Uses = heads;
    return heads;
}

ILNode* ReducStartValueOf(Object* x, const BasePoint* head)
{
    InductionVar entry {};
    entry.Object_ = x;
    if (head->Kind != BP_LINEAR) return initial_pointer_value(&entry, head);
    const TypePair type = IL_GetNodeType(head->Expression);
    return ReducBinary(IL_MUL, type, ReducLinearOperandUse(x, head), multiplier_tree(head, Attr_CodeOfType(type)));
}

Object* ReducReduceGroupOf(InductionVar* v, BasePoint* head)
{
    if (head->Kind == BP_LINEAR)
        reduce_linear(v, head);
    else
        reduce_group(v, head);
    /* the new variable is the list's last; its uses move to another one,
     * so its updates stay where v's are */
    iv_tail->Flags &= ~IV_PRE_UPDATE;
    return iv_tail->Object_;
}
