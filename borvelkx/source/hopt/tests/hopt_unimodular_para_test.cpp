/* The two-level form of the unimodular transformation on a hand-built 2-deep
 * nest "A>B B>C C>C C>D D>B D>X" over a rectangle of constant
 * bounds: the blocks before and after are run by a small evaluator, and the
 * iterations the body sees (i * 1000 + j) must be the same, each once,
 * for matrices of every sign case of the corner classification and for
 * equal and unequal middle corners.  A nest whose outer loop carries
 * nothing, or whose bounds are not constants, takes the general form. */
#include "hopt/hopt_unimodular.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"

namespace {

struct UnimodularPara : CflowFixture, MoptTreeBuilders {
    std::map<const Object*, int64_t> values;
    std::map<int32_t, int64_t> temp_values;

    void SetUp() override
    {
        CflowFixture::SetUp();
        if (!DEP_Vector_Mem)
            CreateMemSection(&DEP_Vector_Mem, "&HoptUnimodularParaTestMem");
    }
    void statement_tree(char b, ILNode* tree) { BBlock_InsertStmt(nullptr, tree, block(b), 0); }

    /* for (i = l1; i <= u1; i++) for (j = l2; j <= u2; j++) z = i * 1000 + j;
     * i2 names the inner bound's start (a variable n for a bound that is
     * not constant) */
    Loop* nest(int64_t l1, int64_t u1, ILNode* l2, int64_t u2)
    {
        /* the form post-test conversion leaves for bounds that give every
         * loop an iteration: the tests at the ends */
        graph("A>B B>C C>C C>D D>B D>X");
        statement_tree('A', set('i', k(l1)));
        statement_tree('B', set('j', l2));
        statement_tree('C', set('z', op(IL_ADD, op(IL_MUL, t('i'), k(1000)), t('j'))));
        statement_tree('C', set('j', op(IL_ADD, t('j'), k(1))));
        statement_tree('C', test(t('j'), COND_LE, k(u2)));
        statement_tree('D', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('D', test(t('i'), COND_LE, k(u1)));
        analyse();
        Hopt_ComputeAllLoopInfo();
        return current_scope->RootLoop->FirstChildLoop;
    }
    static void carried(Loop* l, int32_t d1, int32_t d2)
    {
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        DEP_Vector* v = Create_DEP_Vector(2);
        v->Element[0].Min_Distance = v->Element[0].Max_Distance = d1;
        v->Element[1].Min_Distance = v->Element[1].Max_Distance = d2;
        Add_DEP_Vector_To_Set(v, set);
        Hopt_SetNestDepVectorSet(l, set);
        Hopt_SetDepVectorPrecision(l, DEP_PRECISION_EXACT);
    }
    static IntMatrix* matrix(std::initializer_list<int> values)
    {
        IntMatrix* m = Hopt_NewMatrix(2, 2);
        int k = 0;
        for (int v : values)
            m->Element[k++] = v;
        return m;
    }

    /* --- the evaluator ------------------------------------------------------- */
    int64_t& slot(const ILNode* n)
    {
        if (RP(n) && RP(n)->Object)
            return values[RP(n)->Object];
        return temp_values[IL_Word32(n, IL_WORD_TEMP)];
    }
    int64_t eval(const ILNode* n)
    {
        int64_t c = 0;
        if (Hopt_GetIntConstValue(n, &c))
            return c;
        if (Hopt_IsOptVarNode(n))
            return slot(n);
        const ILNode* a = IL_Op(n, 1);
        const ILNode* b = IL_Op(n, 2);
        switch (IL_Kind(n)) {
        case IL_ADD: return (int32_t)(eval(a) + eval(b));
        case IL_SUB: return (int32_t)(eval(a) - eval(b));
        case IL_MUL: return (int32_t)(eval(a) * eval(b));
        case IL_DIV: return eval(a) / eval(b);
        case IL_MINUS: return -eval(a);
        case IL_MAX: return std::max(eval(a), eval(b));
        case IL_MIN: return std::min(eval(a), eval(b));
        case IL_RSHIFT: return (int32_t)eval(a) >> eval(b);
        default: ADD_FAILURE() << "kind " << IL_Kind(n); return 0;
        }
    }
    bool holds(const ILNode* comp)
    {
        ILNode* a = nullptr;
        ILNode* b = nullptr;
        int32_t cond = 0;
        EXPECT_TRUE(Hopt_DecomposeCompNode(comp, &a, &b, &cond));
        const int64_t x = eval(a), y = eval(b);
        switch (cond) {
        case COND_GT: return x > y;
        case COND_LT: return x < y;
        case COND_NE: return x != y;
        case COND_EQ: return x == y;
        case COND_GE: return x >= y;
        case COND_LE: return x <= y;
        }
        ADD_FAILURE() << "condition " << cond;
        return false;
    }
    /* the values z takes, in order, from block A to the epilogue */
    std::vector<int64_t> run(const Object* z)
    {
        values.clear();
        temp_values.clear();
        std::vector<int64_t> seen;
        const BBlock* b = block('A');
        for (int steps = 0; b && b != epi && steps < 20000; ++steps) {
            const ILNode* last = nullptr;
            for (const ILNode* h : IL_Stmts(b)) {
                last = IL_Op(h, 1);
                if (IL_Kind(last) == IL_ASSIGN) {
                    const int64_t v = eval(IL_Op(last, 2));
                    slot(IL_Op(last, 1)) = v;
                    if (RP(IL_Op(last, 1)) && RP(IL_Op(last, 1))->Object == z)
                        seen.push_back(v);
                }
            }
            if (last && IL_Kind(last) == IL_IF)
                b = Hopt_GetSuccOfEdgeKind(b, holds(IL_Op(last, 1)) ? EDGE_TAKEN : EDGE_NOT_TAKEN);
            else
                b = b->HeadSuccList ? b->HeadSuccList->BBlock_ : nullptr;
        }
        EXPECT_EQ(b, epi) << "the blocks did not reach the exit";
        return seen;
    }
    const Object* z_object()
    {
        const ILNode* first = IL_ListFirst(block('C')->Stmt);
        return RP(IL_Op(IL_Op(first, 1), 1))->Object;
    }
    static int32_t loops_under(const Loop* l)
    {
        int32_t n = 0;
        for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
            ++n;
        return n;
    }
};

TEST_F(UnimodularPara, EveryIterationOnceInTheVersions)
{
    struct Case {
        const char* name;
        std::initializer_list<int> u, inverse;
        int32_t d1, d2;
        int64_t l1, u1, l2, u2;
        int32_t versions;
    } const cases[] = {
        /* the parallelizer's matrix for the distance (1, -1): j1 = -i - j */
        {"a<0 b<0, square", {-1, -1, 1, 0}, {0, 1, -1, -1}, 1, -1, 0, 5, 0, 5, 2},
        {"a<0 b<0, wide", {-1, -1, 1, 0}, {0, 1, -1, -1}, 1, -1, 1, 7, 2, 4, 3},
        {"a<0 b<0, det 1", {-1, -1, 0, -1}, {-1, 1, 0, -1}, 1, -1, 0, 3, 1, 6, 3},
        /* j1 = i + j carries nothing of (1, -1) */
        {"a>0 b>0, square", {1, 1, 2, 1}, {-1, 1, 2, -1}, 1, -1, 0, 4, 0, 4, 2},
        {"a>0 b>0, tall", {1, 1, 2, 1}, {-1, 1, 2, -1}, 1, -1, 0, 2, 3, 9, 3},
        {"a>0 b>0, det -1", {1, 1, 1, 0}, {0, 1, 1, -1}, 1, -1, 2, 6, 0, 3, 3},
        /* j1 = i - j carries nothing of (1, 1) */
        {"a>0 b<0", {1, -1, 0, 1}, {1, 1, 0, 1}, 1, 1, 0, 6, 1, 3, 3},
        {"a>0 b<0, square", {1, -1, 1, 0}, {0, 1, -1, 1}, 1, 1, 0, 3, 0, 3, 2},
        /* j1 = -i + j carries nothing of (1, 1) */
        {"a<0 b>0", {-1, 1, 0, 1}, {-1, 1, 0, 1}, 1, 1, 1, 5, 0, 8, 3},
        /* j1 = 2i + j with j2 = i: coefficients of 2 in the bounds */
        {"a=2", {2, 1, 1, 0}, {0, 1, 1, -2}, 1, -2, 0, 3, 0, 5, 3},
    };
    for (const Case& c : cases) {
        TearDown();
        named.clear();
        names.clear();
        SetUp();
        opt_hopt_unimodular_transformation = 1;
        Loop* l = nest(c.l1, c.u1, k(c.l2), c.u2);
        ASSERT_NE(l, nullptr) << c.name;
        const Object* z = z_object();
        std::vector<int64_t> before = run(z);
        carried(l, c.d1, c.d2);
        Loop* out = nullptr;
        IntMatrix* u = matrix(c.u);
        IntMatrix* inverse = matrix(c.inverse);
        ASSERT_EQ(Unimodular_Transformation(l, &out, u, inverse), 1) << c.name;
        EXPECT_EQ(loops_under(l), c.versions) << c.name;
        std::vector<int64_t> after = run(z);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << c.name;
        EXPECT_EQ(before.size(), (size_t)((c.u1 - c.l1 + 1) * (c.u2 - c.l2 + 1))) << c.name;
    }
}

TEST_F(UnimodularPara, OtherNestsTakeTheGeneralForm)
{
    struct Case {
        const char* name;
        bool variable_start;
        int32_t d1, d2;
        bool para_option;
        std::initializer_list<int> u, inverse;
    } const cases[] = {
        {"outer loop carries nothing", false, 0, 1, true, {1, 1, 0, 1}, {1, -1, 0, 1}},
        {"a bound that is not a constant", true, 1, -1, true, {-1, -1, 1, 0}, {0, 1, -1, -1}},
        {"option unimodular_for_para off", false, 1, -1, false, {-1, -1, 1, 0}, {0, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        TearDown();
        named.clear();
        names.clear();
        SetUp();
        opt_hopt_unimodular_transformation = 1;
        opt_hopt_unimodular_for_para = c.para_option ? 1 : 0;
        Loop* l = nest(0, 5, c.variable_start ? t('n') : k(0), 5);
        ASSERT_NE(l, nullptr) << c.name;
        const Object* z = z_object();
        std::vector<int64_t> before = run(z);
        carried(l, c.d1, c.d2);
        Loop* out = nullptr;
        ASSERT_EQ(Unimodular_Transformation(l, &out, matrix(c.u), matrix(c.inverse)), 1) << c.name;
        EXPECT_EQ(loops_under(l), 1) << c.name << ": the general form keeps one inner loop";
        std::vector<int64_t> after = run(z);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << c.name;
    }
    opt_hopt_unimodular_for_para = 1;
}

} // namespace
