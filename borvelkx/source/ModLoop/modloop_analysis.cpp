/*
 * The modulo analysis of loops and array references.
 */
#include "ModLoop/modloop_analysis.h"

#include <algorithm>
#include <cstdlib>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Parallelize/par_const.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_services.h"

int32_t ModLoop_CreateModel(Loop* /*loop*/, Loop** model)
{
    /* no periodic model is built: the caller keeps every dependence */
    if (model)
        *model = nullptr;
    return 0;
}

void ModLoop_DeleteModel(Loop* /*model*/) {}

bool Hopt_ComputeBoundaryInfo(const ILNode* /*reference*/, int8_t* unit, int8_t* offset)
{
    *unit = 0;
    *offset = 0;
    return false;
}

namespace {
/* The next factor of s (s > 1): 2, then the odd numbers from 3. */
int32_t next_factor(int32_t s)
{
    if (s % 2 == 0)
        return 2;
    for (int32_t p = 3; p <= s / p; p += 2)
        if (s % p == 0)
            return p;
    return s;
}
} // namespace

int32_t Hopt_Gcd(int32_t a, int32_t b)
{
    int32_t s = std::min(a, b), g = std::max(a, b);
    int32_t result = 1;
    if (s < 2)
        return 1;
    while (s > 1) {
        const int32_t p = next_factor(s);
        s /= p;
        if (g % p == 0) {
            g /= p;
            result *= p;
        }
    }
    return result;
}

int32_t Hopt_Lcm(int32_t a, int32_t b)
{
    int32_t s = std::min(a, b), g = std::max(a, b);
    if (s < 2)
        return g;
    int64_t result = 1;
    while (s > 1) {
        const int32_t p = next_factor(s);
        s /= p;
        result *= p;
        if (g % p == 0)
            g /= p;
    }
    return (int32_t)(result * g);
}

namespace {
bool const_int(const ILNode* n, int64_t* v) { return n && IL_Kind(n) == IL_CONST && Hopt_GetIntConstValue(n, v); }

bool is_reference_to(const ILNode* n, const Object* o)
{
    return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n) && RP(n)->Object == o;
}

/* The blocks of the loop and of the loops inside it. */
void blocks_of(const Loop* loop, std::vector<BBlock*>* out)
{
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (b->block)
            out->push_back(b->block);
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        blocks_of(c, out);
}

/* The copy of the statement with each reference of the index inside the
 * dividend of a remainder replaced by the start value, simplified, holds
 * no remainder any more. */
bool folds_at_start(const ILNode* statement, const Object* index, int32_t initial)
{
    ILNode* copy = IL_CopyTree(statement);
    bool shaped = true;
    /* original and copy have one shape: walk them side by side */
    auto walk = [&](auto&& self, const ILNode* o, ILNode* c, bool in_dividend) -> void {
        if (!shaped || !o || !c)
            return;
        if (IL_Shape(o) == IL_SHAPE_LIST) {
            if (in_dividend)
                shaped = false; /* not taken apart: the remainder stays */
            return;
        }
        const int32_t n = IL_OperandCount(o);
        for (int32_t k = 1; k <= n; ++k) {
            const ILNode* oc = IL_Op(o, k);
            ILNode* cc = IL_Op(c, k);
            const bool inside = in_dividend || (IL_Kind(o) == IL_MOD && k == 1);
            if (inside && is_reference_to(oc, index)) {
                IL_SetOp(c, k, Par_MakeIntConstNode(initial, Hopt_NodeAttrCode(oc)));
                IL_FreeTree(cc);
            } else
                self(self, oc, cc, inside);
        }
    };
    walk(walk, statement, copy, false);
    bool folded = shaped;
    if (folded) {
        for (int32_t k = 1; k <= IL_OperandCount(copy); ++k)
            if (ILNode* e = IL_Op(copy, k); e && IL_Shape(e) != IL_SHAPE_LIST)
                IL_SetOp(copy, k, Hopt_SimplifyExp(e));
        folded = !IL_AnyNode(copy, [](const ILNode* n) { return IL_Kind(n) == IL_MOD; });
    }
    IL_FreeTree(copy);
    return folded;
}
} // namespace

bool ModLoop_CheckLoop(Loop* loop, ModLoop_Candidate* candidate)
{
    candidate->Statements.clear();
    candidate->Period = 0;
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || CflowIsInnerMostLoop(loop) || !Hopt_IsDoFormLoop(loop) ||
        !Hopt_IsSimpleInductionLoop(loop))
        return false;
    int64_t i0 = 0, s = 0;
    if (!const_int(Hopt_GetLoopInitialValue(loop), &i0) || !Hopt_GetLoopConstStep(loop, &s) || s == 0 ||
        i0 < INT32_MIN / 2 || i0 > INT32_MAX / 2 || s < INT32_MIN / 2 || s > INT32_MAX / 2)
        return false;
    const bool length_const = Hopt_IsLoopLengthConst(loop);
    const int64_t length = length_const ? Hopt_GetConstLoopLength(loop) : 0;
    /* the index never changes its sign */
    if (!((s > 0 && i0 >= 0) || (s < 0 && i0 <= 0))) {
        int64_t e = 0;
        if (!length_const || length <= 0 || !const_int(Hopt_GetLoopTerminationTest(loop), &e) ||
            !((i0 >= 0 && e >= 0) || (i0 <= 0 && e <= 0)))
            return false;
    }
    const Object* index = Hopt_GetLoopControlVar(loop);
    if (!index)
        return false;
    std::vector<BBlock*> blocks;
    blocks_of(loop, &blocks);
    int64_t m = 1;
    for (const RefBlock* rb = index->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (std::find(blocks.begin(), blocks.end(), rb->BBlock) == blocks.end())
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (RP_Type(RP(r)) == DUMMY_REF)
                continue;
            ILNode* head = IL_GetStmtHead(r);
            const ILNode* root = head ? IL_Op(head, 1) : nullptr;
            bool taken = false;
            for (const ILNode* n = r; n && n != root; n = IL_ParentThroughLinks(n)) {
                const ILNode* p = IL_ParentThroughLinks(n);
                if (!p || IL_Kind(p) != IL_MOD)
                    continue;
                int64_t c = 0;
                if (!const_int(IL_Op(p, 2), &c) || c == 0 || c < -65536 || c > 65536)
                    return false;
                m = Hopt_Lcm((int32_t)m, (int32_t)std::llabs(c));
                if (m <= 0 || m > 65536)
                    return false;
                taken = true;
            }
            if (taken && root &&
                std::find(candidate->Statements.begin(), candidate->Statements.end(), root) ==
                    candidate->Statements.end())
                candidate->Statements.insert(candidate->Statements.begin(), const_cast<ILNode*>(root));
        }
    }
    if (candidate->Statements.empty())
        return false;
    bool starts_inner = false;
    for (const Loop* c = loop->FirstChildLoop; c && !starts_inner; c = c->NextLoop) {
        if (!Hopt_IsDoFormLoop(c) || !Hopt_IsControlVarInduction(c))
            continue;
        ILNode* init = Hopt_GetLoopInitStmt(c);
        starts_inner = std::find(candidate->Statements.begin(), candidate->Statements.end(), init) !=
                       candidate->Statements.end();
    }
    if (!starts_inner)
        return false;
    for (const ILNode* st : candidate->Statements)
        if (!folds_at_start(st, index, (int32_t)i0))
            return false;
    int64_t period = m / Hopt_Gcd((int32_t)std::llabs(s), (int32_t)m);
    if (length_const && length > 0 && period > length)
        period = length;
    candidate->Initial = (int32_t)i0;
    candidate->Step = (int32_t)s;
    candidate->Period = (int32_t)period;
    return true;
}
