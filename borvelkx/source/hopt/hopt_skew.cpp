/*
 * Loop skewing (see hopt_skew.h).
 *
 * Besides the shape of the bounds, the skewed loop's control variable must
 * be dead after the loop and referenced outside it by its initialization
 * and the zero-trip tests in front of it only (whose limits lose their
 * "- v" too): its values are shifted by v, which only these statements are
 * rewritten for.  The trees taken out stay until the function ends, as
 * the references the data flow still lists do.
 */
#include "hopt/hopt_skew.h"

#include <cstdio>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

/* "a - v" with a an optimizer variable or a constant and v a use of the
 * Object; a. */
ILNode* minuend_of(ILNode* e, const Object* v)
{
    ILNode* a = nullptr;
    ILNode* b = nullptr;
    if (!e || !Hopt_GetOperandsOfKind(IL_SUB, e, &a, &b) || !a || !b)
        return nullptr;
    if (IL_Kind(a) != IL_CONST && !Hopt_IsOptVarNode(a))
        return nullptr;
    return Hopt_IsRefOfObject(b, v) ? a : nullptr;
}

ILNode* statement_of(const ILNode* reference)
{
    ILNode* head = IL_GetStmtHead(reference);
    return head ? IL_Op(head, 1) : nullptr;
}

bool same_leaf(const ILNode* a, const ILNode* b)
{
    if (IL_Kind(a) == IL_CONST || IL_Kind(b) == IL_CONST)
        return IL_Kind(a) == IL_CONST && IL_Kind(b) == IL_CONST && Hopt_HasIntegerType(a) && Hopt_HasIntegerType(b) &&
               Hopt_GetConstNodeAsInt64(a) == Hopt_GetConstNodeAsInt64(b);
    return RP(a) && RP(b) && RP(a)->Object == RP(b)->Object;
}

/* The zero-trip test that post-test conversion left in front of the loop:
 * an IF comparing the reference with "a - v", a the limit's; that side. */
ILNode* guard_limit(const ILNode* reference, const ILNode* statement, const ILNode* limit_minuend, const Object* v)
{
    ILNode* a = nullptr;
    ILNode* b = nullptr;
    int32_t condition = 0;
    if (!statement || !Hopt_DecomposeIfCondition(statement, &a, &b, &condition))
        return nullptr;
    ILNode* other = a == reference ? b : b == reference ? a : nullptr;
    const ILNode* m = other ? minuend_of(other, v) : nullptr;
    return m && same_leaf(m, limit_minuend) ? other : nullptr;
}

/* The loop is its header alone, or its header (the test of a loop that
 * tests first) and one block that goes back to it. */
bool one_body_block(const Loop* loop)
{
    if (!Hopt_IsMultiBlockLoop(loop))
        return true;
    return loop->BackEdgeList && !loop->BackEdgeList->next && Hopt_CountBBlocksInLoopNest(loop) == 2;
}

bool inner_qualifies(Loop* inner)
{
    int64_t step = 0;
    const ILNode* init = Hopt_GetLoopInitialValue(inner);
    if (!Hopt_IsSimpleInductionLoop(inner) || !Hopt_IsInitialValueInvariant(inner) ||
        !Hopt_CheckLoopControlVarUse(inner) || !Hopt_GetLoopConstStep(inner, &step) || step != 1 || !init ||
        Hopt_TreeHasDefOrUnoptVar(init) || !one_body_block(inner))
        return false;
    Object* j = Hopt_GetLoopControlVar(inner);
    return j && Hopt_IsDeadAfterLoop(j, inner);
}

/* The initialization's value reaches nothing outside the loop but the
 * zero-trip tests in front of it: the blocks from the initialization to the
 * loop form a straight line, j is dead wherever that line leaves besides
 * into the loop, and its references on the line after the initialization
 * are such tests (an IF comparing j with "a - v", a the limit's); their
 * limits. */
bool outside_references(Loop* inner, const Object* v, std::vector<ILNode*>* guards)
{
    Object* j = Hopt_GetLoopControlVar(inner);
    const ILNode* init_statement = Hopt_GetLoopInitStmt(inner);
    const BBlock* init_block = init_statement ? IL_GetBBlockOfNode(init_statement) : nullptr;
    const ILNode* limit_minuend = minuend_of(Hopt_GetLoopTerminationTest(inner), v);
    const BBlock* header = inner->LoopHeader;
    int entries = 0;
    for (const BBlockEdge* e = header ? header->HeadPredList : nullptr; e; e = e->Next)
        entries += Hopt_IsBBlockInLoop(e->BBlock_, inner) ? 0 : 1;
    if (!init_block || !limit_minuend || entries != 1)
        return false;
    std::vector<const BBlock*> line;
    for (const BBlock* b = Hopt_GetLoopEntryBBlock(inner);; b = b->HeadPredList->BBlock_) {
        line.push_back(b);
        if (b == init_block)
            break;
        if (BBlock_NumPred(b) != 1 || line.size() > 100)
            return false;
    }
    for (size_t k = 0; k < line.size(); ++k) {
        const BBlock* toward = k == 0 ? header : line[k - 1];
        for (const BBlockEdge* e = line[k]->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ != toward && Is_Object_Live_At_BBlock_Entry(e->BBlock_, j))
                return false;
    }
    const int init_at = Hopt_StmtIndexInBBlock(init_block, init_statement);
    for (const RefBlock* rb = j->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        bool on_line = false;
        for (const BBlock* b : line)
            on_line = on_line || b == rb->BBlock;
        if (!on_line)
            continue;
        /* an omitted RefBlock stands for a DEFINE_AND_USE dummy on each call
         * of its block: one past the initialization is no guard */
        if (RB_Is(rb, RBF_RefPointIsOmitted)) {
            const RefBlock* calls = RB_StandInRefs(rb);
            if (!calls)
                LogicalError("hopt/hopt_skew", __LINE__, 1, "参照テーブルが省略されている", nullptr);
            for (const ILNode* r = calls->FirstRefPoint; r; r = RP(r)->NextRef)
                if (rb->BBlock != init_block || Hopt_StmtIndexInBBlock(init_block, statement_of(r)) >= init_at)
                    return false;
            continue;
        }
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const ILNode* s = statement_of(r);
            if (s == init_statement || (rb->BBlock == init_block && Hopt_StmtIndexInBBlock(init_block, s) < init_at))
                continue;
            ILNode* limit = RP_Kind(RP(r)) == REF_USE ? guard_limit(r, s, limit_minuend, v) : nullptr;
            if (!limit)
                return false;
            guards->push_back(limit);
        }
    }
    return true;
}

/* The loop from the inner loop's parent up to the nest whose control
 * variable both bounds subtract. */
Loop* skewing_loop(Loop* inner, Loop* nest)
{
    ILNode* init = Hopt_GetLoopInitialValue(inner);
    ILNode* limit = Hopt_GetLoopTerminationTest(inner);
    for (Loop* o = inner->ParentLoop; o; o = o->ParentLoop) {
        const Object* v = Hopt_IsDoFormLoop(o) ? Hopt_GetLoopControlVar(o) : nullptr;
        if (v && Hopt_CheckLoopControlVarUse(o) && minuend_of(init, v) && minuend_of(limit, v))
            return o;
        if (o == nest)
            break;
    }
    return nullptr;
}

/* "(x - v) + v" or "v + (x - v)" is x. */
void fold_around(ILNode* difference, const Object* v)
{
    ILNode* parent = IL_ParentThroughLinks(difference);
    ILNode* a = nullptr;
    ILNode* b = nullptr;
    if (!parent || !Hopt_GetOperandsOfKind(IL_ADD, parent, &a, &b))
        return;
    ILNode* other = a == difference ? b : a;
    if (!Hopt_IsRefOfObject(other, v))
        return;
    ILNode* kept = IL_CopyTree(IL_Op(difference, 1));
    Hopt_ReplaceNode(parent, kept, 0);
    Register_RefPoints_Of_Tree(kept);
}

} // namespace

int Loop_Skewing(Loop* nest, Loop** result)
{
    /* a skewed nest runs its iterations in another order */
    if (!opt_hopt_skewing || !nest || !nest->FirstChildLoop || Hopt_LoopHasFixedAccess(nest))
        return 0;
    *result = nest;
    Loop* inner = Hopt_GetDeepestInnerLoop(nest);
    if (!inner || !inner_qualifies(inner))
        return 0;
    Loop* outer = skewing_loop(inner, nest);
    if (!outer)
        return 0;
    Object* v = Hopt_GetLoopControlVar(outer);
    std::vector<ILNode*> guards;
    if (!outside_references(inner, v, &guards))
        return 0;
    Object* j = Hopt_GetLoopControlVar(inner);
    ILNode* test = Hopt_GetLoopTestStmt(inner);
    ILNode* update = Hopt_GetLoopUpdateStmt(inner);

    /* the bounds lose their "- v" */
    guards.push_back(Hopt_GetLoopInitialValue(inner));
    guards.push_back(Hopt_GetLoopTerminationTest(inner));
    for (ILNode* bound : guards) {
        ILNode* a = IL_CopyTree(minuend_of(bound, v));
        Hopt_ReplaceNode(bound, a, 0);
        Register_RefPoints_Of_Tree(a);
    }
    /* the body reads j - v */
    std::vector<ILNode*> uses;
    for (RefBlock* rb = j->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !Hopt_IsBBlockInLoop(rb->BBlock, inner))
            continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const ILNode* s = statement_of(r);
            if (RP_Type(RP(r)) == TRUE_REF && RP_Kind(RP(r)) == REF_USE && s != test && s != update)
                uses.push_back(r);
        }
    }
    for (ILNode* use : uses) {
        ILNode* use_of_v = Make_Ref_Node_Of_Object(v, REF_USE);
        RP_SetType(RP(use_of_v), TRUE_REF);
        ILNode* copy = IL_CopyTree(use);
        ILNode* difference = Hopt_MakeBinaryNode(IL_SUB, copy, use_of_v);
        Hopt_ReplaceNode(use, difference, 0);
        Register_RefPoints_Of_Tree(difference);
        fold_around(difference, v);
    }
    Hopt_ResetLoopNestInfo(nest);
    Hopt_InvalidateLoopInfo(inner);
    Register_All_Objects_To_Reanalyze();
    if (opt_hopt_diag) {
        std::printf("loop is skewed, line = %d.\n", (int)Hopt_LoopSourceLine(inner));
        std::fflush(stdout);
    }
    Hopt_ReportTransformation("ループスキューイング", true, inner, nullptr);
    return 1;
}
