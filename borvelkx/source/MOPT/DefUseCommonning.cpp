/*
 * Def-use commonning of memory references.  A value stored through an array
 * element or a pointer is put into a new temporary first; the store takes it
 * from there, and every later read of the same element that the store reaches
 * with nothing in between that may change the element, its base or its index
 * reads the temporary instead of memory.  The same walk removes statements
 * that are only a constant or a variable.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/il_walk.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/deadcode.h"
#include "MOPT/moptcom.h"
#include "MOPT/soft_float.h"
#include "Option/kx_option.h"

namespace {

bool volatile_node(const ILNode* n)
{
    return IL_KindTable[IL_Kind(n)].typed && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE);
}

bool skipped_global(const Object* o)
{
    return opt_mopt_def_use_commonning_only_for_local_variable_inter_bb && Obj_Is(o, OF_IsGlobalObject);
}

Object* accessed_object(const ILNode* access)
{
    const ILNode* ref = IL_Op(access, 3);
    if (!ref || !Dflow_IsRefNode(ref) || !RP(ref))
        return nullptr;
    return RP(ref)->Object;
}

bool is_simple_address_operand(const ILNode* n)
{
    if (!n)
        return true;
    switch (IL_Kind(n)) {
    case IL_ARRAY_BASE:
    case IL_CONST: return true;
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        const Object* o = RP(n) ? RP(n)->Object : nullptr;
        return o && !skipped_global(o) && o->AnalysisLevel == FULL_DEPENDENCE;
    }
    default: return false;
    }
}

bool is_commonnable_store_target(const ILNode* t)
{
    if (!t || (IL_Kind(t) != IL_BYTE_INDEX && IL_Kind(t) != IL_SCALE_INDEX && IL_Kind(t) != IL_INDIRECT) ||
        volatile_node(t))
        return false;
    const int32_t kind = Attr_KindOfTypeCode(IL_GetNodeType(t).TypeCode);
    if (kind != ATTR_KIND_INTEGER && kind != ATTR_KIND_FLOAT)
        return false;
    const Object* o = accessed_object(t);
    if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
        return false;
    switch (IL_Kind(t)) {
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: return is_simple_address_operand(IL_Op(t, 1)) && is_simple_address_operand(IL_Op(t, 2));
    case IL_INDIRECT: return is_simple_address_operand(IL_Op(t, 1));
    default: return false;
    }
}

ILNode* stmt_of(const ILNode* n) { return IL_GetStmtHead(n); }

/* The statement node after the one that holds n, in its block; none at the end. */
ILNode* next_stmt(const ILNode* n)
{
    ILNode* h = stmt_of(n);
    ILNode* next = h ? IL_NextElement(h) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

/* A definition of the Object in the statement that holds n: a call there, or
 * a store, may change it before or after n is read. */
bool defined_in_statement(Object* o, const ILNode* n)
{
    BBlock* b = IL_GetBBlockOfNode(n);
    const int32_t s = Get_StmtNo_Of_Node(n);
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->BBlock != b)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return true;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (RP_StmtNo(r) == s && RP_IsDef(RP(r)))
                return true;
    }
    return false;
}

bool same_plain_loop(const BBlock* a, const BBlock* b)
{
    const Loop* l = a->Ext ? a->Ext->BelongingLoop : nullptr;
    return l && b->Ext && b->Ext->BelongingLoop == l && !CflowContainsNonreducibleLoop(l);
}

bool def_reaches_use(ILNode* d, ILNode* u)
{
    BBlock* bd = IL_GetBBlockOfNode(d);
    BBlock* bu = IL_GetBBlockOfNode(u);
    if (!bd || !bu)
        return false;
    if (bd == bu) {
        if (!CflowIsStmtBefore(stmt_of(d), stmt_of(u)) || stmt_of(d) == stmt_of(u))
            return false;
    } else if (!CflowIsDominator(bd, bu) || !same_plain_loop(bd, bu)) {
        return false;
    }
    const int32_t k = IL_Kind(d);
    if (k != IL_BYTE_INDEX && k != IL_SCALE_INDEX && k != IL_INDIRECT)
        LogicalError("MOPT/Pattern", __LINE__, 1, "index, indirect以外が来た", nullptr);
    ILNode* base = IL_Op(d, 1);
    if (base && IL_Kind(base) != IL_ARRAY_BASE && Dflow_IsRefNode(base) &&
        (Def_Exists_Between_Nodes(RP(base)->Object, d, u) || defined_in_statement(RP(base)->Object, u)))
        return false;
    ILNode* index = k == IL_INDIRECT ? nullptr : IL_Op(d, 2);
    if (index && IL_Kind(index) != IL_CONST && Dflow_IsRefNode(index) &&
        (Def_Exists_Between_Nodes(RP(index)->Object, d, u) || defined_in_statement(RP(index)->Object, u)))
        return false;
    Object* o = accessed_object(d);
    if (defined_in_statement(o, u))
        return false;
    ILNode* after = next_stmt(d);
    if (after && stmt_of(after) == stmt_of(u))
        return true;
    /* a store to another member over the same bytes (the other member of a
     * union) changes the element too, while its data flow is that member's */
    if (bd == bu || after)
        return after && !BytesDefinedBetween(o, after, u);
    /* the store ends its block: every way on starts in the same loop */
    for (BBlockEdge* e = bd->HeadSuccList; e; e = e->Next) {
        BBlock* s = e->BBlock_;
        if (s == bd)
            continue;
        if (!same_plain_loop(bd, s))
            return false;
        ILNode* first = BBlock_GetEndStmt(s, 1);
        if (!first)
            return false;
        if (stmt_of(first) == stmt_of(u))
            continue;
        if (BytesDefinedBetween(o, first, u))
            return false;
    }
    return true;
}

/* A call in the read's own statement that may run before the read: one that
 * is not an operation the read is an operand of (those run after it). */
bool call_before_read(const ILNode* u)
{
    const ILNode* head = stmt_of(u);
    const ILNode* stmt = head ? IL_Op(head, 1) : nullptr;
    for (const ILNode* up = u; up && up != stmt;) {
        const ILNode* parent = IL_ParentThroughLinks(up);
        if (!parent)
            break;
        if (IL_AnyChild(parent, [&](const ILNode* c) { return c != up && TreeHasRuntimeCall(c); }))
            return true;
        up = parent;
    }
    return false;
}

/* A call on the way from the store d to the read u: the stored value would
 * live across it in a callee-saved register or a frame slot, which costs
 * more than reading it again (a double of a model without floating-point
 * registers takes two of them, and its operations there are calls too).
 * Across blocks every other block of their loop counts as on the way. */
bool call_between(ILNode* d, ILNode* u)
{
    BBlock* bd = IL_GetBBlockOfNode(d);
    BBlock* bu = IL_GetBBlockOfNode(u);
    if (call_before_read(u))
        return true;
    if (bd == bu)
        return StatementsHaveRuntimeCall(bd, stmt_of(d), stmt_of(u));
    if (StatementsHaveRuntimeCall(bd, stmt_of(d), nullptr) || StatementsHaveRuntimeCall(bu, nullptr, stmt_of(u)))
        return true;
    const Loop* l = bd->Ext ? bd->Ext->BelongingLoop : nullptr;
    if (!l)
        return true;
    for (BBlockListNode* n = l->BBlockList; n; n = n->next)
        if (n->block != bd && n->block != bu && StatementsHaveRuntimeCall(n->block))
            return true;
    return false;
}

ILNode* access_of(ILNode* ref)
{
    ILNode* p = IL_ParentThroughLinks(ref);
    if (!p)
        return nullptr;
    const int32_t k = IL_Kind(p);
    return k == IL_BYTE_INDEX || k == IL_SCALE_INDEX || k == IL_INDIRECT ? p : nullptr;
}

void common_def_use(ILNode* s)
{
    ILNode* d = IL_Op(s, 1);
    Object* o = accessed_object(d);
    if (!o || o->AnalysisLevel == UNOPTIMIZABLE || skipped_global(o) || !o->RefBlocks)
        return;
    /* a floating value wider than a general register on a model without
     * registers for it is read again: the read is two loads, where the
     * temporary holds a register pair that the allocator spills (the
     * runtime's routines return such a value through memory) */
    if (SoftFloatRegisters(d) > 1)
        return;
    enum { MAX_USES = 64 };
    ILNode* uses[MAX_USES];
    int32_t count = 0;
    for (RefBlock* rb = o->RefBlocks; rb && count < MAX_USES; rb = rb->NextRefBlockOfObject) {
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            continue;
        for (ILNode* r = rb->FirstRefPoint; r && count < MAX_USES; r = RP(r)->NextRef) {
            const RefPoint* x = RP(r);
            if (r == IL_Op(d, 3) || RP_Type(x) == ALIAS_REF || RP_Type(x) == DUMMY_REF || RP_Kind(x) != REF_USE)
                continue;
            ILNode* u = access_of(r);
            if (!u || u == d || volatile_node(u) || IL_Op(u, 3) != r)
                continue;
            if (!IsSameExpressionTree(u, d) || !def_reaches_use(d, u) || call_between(d, u))
                continue;
            ILNode* up = IL_ParentThroughLinks(u);
            if (up && IL_Shape(up) >= IL_SHAPE_UNARY && IL_Shape(up) <= IL_SHAPE_TERNARY && IL_Op(up, 1) &&
                IL_Kind(IL_Op(up, 1)) == IL_MIL_PAIR)
                continue;
            uses[count++] = u;
        }
    }
    if (count == 0)
        return;
    /* the store's value goes to the temporary first */
    Object* t = Create_Temp_Object(IL_GetNodeType(uses[0]), 1);
    Remove_Object_From_Reanalyze_Chain(t);
    t->AnalysisLevel = FULL_DEPENDENCE;
    ILNode* def = Make_Ref_Node_Of_Object(t, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* value = IL_Op(s, 2);
    ILNode* use = Make_Ref_Node_Of_Object(t, REF_USE);
    RP_SetType(RP(use), TRUE_REF);
    IL_SwapNodes(value, use);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, def);
    IL_SetParent(def, assign);
    IL_SetOp(assign, 2, value);
    IL_SetParent(value, assign);
    BBlock_InsertStmt(s, assign, IL_GetBBlockOfNode(s), 1);
    Register_RefPoints_Of_Tree(assign);
    Register_RefPoints_Of_Tree(use);
    Add_Dependence(def, use, FLOW_DEPENDENCE);
    for (int32_t i = 0; i < count; ++i) {
        ILNode* u = Make_Ref_Node_Of_Object(t, REF_USE);
        RP_SetType(RP(u), TRUE_REF);
        IL_SwapNodes(uses[i], u);
        IL_WalkTreePostOrder(uses[i], IL_FreeNode);
        Add_Dependence(def, u, FLOW_DEPENDENCE);
        Register_RefPoints_Of_Tree(u);
    }
    RegisterObjectToReanalyze(o);
}

} // namespace

void Def_Use_Commonning(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            if (!s) {
                h = next;
                continue;
            }
            switch (IL_Kind(s)) {
            case IL_ASSIGN:
                if (IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) != IL_MIL_PAIR && is_commonnable_store_target(IL_Op(s, 1)))
                    common_def_use(s);
                break;
            case IL_CONST:
                if (opt_mopt_deadcode_for_unoptimizable_node || !volatile_node(s))
                    BBlock_DeleteStmt(s, 1);
                break;
            case IL_OPT_ID:
            case IL_OPT_TEMP: {
                const Object* o = RP(s) ? RP(s)->Object : nullptr;
                if (opt_mopt_deadcode_for_unoptimizable_node ||
                    !(volatile_node(s) || !o || o->AnalysisLevel == UNOPTIMIZABLE)) {
                    BBlock_DeleteStmt(s, 1);
                }
                break;
            }
            default: break;
            }
            h = next;
        }
    }
    Reanalyze_Registered_Objects();
}
