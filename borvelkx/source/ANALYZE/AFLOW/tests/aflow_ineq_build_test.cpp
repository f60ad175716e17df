// Inequality regions from IL: the scalars of an expression and the
// expression as a linear form over them, worked out by hand.
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "MEM/mem_mgr.h"

namespace {

// Expressions are built by hand from leaves whose RefPoints this fixture owns, then read back as a
// row of coefficients. The base fixture is set up before the region section and torn down after
// it, so nodes and tables exist together for the whole test.
struct AflowIneqBuildTest : IrFixture {
    /* two scalars j and n with interprocedural objects, one without */
    int ip_j = 0, ip_n = 0;
    // SetUp leaves anonymous without an IP_Object, so one leaf of it makes the collection refuse
    // the whole expression.
    Object j {}, n {}, anonymous {};
    // IL leaves hold plain pointers to these, so they are deleted in TearDown and not before.
    std::vector<RefPoint*> points;

    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&ArrayRegion_Mem, "&ArrayRegion_Mem");
        j.IP_Object = &ip_j;
        n.IP_Object = &ip_n;
    }
    void TearDown() override
    {
        for (RefPoint* p : points)
            delete p;
        DeleteMemSection(ArrayRegion_Mem);
        ArrayRegion_Mem = nullptr;
        IrFixture::TearDown();
    }
    ILNode* var(Object* o)
    {
        ILNode* leaf = IL_NewNode(IL_OPT_ID);
        // Each call makes a new RefPoint, even for the same scalar. The case of j met twice
        // therefore gets its single slot through the object and not through the leaf.
        RefPoint* p = new RefPoint {};
        p->Object = o;
        points.push_back(p);
        IL_SetWordPtr(leaf, IL_WORD_REFPOINT, p);
        return leaf;
    }
    static ILNode* k(int64_t v) { return Par_MakeIntConstNode(v, ATTR_SIGNED_INT_4); }

    /* the form as "c0 c1 ...", "null" when there is none */
    std::string form(ILNode* e)
    {
        // The table and its count must go together into Linearize_Expression. Its result has count
        // + 1 entries, the constant at 0 and the coefficient of table slot x at x, which is why
        // the loop below runs up to count inclusive.
        int32_t count = 0;
        Region_Variable** table = Collect_Expression_Variables(e, &count);
        if (!table)
            return "no variables";
        const int32_t* c = Linearize_Expression(table, count, e);
        if (!c)
            return "null";
        std::string s;
        for (int32_t x = 0; x <= count; ++x)
            s += (x ? " " : "") + std::to_string(c[x]);
        return s;
    }
};

TEST_F(AflowIneqBuildTest, ExpressionsAsLinearForms)
{
    struct Case {
        const char* name;
        ILNode* e;
        const char* expected; /* constant, then j (and n) in order of appearance */
    };
    // A division has to come out whole in every term: (2j + 4) / 2 gives 2 + j, while the 3 of (2j
    // + 3) / 2 has no half and there is no form. In n - 3j + 1 the scalar n is met first, so the
    // row is 1, then 1 for n, then -3 for j.
    const Case cases[] = {
        { "(2j + 4) / 2", binary(IL_DIV, binary(IL_ADD, binary(IL_MUL, k(2), var(&j)), k(4)), k(2)), "2 1" },
        { "(2j + 3) / 2", binary(IL_DIV, binary(IL_ADD, binary(IL_MUL, k(2), var(&j)), k(3)), k(2)), "null" },
        { "j * j", binary(IL_MUL, var(&j), var(&j)), "null" },
        { "-j", unary(IL_MINUS, var(&j)), "0 -1" },
        { "n - 3j + 1", binary(IL_ADD, binary(IL_SUB, var(&n), binary(IL_MUL, var(&j), k(3))), k(1)), "1 1 -3" },
        { "j / 0", binary(IL_DIV, var(&j), k(0)), "null" },
        { "a scalar met twice takes one slot", binary(IL_ADD, binary(IL_SUB, var(&j), var(&j)), var(&n)), "0 0 1" },
        { "a temporary is no scalar of the table", binary(IL_ADD, var(&j), IL_NewNode(IL_OPT_TEMP)), "null" },
        { "a product that leaves 32 bits", binary(IL_MUL, k(65536), binary(IL_MUL, k(65536), var(&j))), "null" },
        { "a scalar without its object", binary(IL_ADD, var(&j), var(&anonymous)), "no variables" },
        { "a node of another kind", binary(IL_ADD, var(&j), IL_NewNode(IL_CALL)), "no variables" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(form(c.e), c.expected) << c.name;
    int32_t count = 0;
    EXPECT_EQ(Collect_Expression_Variables(IL_NewNode(IL_CALL), &count), nullptr);
    // A refused expression leaves -1 here, which a caller can tell from a count of zero.
    EXPECT_EQ(count, -1);
}

TEST_F(AflowIneqBuildTest, VariablesAddedToATable)
{
    int32_t count = 0;
    int32_t number = -1;
    Region_Variable** t = Add_Region_Variable(nullptr, &count, RV_OBJECT, reinterpret_cast<intptr_t>(&ip_j), 0);
    // For an alpha the value is handed over by address and the number itself is stored, as the
    // check of t[2] shows. For an object the address is the value.
    t = Add_Region_Variable(t, &count, RV_ALPHA, reinterpret_cast<intptr_t>(&number), 0);
    ASSERT_EQ(count, 2);
    // Slots count from 1, because column 0 of a constraint is the constant.
    EXPECT_EQ(t[1]->Kind, RV_OBJECT);
    EXPECT_EQ(t[2]->Kind, RV_ALPHA);
    EXPECT_EQ(t[2]->Value, number);
    EXPECT_DEATH(Add_Region_Variable(t, &count, RV_DIMENSION, 1, 0), "");
}

TEST_F(AflowIneqBuildTest, ALoopWithoutDoFormHasUnknownIterations)
{
    // The loop is zero initialized and has no loop information, so there are no bounds to build a
    // region from and the answer must be the unknown region, not an empty one.
    Loop loop {};
    EXPECT_EQ(Make_Region_Of_Loop_Iteration(&loop), AR_UNKNOWN);
}

} // namespace
