/*
 * The unimodular transformation (see hopt_unimodular.h).
 */
#include "hopt/hopt_unimodular.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/omega.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"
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
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_simplify.h"
#include "hopt/hopt_distribute.h"

namespace {
const char* const kSource = "hopt/unimodular";
const char* const kTimer = "Unimodular_Transformation";
const char* const kTitle = "ユニモジュラ変換";
const char* const kParaTitle = "並列化向けユニモジュラ変換";
constexpr int64_t kLimit = 1073741821;

void check_order(const IntMatrix* m, int32_t depth, int line)
{
    if (m->Rows != m->Columns)
        LogicalError(kSource, line, 1, "変換行列が正方行列でない", nullptr);
    if (m->Rows != depth)
        LogicalError(kSource, line, 1, "変換行列の次数がループネストの深さと異なる", nullptr);
}

/* A loop of the nest the rewrite can take: a DO loop counting an int
 * control variable up by 1 from an invariant start; the innermost one of a
 * single block (an outer loop's latch is never its header). */
bool applicable_loop(const Loop* loop)
{
    int64_t step = 0;
    HoptLoopTest test;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_CheckLoopControlVarUse(loop) || !Hopt_IsSimpleInductionLoop(loop) ||
        !Hopt_IsInitialValueInvariant(loop) || (!loop->FirstChildLoop && Hopt_IsMultiBlockLoop(loop)) || !Hopt_GetLoopConstStep(loop, &step) ||
        step != 1 || loop->NumOfBackEdge != 1)
        return false;
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    Object* v = Hopt_GetLoopControlVar(loop);
    if (!init || !v || Hopt_TreeHasDefOrUnoptVar(init) || !Hopt_AnalyzeLoopTerminationTest(loop, &test))
        return false;
    if (!test.control || !test.limit || !test.ascending || !Hopt_IsRefOfObject(test.control, v))
        return false;
    const int32_t code = Hopt_NodeAttrCode(test.control);
    return code == ATTR_SIGNED_INT_4 && Hopt_NodeAttrCode(test.limit) == ATTR_SIGNED_INT_4 &&
           Hopt_NodeAttrCode(init) == ATTR_SIGNED_INT_4 && Attr_CodeOfType(v->Type) == ATTR_SIGNED_INT_4 &&
           !Hopt_TreeHasDefOrUnoptVar(test.limit);
}

/* --- the bounds as inequalities -------------------------------------------------- */

struct Space {
    Loop* nest = nullptr;
    std::vector<Loop*> loops;  /* 1..n at [0..n-1] */
    std::vector<Object*> vars; /* their control variables */
    std::vector<ILNode*> atoms;
};

bool uses_control(const Space& s, const ILNode* e)
{
    return IL_AnyNode(e, [&s](const ILNode* n) {
        for (const Object* v : s.vars)
            if (Hopt_IsRefOfObject(n, v))
                return true;
        return false;
    });
}

int32_t atom_of(Space* s, ILNode* e)
{
    for (size_t a = 0; a < s->atoms.size(); ++a)
        if (Hopt_IsSameExp(s->atoms[a], e))
            return (int32_t)a;
    s->atoms.push_back(e);
    return (int32_t)s->atoms.size() - 1;
}

/* e times the sign added into the index coefficients of the levels above k
 * (as the old indices), the invariant atoms and the constant. */
struct Linear {
    std::vector<int64_t> index;
    std::vector<std::pair<int32_t, int64_t>> atoms;
    int64_t constant = 0;
};

bool linearize(Space* s, ILNode* e, int64_t sign, int32_t k, Linear* out)
{
    int64_t c = 0;
    ILNode* a = nullptr;
    ILNode* b = nullptr;
    if (std::llabs(sign) > kLimit)
        return false;
    if (Hopt_GetIntConstValue(e, &c)) {
        out->constant += sign * c;
        return std::llabs(out->constant) <= kLimit;
    }
    for (int32_t l = 0; l < (int32_t)s->vars.size(); ++l)
        if (Hopt_IsRefOfObject(e, s->vars[l])) {
            if (l + 1 >= k)
                return false;
            out->index[l] += sign;
            return true;
        }
    if (Hopt_GetOperandsOfKind(IL_ADD, e, &a, &b) && a && b)
        return linearize(s, a, sign, k, out) && linearize(s, b, sign, k, out);
    if (Hopt_GetOperandsOfKind(IL_SUB, e, &a, &b) && a && b)
        return linearize(s, a, sign, k, out) && linearize(s, b, -sign, k, out);
    if (Hopt_GetOperandOfKind(IL_MINUS, e, &a) && a)
        return linearize(s, a, -sign, k, out);
    if (Hopt_GetOperandsOfKind(IL_MUL, e, &a, &b) && a && b) {
        if (Hopt_GetIntConstValue(a, &c))
            return linearize(s, b, sign * c, k, out);
        if (Hopt_GetIntConstValue(b, &c))
            return linearize(s, a, sign * c, k, out);
    }
    if (Hopt_NodeAttrCode(e) != ATTR_SIGNED_INT_4 || uses_control(*s, e) || Hopt_TreeHasDefOrUnoptVar(e) ||
        !Hopt_IsLoopInvariantExp(e, s->nest))
        return false;
    out->atoms.push_back({atom_of(s, e), sign});
    return true;
}

void split(ILNode* e, int32_t kind, std::vector<ILNode*>* out)
{
    ILNode* a = nullptr;
    ILNode* b = nullptr;
    if (Hopt_GetOperandsOfKind(kind, e, &a, &b) && a && b) {
        split(a, kind, out);
        split(b, kind, out);
    } else {
        out->push_back(e);
    }
}

/* The old iteration space: for loop k, i_k - lower >= 0 and upper - i_k
 * (less 1 for a strict test) >= 0, over the old indices. */
bool old_space(Space* s, std::vector<UnimodularBound>* out)
{
    const int32_t n = (int32_t)s->loops.size();
    struct Pending {
        Linear lin;
        int32_t k;
        int64_t own;
    };
    std::vector<Pending> pending;
    for (int32_t k = 1; k <= n; ++k) {
        const Loop* loop = s->loops[k - 1];
        HoptLoopTest test;
        Hopt_AnalyzeLoopTerminationTest(loop, &test);
        std::vector<ILNode*> lows, highs;
        split(Hopt_GetLoopInitialValue(loop), IL_MAX, &lows);
        split(test.limit, IL_MIN, &highs);
        const int64_t strict = Hopt_GetLoopTerminationCond(loop) == 1 ? 0 : 1;
        for (ILNode* e : lows) {
            Pending p{{std::vector<int64_t>(n, 0), {}, 0}, k, 1};
            if (!linearize(s, e, -1, k, &p.lin))
                return false;
            pending.push_back(p);
        }
        for (ILNode* e : highs) {
            Pending p{{std::vector<int64_t>(n, 0), {}, 0}, k, -1};
            if (!linearize(s, e, 1, k, &p.lin))
                return false;
            p.lin.constant -= strict;
            if (std::llabs(p.lin.constant) > kLimit)
                return false;
            pending.push_back(p);
        }
    }
    for (const Pending& p : pending) {
        UnimodularBound b;
        b.index.assign(n, 0);
        b.atom.assign(s->atoms.size(), 0);
        for (int32_t l = 0; l < n; ++l)
            b.index[l] = (int32_t)p.lin.index[l];
        b.index[p.k - 1] += (int32_t)p.own;
        for (auto& a : p.lin.atoms)
            b.atom[a.first] += (int32_t)a.second;
        b.constant = (int32_t)p.lin.constant;
        out->push_back(b);
    }
    return true;
}

/* --- the projection -------------------------------------------------------------- */

/* Reads a row as a bound over the atoms and the first level indices;
 * false when it holds anything else. */
bool read_row(const Omega_Problem* p, const Omega_Constraint* c, int32_t atoms, int32_t level, UnimodularBound* b)
{
    b->index.assign(level, 0);
    b->atom.assign(atoms, 0);
    b->constant = c->Coef[0];
    for (int32_t col = 1; col <= p->num_col; ++col) {
        const int32_t v = p->Col_To_Var[col];
        if (c->Coef[col] == 0)
            continue;
        if (v < 1 || v > atoms + level)
            return false;
        if (v <= atoms)
            b->atom[v - 1] = c->Coef[col];
        else
            b->index[v - atoms - 1] = c->Coef[col];
    }
    return true;
}

bool collect(const Omega_Problem* p, int32_t atoms, int32_t level, std::vector<UnimodularBound>* lower,
             std::vector<UnimodularBound>* upper)
{
    for (int32_t kind : {OMEGA_EQ, OMEGA_GE})
        for (const Omega_Constraint* c = kind == OMEGA_EQ ? p->EQ : p->GE; c; c = c->Next) {
            UnimodularBound b;
            if (!read_row(p, c, atoms, level, &b))
                return false;
            const int32_t a = b.index[level - 1];
            if (a == 0)
                continue;
            if (kind == OMEGA_EQ) {
                /* a j + S = 0 gives a j + S >= 0 and -a j - S >= 0 */
                UnimodularBound neg = b;
                for (int32_t& x : neg.index)
                    x = -x;
                for (int32_t& x : neg.atom)
                    x = -x;
                neg.constant = -neg.constant;
                (a > 0 ? lower : upper)->push_back(b);
                (a > 0 ? upper : lower)->push_back(neg);
            } else {
                (a > 0 ? lower : upper)->push_back(b);
            }
        }
    return true;
}

Omega_Problem* problem_of(int32_t vars, const std::vector<UnimodularBound>& rows, int32_t atoms)
{
    Omega_Problem* p = Create_Omega_Problem(vars, vars - 1);
    if (!p)
        return nullptr;
    for (const UnimodularBound& b : rows) {
        Omega_Constraint* c = New_Omega_Constraint(p, OMEGA_GE);
        c->Coef[0] = b.constant;
        for (int32_t a = 0; a < atoms; ++a)
            c->Coef[1 + a] = b.atom[a];
        for (int32_t l = 0; l < (int32_t)b.index.size() && atoms + 1 + l <= vars; ++l)
            c->Coef[atoms + 1 + l] = b.index[l];
        Omega_Push_Constraint(p, c);
    }
    return p;
}

/* The row negated: a row >= 0 fails exactly where -row - 1 >= 0 holds. */
UnimodularBound negated(const UnimodularBound& b)
{
    UnimodularBound n = b;
    for (int32_t& x : n.index)
        x = -x;
    for (int32_t& x : n.atom)
        x = -x;
    n.constant = -b.constant - 1;
    return n;
}

/* Drops the bounds of the level that the others and the outer levels' own
 * rows imply: no point of the projected space lies beyond them, so the
 * loop's MAX and MIN need not test them (j >= 0 beside j >= j1 where j1 is
 * at least 0).  One at a time, each against what is kept, so that of two
 * equal bounds one stays; an answer the Omega test only approximates keeps
 * the bound. */
void drop_implied(const std::vector<UnimodularBound>& space, int32_t atoms, int32_t level,
                  std::vector<UnimodularBound>* lower, std::vector<UnimodularBound>* upper)
{
    std::vector<UnimodularBound> outer;
    for (const UnimodularBound& b : space)
        if (b.index[level - 1] == 0)
            outer.push_back(b);
    for (std::vector<UnimodularBound>* side : {lower, upper})
        for (size_t k = 0; side->size() > 1 && k < side->size();) {
            std::vector<UnimodularBound> rest = outer;
            for (const std::vector<UnimodularBound>* other : {lower, upper})
                for (size_t m = 0; m < other->size(); ++m)
                    if (other != side || m != k)
                        rest.push_back((*other)[m]);
            rest.push_back(negated((*side)[k]));
            Omega_Problem* p = problem_of(atoms + level, rest, atoms);
            const bool implied = p && !Problem_Has_Solution(p) && !Omega_Answer_Is_Approximate();
            if (p)
                Free_Omega_Problem(p);
            if (implied)
                side->erase(side->begin() + (std::ptrdiff_t)k);
            else
                ++k;
        }
}

/* --- building the new loops ------------------------------------------------------ */

ILNode* int4(int64_t value) { return MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, value); }

ILNode* assign_of(Object* o, ILNode* value)
{
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, Hopt_MakeTrueRefOfObject(o, REF_DEFINE));
    IL_SetOperand(assign, 2, Hopt_SimplifyExp(value));
    return assign;
}

ILNode* add_term(ILNode* sum, ILNode* term) { return sum ? Hopt_MakeBinaryNode(IL_ADD, sum, term) : term; }

ILNode* scaled(int32_t c, ILNode* e)
{
    if (c == 1)
        return e;
    if (c == -1)
        return Hopt_MakeUnaryNode(IL_MINUS, e);
    return Hopt_MakeBinaryNode(IL_MUL, int4(c), e);
}

/* S = constant + atoms + the outer new indices of a bound. */
ILNode* rest_of(const UnimodularBound& b, const Space& s, const std::vector<Object*>& nv, int32_t level, int32_t sign)
{
    ILNode* sum = nullptr;
    for (size_t a = 0; a < b.atom.size(); ++a)
        if (b.atom[a])
            sum = add_term(sum, scaled(sign * b.atom[a], IL_CopyTree(s.atoms[a])));
    for (int32_t l = 1; l < level; ++l)
        if (b.index[l - 1])
            sum = add_term(sum, scaled(sign * b.index[l - 1], Hopt_MakeTrueRefOfObject(nv[l - 1], REF_USE)));
    if (b.constant || !sum)
        sum = add_term(sum, int4((int64_t)sign * b.constant));
    return sum;
}

/* a j + S >= 0: j >= ceil(-S / a) for a > 0, j <= floor(S / -a) for a < 0,
 * the divisions rounding as the sign of the dividend asks. */
ILNode* bound_of(const UnimodularBound& b, const Space& s, const std::vector<Object*>& nv, int32_t level)
{
    const int32_t a = b.index[level - 1];
    if (a == 0)
        LogicalError(kSource, __LINE__, 1, "係数がおかしい", nullptr);
    if (a == 1 || a == -1)
        return Hopt_SimplifyExp(rest_of(b, s, nv, level, a == 1 ? -1 : 1));
    if (a > 1) {
        ILNode* T = rest_of(b, s, nv, level, -1);
        ILNode* round = Hopt_MakeBinaryNode(
            IL_MUL, Hopt_MakeBinaryNode(IL_ADD, int4(1), Hopt_MakeBinaryNode(IL_RSHIFT, IL_CopyTree(T), int4(31))),
            int4(a - 1));
        return Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_DIV, Hopt_MakeBinaryNode(IL_ADD, T, round), int4(a)));
    }
    ILNode* S = rest_of(b, s, nv, level, 1);
    ILNode* round =
        Hopt_MakeBinaryNode(IL_MUL, Hopt_MakeBinaryNode(IL_RSHIFT, IL_CopyTree(S), int4(31)), int4(-a - 1));
    return Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_DIV, Hopt_MakeBinaryNode(IL_ADD, S, round), int4(-a)));
}

ILNode* combine(const std::vector<UnimodularBound>& list, int32_t kind, const Space& s,
                const std::vector<Object*>& nv, int32_t level)
{
    ILNode* e = nullptr;
    for (const UnimodularBound& b : list) {
        ILNode* one = bound_of(b, s, nv, level);
        e = e ? Hopt_SimplifyExp(Hopt_MakeBinaryNode(kind, e, one)) : one;
    }
    return e;
}

ILNode* statement_of(const ILNode* reference)
{
    ILNode* head = IL_GetStmtHead(reference);
    return head ? IL_Op(head, 1) : nullptr;
}

/* The references of the variable in the innermost loop's blocks outside
 * its test and update; false on one that cannot take an expression. */
bool body_references(const Object* v, const Loop* inner, std::vector<ILNode*>* found)
{
    const ILNode* test = Hopt_GetLoopTestStmt(inner);
    const ILNode* update = Hopt_GetLoopUpdateStmt(inner);
    for (const RefBlock* rb = v->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !Hopt_IsBBlockInLoop(rb->BBlock, inner))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const ILNode* st = statement_of(r);
            if (st == test || st == update || RP_Type(RP(r)) == DUMMY_REF)
                continue;
            if (RP_IsDef(RP(r)) || RP_Type(RP(r)) != TRUE_REF)
                return false;
            found->push_back(r);
        }
    }
    return true;
}

/* A test on the control variable gets the new comparison, on the edge that
 * stays in the loop (for a zero-trip test: the edge that does not leave to
 * the loop's exit). */
bool retest(ILNode* test, bool taken_stays, Object* j, ILNode* upper)
{
    if (!test || !IL_Op(test, 1))
        return false;
    ILNode* comp = Hopt_MakeCompNode(Hopt_MakeTrueRefOfObject(j, REF_USE), IL_CopyTree(upper), taken_stays ? COND_LE : COND_GT);
    IL_FreeTree(IL_Op(test, 1));
    Hopt_AttachOperand(test, comp, 1);
    Register_RefPoints_Of_Tree(test);
    return true;
}

/* The block reaches the loop's header through blocks of one unconditional
 * edge each. */
bool reaches_header(const BBlock* b, const Loop* loop)
{
    for (int32_t steps = 0; b && steps < 8; ++steps) {
        if (b == loop->LoopHeader)
            return true;
        const BBlockEdge* e = b->HeadSuccList;
        if (!e || e->Next)
            return false;
        b = e->BBlock_;
    }
    return false;
}

/* 1 when the zero-trip test's taken edge enters the loop, 0 when its other
 * edge does, -1 when neither or both seem to. */
int32_t guard_enters(const BBlock* guard, const Loop* loop)
{
    const bool taken = reaches_header(Hopt_GetSuccOfEdgeKind(guard, EDGE_TAKEN), loop);
    const bool other = reaches_header(Hopt_GetSuccOfEdgeKind(guard, EDGE_NOT_TAKEN), loop);
    return taken == other ? -1 : taken ? 1 : 0;
}

void replace_stmt(ILNode* old_stmt, ILNode* new_stmt)
{
    Hopt_InsertStmtBefore(new_stmt, old_stmt);
    Register_RefPoints_Of_Tree(new_stmt);
    BBlock_DeleteStmt(old_stmt, 1);
}

/* The shape the rewrite needs, checked before anything changes: the loops'
 * own blocks hold their control only, the old control variables are dead
 * after the nest, the zero-trip tests lead to the loops' exits. */
bool rewritable(const Space& s)
{
    const int32_t n = (int32_t)s.loops.size();
    Loop* inner = s.loops[n - 1];
    std::vector<const ILNode*> allowed;
    for (int32_t k = 0; k < n; ++k) {
        Loop* l = s.loops[k];
        if (!Hopt_IsDeadAfterLoop(s.vars[k], s.loops[0]) || !l->LoopPreheader || !Hopt_GetLoopInitStmt(l) ||
            !Hopt_GetLoopTestStmt(l) || !Hopt_GetLoopUpdateStmt(l))
            return false;
        allowed.push_back(Hopt_GetLoopInitStmt(l));
        allowed.push_back(Hopt_GetLoopUpdateStmt(l));
        allowed.push_back(Hopt_GetLoopTestStmt(l));
        if (const BBlock* g = Hopt_GetZeroTripGuard(l)) {
            if (guard_enters(g, l) < 0)
                return false;
            allowed.push_back(BBlock_GetEndStmt(g, 0));
        }
        std::vector<ILNode*> refs;
        if (!body_references(s.vars[k], inner, &refs))
            return false;
    }
    for (int32_t k = 0; k + 1 < n; ++k)
        for (BBlockListNode* b = s.loops[k]->BBlockList; b; b = b->next) {
            BBlock* block = b->block;
            if (!block || !block->Ext || block->Ext->BelongingLoop != s.loops[k] || !block->Stmt)
                continue;
            for (const ILNode* h : IL_Stmts(block))
                if (std::find(allowed.begin(), allowed.end(), IL_Op(h, 1)) == allowed.end())
                    return false;
        }
    return true;
}

/* Old control variable k as a sum over the new ones: row k of the
 * inverse applied to the new indices. */
ILNode* old_index_of(const IntMatrix* inverse, int32_t k, int32_t n, const std::vector<Object*>& nv)
{
    ILNode* sum = nullptr;
    for (int32_t q = 1; q <= n; ++q)
        if (const int32_t f = Hopt_MatrixAt(inverse, k, q))
            sum = add_term(sum, scaled(f, Hopt_MakeTrueRefOfObject(nv[q - 1], REF_USE)));
    return Hopt_SimplifyExp(sum ? sum : int4(0));
}

/* Every body reference of an old control variable takes a copy of its sum,
 * the innermost variable first. */
void replace_old_indices(const Space& s, const Loop* inner, ILNode* const* olds, int32_t n)
{
    for (int32_t k = n; k >= 1; --k) {
        std::vector<ILNode*> refs;
        body_references(s.vars[k - 1], inner, &refs);
        for (ILNode* r : refs) {
            ILNode* copy = IL_CopyTree(olds[k]);
            Hopt_ReplaceNode(r, copy, 0);
            Register_RefPoints_Of_Tree(copy);
        }
    }
}

bool general_form(Space* s, const IntMatrix* inverse)
{
    const int32_t n = (int32_t)s->loops.size();
    Hopt_EnsureSubscriptInfo(s->nest);
    std::vector<UnimodularBound> space;
    if (!old_space(s, &space) || !rewritable(*s))
        return false;
    const int32_t m = (int32_t)s->atoms.size();
    if (m + n > OMEGA_MAX_VARS)
        return false;
    std::vector<std::vector<UnimodularBound>> lower, upper;
    if (!Hopt_ProjectUnimodularBounds(space, inverse, m, &lower, &upper))
        return false;
    for (int32_t l = 1; l <= n; ++l)
        if (lower[l].empty() || upper[l].empty())
            return false;
    /* the new indices and the old ones as sums over them */
    std::vector<Object*> nv(n);
    for (int32_t l = 0; l < n; ++l)
        nv[l] = Create_Temp_Object(s->vars[l]->Type, 1);
    std::vector<ILNode*> lows(n + 1), highs(n + 1), olds(n + 1);
    for (int32_t l = 1; l <= n; ++l) {
        lows[l] = combine(lower[l], IL_MAX, *s, nv, l);
        highs[l] = combine(upper[l], IL_MIN, *s, nv, l);
        olds[l] = old_index_of(inverse, l, n, nv);
    }
    Hopt_SetSubscriptInfoUsable(s->nest, 0);
    Loop* inner = s->loops[n - 1];
    replace_old_indices(*s, inner, olds.data(), n);
    for (int32_t k = n; k >= 1; --k) {
        Loop* l = s->loops[k - 1];
        Object* j = nv[k - 1];
        /* the zero-trip test in front of a loop tested at its end reads the
         * first value the initialization gave */
        if (BBlock* g = Hopt_GetZeroTripGuard(l))
            retest(BBlock_GetEndStmt(g, 0), guard_enters(g, l) == 1, j, highs[k]);
        ILNode* test = Hopt_GetLoopTestStmt(l);
        const BBlock* tested = IL_GetBBlockOfNode(test);
        const BBlock* taken = Hopt_GetSuccOfEdgeKind(tested, EDGE_TAKEN);
        retest(test, taken && Hopt_IsBBlockInLoop(taken, l), j, highs[k]);
        ILNode* update = assign_of(j, Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeTrueRefOfObject(j, REF_USE), int4(1)));
        replace_stmt(Hopt_GetLoopUpdateStmt(l), update);
        ILNode* init = assign_of(j, IL_CopyTree(lows[k]));
        replace_stmt(Hopt_GetLoopInitStmt(l), init);
        Hopt_SetLoopControlVar(l, j);
        Hopt_SetLoopInitStmt(l, init);
        Hopt_SetLoopUpdateStmt(l, update);
        Hopt_SetLoopTestStmt(l, test);
        Hopt_InvalidateLoopInfo(l);
        Hopt_SetLoopControlVar(l, j);
        Hopt_SetLoopInitStmt(l, init);
        Hopt_SetLoopUpdateStmt(l, update);
        Hopt_SetLoopTestStmt(l, test);
        Hopt_SetInitialValueInvariant(l, 1);
        Hopt_SetLoopControlVarUseChecked(l, 1);
        Hopt_SetLoopLengthConst(l, 0);
    }
    for (int32_t l = 1; l <= n; ++l) {
        IL_FreeTree(lows[l]);
        IL_FreeTree(highs[l]);
        IL_FreeTree(olds[l]);
    }
    Register_All_Objects_To_Reanalyze();
    return true;
}

/* --- the two-level form for parallelization ---------------------------------------- */

bool level1_upper_above_zero(const DEP_Vector_Set* set)
{
    for (const DEP_Vector* v = set ? set->First : nullptr; v; v = v->Next) {
        int32_t lo = 0, hi = 0;
        if (v->Dimension >= 1) {
            Get_DEP_Vector_Element(v, 1, &lo, &hi);
            if (hi > 0)
                return true;
        }
    }
    return false;
}

/* One loop of the inner versions, of one block that tests at its end: the
 * block it is entered from, and its control. */
struct Version {
    Loop* loop = nullptr;
    BBlock* entry = nullptr;
    ILNode* init = nullptr;
    ILNode* test = nullptr;
    ILNode* update = nullptr;
    std::vector<UnimodularBound> lower, upper; /* over j1, j2 (and x) */
};

/* The innermost loop is its header alone, ending in its test, entered from
 * one block. */
BBlock* single_block_entry(const Loop* l)
{
    if (!l || !l->LoopHeader || l->NumOfBackEdge != 1)
        return nullptr;
    for (const BBlockListNode* b = l->BBlockList; b; b = b->next)
        if (b->block && b->block != l->LoopHeader)
            return nullptr;
    BBlock* entry = nullptr;
    for (BBlockEdge* e = l->LoopHeader->HeadPredList; e; e = e->Next)
        if (e->BBlock_ != l->LoopHeader) {
            if (entry)
                return nullptr;
            entry = e->BBlock_;
        }
    const ILNode* last = BBlock_GetEndStmt(l->LoopHeader, 0);
    return last && IL_Kind(last) == IL_IF && BBlock_NumSucc(entry) == 1 ? entry : nullptr;
}

/* The control of a copy found from its shape (a copy carries no control
 * items of its own yet): the test ends the header, the update stands where
 * the original's does, the initialization heads the block it is entered
 * from. */
bool version_control(Version* v, int32_t update_position)
{
    v->entry = single_block_entry(v->loop);
    if (!v->entry)
        return false;
    BBlock* h = v->loop->LoopHeader;
    v->test = BBlock_GetEndStmt(h, 0);
    int32_t position = 0;
    v->update = nullptr;
    for (const ILNode* head : IL_Stmts(h))
        if (++position == update_position)
            v->update = IL_Op(head, 1);
    if (!v->init) {
        const ILNode* head = v->entry->Stmt ? IL_ListFirst(v->entry->Stmt) : nullptr;
        v->init = head ? IL_Op(head, 1) : nullptr;
    }
    return v->update && v->init && v->update != v->test;
}

/* A new control on a version: j from low while j <= high, by 1, behind a
 * test of its own, as its range may be empty at some j1. */
void rewrite_version(Version* v, Object* j, ILNode* low, ILNode* high)
{
    Loop* l = v->loop;
    BBlock* header = l->LoopHeader;
    BBlock* exit = Hopt_GetLoopExitBBlock(l);
    if (!exit)
        LogicalError(kSource, __LINE__, 1, "内側ループの版の出口がない", nullptr);
    const BBlock* taken = Hopt_GetSuccOfEdgeKind(header, EDGE_TAKEN);
    retest(v->test, taken && Hopt_IsBBlockInLoop(taken, l), j, high);
    ILNode* update = assign_of(j, Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeTrueRefOfObject(j, REF_USE), int4(1)));
    replace_stmt(v->update, update);
    ILNode* init = assign_of(j, low);
    replace_stmt(v->init, init);
    BBlock* guard = BBlock_New();
    ILNode* branch = IL_NewNode(IL_IF);
    IL_SetOperand(branch, 1, Hopt_MakeCompNode(Hopt_MakeTrueRefOfObject(j, REF_USE), high, COND_LE));
    Hopt_AppendStmtToBBlock(branch, guard);
    Register_RefPoints_Of_Tree(branch);
    Hopt_RedirectEdge(v->entry, header, guard);
    BBlock_Connect(guard, header, EDGE_TAKEN);
    BBlock_Connect(guard, exit, EDGE_NOT_TAKEN);
    v->entry = guard;
    Hopt_InvalidateLoopInfo(l);
    Hopt_SetLoopControlVar(l, j);
    Hopt_SetLoopInitStmt(l, init);
    Hopt_SetLoopUpdateStmt(l, update);
    Hopt_SetLoopTestStmt(l, v->test);
    Hopt_SetInitialValueInvariant(l, 1);
    Hopt_SetLoopControlVarUseChecked(l, 1);
    Hopt_SetLoopLengthConst(l, 0);
    v->init = init;
    v->update = update;
}

/* Every reference of the object in the statement's tree. */
std::vector<ILNode*> references_in(ILNode* statement, const Object* o)
{
    std::vector<ILNode*> found;
    IL_AnyNode(statement, [&](const ILNode* n) {
        if (Hopt_IsRefOfObject(n, o))
            found.push_back(const_cast<ILNode*>(n));
        return false;
    });
    return found;
}

/* The two-level form of a 2-deep nest over a rectangle of constant bounds,
 * known not empty: the new outer loop runs j1 from the lower middle corner
 * to the top corner; inside it, version 1 runs the triangle at the lowest
 * corner shifted up by x (the two corner triangles are congruent, so the
 * lowest one fills exactly the j1 of the top one), version 2 the triangle
 * at the top corner, and version 3, when the middle corners differ, the
 * band between them, for the j1 below the upper middle corner.  Bounds that
 * are not constants, or a space that may be empty, would let a version run
 * iterations outside the old space, so such a nest takes the general form. */
bool two_level_form(Space* s, const IntMatrix* u, const IntMatrix* inverse, const DEP_Vector_Set* before,
                    const DEP_Vector_Set* moved)
{
    if (!opt_hopt_unimodular_for_para || s->loops.size() != 2 || !Hopt_UnimodularParaShape(u) ||
        !level1_upper_above_zero(before) || level1_upper_above_zero(moved))
        return false;
    Hopt_EnsureSubscriptInfo(s->nest);
    std::vector<UnimodularBound> space;
    if (!old_space(s, &space) || !s->atoms.empty() || space.size() != 4 || !rewritable(*s))
        return false;
    /* the rows i1 - L1, U1 - i1, i2 - L2 and U2 - i2, each once */
    const int32_t pattern[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const UnimodularBound* row[4] = {};
    for (const UnimodularBound& b : space)
        for (int32_t r = 0; r < 4; ++r)
            if (b.index[0] == pattern[r][0] && b.index[1] == pattern[r][1] && !row[r])
                row[r] = &b;
    if (!row[0] || !row[1] || !row[2] || !row[3])
        return false;
    const int64_t L1 = -(int64_t)row[0]->constant, U1 = row[1]->constant;
    const int64_t L2 = -(int64_t)row[2]->constant, U2 = row[3]->constant;
    if (L1 >= U1 || L2 >= U2)
        return false;
    IntMatrix* m = const_cast<IntMatrix*>(u);
    const int64_t a = Hopt_MatrixAt(m, 1, 1), b = Hopt_MatrixAt(m, 1, 2);
    const int64_t c = Hopt_MatrixAt(m, 2, 1), d = Hopt_MatrixAt(m, 2, 2);
    const int64_t cx[5] = {0, L1, U1, U1, L1}, cy[5] = {0, L2, L2, U2, U2};
    int64_t j1[5] = {};
    for (int32_t k = 1; k <= 4; ++k) {
        j1[k] = a * cx[k] + b * cy[k];
        if (std::llabs(j1[k]) > kLimit)
            return false;
    }
    const UnimodularParaCorners corners =
        Hopt_ClassifyUnimodularCorners((int32_t)a, (int32_t)b, (int32_t)c, (int32_t)d);
    std::vector<int32_t> middle;
    for (int32_t k = 1; k <= 4; ++k)
        if (k != corners.maximum && k != corners.minimum)
            middle.push_back(k);
    if (middle.size() != 2)
        return false;
    const int64_t top = j1[corners.maximum], bottom = j1[corners.minimum];
    const int64_t low = std::min(j1[middle[0]], j1[middle[1]]);
    const int64_t S = std::max(j1[middle[0]], j1[middle[1]]);
    /* the corners must stand as the classification says: then the two
     * corner triangles have the same extent along j1 */
    if (!(bottom <= low && low <= S && S <= top) || bottom + top != low + S || S - bottom + 1 > kLimit)
        return false;
    /* the rows over the new indices; their loop of origin */
    UnimodularBound t[4];
    const int32_t origin[4] = {1, 1, 2, 2};
    for (int32_t r = 0; r < 4; ++r) {
        t[r] = *row[r];
        for (int32_t q = 1; q <= 2; ++q) {
            int64_t v = 0;
            for (int32_t k = 1; k <= 2; ++k)
                v += (int64_t)row[r]->index[k - 1] * Hopt_MatrixAt(const_cast<IntMatrix*>(inverse), k, q);
            if (std::llabs(v) > kLimit)
                return false;
            t[r].index[q - 1] = (int32_t)v;
        }
        if (t[r].index[1] == 0)
            return false;
    }
    const int32_t versions = low == S ? 2 : 3;
    std::vector<Version> v(versions);
    for (int32_t n = 0; n < 2; ++n) {
        /* version 1 the column k, version 2 the other one */
        const int32_t column = n == 0 ? corners.k : 3 - corners.k;
        int32_t last_lower = 0;
        for (int32_t r = 0; r < 4; ++r)
            if (t[r].index[1] > 0 && row[r]->index[column - 1] == 0) {
                v[n].lower.push_back(t[r]);
                last_lower = origin[r];
            }
        for (int32_t r = 0; r < 4; ++r)
            if (t[r].index[1] < 0 && origin[r] != last_lower)
                v[n].upper.push_back(t[r]);
        if (v[n].lower.empty() || v[n].upper.empty())
            return false;
    }
    if (versions == 3)
        for (int32_t r = 0; r < 4; ++r)
            (t[r].index[1] > 0 ? v[2].lower : v[2].upper).push_back(t[r]);
    Loop* outer = s->loops[0];
    Loop* inner = s->loops[1];
    v[0].loop = inner;
    v[0].init = Hopt_GetLoopInitStmt(inner);
    v[0].update = Hopt_GetLoopUpdateStmt(inner);
    const int32_t update_position = Hopt_StmtPositionInBBlock(v[0].update, inner->LoopHeader);
    /* bounds of constants that give each loop an iteration leave no
     * zero-trip test in front of either loop */
    for (const Loop* l : {outer, inner}) {
        const BBlock* guard = Hopt_GetZeroTripGuard(l);
        const ILNode* guard_test = guard ? BBlock_GetEndStmt(guard, 0) : nullptr;
        if (guard_test && IL_Kind(guard_test) == IL_IF)
            return false;
    }
    if (!single_block_entry(inner) || !version_control(&v[0], update_position) ||
        v[0].test != Hopt_GetLoopTestStmt(inner) || !Hopt_GetLoopExitBBlock(inner))
        return false;

    /* the new indices, x, and the old indices as sums over the new ones */
    Object* J1 = Create_Temp_Object(s->vars[0]->Type, 1);
    Object* J2 = Create_Temp_Object(s->vars[1]->Type, 1);
    Object* X = Create_Temp_Object(s->vars[0]->Type, 1);
    std::vector<Object*> nv = {J1, J2};
    ILNode* olds[3] = {};
    for (int32_t k = 1; k <= 2; ++k)
        olds[k] = old_index_of(inverse, k, 2, nv);
    Hopt_SetSubscriptInfoUsable(s->nest, 0);
    replace_old_indices(*s, inner, olds, 2);
    IL_FreeTree(olds[1]);
    IL_FreeTree(olds[2]);
    /* the outer loop's control, before the copies change the blocks */
    ILNode* outer_init = Hopt_GetLoopInitStmt(outer);
    ILNode* outer_test = Hopt_GetLoopTestStmt(outer);
    ILNode* outer_update = Hopt_GetLoopUpdateStmt(outer);
    const BBlock* outer_tested = IL_GetBBlockOfNode(outer_test);
    const BBlock* outer_taken = Hopt_GetSuccOfEdgeKind(outer_tested, EDGE_TAKEN);
    const bool outer_taken_stays = outer_taken && Hopt_IsBBlockInLoop(outer_taken, outer);
    if (!Hopt_ReplicateLoop(inner, versions - 1))
        LogicalError(kSource, __LINE__, 1, "内側ループの版を作れない", nullptr);
    for (int32_t n = 1; n < versions; ++n) {
        v[n].loop = v[n - 1].loop->NextLoop;
        if (!v[n].loop || !version_control(&v[n], update_position))
            LogicalError(kSource, __LINE__, 1, "内側ループの版が見つからない", nullptr);
    }
    /* version 1 runs the lowest triangle: its j1 is the outer one less x */
    std::vector<ILNode*> shifted;
    for (const ILNode* h : IL_Stmts(v[0].loop->LoopHeader))
        if (IL_Op(h, 1) != v[0].update && IL_Op(h, 1) != v[0].test)
            for (ILNode* r : references_in(IL_Op(h, 1), J1))
                shifted.push_back(r);
    for (ILNode* r : shifted) {
        ILNode* e = Hopt_MakeBinaryNode(IL_SUB, Hopt_MakeTrueRefOfObject(J1, REF_USE), Hopt_MakeTrueRefOfObject(X, REF_USE));
        Hopt_ReplaceNode(r, e, 0);
        Register_RefPoints_Of_Tree(e);
    }
    s->atoms.push_back(Hopt_MakeTrueRefOfObject(X, REF_USE));
    for (int32_t n = 0; n < versions; ++n)
        for (std::vector<UnimodularBound>* list : {&v[n].lower, &v[n].upper})
            for (UnimodularBound& bound : *list)
                bound.atom.assign(1, n == 0 ? -bound.index[0] : 0);
    BBlock* pre3 = versions == 3 ? v[2].entry : nullptr;
    BBlock* entry1 = v[0].entry;
    for (int32_t n = 0; n < versions; ++n)
        rewrite_version(&v[n], J2, combine(v[n].lower, IL_MAX, *s, nv, 2), combine(v[n].upper, IL_MIN, *s, nv, 2));
    ILNode* x = assign_of(X, int4(S - bottom + 1));
    Hopt_InsertStmtBefore(x, v[0].init);
    Register_RefPoints_Of_Tree(x);
    IL_FreeTree(s->atoms.back());
    s->atoms.pop_back();
    /* the outer loop over the lower middle corner to the top one */
    retest(outer_test, outer_taken_stays, J1, int4(top));
    ILNode* update = assign_of(J1, Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeTrueRefOfObject(J1, REF_USE), int4(1)));
    replace_stmt(outer_update, update);
    ILNode* init = assign_of(J1, int4(low));
    replace_stmt(outer_init, init);
    Hopt_InvalidateLoopInfo(outer);
    Hopt_SetLoopControlVar(outer, J1);
    Hopt_SetLoopInitStmt(outer, init);
    Hopt_SetLoopUpdateStmt(outer, update);
    Hopt_SetLoopTestStmt(outer, outer_test);
    Hopt_SetInitialValueInvariant(outer, 1);
    Hopt_SetLoopControlVarUseChecked(outer, 1);
    Hopt_SetLoopLengthConst(outer, 0);
    if (versions == 3) {
        /* j1 >= S runs versions 1 and 2, a lower j1 version 3; version 2
         * then leaves to what follows version 3 */
        BBlock* after = Hopt_GetLoopExitBBlock(v[2].loop);
        if (!pre3 || !after)
            LogicalError(kSource, __LINE__, 1, "内側ループの版の入口が見つからない", nullptr);
        Object* T = Create_Temp_Object(s->vars[0]->Type, 1);
        BBlock* split = BBlock_New();
        ILNode* set = assign_of(T, int4(S));
        ILNode* branch = IL_NewNode(IL_IF);
        IL_SetOperand(branch, 1,
                      Hopt_MakeCompNode(Hopt_MakeTrueRefOfObject(J1, REF_USE), Hopt_MakeTrueRefOfObject(T, REF_USE), COND_GE));
        Hopt_AppendStmtToBBlock(set, split);
        Hopt_AppendStmtToBBlock(branch, split);
        Register_RefPoints_Of_Tree(set);
        Register_RefPoints_Of_Tree(branch);
        /* between the block entering version 1 and version 1's own test */
        Hopt_RedirectEdge(entry1, v[0].entry, split);
        BBlock_Connect(split, v[0].entry, EDGE_TAKEN);
        BBlock_Connect(split, pre3, EDGE_NOT_TAKEN);
        Hopt_RedirectEdge(v[1].loop->LoopHeader, pre3, after);
        Hopt_RedirectEdge(v[1].entry, pre3, after);
    }
    CflowUpdateLoop(Hopt_GetOuterLoopCoveringBackEdges(outer), 16);
    Register_All_Objects_To_Reanalyze();
    return true;
}

} // namespace

bool Hopt_ProjectUnimodularBounds(const std::vector<UnimodularBound>& old_space, const IntMatrix* inverse,
                                  int32_t atoms, std::vector<std::vector<UnimodularBound>>* lower,
                                  std::vector<std::vector<UnimodularBound>>* upper)
{
    const int32_t n = inverse->Rows;
    lower->assign(n + 1, {});
    upper->assign(n + 1, {});
    /* coefficient of j_q: sum over k of old coefficient k times U^-1(k, q) */
    std::vector<UnimodularBound> rows;
    for (const UnimodularBound& b : old_space) {
        UnimodularBound t = b;
        for (int32_t q = 1; q <= n; ++q) {
            int64_t c = 0;
            for (int32_t k = 1; k <= n; ++k)
                c += (int64_t)b.index[k - 1] * Hopt_MatrixAt(inverse, k, q);
            if (std::llabs(c) > kLimit)
                return false;
            t.index[q - 1] = (int32_t)c;
        }
        rows.push_back(t);
    }
    Omega_Problem* p = problem_of(atoms + n, rows, atoms);
    if (!p)
        return false;
    std::vector<UnimodularBound> space = rows;
    for (int32_t level = n; level >= 1; --level) {
        if (!collect(p, atoms, level, &(*lower)[level], &(*upper)[level])) {
            Free_Omega_Problem(p);
            return false;
        }
        drop_implied(space, atoms, level, &(*lower)[level], &(*upper)[level]);
        if (level == 1)
            break;
        /* j_level, the one unprotected variable, is projected away */
        if (!Simplify_And_Check_Problem(p) || p->SUBST) {
            Free_Omega_Problem(p);
            return false;
        }
        std::vector<UnimodularBound> rest;
        for (int32_t kind : {OMEGA_EQ, OMEGA_GE})
            for (const Omega_Constraint* c = kind == OMEGA_EQ ? p->EQ : p->GE; c; c = c->Next) {
                UnimodularBound b;
                if (!read_row(p, c, atoms, level - 1, &b)) {
                    Free_Omega_Problem(p);
                    return false;
                }
                rest.push_back(b);
                if (kind == OMEGA_EQ) {
                    for (int32_t& x : b.index)
                        x = -x;
                    for (int32_t& x : b.atom)
                        x = -x;
                    b.constant = -b.constant;
                    rest.push_back(b);
                }
            }
        Free_Omega_Problem(p);
        space = rest;
        p = problem_of(atoms + level - 1, rest, atoms);
        if (!p)
            return false;
    }
    Free_Omega_Problem(p);
    return true;
}

bool Hopt_UnimodularParaShape(const IntMatrix* u)
{
    if (!u || u->Rows < 2 || u->Rows != u->Columns)
        return false;
    IntMatrix* m = const_cast<IntMatrix*>(u);
    for (int32_t i = 1; i <= u->Rows; ++i)
        for (int32_t j = 1; j <= u->Columns; ++j)
            if ((i > 2 || j > 2) && Hopt_MatrixAt(m, i, j) != (i == j ? 1 : 0))
                return false;
    return Hopt_MatrixAt(m, 1, 1) != 0;
}

UnimodularParaCorners Hopt_ClassifyUnimodularCorners(int32_t a, int32_t b, int32_t c, int32_t d)
{
    /* 64 bits: the entries come from products of elementary steps and the
     * determinant's sign must not wrap */
    const int64_t det = int64_t(d) * a - int64_t(c) * b;
    UnimodularParaCorners r;
    if (a <= 0 && b <= 0) {
        r.maximum = 1;
        r.minimum = 3;
        r.k = det <= 0 ? 2 : 1;
    } else if (a < 0 && b > 0) {
        r.maximum = 4;
        r.minimum = 2;
        r.k = det > 0 ? 2 : 1;
    } else if (b < 0) {
        r.maximum = 2;
        r.minimum = 4;
        r.k = det > 0 ? 2 : 1;
    } else {
        r.maximum = 3;
        r.minimum = 1;
        r.k = det <= 0 ? 2 : 1;
    }
    return r;
}

IntMatrix* Hopt_MakePermutationMatrix(const IntVector* order)
{
    const int32_t n = order->Count;
    IntMatrix* u = Hopt_NewMatrix(n, n);
    for (int32_t k = 1; k <= n; ++k)
        Hopt_MatrixAt(u, Hopt_VectorAt(order, k), k) = 1;
    return u;
}

DEP_Vector_Set* Hopt_TransformDepVectors(const DEP_Vector_Set* set, const IntMatrix* u)
{
    DEP_Vector_Set* out = Create_DEP_Vector_Set();
    if (!set)
        return out;
    IntMatrix* t = Hopt_TransposeMatrix(u);
    for (const DEP_Vector* v = set->First; v; v = v->Next) {
        DEP_Vector* d = Copy_DEP_Vector(v);
        Multiply_Matrix_On_DEP_Vector(t, d);
        bool ok = true;
        for (int32_t l = 1; l <= d->Dimension; ++l) {
            int32_t lo = 0, hi = 0;
            Get_DEP_Vector_Element(d, l, &lo, &hi);
            if (lo > 0)
                break;
            if (lo < 0) {
                ok = false;
                break;
            }
        }
        Add_DEP_Vector_To_Set(d, out);
        if (!ok) {
            Free_DEP_Vector_Set(out);
            Hopt_FreeMatrix(t);
            return nullptr;
        }
    }
    Hopt_FreeMatrix(t);
    return out;
}

bool Hopt_ComputeUnimodularApplicable(Loop* nest)
{
    /* new loop orders run the accesses in another order: none the
     * optimizer may not move (a volatile one) */
    bool ok = opt_hopt_unimodular_transformation != 0 && !Hopt_LoopHasFixedAccess(nest);
    for (Loop* l = nest; ok && l; l = l->FirstChildLoop) {
        ok = applicable_loop(l) && (l == nest || Hopt_IsPerfectlyNestedInParent(l));
        if (ok && l->FirstChildLoop && l->FirstChildLoop->NextLoop)
            ok = false;
    }
    /* a control variable whose value a call or an alias in the body may
     * read cannot be replaced there by a sum */
    for (Loop* l = nest; ok && l; l = l->FirstChildLoop)
        ok = !Hopt_HasDummyDefInLoop(Hopt_GetLoopControlVar(l), Hopt_GetDeepestInnerLoop(nest));
    Hopt_SetUnimodularApplicable(nest, ok ? 1 : 0);
    return ok;
}

int Unimodular_Transformation(Loop* nest, Loop** result, const IntMatrix* u, const IntMatrix* inverse)
{
    if (!nest)
        LogicalError(kSource, __LINE__, 1, "ループネストがNULL", nullptr);
    if (result)
        *result = nest;
    Hopt_Timer_Start(kTimer);
    if (!u || !inverse) {
        /* a caller without matrices (the permutation's class without its
         * matrix) gets the nest back as it was */
        Hopt_ReportTransformation(kTitle, false, nest, nullptr);
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    const int32_t depth = Hopt_GetNestDepth(nest);
    check_order(u, depth, __LINE__);
    check_order(inverse, depth, __LINE__);
    /* integer matrices whose product is the identity both have the
     * determinant 1 or -1 */
    IntMatrix* identity = Hopt_IdentityMatrix(depth);
    IntMatrix* product = Hopt_MulMatrix(u, inverse);
    const bool inverse_matches = Hopt_EqualMatrix(product, identity) != 0;
    Hopt_FreeMatrix(identity);
    Hopt_FreeMatrix(product);
    if (!inverse_matches)
        LogicalError(kSource, __LINE__, 1, "ユニモジュラ行列とその逆行列の積が単位行列でない", nullptr);
    DEP_Vector_Set* moved = nullptr;
    bool done = false;
    bool para = false;
    if (Hopt_ComputeUnimodularApplicable(nest)) {
        if (Hopt_GetDepVectorPrecision(nest) == DEP_PRECISION_APPROXIMATE)
            Hopt_FreeNestDepVectorSets(nest);
        Reanalyze_Registered_Objects();
        DEP_Vector_Set* set = Hopt_GetNestDepVectorSet(nest);
        moved = set ? Hopt_TransformDepVectors(set, u) : nullptr;
    }
    if (moved) {
        Space s;
        s.nest = nest;
        for (Loop* l = nest; l; l = l->FirstChildLoop) {
            s.loops.push_back(l);
            s.vars.push_back(Hopt_GetLoopControlVar(l));
        }
        if ((int32_t)s.loops.size() == depth) {
            para = two_level_form(&s, u, inverse, Hopt_GetNestDepVectorSet(nest), moved);
            done = para || general_form(&s, inverse);
        }
    }
    if (para)
        Hopt_ReportTransformation(kParaTitle, true, nest, nullptr);
    else
        Hopt_ReportTransformation(kTitle, done, nest, nullptr);
    if (!done) {
        if (moved)
            Free_DEP_Vector_Set(moved);
        Hopt_Timer_Stop(kTimer);
        return 0;
    }
    Hopt_ResetAllLoopNestInfo(nest);
    Hopt_SetNestDepVectorSet(nest, moved);
    Hopt_SetDepVectorPrecision(nest, DEP_PRECISION_EXACT);
    Hopt_FreeUniformSets(nest);
    Hopt_InvalidateUnimodularApplicable(nest);
    Hopt_Timer_Stop(kTimer);
    return 1;
}
