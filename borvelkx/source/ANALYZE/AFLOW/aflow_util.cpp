/*
 * Loop-tree walks, nesting tests and the order of references for the array
 * data-flow analysis.  The walks take the loop tree as the control-flow
 * analysis left it: a loop's first child, then that child's siblings.
 */
#include "ANALYZE/AFLOW/aflow_util.h"

#include <algorithm>
#include <cstdlib>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/AFLOW/aflow_loop_precondition.h"
#include "ANALYZE/AFLOW/aflow_ipa.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

namespace {
// Answers structural questions for the array analysis: which loops of a tree to visit and in what
// order, where two loops meet, which of two references comes first, and which definition alone
// reaches a use. The walks recurse through first children and siblings and hand chosen loops to a
// callback, with Loop_Height selecting loops by how deeply they nest others. The flow questions
// all pass through Get_Single_Flow_Source, which first demands full dependence of the Object.
const char* const kSource = "ANALYZE/AFLOW/aflow_util";

// The block recorded with the reference wins; the tree is asked only when RefBlock is null. The
// reference must carry a RefPoint.
BBlock* block_of(const ILNode* reference)
{
    const RefPoint* r = RP(reference);
    return r->RefBlock ? r->RefBlock->BBlock : IL_GetBBlockOfNode(reference);
}

const ILNode* true_ref(const ILNode* reference)
{
    const ILNode* t = RP(reference)->TrueRefPoint;
    return t ? t : reference;
}

} // namespace

void Walk_Loops_Post_Order(Loop* loop, Loop_Callback callback)
{
    // NextLoop is read after the callback has run on c, so a callback must leave its loop
    // allocated and linked to its siblings.
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Walk_Loops_Post_Order(c, callback);
    callback(loop);
}

void Walk_Loops_Pre_Order(Loop* loop, Loop_Callback callback)
{
    callback(loop);
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Walk_Loops_Pre_Order(c, callback);
}

void Walk_Innermost_Loops(Loop* loop, Loop_Callback callback)
{
    if (CflowIsInnerMostLoop(loop)) {
        callback(loop);
        return;
    }
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Walk_Innermost_Loops(c, callback);
}

int32_t Loop_Height(const Loop* loop)
{
    int32_t h = 0;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        h = std::max(h, Loop_Height(c));
    return h + 1;
}

// Reports the topmost loops that are low enough and nothing below them. With height 2 on three
// singly nested loops, the outermost has height 3 and is passed over, the middle one is reported
// and the innermost is not.
void Walk_Loops_Up_To_Height(Loop* loop, Loop_Callback callback, int32_t height)
{
    if (Loop_Height(loop) <= height) {
        callback(loop);
        return;
    }
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Walk_Loops_Up_To_Height(c, callback, height);
}

void Walk_Loops_From_Height(Loop* loop, Loop_Callback callback, int32_t height)
{
    // A child is lower than its parent, so nothing under a loop that is too low can qualify.
    if (Loop_Height(loop) < height)
        return;
    callback(loop);
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Walk_Loops_From_Height(c, callback, height);
}

bool Loop_Is_Within(const Loop* a, const Loop* b)
{
    for (const Loop* l = a; l; l = l->ParentLoop)
        if (l == b)
            return true;
    return false;
}

Loop* Common_Outer_Loop(Loop* a, Loop* b, int32_t* same)
{
    if (a == b) {
        *same = 1;
        return a;
    }
    *same = 0;
    // Both loops are brought to one level first, as climbing in step from unequal levels would
    // miss the common loop. From levels 3 and 1, a climbs two parents before the joint climb
    // starts.
    while (a && b && CflowNestLevelInScope(a) > CflowNestLevelInScope(b))
        a = a->ParentLoop;
    while (a && b && CflowNestLevelInScope(b) > CflowNestLevelInScope(a))
        b = b->ParentLoop;
    while (a && b && a != b) {
        a = a->ParentLoop;
        b = b->ParentLoop;
    }
    if (!a || !b)
        LogicalError(kSource, __LINE__, 1, "ループのネスト関係がおかしい", nullptr);
    return a;
}

bool Is_Backward_Block(const BBlock* a, const BBlock* b) { return CflowIsBackwardBBlock(a, b) != 0; }

bool Reference_Is_Before(const ILNode* r1, const ILNode* r2)
{
    bool answer = false;
    if (r1 != r2) {
        const BBlock* b1 = block_of(r1);
        const BBlock* b2 = block_of(r2);
        if (b1 != b2)
            answer = Is_Backward_Block(b1, b2);
        else {
            const ILNode* t1 = true_ref(r1);
            const ILNode* t2 = true_ref(r2);
            // Where the in-statement order holds, only a non-defining reference with a RefPoint
            // counts as before; a definition answers false.
            if (CflowIsNodeBeforeInStmt(t1, t2))
                answer = RP(t1) && (RP(t1)->RefFlagWord & RF_KindMask) != REF_DEFINE;
            else
                answer = CflowIsNodeBefore(t1, t2) != 0;
        }
    }
    if (!answer && Aflow_DumpNarrowedDepVector() && Aflow_Dump_On())
        std::fputs("  (Ref1 is NOT before Ref2)\n", AFLOW_Dump_Stream);
    return answer;
}

bool Object_Has_Full_Dependence(const ILNode* reference)
{
    Object* o = RP(reference)->Object;
    // Hopt_EnsureObjectAnalyzed is reached only for an Object at FULL_DEPENDENCE, so other Objects
    // cause no analysis here.
    return o && o->AnalysisLevel == FULL_DEPENDENCE && Hopt_EnsureObjectAnalyzed(o);
}

ILNode* Get_Single_Flow_Source(const ILNode* reference)
{
    if (!Object_Has_Full_Dependence(reference))
        return nullptr;
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(const_cast<ILNode*>(reference), &def))
        return nullptr;
    return def;
}

bool Is_Single_Flow_Source(const ILNode* source, const ILNode* reference)
{
    const ILNode* s = Get_Single_Flow_Source(reference);
    return s && s == source;
}

int32_t Get_Reference_LineNo(const ILNode* reference) { return RP(reference)->LineNo; }

int32_t Gcd(int32_t a, int32_t b)
{
    // The magnitudes are taken in 64 bits because that of INT32_MIN does not fit in 32. For 12 and
    // 18 the remainders run 12, 6, 0 and leave 6; two zeros give 0.
    int64_t x = std::llabs((int64_t)a), y = std::llabs((int64_t)b);
    if (x == 1 || y == 1)
        return 1;
    while (y != 0) {
        const int64_t t = x % y;
        x = y;
        y = t;
    }
    return (int32_t)x;
}

bool AFLOW_Is_Ref_In_Marked_Sets(const ILNode* reference)
{
    return !Aflow_IgnoreHoptDirective() && Hopt_IsRefInMarkedSets(reference);
}

bool AFLOW_Should_Normalize_Loop(const Loop* loop)
{
    if (Aflow_IgnoreHoptDirective())
        return opt_aflow_normalize_loop != 0;
    return IPA_Loop_Normalize_Query(loop);
}

/* Only an Object with flow-dependence chains can name its reaching
 * definition: a structure member, a volatile or an unoptimizable variable
 * has none, and the subscript that reads it (a loop counted in a member, an
 * element chosen by a volatile) is then no forwarded value but a term. */
ILNode* Single_Reaching_Definition(const ILNode* use)
{
    if (!RP(use))
        return nullptr;
    return Get_Single_Flow_Source(use);
}

bool Use_Reached_Only_By(const ILNode* definition, const ILNode* use)
{
    const ILNode* d = Single_Reaching_Definition(use);
    return d && d == definition;
}
