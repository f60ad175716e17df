/*
 * Loop collapsing (see hopt_collapsing.h).
 */
#include "hopt/hopt_collapsing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/par_const.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_simplify.h"

namespace {

constexpr const char* kTimer = "Loop_Collapsing";
constexpr int32_t kMaxDepth = 8;

/* One collapsed level, counted from the innermost loop (index 0). */
struct Level {
    Loop* loop;
    Object* var;
    int64_t init;
    int64_t limit; /* the last value: n - 1 for i < n */
    bool constant;
};

int32_t var_code(const Level& level) { return Attr_CodeOfType(level.var->Type); }

bool tree_uses(const ILNode* tree, const Object* v)
{
    return tree && IL_AnyNode(tree, [v](const ILNode* n) { return Hopt_IsRefOfObject(n, v); });
}

/* The loop's initial value, limit or step reads the variable. */
bool bounds_use(const Loop* loop, const Object* v)
{
    int32_t subtracts = 0;
    return tree_uses(Hopt_GetLoopInitialValue(loop), v) || tree_uses(Hopt_GetLoopTerminationTest(loop), v) ||
           tree_uses(Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(loop), &subtracts), v);
}

/* The integer types of control variables and bounds: of 1, 2, 4 and 8
 * bytes, signed or not. */
bool counted_code(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: return true;
    default: return false;
    }
}

/* The range of a counted type. */
int64_t type_max(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: return INT8_MAX;
    case ATTR_UNSIGNED_INT_1: return UINT8_MAX;
    case ATTR_SIGNED_INT_2: return INT16_MAX;
    case ATTR_UNSIGNED_INT_2: return UINT16_MAX;
    case ATTR_SIGNED_INT_4: return INT32_MAX;
    case ATTR_UNSIGNED_INT_4: return UINT32_MAX;
    default: return INT64_MAX;
    }
}

int64_t type_min(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: return INT8_MIN;
    case ATTR_SIGNED_INT_2: return INT16_MIN;
    case ATTR_SIGNED_INT_4: return INT32_MIN;
    case ATTR_SIGNED_INT_8: return INT64_MIN;
    default: return 0;
    }
}

/* A counted loop of an integer control variable that tests at its end and
 * steps by 1, its test comparing the variable itself with a limit of an
 * integer type (an int for a narrow variable) that its initial value has
 * too: the trip counts and the new limit are products and sums of its
 * bounds. */
bool counts(const Loop* loop)
{
    int64_t step = 0;
    HoptLoopTest test;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_IsInitialValueInvariant(loop) ||
        !Hopt_IsControlVarInduction(loop) || !Hopt_CheckLoopControlVarUse(loop) ||
        !Hopt_GetLoopConstStep(loop, &step) || step != 1 || !Hopt_TestsAtEnd(loop) || !Hopt_GetLoopControlVar(loop))
        return false;
    Hopt_AnalyzeLoopTerminationTest(loop, &test);
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    if (!test.control || !test.limit || !init)
        return false;
    const int32_t code = Hopt_NodeAttrCode(test.control);
    const int32_t bound = Hopt_NodeAttrCode(test.limit);
    return counted_code(code) && counted_code(bound) && Hopt_NodeAttrCode(init) == bound &&
           Attr_CodeOfType(Hopt_GetLoopControlVar(loop)->Type) == code;
}

/* The loops from the innermost outward that may be collapsed. */
std::vector<Level> collapsible_levels(Loop* nest, Loop* inner)
{
    std::vector<Level> levels;
    for (Loop* l = inner; l && (int32_t)levels.size() < kMaxDepth; l = l->ParentLoop) {
        if (CflowIsDummyLoop(l) || !counts(l))
            break;
        Object* v = Hopt_GetLoopControlVar(l);
        bool used_below = false;
        for (const Loop* c = l->FirstChildLoop; c && !used_below; c = c->FirstChildLoop)
            used_below = bounds_use(c, v);
        if (used_below)
            break;
        Level level{l, v, 0, 0, false};
        level.constant = Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(l), &level.init) &&
                         Hopt_GetIntConstValue(Hopt_GetLoopTerminationTest(l), &level.limit);
        /* the range a level covers ends at its last value: i < 16 walks 16
         * elements, not the 17 of a row 0..16 */
        if (Hopt_GetLoopTerminationCond(l) != 1)
            level.limit -= 1;
        levels.push_back(level);
        if (l == nest || !Hopt_IsPerfectlyNestedInParent(l))
            break;
    }
    return levels;
}

ILNode* statement_of(const ILNode* reference)
{
    ILNode* head = IL_GetStmtHead(reference);
    return head ? IL_Op(head, 1) : nullptr;
}

/* The references of the variable in the innermost loop's blocks outside its
 * test and update.  An omitted RefBlock holds none of its own: it stands for
 * a DEFINE_AND_USE dummy on each call of its block, counted in *by_calls. */
std::vector<ILNode*> body_references(const Object* v, const Loop* inner, int32_t* by_calls = nullptr)
{
    std::vector<ILNode*> found;
    const ILNode* test = Hopt_GetLoopTestStmt(inner);
    const ILNode* update = Hopt_GetLoopUpdateStmt(inner);
    for (const RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !Hopt_IsBBlockInLoop(rb->BBlock, inner))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted)) {
            const RefBlock* calls = RB_StandInRefs(rb);
            if (!calls)
                LogicalError("hopt/hopt_collapsing", __LINE__, 1, "参照テーブルが省略されている", nullptr);
            for (ILNode* r = calls->FirstRefPoint; r && by_calls; r = RP(r)->NextRef)
                ++*by_calls;
            continue;
        }
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const ILNode* s = statement_of(r);
            if (s != test && s != update)
                found.push_back(r);
        }
    }
    return found;
}

bool inside_subscript(const ILNode* r)
{
    for (const ILNode* p = IL_ParentThroughLinks(r); p; p = IL_ParentThroughLinks(p))
        if (IL_Kind(p) == IL_SUBSCRIPT_LIST)
            return true;
    return false;
}

/* Every use of the variable in the body lies in an array subscript. */
bool only_in_subscripts(const Object* v, const Loop* inner)
{
    int32_t by_calls = 0;
    const std::vector<ILNode*> found = body_references(v, inner, &by_calls);
    if (by_calls)
        return false;
    for (const ILNode* r : found)
        if (RP_IsDef(RP(r)) || RP_Type(RP(r)) != TRUE_REF || !inside_subscript(r))
            return false;
    return true;
}

/* The level's range, c times the control variable plus k, covers the
 * declared dimension exactly. */
bool covers(const ArrayDimension& dim, int64_t c, const Level& level, int64_t k)
{
    const int64_t lo = c * level.init + k;
    const int64_t hi = c * level.limit + k;
    return (dim.LowerBound == lo - c + 1 && dim.UpperBound == hi) || (dim.LowerBound == lo && dim.UpperBound == hi + c - 1);
}

/* The array-element references of the innermost loop's blocks. */
std::vector<ILNode*> array_references(const Loop* inner)
{
    std::vector<ILNode*> found;
    for (const BBlockListNode* b = inner->BBlockList; b; b = b->next) {
        if (!b->block || !b->block->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b->block))
            IL_VisitPreOrder(IL_Op(h, 1), [&found](ILNode* n) {
                if (IL_Kind(n) == IL_SUBSCRIPT_INDEX)
                    found.push_back(n);
            });
    }
    return found;
}

/* How many of the levels one array reference lets collapse contiguously
 * (at most the given number); 0 refuses. */
int32_t contiguous_levels_of(const ILNode* element, const std::vector<Level>& levels, int32_t dp)
{
    const ILNode* r = IL_Op(element, 3);
    const Object* o = r && RP(r) ? RP(r)->Object : nullptr;
    const ArrayDict* shape = o && o->Symbol ? o->Symbol->Array : nullptr;
    if (!shape || shape->NumOfDims < 1)
        return 0;
    for (int32_t d = 0; d < shape->NumOfDims; ++d)
        if (shape->Dims[d].Flags)
            return 0;
    const SNF_Vector* v = SNF_Vector_Of_RefPoint(r);
    if (!v || v == SNF_Vector_Unknown || SNF_Vector_Dimension(v) != shape->NumOfDims)
        return 0;
    const int32_t n = CflowNestLevelInScope(levels[0].loop);
    const int32_t dims = SNF_Vector_Dimension(v);
    /* from the last dimension, up to the one the innermost loop walks */
    int32_t walked = 0;
    for (int32_t d = dims; d >= 1 && !walked; --d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!ENF_Is_Linear(e))
            return 0;
        const int32_t c = ENF_Coeff_Of_Loop_Var(e, n);
        if (c == 0) {
            for (int32_t u = 1; u < n; ++u)
                if (ENF_Coeff_Of_Loop_Var(e, u) != 0)
                    dp = std::min(dp, n - u);
            continue;
        }
        for (int32_t u = 1; u < n; ++u)
            if (ENF_Coeff_Of_Loop_Var(e, u) != 0)
                return 0;
        if (!covers(shape->Dims[d - 1], c, levels[0], ENF_Constant_Part(e)))
            return 0;
        walked = d;
    }
    if (!walked)
        return dp;
    /* the dimensions to the left, one per outer loop, each with
     * coefficient 1; going on past one needs it to cover its dimension */
    int32_t counted = 1;
    std::vector<int32_t> dim_of_level(levels.size() + 1, 0);
    for (int32_t d = walked - 1; d >= 1 && counted < dp; --d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!ENF_Is_Linear(e))
            return 0;
        const int32_t u = n - counted; /* the next outer loop's nest level */
        if (ENF_Coeff_Of_Loop_Var(e, u) != 1)
            break;
        dim_of_level[counted] = d;
        ++counted;
        if (counted == dp)
            break;
        bool alone = true;
        for (int32_t w = 1; w <= n; ++w)
            alone = alone && (w == u || ENF_Coeff_Of_Loop_Var(e, w) == 0);
        if (!alone || !levels[counted - 1].constant ||
            !covers(shape->Dims[d - 1], 1, levels[counted - 1], ENF_Constant_Part(e)))
            break;
    }
    dp = std::min(dp, counted);
    /* any other use of a loop to the left of the walked dimension */
    for (int32_t d = walked - 1; d >= 1; --d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!ENF_Is_Linear(e))
            return 0;
        for (int32_t u = 1; u <= n; ++u) {
            const int32_t a = ENF_Coeff_Of_Loop_Var(e, u);
            const int32_t k = n - u; /* the level's index from the innermost */
            if (a == 0 || (k >= 1 && k < (int32_t)dim_of_level.size() && dim_of_level[k] == d && a == 1))
                continue;
            if (u == n)
                return 0;
            dp = std::min(dp, n - u);
        }
    }
    return dp;
}

/* The innermost control variable's type holds the values it takes in the
 * collapsed loop, from its first value to the one past the last iteration
 * that ends it (its first value plus the product of the levels' trip
 * counts, each of which is a constant). */
bool range_fits(const std::vector<Level>& levels, int32_t dp)
{
    const int32_t code = var_code(levels[0]);
    int64_t product = 1;
    for (int32_t k = 0; k < dp; ++k) {
        if (!Hopt_IsLoopLengthConst(levels[k].loop))
            return false;
        const int64_t n = Hopt_GetConstLoopLength(levels[k].loop);
        if (n < 1 || product > type_max(code) / n)
            return false;
        product *= n;
    }
    const int64_t first = levels[0].init;
    return first >= type_min(code) && first <= type_max(code) - product;
}

/* The number of levels the contiguous form collapses; below 2 refuses. */
int32_t contiguous_levels(const std::vector<Level>& levels)
{
    /* the innermost control variable runs over the whole product, computed
     * in the type its test compares in */
    const int32_t d = (int32_t)levels.size();
    int32_t dp = d;
    for (int32_t k = 0; k < d - 1; ++k)
        if (!levels[k].constant) {
            dp = k + 1;
            break;
        }
    for (int32_t k = 0; k < dp; ++k)
        if (!only_in_subscripts(levels[k].var, levels[0].loop)) {
            dp = k;
            break;
        }
    if (dp < 2)
        return 0;
    /* a variable narrower than a word must hold the whole range, every trip
     * count known; a word holds as many as the arrays have elements */
    const int32_t code = var_code(levels[0]);
    if (code != ATTR_SIGNED_INT_4 && code != ATTR_UNSIGNED_INT_4 && !range_fits(levels, dp))
        return 0;
    Reanalyze_Registered_Objects();
    Hopt_EnsureSubscriptInfo(levels[dp - 1].loop);
    for (const ILNode* element : array_references(levels[0].loop)) {
        dp = contiguous_levels_of(element, levels, dp);
        if (dp < 2)
            return 0;
    }
    return dp;
}

/* The blocks the outer loops own, which the collapse deletes (the inner
 * loop's preheader stays), hold nothing but the loops' own control: the
 * initializations of the inner collapsed loops and the outer ones' updates
 * and tests; and every collapsed control variable is dead after the nest,
 * whose final values change. */
bool outer_blocks_hold_control_only(const std::vector<Level>& levels, int32_t dp, std::vector<BBlock*>* owned)
{
    Loop* inner = levels[0].loop;
    Loop* outer = levels[dp - 1].loop;
    std::vector<const ILNode*> allowed;
    for (int32_t k = 0; k < dp; ++k) {
        if (k < dp - 1)
            allowed.push_back(Hopt_GetLoopInitStmt(levels[k].loop));
        if (k > 0) {
            allowed.push_back(Hopt_GetLoopUpdateStmt(levels[k].loop));
            allowed.push_back(Hopt_GetLoopTestStmt(levels[k].loop));
        }
        if (!Hopt_IsDeadAfterLoop(levels[k].var, outer))
            return false;
    }
    for (int32_t k = 1; k < dp; ++k) {
        for (BBlockListNode* b = levels[k].loop->BBlockList; b; b = b->next) {
            BBlock* block = b->block;
            if (!block || block == inner->LoopPreheader || !block->Ext || block->Ext->BelongingLoop != levels[k].loop)
                continue;
            if (block->Stmt)
                for (const ILNode* h : IL_Stmts(block))
                    if (std::find(allowed.begin(), allowed.end(), IL_Op(h, 1)) == allowed.end())
                        return false;
            owned->push_back(block);
        }
    }
    if (!inner->LoopPreheader || !outer->LoopPreheader || !Hopt_GetLoopEndExitBBlock(outer) ||
        !Hopt_GetLoopEndExitBBlock(inner) || !BBlock_HasEdge(outer->LoopPreheader, outer->LoopHeader))
        return false;
    return true;
}

ILNode* int_like(const ILNode* like, int64_t value) { return MakeConstNodeOfAttr(Hopt_NodeAttrCode(like), value); }

/* The innermost loop takes the outer loop's place: its preheader is entered
 * where the outer loop was, its exit goes where the outer loop's went, the
 * outer loops' blocks go, and the loop tree follows. */
void restructure(const std::vector<Level>& levels, int32_t dp, const std::vector<BBlock*>& owned)
{
    Loop* inner = levels[0].loop;
    Loop* outer = levels[dp - 1].loop;
    /* the initialization of the inner loop stands in a block that goes */
    ILNode* init = Hopt_GetLoopInitStmt(inner);
    if (init && IL_GetBBlockOfNode(init) != inner->LoopPreheader) {
        ILNode* moved = IL_CopyTree(init);
        Hopt_AppendStmtToBBlock(moved, inner->LoopPreheader);
        Register_RefPoints_Of_Tree(moved);
        Hopt_SetLoopInitStmt(inner, moved);
    }
    BBlock* exit = Hopt_GetLoopEndExitBBlock(outer);
    Hopt_RedirectEdge(Hopt_GetLoopLatch(inner), Hopt_GetLoopEndExitBBlock(inner), exit);
    Hopt_RedirectEdge(outer->LoopPreheader, outer->LoopHeader, inner->LoopPreheader);
    /* a zero-trip test in front of the outer loop may read its control
     * variable's first value */
    if (!Hopt_GetZeroTripGuard(outer)) {
        if (ILNode* outer_init = Hopt_GetLoopInitStmt(outer))
            BBlock_DeleteStmt(outer_init, 1);
    }
    for (BBlock* b : owned) {
        if (b->Stmt) {
            std::vector<ILNode*> statements;
            for (ILNode* h : IL_Stmts(b))
                statements.push_back(IL_Op(h, 1));
            for (ILNode* s : statements)
                BBlock_DeleteStmt(s, 1);
        }
        BBlock_Delete(b);
    }
    Loop* parent = outer->ParentLoop;
    inner->ParentLoop = parent;
    inner->PreviousLoop = outer->PreviousLoop;
    inner->NextLoop = outer->NextLoop;
    if (inner->PreviousLoop)
        inner->PreviousLoop->NextLoop = inner;
    else if (parent)
        parent->FirstChildLoop = inner;
    if (inner->NextLoop)
        inner->NextLoop->PreviousLoop = inner;
    if (parent)
        parent->LastChildLoop = nullptr;
    outer->ParentLoop = nullptr;
    outer->FirstChildLoop = nullptr;
    outer->PreviousLoop = outer->NextLoop = nullptr;
    if (parent)
        CflowUpdateLoop(parent, 16);
}

void contiguous_transform(const std::vector<Level>& levels, int32_t dp, const std::vector<BBlock*>& owned)
{
    Loop* inner = levels[0].loop;
    HoptLoopTest test;
    Hopt_AnalyzeLoopTerminationTest(inner, &test);
    /* the innermost loop runs over the product of the trip counts */
    const int32_t code = Hopt_NodeAttrCode(test.limit);
    const bool inclusive = Hopt_GetLoopTerminationCond(inner) == 1;
    ILNode* limit = nullptr;
    if (range_fits(levels, dp)) {
        int64_t product = 1;
        for (int32_t k = 0; k < dp; ++k)
            product *= Hopt_GetConstLoopLength(levels[k].loop);
        limit = MakeConstNodeOfAttr(code, levels[0].init + product - (inclusive ? 1 : 0));
    } else {
        ILNode* product = nullptr;
        for (int32_t k = 0; k < dp; ++k) {
            const Loop* l = levels[k].loop;
            ILNode* count =
                Hopt_MakeConvNode(code, Hopt_MakeLoopCountExp(l, IL_CopyTree(Hopt_GetLoopInitialValue(l)), 0, 0));
            product = product ? Hopt_MakeBinaryNode(IL_MUL, product, count) : count;
        }
        limit = Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeConvNode(code, IL_CopyTree(Hopt_GetLoopInitialValue(inner))),
                                    product);
        if (inclusive)
            limit = Hopt_MakeBinaryNode(IL_SUB, limit, int_like(test.limit, 1));
        limit = Hopt_SimplifyExp(limit);
    }
    Hopt_ReplaceNode(test.limit, limit, 0);
    Register_RefPoints_Of_Tree(limit);
    /* the outer control variables stay at their first values */
    for (int32_t k = 1; k < dp; ++k) {
        const ILNode* first = Hopt_GetLoopInitialValue(levels[k].loop);
        for (ILNode* r : body_references(levels[k].var, inner)) {
            ILNode* copy = IL_CopyTree(first);
            Hopt_ReplaceNode(r, copy, 0);
            Register_RefPoints_Of_Tree(copy);
        }
    }
    restructure(levels, dp, owned);
}


/* The number of levels whose constant trip counts the counter form runs
 * over, and their product; below 2 refuses. */
int32_t counter_levels(const std::vector<Level>& levels, int64_t* product)
{
    if (!opt_hopt_collapsing_discontinuous)
        return 0;
    int32_t dp = 0;
    int64_t p = 1;
    /* the counter and its quotients are of the innermost control variable's
     * type, which must hold the product; each index is recomputed in its own */
    const int64_t room = std::min<int64_t>(type_max(var_code(levels[0])), INT32_MAX);
    for (const Level& level : levels) {
        if (!Hopt_IsLoopLengthConst(level.loop))
            break;
        const int64_t n = Hopt_GetConstLoopLength(level.loop);
        if (n < 1 || p > room / n)
            break;
        p *= n;
        ++dp;
        if (p >= opt_hopt_sufficient_pseudovec_size)
            break;
    }
    *product = p;
    return dp > 1 && p >= opt_hopt_min_pseudovec_size ? dp : 0;
}

/* The loop's initial value plus the counter's part, in the initial value's
 * type (the assignment to the control variable narrows it). */
ILNode* first_plus(const Loop* loop, Object* part)
{
    ILNode* first = IL_CopyTree(Hopt_GetLoopInitialValue(loop));
    const int32_t code = Hopt_NodeAttrCode(first);
    return Hopt_MakeBinaryNode(IL_ADD, first, Hopt_MakeConvNode(code, Hopt_MakeTrueRefOfObject(part, REF_USE)));
}

/* t runs from 0 to the product; each control variable is recomputed from
 * it at the top of the body. */
void counter_transform(const std::vector<Level>& levels, int32_t dp, int64_t product,
                       const std::vector<BBlock*>& owned)
{
    Loop* inner = levels[0].loop;
    BBlock* body = inner->LoopHeader;
    const int32_t code = var_code(levels[0]);
    auto number = [code](int64_t value) { return MakeConstNodeOfAttr(code, value); };
    Object* t = Create_Temp_Object(levels[0].var->Type, 1);
    Object* r = Create_Temp_Object(levels[0].var->Type, 1);
    std::vector<ILNode*> top;
    top.push_back(Hopt_MakeAssignToObject(r, Hopt_MakeTrueRefOfObject(t, REF_USE)));
    for (int32_t k = dp - 1; k >= 1; --k) {
        int64_t below = 1;
        for (int32_t m = 0; m < k; ++m)
            below *= Hopt_GetConstLoopLength(levels[m].loop);
        Object* q = Create_Temp_Object(levels[0].var->Type, 1);
        top.push_back(Hopt_MakeAssignToObject(q, Hopt_MakeBinaryNode(IL_DIV, Hopt_MakeTrueRefOfObject(r, REF_USE), number(below))));
        top.push_back(Hopt_MakeAssignToObject(levels[k].var, first_plus(levels[k].loop, q)));
        ILNode* rest = Par_IsPowerOfTwo(below)
                           ? Hopt_MakeBinaryNode(IL_MOD, Hopt_MakeTrueRefOfObject(r, REF_USE), number(below))
                           : Hopt_MakeBinaryNode(IL_SUB, Hopt_MakeTrueRefOfObject(r, REF_USE),
                                                 Hopt_MakeBinaryNode(IL_MUL, number(below), Hopt_MakeTrueRefOfObject(q, REF_USE)));
        top.push_back(Hopt_MakeAssignToObject(r, rest));
    }
    top.push_back(Hopt_MakeAssignToObject(levels[0].var, first_plus(inner, r)));
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        Hopt_PrependStmtToBBlock(*it, body);
        Register_RefPoints_Of_Tree(*it);
    }
    /* the loop's own control moves to t */
    ILNode* update = Hopt_MakeAssignToObject(t, Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeTrueRefOfObject(t, REF_USE), number(1)));
    Hopt_InsertStmtBefore(update, Hopt_GetLoopUpdateStmt(inner));
    BBlock_DeleteStmt(Hopt_GetLoopUpdateStmt(inner), 1);
    Register_RefPoints_Of_Tree(update);
    ILNode* test = Hopt_GetLoopTestStmt(inner);
    const BBlock* taken = Hopt_GetSuccOfEdgeKind(Hopt_GetLoopLatch(inner), EDGE_TAKEN);
    const bool taken_stays = taken && Hopt_IsBBlockInLoop(taken, inner);
    ILNode* comp = Hopt_MakeCompNode(Hopt_MakeTrueRefOfObject(t, REF_USE), number(product), taken_stays ? COND_LT : COND_GE);
    IL_FreeTree(IL_Op(test, 1));
    Hopt_AttachOperand(test, comp, 1);
    Register_RefPoints_Of_Tree(test);
    ILNode* init = Hopt_MakeAssignToObject(t, number(0));
    Hopt_AppendStmtToBBlock(init, inner->LoopPreheader);
    Register_RefPoints_Of_Tree(init);
    /* the old initialization of the inner loop goes with the outer blocks
     * or stands in the preheader */
    ILNode* old_init = Hopt_GetLoopInitStmt(inner);
    Hopt_SetLoopInitStmt(inner, nullptr);
    if (old_init && IL_GetBBlockOfNode(old_init) == inner->LoopPreheader)
        BBlock_DeleteStmt(old_init, 1);
    restructure(levels, dp, owned);
    Hopt_SetLoopControlVar(inner, t);
    Hopt_SetLoopInitStmt(inner, init);
    Hopt_SetLoopUpdateStmt(inner, update);
    Hopt_SetLoopTestStmt(inner, test);
}

void forget(Loop* inner)
{
    Hopt_InvalidateLoopInfo(inner);
    Hopt_SetSubscriptInfoUsable(inner, 0);
    Hopt_FreeNestDepVectorSets(inner);
    Hopt_FreeUniformSets(inner);
    Hopt_InvalidateUnimodularApplicable(inner);
    Hopt_ResetLoopNestInfo(inner);
    Register_All_Objects_To_Reanalyze();
}

} // namespace

int Loop_Collapsing(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    /* the collapsed loop recomputes the indices of every access: the nest's
     * accesses the optimizer may not move stay where the source has them */
    if (!opt_hopt_collapsing || !nest || Hopt_LoopHasFixedAccess(nest))
        return 0;
    Loop* inner = Hopt_GetDeepestInnerLoop(nest);
    if (!inner || inner == nest || Hopt_IsMultiBlockLoop(inner))
        return 0;
    Hopt_Timer_Start(kTimer);
    const std::vector<Level> levels = collapsible_levels(nest, inner);
    int32_t dp = (int32_t)levels.size() >= 2 ? contiguous_levels(levels) : 0;
    std::vector<BBlock*> owned;
    if (dp >= 2 && outer_blocks_hold_control_only(levels, dp, &owned)) {
        contiguous_transform(levels, dp, owned);
        forget(inner);
        Hopt_ReportTransformation("ループ一重化", true, inner, nullptr);
    } else {
        int64_t product = 0;
        owned.clear();
        dp = (int32_t)levels.size() >= 2 ? counter_levels(levels, &product) : 0;
        if (dp < 2 || !outer_blocks_hold_control_only(levels, dp, &owned)) {
            Hopt_Timer_Stop(kTimer);
            return 0;
        }
        counter_transform(levels, dp, product, owned);
        forget(inner);
        Hopt_ReportTransformation("ループ一重化（非連続型）", true, inner, nullptr);
    }
    if (result)
        *result = inner;
    Hopt_Timer_Stop(kTimer);
    return 1;
}
