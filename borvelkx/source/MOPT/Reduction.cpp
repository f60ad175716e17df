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
#include "MOPT/reduction.h"

#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_services.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/calculate.h"
#include "MOPT/code_motion.h"
#include "MOPT/index_form.h"
#include "MOPT/moptcom.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/reduc_aux.h"
#include "Option/kx_option.h"
#include "Parallelize/par_const.h"
#include "hopt/hopt_services.h"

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

void touch(Object* o)
{
    if (!o)
        return;
    for (int32_t i = 0; i < touched_count; ++i)
        if (touched[i] == o)
            return;
    if (touched_count < MAX_TOUCHED)
        touched[touched_count++] = o;
    else
        touched_overflow = true;
}

void touch_tree(ILNode* tree)
{
    if (!tree)
        return;
    if (Dflow_IsRefNode(tree) && RP(tree))
        touch(RP(tree)->Object);
    const int32_t k = IL_Kind(tree);
    if (k == IL_SCALE_INDEX || k == IL_BYTE_INDEX || k == IL_INDIRECT) {
        touch_tree(IL_Op(tree, 1));
        touch_tree(IL_Op(tree, 2));
        touch_tree(IL_Op(tree, 3));
        return;
    }
    switch (IL_Shape(tree)) {
    case IL_SHAPE_UNARY: touch_tree(IL_Op(tree, 1)); break;
    case IL_SHAPE_BINARY:
        touch_tree(IL_Op(tree, 1));
        touch_tree(IL_Op(tree, 2));
        break;
    default: break;
    }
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

bool is_ref_of(const ILNode* n, const Object* o)
{
    return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n) && RP(n)->Object == o;
}

BasePoint* new_base_point(int32_t kind)
{
    auto* bp = static_cast<BasePoint*>(newReducMemory(MEM_BASE_POINT));
    *bp = BasePoint{};
    bp->Kind = kind;
    bp->ListHead = bp;
    return bp;
}

ReducTerm int_term(int64_t v) { return ReducTerm{1, 0, (intptr_t)v}; }

InductionVar* new_induction_var(Object* o)
{
    auto* iv = static_cast<InductionVar*>(newReducMemory(MEM_INDUCTION_VAR));
    *iv = InductionVar{};
    iv->Object_ = o;
    if (iv_tail)
        iv_tail->Next = iv;
    else
        iv_head = iv;
    iv_tail = iv;
    ++ReductionCounted;
    return iv;
}

ILNode* new_use(Object* o)
{
    ILNode* u = Make_Ref_Node_Of_Object(o, REF_USE);
    RP_SetType(RP(u), TRUE_REF);
    return u;
}

ILNode* binary(int32_t kind, TypePair type, ILNode* a, ILNode* b)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, type.Attribute, type.TypeCode);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    return n;
}

/* --- register estimate and candidates -------------------------------------- */

int32_t references_in_loop(const Object* o)
{
    int32_t count = 0;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        bool member = false;
        for (const BBlockListNode* n = current_loop->BBlockList; n && !member; n = n->next)
            member = n->block == rb->BBlock;
        if (!member)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            fail(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            ++count;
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
                if (!in_this_loop(rb->BBlock) || RB_Is(rb, RBF_RefPointIsOmitted))
                    continue;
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
        default: fail(__LINE__, "ループ内に変な変数がある");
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
    if (!is_ref_of(target, o) || RP_Type(RP(target)) != TRUE_REF || !value)
        return nullptr;
    const int32_t k = IL_Kind(value);
    if ((k != IL_ADD && k != IL_SUB) || !is_ref_of(IL_Op(value, 1), o))
        return nullptr;
    ILNode* step = IL_Op(value, 2);
    if (!step || IL_Kind(step) != IL_CONST || !IsIntegerAttrCode(NodeAttrCode(step)))
        return nullptr;
    if (NodeAttrCode(value) != Attr_CodeOfType(o->Type) || NodeAttrCode(IL_Op(value, 1)) != NodeAttrCode(value))
        return nullptr;
    const int64_t c = GetInt8ValueOfConst(step);
    BasePoint* bp = new_base_point(BP_UPDATE);
    bp->Use = target;
    bp->Expression = assign;
    bp->Block = IL_GetBBlockOfNode(assign);
    bp->C = int_term(k == IL_ADD ? c : -c);
    return bp;
}

/* The single definition reaching the loop from its preheader, when it assigns
 * an integer constant: a BP_COPY record; otherwise BP_NONCONST_INIT. */
BasePoint* initial_value(Object* o)
{
    BBlock* pre = current_loop->LoopPreheader;
    BasePoint* bp = new_base_point(BP_NONCONST_INIT);
    if (Outside_Def_Reaches_BBlock_Exit(pre, o))
        return bp;
    RefPointList* defs = ReachingDefs_At_BBlock_Exit(pre, o);
    if (!defs || defs->Count != 1 || !defs->First)
        return bp;
    ILNode* def = defs->First->RefNode;
    if (!def || Dflow_IsSideEffectRef(def) || RP_Type(RP(def)) != TRUE_REF)
        return bp;
    ILNode* p = IL_ParentThroughLinks(def);
    if (!p || IL_Kind(p) != IL_ASSIGN || IL_Op(p, 1) != def)
        return bp;
    bp->Use = def;
    bp->Expression = p;
    ILNode* value = IL_Op(p, 2);
    if (value && IL_Kind(value) == IL_CONST && IsIntegerAttrCode(NodeAttrCode(value)) &&
        AttrByteSize(NodeAttrCode(value)) <= 4) {
        bp->Kind = BP_COPY;
        bp->C = int_term(GetIntValueOfConst(value));
    }
    return bp;
}

void find_induction_variables()
{
    for (ReducCandidate* c = candidates; c; c = c->Next) {
        Object* o = c->Object_;
        if (!is_int4(o->Type))
            continue;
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

/* The index of an indexed address as B * v + A (bytes): v, v + k, v - k, v * k. */
bool linear_index(const ILNode* index, const Object* o, int64_t* b, int64_t* a)
{
    if (is_ref_of(index, o)) {
        *b = 1;
        *a = 0;
        return true;
    }
    if (!index || !IL_KindTable[IL_Kind(index)].typed || !is_int4(IL_GetNodeType(index)))
        return false;
    const int32_t k = IL_Kind(index);
    if (k != IL_ADD && k != IL_SUB && k != IL_MUL)
        return false;
    const ILNode* x = IL_Op(index, 1);
    const ILNode* c = IL_Op(index, 2);
    if (!is_ref_of(x, o) || !c || IL_Kind(c) != IL_CONST || NodeAttrCode(x) != NodeAttrCode(index))
        return false;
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
    if (!p)
        return true;
    const int32_t k = IL_Kind(p);
    if (k == IL_ADDRESS)
        return false;
    if ((k == IL_ARG || k == IL_PARAM) && (IL_Word32(p, 2) & 1))
        return false;
    return true;
}

/* The use r of v as the index of an element address with an invariant base:
 * a BP_ARRAY record (A the byte displacement, B the byte multiplier, C the
 * base tree). */
BasePoint* classify_array_use(ILNode* r, Object* o)
{
    ILNode* index = r;
    ILNode* x = IL_ParentThroughLinks(r);
    if (x && (IL_Kind(x) == IL_ADD || IL_Kind(x) == IL_SUB || IL_Kind(x) == IL_MUL)) {
        index = x;
        x = IL_ParentThroughLinks(x);
    }
    if (!x || (IL_Kind(x) != IL_SCALE_INDEX && IL_Kind(x) != IL_BYTE_INDEX) || IL_Op(x, 2) != index)
        return nullptr;
    int64_t b = 0, a = 0;
    if (!linear_index(index, o, &b, &a))
        return nullptr;
    ILNode* base = IL_Op(x, 1);
    if (!base || !IsInvariantLeaf(base) || IL_Kind(base) == IL_CONST)
        return nullptr;
    if (!is_accessed_value(x) || TreeHasUnoptimizableRef(base))
        return nullptr;
    /* an element of a packed array is packed by its array's name: through a
     * pointer it would be read as an aligned one */
    if (IsPackedIndexAccess(x))
        return nullptr;
    const int64_t scale = IL_Kind(x) == IL_SCALE_INDEX ? GetIndexScale(x) : 1;
    if (scale <= 0)
        return nullptr;
    BasePoint* bp = new_base_point(BP_ARRAY);
    bp->Use = r;
    bp->Expression = x;
    bp->Block = IL_GetBBlockOfNode(x);
    bp->A = int_term((int64_t)IL_Word32(x, IL_WORD_BYTE) + a * scale);
    bp->B = int_term(b * scale);
    bp->C = ReducTerm{0, IL_Kind(base) == IL_ARRAY_BASE, reinterpret_cast<intptr_t>(base)};
    if (IsAssignDestination(x))
        bp->Flags |= 0x20;
    return bp;
}

/* The use r of v as an operand of v * k, k an integer constant or an
 * invariant leaf: a BP_LINEAR record (B the multiplier, C 0). */
BasePoint* classify_linear_use(ILNode* r, Object* o)
{
    ILNode* e = IL_ParentThroughLinks(r);
    if (!e || IL_Kind(e) != IL_MUL)
        return nullptr;
    ILNode* k = IL_Op(e, 1) == r ? IL_Op(e, 2) : IL_Op(e, 2) == r ? IL_Op(e, 1) : nullptr;
    if (!k)
        return nullptr;
    const int32_t code = Attr_CodeOfType(o->Type);
    if (NodeAttrCode(e) != code || NodeAttrCode(r) != code)
        return nullptr;
    BasePoint* bp = new_base_point(BP_LINEAR);
    if (IL_Kind(k) == IL_CONST) {
        if (!IsIntegerAttrCode(NodeAttrCode(k)) || AttrByteSize(NodeAttrCode(k)) > 4)
            return nullptr;
        bp->B = int_term(GetIntValueOfConst(k));
    } else {
        if (is_ref_of(k, o) || !IsInvariantLeaf(k) || IL_Kind(k) == IL_ARRAY_BASE || NodeAttrCode(k) != code ||
            TreeHasUnoptimizableRef(k))
            return nullptr;
        bp->B = ReducTerm{0, 0, reinterpret_cast<intptr_t>(k)};
    }
    bp->Use = r;
    bp->Expression = e;
    bp->Block = IL_GetBBlockOfNode(e);
    bp->C = int_term(0);
    return bp;
}

bool is_update_target(const InductionVar* iv, const ILNode* r)
{
    for (const BasePoint* u = iv->Updates; u; u = u->Next)
        if (u->Use == r || ContainsNodeInArith(IL_Op(u->Expression, 2), r))
            return true;
    return false;
}

void classify_uses(InductionVar* iv)
{
    Object* o = iv->Object_;
    for (RefBlock* rb = o->RefBlocks; rb && !iv->GivenUp; rb = rb->NextRefBlockOfObject) {
        if (!in_this_loop(rb->BBlock))
            continue;
        if (RB_Kind(rb) == DUMMY_ONLY || RB_Is(rb, RBF_RefPointIsOmitted)) {
            iv->GivenUp = 1;
            break;
        }
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (RP(r)->RefBlock != rb)
                fail(__LINE__, "ref_point <--> ref_blockのチェインが変");
            if (RP_Type(RP(r)) != TRUE_REF) {
                iv->GivenUp = 1;
                break;
            }
            if (!IL_ParentThroughLinks(r)) {
                iv->GivenUp = 1;
                break;
            }
            if (is_update_target(iv, r) || RP_Kind(RP(r)) != REF_USE)
                continue;
            BasePoint* bp = classify_array_use(r, o);
            if (!bp)
                bp = classify_linear_use(r, o);
            if (bp) {
                bp->Next = iv->Uses;
                iv->Uses = bp;
            }
        }
    }
}

/* --- groups and their new pointers ------------------------------------------- */

bool same_term(const ReducTerm& a, const ReducTerm& b)
{
    if (a.IsIntConst || b.IsIntConst)
        return a.IsIntConst && b.IsIntConst && a.Value == b.Value;
    return IsSameExpressionTree(reinterpret_cast<const ILNode*>(a.Value), reinterpret_cast<const ILNode*>(b.Value));
}

bool same_group(const BasePoint* a, const BasePoint* b)
{
    if (a->Kind != b->Kind)
        return false;
    if (a->Kind == BP_LINEAR)
        return same_term(a->B, b->B);
    return a->B.Value == b->B.Value && a->C.IsAddrConst == b->C.IsAddrConst &&
           IsSameExpressionTree(reinterpret_cast<const ILNode*>(a->C.Value),
                                reinterpret_cast<const ILNode*>(b->C.Value));
}

/* Groups the array uses: the first of each base and multiplier heads it, the
 * others whose displacement difference the access reaches join it. */
BasePoint* form_groups(InductionVar* iv)
{
    BasePoint* heads = nullptr;
    BasePoint* tail = nullptr;
    BasePoint* next = nullptr;
    /* the uses are newest first: take them in their order in the loop */
    BasePoint* ordered = nullptr;
    for (BasePoint* u = iv->Uses; u; u = next) {
        next = u->Next;
        u->Next = ordered;
        ordered = u;
    }
    iv->Uses = nullptr;
    for (BasePoint* u = ordered; u; u = next) {
        next = u->Next;
        u->Next = nullptr;
        BasePoint* head = nullptr;
        for (BasePoint* h = heads; h && !head; h = h->Next)
            if (same_group(h, u) &&
                (u->Kind == BP_LINEAR ||
                 IsDisplacementInRange((int64_t)u->A.Value - (int64_t)h->A.Value, u->Expression)))
                head = h;
        if (head) {
            u->GroupHead = head;
            u->ListHead = head;
            u->Members = head->Members;
            head->Members = u;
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
        ILNode* v = new_use(iv->Object_);
        ILNode* scaled = multiplier == 1 ? v
                                         : binary(IL_MUL, int_type, v,
                                                  Par_MakeIntConstNode(multiplier, Attr_CodeOfType(int_type)));
        value = binary(IL_ADD, pointer_type, value, scaled);
    }
    offset = (int64_t)(int32_t)offset;
    /* an ARRAY_BASE names the array: its address is a sum */
    if (offset != 0 || !(IL_GetNodeType(value).TypeCode & TYPECODE_IS_POINTER))
        value = binary(IL_ADD, pointer_type, value, Par_MakeIntConstNode(offset, ATTR_SIGNED_INT_4));
    return value;
}

bool on_address_list(const ILNode* index)
{
    for (const ReducListCell* c = IndexedAddressList; c; c = c->Next)
        if (c->Item == index)
            return true;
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
    IL_FreeTree(index);
    ILNode* u = new_use(n);
    IL_SwapNodes(base, u);
    IL_FreeTree(base);
    IL_SetOp(x, 2, nullptr);
    IL_SetWord32(x, IL_WORD_BYTE, (int32_t)d);
    Register_RefPoints_Of_Tree(u);
    if (on_address_list(x))
        RemoveIndexedAddress(x);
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

    ILNode* init = IL_NewNode(IL_ASSIGN);
    ILNode* def = Make_Ref_Node_Of_Object(n, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* value = initial_pointer_value(iv, head);
    IL_SetOp(init, 1, def);
    IL_SetParent(def, init);
    IL_SetOp(init, 2, value);
    IL_SetParent(value, init);
    AppendToPreheader(init);

    for (const BasePoint* u = iv->Updates; u; u = u->Next) {
        const int64_t step = (int64_t)(int32_t)((int64_t)u->C.Value * multiplier);
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        ILNode* d = Make_Ref_Node_Of_Object(n, REF_DEFINE);
        RP_SetType(RP(d), TRUE_REF);
        RP(d)->RefFlagWord |= RF_IsKillingDef;
        ILNode* sum = binary(IL_ADD, pointer_type, new_use(n), Par_MakeIntConstNode(step, ATTR_SIGNED_INT_4));
        IL_SetOp(assign, 1, d);
        IL_SetParent(d, assign);
        IL_SetOp(assign, 2, sum);
        IL_SetParent(sum, assign);
        BBlock_InsertStmt(u->Expression, assign, u->Block, 0);
        Register_RefPoints_Of_Tree(assign);
    }

    const int64_t a0 = (int64_t)head->A.Value;
    rewrite_access(head, n, 0);
    for (BasePoint* m = head->Members; m; m = m->Members)
        rewrite_access(m, n, (int64_t)m->A.Value - a0);
    ++ReductionCounted;
    ++ReductionNewVariables;
}

ILNode* new_assign(Object* target, ILNode* value)
{
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    ILNode* d = Make_Ref_Node_Of_Object(target, REF_DEFINE);
    RP_SetType(RP(d), TRUE_REF);
    RP(d)->RefFlagWord |= RF_IsKillingDef;
    IL_SetOp(assign, 1, d);
    IL_SetParent(d, assign);
    IL_SetOp(assign, 2, value);
    IL_SetParent(value, assign);
    return assign;
}

/* The multiplier of a linear base as a new tree. */
ILNode* multiplier_tree(const BasePoint* head, int32_t code)
{
    if (head->B.IsIntConst)
        return Par_MakeIntConstNode((int64_t)head->B.Value, code);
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
    Object* m = Create_Temp_Object(type, 1);
    m->AnalysisLevel = FULL_DEPENDENCE;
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
            init = binary(IL_MUL, type, multiplier_tree(head, code), Par_MakeIntConstNode(v0, code));
    } else {
        init = binary(IL_MUL, type, new_use(iv->Object_), multiplier_tree(head, code));
    }
    AppendToPreheader(new_assign(m, init));

    for (const BasePoint* u = iv->Updates; u; u = u->Next) {
        const int64_t c = (int64_t)u->C.Value;
        ILNode* sum;
        if (head->B.IsIntConst) {
            sum = binary(IL_ADD, type, new_use(m), Par_MakeIntConstNode(c * (int64_t)head->B.Value, code));
        } else if (c == 1 || c == -1) {
            sum = binary(c == 1 ? IL_ADD : IL_SUB, type, new_use(m), multiplier_tree(head, code));
        } else {
            ILNode* step = GetPreheaderTemp(binary(IL_MUL, type, multiplier_tree(head, code), Par_MakeIntConstNode(c, code)));
            touch(RP(step)->Object);
            sum = binary(IL_ADD, type, new_use(m), new_use(RP(step)->Object));
        }
        ILNode* assign = new_assign(m, sum);
        BBlock_InsertStmt(u->Expression, assign, u->Block, 0);
        Register_RefPoints_Of_Tree(assign);
    }

    for (BasePoint* x = head; x; x = x->Members) {
        ILNode* e = x->Expression;
        touch_tree(e);
        ILNode* r = new_use(m);
        IL_SwapNodes(e, r);
        IL_FreeTree(e);
        Register_RefPoints_Of_Tree(r);
    }
    ++ReductionCounted;
    ++ReductionNewVariables;
}

void reduce_variable(InductionVar* iv)
{
    if (iv->GivenUp || !iv->Updates || !Hopt_IsAliasFreeInLoop(iv->Object_, current_loop))
        return;
    classify_uses(iv);
    if (iv->GivenUp)
        return;
    for (BasePoint* head = form_groups(iv); head; head = head->Next) {
        if (head->ListHead != head)
            fail(__LINE__, "基点がリストの先頭にない。");
        if (ReductionCounted + 1 > opt_mopt_max_count_of_gr_for_reduc) {
            iv->GivenUp = 1;
            return;
        }
        if (head->Kind == BP_LINEAR)
            reduce_linear(iv, head);
        else
            reduce_group(iv, head);
    }
}

void set_up(Loop* loop)
{
    current_loop = loop;
    ReducCurrentLoop = loop;
    for (int32_t k = 0; k < MEM_KIND_COUNT; ++k)
        CreateReducMemory(k);
    iv_head = iv_tail = nullptr;
    candidates = nullptr;
    IndexedAddressList = nullptr;
    PreheaderAssignCount = 0;
    ReductionCounted = ReductionUncounted = ReductionNewVariables = 0;
    touched_count = 0;
    touched_overflow = false;
    ILNode* carrier = Par_MakeIntConstNode(0, ATTR_UNSIGNED_INT_4);
    pointer_type = IL_GetNodeType(carrier);
    pointer_type.TypeCode |= TYPECODE_IS_POINTER;
    IL_FreeNode(carrier);
}

void clean_up()
{
    if (touched_overflow) {
        Register_All_Objects_To_Reanalyze();
    } else {
        for (int32_t i = 0; i < touched_count; ++i)
            if (!Obj_Is(touched[i], OF_IsInvalid))
                RegisterObjectToReanalyze(touched[i]);
    }
    Reanalyze_Registered_Objects();
    for (int32_t k = 0; k < MEM_KIND_COUNT; ++k)
        DeleteReducMemory(k);
    IndexedAddressList = nullptr;
    candidates = nullptr;
    iv_head = iv_tail = nullptr;
    current_loop = nullptr;
    ReducCurrentLoop = nullptr;
}

} // namespace

bool IsCountedReferenceCount(int32_t references) { return (double)references > opt_mopt_ref_weight; }

void Reduction(Loop* loop)
{
    if (!loop || !LoopMopt(loop))
        return;
    if (opt_mopt_propagate && opt_mopt_copy_propagation_before_reduction) {
        CopyPropagation();
        PropagateCopies();
        InvalidateCopyStack();
    }
    /* the variable list is code motion's: without it nothing is known */
    if (!opt_mopt_motion)
        LoopMopt(loop)->VariableList = nullptr;
    PruneLoopVariableList(loop);
    ReductionApplied = 1;
    if (!loop->LoopPreheader)
        return;
    set_up(loop);
    estimate_registers();
    find_induction_variables();
    for (InductionVar* iv = iv_head; iv; iv = iv->Next)
        reduce_variable(iv);
    if (opt_mopt_tabledump)
        std::fprintf(MOPT_DumpToFile(2), "Total GR = %3d\n", (int)(ReductionCounted + ReductionUncounted));
    clean_up();
}
