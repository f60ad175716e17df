/*
 * Motion of conditionally defined operations out of one innermost loop.  A
 * scalar that the loop defines once, under a condition, and otherwise only
 * reads is combined on every iteration with invariant operands (x * k, a
 * conversion of x): each such operation becomes a temporary that the
 * preheader computes from x's value on entry and that is computed again right
 * after x's definition, so the unconditional part of the body only reads it.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/code_motion.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Pattern", line, 1, text, nullptr); }

enum { MAX_CANDIDATES = 10 };

ILNode* parent_of_ref(const ILNode* ref)
{
    ILNode* p = IL_ParentThroughLinks(ref);
    if (!p)
        fail(__LINE__, "親ノードがない。");
    return p;
}

bool floating(const ILNode* n)
{
    return IL_KindTable[IL_Kind(n)].typed && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_FLOAT;
}

/* The parent of an unconditional use that may become a temporary. */
bool is_candidate(const ILNode* ref, const ILNode* p)
{
    switch (IL_Kind(p)) {
    case IL_ABS:
    case IL_CONV:
    case IL_SQUARE_ROOT: return true;
    case IL_ADD:
    case IL_SUB:
        if (!floating(p))
            return false;
        [[fallthrough]];
    case IL_MUL:
    case IL_DIV:
    case IL_MOD: {
        /* the preheader computes the operation whether or not the loop's
         * first pass reaches it: one that may fault stays */
        if (MayRaiseDivisionException(p))
            return false;
        const ILNode* other = IL_Op(p, 1) == ref ? IL_Op(p, 2) : IL_Op(p, 1);
        return other && IsInvariantLeaf(other);
    }
    default: return false;
    }
}

void move_candidate(ILNode* p, ILNode* definition, Loop* loop)
{
    Object* temp = Create_Temp_Object(IL_GetNodeType(p));
    Remove_Object_From_Reanalyze_Chain(temp);
    temp->AnalysisLevel = FULL_DEPENDENCE;
    ILNode* d = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
    ILNode* u = Make_Ref_Node_Of_Object(temp, REF_USE);
    RP_SetType(RP(d), TRUE_REF);
    RP(d)->RefFlagWord |= RF_IsKillingDef;
    RP_SetType(RP(u), TRUE_REF);
    Add_Dependence(d, u, FLOW_DEPENDENCE);
    IL_SwapNodes(p, u);
    Register_RefPoints_Of_Tree(u);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, d);
    IL_SetParent(d, assign);
    IL_SetOp(assign, 2, p);
    IL_SetParent(p, assign);
    BBlock_InsertStmt(nullptr, assign, loop->LoopPreheader, 0);
    Register_RefPoints_Of_Tree(assign);
    ILNode* target = IL_Op(definition, 1);
    if (target && Dflow_IsRefNode(target) && RP(target)->Object)
        RegisterObjectToReanalyze(RP(target)->Object);
    ILNode* copy = IL_CopyTreeAlt(assign);
    BBlock_InsertStmt(definition, copy, IL_GetBBlockOfNode(definition), 0);
    Register_RefPoints_Of_Tree(copy);
    Hopt_RegisterTreeToReanalyze(assign);
    Hopt_RegisterTreeToReanalyze(copy);
}

} // namespace

void MoveConditionallyDefinedOperation(Loop* loop)
{
    if (!loop || !CflowIsInnerMostLoop(loop) || !loop->LoopPreheader)
        return;
    Loop* saved = ReducCurrentLoop;
    ReducCurrentLoop = loop;
    bool moved = false;
    /* the scalars: the Objects before the table's first sentinel after its start */
    for (Object* o = Dflow_FirstObject() ? Dflow_FirstObject()->Next : nullptr; o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            break;
        if (o->AnalysisLevel != FULL_DEPENDENCE || IsDefinedInLoopHeader(o))
            continue;
        if (opt_mopt_move_conditionally_defined_exp_only_for_local_variable_inter_bb && Obj_Is(o, OF_IsGlobalObject))
            continue;
        ILNode* definition = nullptr;
        ILNode* candidates[MAX_CANDIDATES];
        int32_t count = 0;
        bool give_up = false;
        for (RefBlock* rb = o->RefBlocks; rb && !give_up; rb = rb->NextRefBlockOfObject) {
            BBlock* b = rb->BBlock;
            if (!b || !b->Ext || b->Ext->BelongingLoop != loop)
                continue;
            /* an omitted RefBlock stands for the DEFINE_AND_USE dummies of
             * calls, which end the search as a present one would */
            if (RB_Is(rb, RBF_RefPointIsOmitted)) {
                give_up = true;
                break;
            }
            for (ILNode* r = rb->FirstRefPoint; r && !give_up; r = RP(r)->NextRef) {
                const RefPoint* x = RP(r);
                switch (RP_Kind(x)) {
                case REF_DEFINE: {
                    if (definition || RP_Type(x) != TRUE_REF || IsAlwaysExecutedInLoop(b, loop)) {
                        give_up = true;
                        break;
                    }
                    ILNode* p = parent_of_ref(r);
                    if (IL_Kind(p) != IL_ASSIGN || IL_Op(p, 1) != r) {
                        give_up = true;
                        break;
                    }
                    definition = p;
                    break;
                }
                case REF_USE: {
                    if (RP_Type(x) != TRUE_REF || !IsAlwaysExecutedInLoop(b, loop))
                        break;
                    ILNode* p = parent_of_ref(r);
                    if (is_candidate(r, p) && !PlacedByEliminationAboveGuard(p, loop) && count < MAX_CANDIDATES)
                        candidates[count++] = p;
                    break;
                }
                default: give_up = true; break;
                }
            }
        }
        if (give_up || !definition || count == 0)
            continue;
        for (int32_t i = 0; i < count; ++i)
            move_candidate(candidates[i], definition, loop);
        moved = true;
    }
    if (moved)
        Reanalyze_Registered_Objects();
    ReducCurrentLoop = saved;
}
