/*
 * Loop splitting (see hopt_splitting.h).
 */
#include "hopt/hopt_splitting.h"

#include <cstdint>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reuse.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "hopt/hopt_simplify.h"

namespace {

constexpr const char* kTimer = "Loop_Splitting";

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_splitting", line, 1, text, nullptr); }

/* Where the last examined nest stood among its siblings: the halves of a
 * split lie between the two. */
struct SiblingMemory {
    const Scope* scope = nullptr;
    const Loop* parent = nullptr;
    const Loop* previous = nullptr;
    const Loop* next = nullptr;
};
SiblingMemory memory;

/* The position of a loop among its parent's inner loops, -1 when it is not
 * one of them. */
int32_t position_of(const Loop* parent, const Loop* loop)
{
    int32_t k = 0;
    for (const Loop* l = parent ? parent->FirstChildLoop : nullptr; l; l = l->NextLoop, ++k)
        if (l == loop)
            return k;
    return -1;
}

bool made_by_last_split(const Loop* nest)
{
    if (memory.scope != current_scope)
        return false;
    const Loop* a = nest;
    while (a && a->ParentLoop != memory.parent)
        a = a->ParentLoop;
    if (!a)
        return false;
    if (!memory.next || a == memory.previous)
        return true;
    const int32_t next = position_of(memory.parent, memory.next);
    const int32_t pa = position_of(memory.parent, a);
    const int32_t pp = position_of(memory.parent, memory.previous);
    return next >= 0 && pa >= 0 && pp >= 0 && pa < next && pp < next;
}

void remember(const Loop* nest)
{
    memory.scope = current_scope;
    memory.parent = nest->ParentLoop;
    const Loop* previous = nullptr;
    for (const Loop* l = nest->ParentLoop ? nest->ParentLoop->FirstChildLoop : nullptr; l && l != nest; l = l->NextLoop)
        previous = l;
    memory.previous = previous ? previous : nest;
    memory.next = nest->NextLoop;
}

bool carries_dependence(Loop* loop)
{
    const DEP_Vector_Set* set = Hopt_GetNestDepVectorSet(loop);
    for (const DEP_Vector* v = set ? set->First : nullptr; v; v = v->Next) {
        if (v->Dimension < 1)
            continue;
        int32_t lo = 0, hi = 0;
        Get_DEP_Vector_Element(v, 1, &lo, &hi);
        if (hi > 0)
            return true;
    }
    return false;
}

bool control_has_alias(const Loop* loop)
{
    for (const Loop* l = loop; l; l = l->ParentLoop) {
        if (!Hopt_IsDoFormLoop(l))
            continue;
        const Object* v = Hopt_GetLoopControlVar(l);
        if (v && Obj_Is(v, OF_HasAlias))
            return true;
    }
    return false;
}

/* A loop tested at its end (as loops are once turned into that form) in
 * one block: its statements, the update and the test, and its way out. */
bool tested_at_end_in_one_block(const Loop* inner)
{
    const BBlock* h = inner->LoopHeader;
    return !Hopt_IsPretestDoLoop(inner) && inner->BBlockList && inner->BBlockList->block == h &&
           !inner->BBlockList->next && !inner->FirstChildLoop && Hopt_CountStmtsInBBlock(h) >= 3 &&
           BBlock_NumSucc(h) == 2 && Hopt_GetHeaderExitEdge(inner);
}

/* The innermost loop's shape and control: a header that holds the test
 * alone, one body block of at least two statements going back to it (or a
 * loop tested at its end in one block), a start at an integer constant, a
 * step of 1 or -1, and a trip count that is constant or ends at an
 * inclusive test. */
bool candidate(Loop* inner, int64_t* start, int64_t* step)
{
    if (!Hopt_IsLoopLengthComputable(inner) || !inner->LoopHeader)
        return false;
    if (!tested_at_end_in_one_block(inner)) {
        if (Hopt_CountStmtsInBBlock(inner->LoopHeader) != 1)
            return false;
        const BBlock* body = Hopt_GetLoopBodyFirstBBlock(inner);
        if (!body || body == inner->LoopHeader || BBlock_NumSucc(body) != 1 ||
            Hopt_GetSuccOfEdgeKind(body, EDGE_UNCOND) != inner->LoopHeader || Hopt_CountStmtsInBBlock(body) < 2)
            return false;
    }
    if (control_has_alias(inner) || !carries_dependence(inner))
        return false;
    if (!Hopt_IsDoFormLoop(inner) || !Hopt_IsSimpleInductionLoop(inner) ||
        !Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(inner), start) || !Hopt_GetLoopConstStep(inner, step) ||
        (*step != 1 && *step != -1))
        return false;
    return Hopt_IsLoopLengthConst(inner) || Hopt_GetLoopTerminationCond(inner) == 1;
}

bool known_form(const ENF* e) { return e && e != ENF_Unknown; }

/* The split: k, the last value of the first half, and the start of the
 * second half; k also as a number when it is one. */
struct Split {
    ILNode* last = nullptr;
    ILNode* start = nullptr;
    ENF* form = nullptr;
    bool constant = false;
    int64_t value = 0;
};

/* The row where the two sets' coefficients of the column are +1 and -1 and
 * all else is equal; 0 when there is none. */
int32_t crossing_row(const UniformSet* s1, const UniformSet* s2, int32_t c)
{
    if (s1->dimensions != s2->dimensions || s1->levels != s2->levels)
        fail(__LINE__, "同じ配列要素の添字式の個数が違う");
    if (c > s1->levels)
        fail(__LINE__, "列の数がおかしい");
    const IntMatrix* h1 = s1->matrix;
    const IntMatrix* h2 = s2->matrix;
    int32_t row = 0;
    for (int32_t r = 1; r <= s1->dimensions; ++r) {
        const int32_t a = Hopt_MatrixAt(h1, r, c), b = Hopt_MatrixAt(h2, r, c);
        if ((a == 1 && b == -1) || (a == -1 && b == 1))
            row = r;
        else if (a != b)
            return 0;
    }
    for (int32_t k = 1; k <= s1->levels; ++k) {
        if (k == c)
            continue;
        for (int32_t r = 1; r <= s1->dimensions; ++r)
            if (Hopt_MatrixAt(h1, r, k) != Hopt_MatrixAt(h2, r, k))
                return 0;
    }
    return row;
}

/* The two references cross cleanly: every subscript either equal in both or
 * moving +1 against -1 with the loop, the differences of the moving ones
 * all the same.  The forms of the +1 side and the -1 side of row r. */
bool crosses_cleanly(const ILNode* r1, const ILNode* r2, const Loop* nest, const Loop* inner, int32_t row,
                     const ENF** plus, const ENF** minus)
{
    const SNF_Vector* v1 = SNF_Vector_Of_RefPoint(r1);
    const SNF_Vector* v2 = SNF_Vector_Of_RefPoint(r2);
    if (!v1 || !v2 || v1 == SNF_Vector_Unknown || v2 == SNF_Vector_Unknown ||
        SNF_Vector_Dimension(v1) != SNF_Vector_Dimension(v2) || !RP(r1) || !RP(r1)->Object)
        return false;
    const int32_t outer_level = CflowNestLevelInScope(nest);
    const int32_t level = CflowNestLevelInScope(inner);
    const ENF* difference = nullptr;
    for (int32_t d = 1; d <= SNF_Vector_Dimension(v1); ++d) {
        const ENF* e1 = SNF_Vector_Element(v1, d);
        const ENF* e2 = SNF_Vector_Element(v2, d);
        int32_t constant = 0;
        if (ENF_Constant_Difference(e1, e2, AFLOW_MAX_LEVEL, &constant) && constant == 0)
            continue;
        if (!known_form(e1) || !known_form(e2) || !ENF_Is_Invariant_In_Level(e1, outer_level) ||
            !ENF_Is_Invariant_In_Level(e2, outer_level))
            return false;
        for (int32_t l = 1; l < level; ++l)
            if (ENF_Coeff_Of_Loop_Var(e1, l) != ENF_Coeff_Of_Loop_Var(e2, l))
                return false;
        const int32_t c1 = ENF_Coeff_Of_Loop_Var(e1, level), c2 = ENF_Coeff_Of_Loop_Var(e2, level);
        if (!((c1 == 1 && c2 == -1) || (c1 == -1 && c2 == 1)))
            return false;
        const ENF* p = c1 == 1 ? e1 : e2;
        const ENF* m = c1 == 1 ? e2 : e1;
        const ENF* here = ENF_Add_Multiple(-1, p, m);
        if (!known_form(here))
            return false;
        if (difference && (difference->Constant != here->Constant ||
                           !Nonlinear_Parts_Equal(difference->Nonlinear_Part, here->Nonlinear_Part, outer_level)))
            return false;
        difference = here;
        if (d == row) {
            *plus = p;
            *minus = m;
        }
    }
    return difference && *plus && *minus;
}

ILNode* int_like(const ILNode* like, int64_t value) { return MakeConstNodeOfAttr(Hopt_NodeAttrCode(like), value); }

enum Outcome { SPLIT_FOUND, SPLIT_OUTSIDE, SPLIT_REFUSED };

/* The split of a pair whose row r crosses (d the difference of their
 * coefficients of the loop). */
Outcome split_of(Loop* inner, const ENF* plus, const ENF* minus, int32_t d, int64_t start, Split* out)
{
    int64_t s = 0;
    if (!Hopt_GetLoopConstStep(inner, &s))
        fail(__LINE__, "増分値が定数のループでない");
    if (d != 2 && d != -2)
        fail(__LINE__, "制御変数の係数がおかしい");
    ENF* e = ENF_Add_Multiple(-1, plus, minus);
    if (!known_form(e))
        return SPLIT_REFUSED;
    const int64_t c = e->Constant;
    ILNode* control = IL_Op(Hopt_GetLoopInitStmt(inner), 1);
    const bool length_const = Hopt_IsLoopLengthConst(inner);
    /* A loop tested at its end runs its first iteration untested: each
     * half must be known to have one. */
    const bool tested_at_end = !Hopt_IsPretestDoLoop(inner);
    out->form = e;
    if (e->Nonlinear_Part) {
        ILNode* symbolic = Make_Node_Of_ENF_Nonlinear_Part(e);
        if (!symbolic || length_const || tested_at_end || Hopt_NodeAttrCode(symbolic) != Hopt_NodeAttrCode(control))
            return SPLIT_REFUSED;
        ILNode* sum = Hopt_MakeBinaryNode(IL_ADD, symbolic, int_like(control, c - s));
        out->last = Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_DIV, sum, int_like(control, 2)));
        out->constant = false;
        /* the crossing must be the middle of the range, as an expression */
        ILNode* count = Hopt_MakeLoopCountExp(inner, int_like(control, start), 0, 0);
        if (!count || Hopt_NodeAttrCode(count) != Hopt_NodeAttrCode(control))
            return SPLIT_REFUSED;
        ILNode* middle = Hopt_MakeBinaryNode(
            IL_ADD, Hopt_MakeBinaryNode(IL_MUL, int_like(control, start - s), int_like(control, 2)),
            Hopt_MakeBinaryNode(IL_MUL, int_like(control, s), count));
        middle = Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_DIV, middle, int_like(control, 2)));
        if (!Hopt_IsSameExp(middle, out->last))
            return SPLIT_REFUSED;
    } else {
        if (!length_const || !Hopt_IsSimpleInductionLoop(inner) || !Hopt_IsInitialValueInvariant(inner))
            return SPLIT_REFUSED;
        const int64_t k = (c - s) / 2; /* truncates toward zero */
        const int64_t last = start + (Hopt_GetConstLoopLength(inner) - 1) * s;
        const bool inside = s > 0 ? start <= k && k <= last : last <= k && k <= start;
        if (!inside)
            return SPLIT_OUTSIDE;
        if (tested_at_end && k == last)
            return SPLIT_REFUSED;
        out->constant = true;
        out->value = k;
        out->last = int_like(control, k);
    }
    out->start = Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_ADD, IL_CopyTree(out->last), int_like(control, s)));
    if (Hopt_NodeAttrCode(out->start) != Hopt_NodeAttrCode(control))
        return SPLIT_REFUSED;
    return SPLIT_FOUND;
}

bool same_split(const Split& a, const Split& b, const Loop* inner)
{
    if (a.constant || b.constant)
        return a.constant && b.constant && a.value == b.value;
    return a.form->Constant == b.form->Constant &&
           Nonlinear_Parts_Equal(a.form->Nonlinear_Part, b.form->Nonlinear_Part, CflowNestLevelInScope(inner));
}

/* The one split every crossing pair of the nest agrees on; false when there
 * is none or the pairs disagree. */
bool find_split(Loop* nest, Loop* inner, UniformSet* sets, int64_t start, Split* found)
{
    const int32_t c = Hopt_GetLevelInNest(nest, inner);
    bool have = false;
    for (UniformSet* s1 = sets; s1; s1 = s1->next) {
        for (UniformSet* s2 = s1->next; s2; s2 = s2->next) {
            if (s2->object != s1->object)
                continue;
            const int32_t row = crossing_row(s1, s2, c);
            if (!row)
                continue;
            const int32_t d = Hopt_MatrixAt(s1->matrix, row, c) - Hopt_MatrixAt(s2->matrix, row, c);
            for (UniformSetMember* m1 = s1->members; m1; m1 = m1->next) {
                for (UniformSetMember* m2 = s2->members; m2; m2 = m2->next) {
                    if (!Hopt_IsDefNode(m1->reference) && !Hopt_IsDefNode(m2->reference))
                        continue;
                    int32_t lo = 0, hi = 0;
                    Get_Array_Dependence_In_Loop(m1->reference, m2->reference, inner, &lo, &hi);
                    if (hi <= 0)
                        continue;
                    const ENF* plus = nullptr;
                    const ENF* minus = nullptr;
                    if (!crosses_cleanly(m1->reference, m2->reference, nest, inner, row, &plus, &minus))
                        return false;
                    Split here;
                    const Outcome o = split_of(inner, plus, minus, d, start, &here);
                    if (o == SPLIT_OUTSIDE)
                        continue;
                    if (o == SPLIT_REFUSED)
                        return false;
                    if (!have) {
                        *found = here;
                        have = true;
                    } else if (!same_split(*found, here, inner)) {
                        return false;
                    }
                }
            }
        }
    }
    return have;
}

/* The condition under which the loop goes on, made inclusive and put to
 * the new limit. */
void end_first_half_at(Loop* inner, ILNode* last)
{
    HoptLoopTest parts;
    Hopt_AnalyzeLoopTerminationTest(inner, &parts);
    ILNode* test = Hopt_GetLoopTestStmt(inner);
    const EdgeListNode* exit = Hopt_GetHeaderExitEdge(inner);
    const BBlock* taken = Hopt_GetSuccOfEdgeKind(inner->LoopHeader, EDGE_TAKEN);
    const bool taken_stays = taken && Hopt_IsBBlockInLoop(taken, inner) && exit;
    int32_t condition = parts.ascending ? COND_LE : COND_GE;
    if (!taken_stays)
        condition = condition == COND_LE ? COND_GT : COND_LT;
    ILNode* comp = Hopt_MakeCompNode(IL_CopyTree(parts.control), last, condition);
    IL_FreeTree(IL_Op(test, 1));
    Hopt_AttachOperand(test, comp, 1);
    Register_RefPoints_Of_Tree(test);
}

void start_second_half_at(Loop* inner, Loop* copy, ILNode* start)
{
    if (Hopt_IsDoFormLoop(copy) && Hopt_GetLoopInitialValue(copy)) {
        ILNode* old = Hopt_GetLoopInitialValue(copy);
        Hopt_ReplaceNode(old, start, 0);
        Register_RefPoints_Of_Tree(start);
        Hopt_InvalidateLoopInfo(copy);
        return;
    }
    const ILNode* init = Hopt_GetLoopInitStmt(inner);
    for (ILNode* h : IL_Stmts(copy->LoopPreheader)) {
        ILNode* s = IL_Op(h, 1);
        if (s && Hopt_IsSameExp(s, init)) {
            Hopt_ReplaceNode(IL_Op(s, 2), start, 0);
            Register_RefPoints_Of_Tree(start);
            return;
        }
    }
    fail(__LINE__, "下限値が設定できない");
}

bool split_at(Loop* nest, Loop* inner, const Split& split)
{
    Hopt_SetSubscriptInfoUsable(nest, 0);
    Loop* const after = inner->NextLoop;
    if (!Hopt_ReplicateLoop(inner, 1))
        return false;
    Loop* copy = inner->NextLoop;
    if (!copy || copy == after)
        fail(__LINE__, "下限値が設定できない");
    start_second_half_at(inner, copy, split.start);
    end_first_half_at(inner, split.last);
    Hopt_InvalidateLoopLength(inner);
    Hopt_SetPerfectlyNestedInParent(inner, 0);
    Hopt_SetLoopControlVarUseChecked(inner, 1);
    if (Hopt_GetDepVectorPrecision(nest) == DEP_PRECISION_EXACT)
        Hopt_SetDepVectorPrecision(nest, DEP_PRECISION_APPROXIMATE);
    Hopt_InvalidateUnimodularApplicable(nest);
    Register_All_Objects_To_Reanalyze();
    return true;
}

} // namespace

int Loop_Splitting(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    if (!nest)
        return 0;
    Hopt_Timer_Start(kTimer);
    if (made_by_last_split(nest)) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    remember(nest);
    Loop* inner = Hopt_GetDeepestInnerLoop(nest);
    int64_t start = 0, step = 0;
    if (!inner || !candidate(inner, &start, &step)) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    /* the subscript forms read the data-flow chains, which the passes
     * before may have left to be analysed again */
    Reanalyze_Registered_Objects();
    UniformSet* sets = Hopt_GetUniformSets(nest);
    for (const UniformSet* s = sets; s; s = s->next) {
        if (!s->object || Obj_Is(s->object, OF_HasAlias) || Hopt_HasDummyRefInLoop(s->object, inner)) {
            Hopt_Timer_Stop(kTimer);
            return 0;
        }
    }
    Split split;
    if (!find_split(nest, inner, sets, start, &split) || !split_at(nest, inner, split)) {
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    Hopt_ReportTransformation("ループスプリッティング", true, inner, nullptr);
    Hopt_FreeUniformSets(nest);
    Hopt_Timer_Stop(kTimer);
    return 1;
}
