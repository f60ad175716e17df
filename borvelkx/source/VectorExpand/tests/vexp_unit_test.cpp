/* A Fortran unit read from its file: MIL generation makes sections of its
 * array statements, the vector expansion makes loops of them, and the loops
 * run by the MIL evaluator compute the value that the compiled program
 * returns on the simulator (tests/borvelkx/vexp-array-sum.test). */
#include "MilGen/tests/fortran_units.h"
#include "IL_Tree/mil_fields.h"
#include "MilGen/tests/lowering_fixture.h"
#include "VectorExpand/tests/mil_eval.h"
#include "VectorExpand/vexp_entry.h"

namespace {

struct VexpUnit : Lowering, MilEval {
    int32_t saved_language = 0;

    void TearDown() override
    {
        CmdLine_LanguageCode = saved_language;
        Lowering::TearDown();
    }
    /* MIL generation, then the vector expansion on main; its loop heads. */
    int expand(const CifBuilder& unit)
    {
        saved_language = CmdLine_LanguageCode;
        CmdLine_LanguageCode = 2;
        read_unit(unit.build());
        FunctionRecord* f = function;
        if (!f)
            return 0;
        EXPECT_TRUE(f->Flags1 & FR1_USES_ARRAYS);
        current_function = f;
        IL_TreeMemSection = IL_TreeMemTbl[f->FuncNo];
        BBlockMemSection = BBlockMemTbl[f->FuncNo];
        VectorExpand();
        int loops = 0;
        for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
            loops += b->Kind == BB_LOOP_HEAD;
        return loops;
    }
    const DictSymbol* stored(const char* name)
    {
        for (const auto& m : memory)
            if (m.first->Ident && std::string(m.first->Ident->text, (size_t)m.first->Ident->length) == name)
                return m.first;
        ADD_FAILURE() << "no array " << name << " was stored";
        return nullptr;
    }
    static std::string routine_of(const ILNode* call)
    {
        const DictSymbol* r = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
        return r && r->Ident ? std::string(r->Ident->text, (size_t)r->Ident->length) : std::string();
    }
};

TEST_F(VexpUnit, SectionsAndSumOfAFortranMainRunAsLoops)
{
    EXPECT_EQ(expand(Fortran_ArraySumUnit()), 4);
    run_blocks(function->FirstBBlock, nullptr);
    ASSERT_TRUE(returned);
    EXPECT_EQ(return_value, 52);
    /* b = 3, 7, 3, 3, 7, 3, 3, 7, 3, 3 and a = b + 1 */
    const DictSymbol* a = stored("a");
    const DictSymbol* b = stored("b");
    ASSERT_TRUE(a && b);
    for (int64_t i = 1; i <= 10; ++i) {
        const int64_t want = i % 3 == 2 ? 7 : 3;
        EXPECT_EQ(memory[b][i * 4 - 4], want) << "b(" << i << ")";
        EXPECT_EQ(memory[a][i * 4 - 4], want + 1) << "a(" << i << ")";
    }
}

/* Whole-array names on a rank-2 array and an assignment whose sides overlap:
 * two loops per nest, two for the work array, two for SUM. */
TEST_F(VexpUnit, OverlappingRowGoesThroughAWorkArray)
{
    EXPECT_EQ(expand(Fortran_WorkArrayUnit()), 8);
    run_blocks(function->FirstBBlock, nullptr);
    ASSERT_TRUE(returned);
    EXPECT_EQ(return_value, 64);
    const DictSymbol* a = stored("a");
    ASSERT_TRUE(a);
    /* a(i, j) lies at 4*(i-1) + 8*(j-1) */
    for (int64_t j = 1; j <= 5; ++j) {
        EXPECT_EQ(memory[a][8 * (j - 1)], j == 1 ? 6 : 7) << "a(1," << j << ")";
        EXPECT_EQ(memory[a][8 * (j - 1) + 4], 6) << "a(2," << j << ")";
    }
}

/* An overlap over a length known only at run time: the work array's storage
 * is taken by _tk_autoalloc before the loop that fills it (the address of its
 * base pointer passed) and given back by _tk_autofree after the loop that
 * copies it back (the pointer's value passed). */
TEST_F(VexpUnit, RunTimeOverlapTakesAndGivesBackItsWorkArray)
{
    EXPECT_EQ(expand(Fortran_AutoWorkArrayUnit()), 4);
    std::vector<std::string> events;
    const DictSymbol* pointers[2] = {};
    bool by_ref[2] = {};
    for (BBlock* b = function->FirstBBlock; b; b = b->Sequence) {
        if (b->Kind == BB_LOOP_HEAD)
            events.push_back("loop");
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIB_CALL)
                continue;
            const std::string name = routine_of(s);
            events.push_back(name);
            const ILNode* pointer = IL_NextElement(IL_ListFirst(IL_Op(s, 1)));
            const int k = name == "_tk_autofree";
            pointers[k] = IL_WordPtr<DictSymbol>(IL_Op(pointer, 1), IL_WORD_SYMBOL);
            by_ref[k] = Arg_IsPassedByRef(pointer);
        }
    }
    EXPECT_EQ(events,
              (std::vector<std::string>{"loop", "_tk_autoalloc", "loop", "loop", "_tk_autofree", "loop"}));
    EXPECT_TRUE(pointers[0] && pointers[0] == pointers[1]);
    EXPECT_TRUE(by_ref[0]);
    EXPECT_FALSE(by_ref[1]);
}

/* The array intrinsics of a Fortran main (vexp-intrinsics.test): SUM along
 * DIM 2, MATMUL, DOT_PRODUCT, MAXLOC and ANY; v, w and l as the unit states
 * them, and no report. */
struct VexpIntrinsicsUnit : VexpUnit {
    void run_unit(bool runtime_dim)
    {
        expand(Fortran_IntrinsicsUnit(runtime_dim));
        run_blocks(function->FirstBBlock, nullptr);
        ASSERT_TRUE(returned);
        EXPECT_EQ(return_value, 194);
        EXPECT_EQ(reports, 0);
        const DictSymbol* got[3] = {stored("v"), stored("w"), stored("l")};
        ASSERT_TRUE(got[0] && got[1] && got[2]);
        const int64_t want[3][2] = {{7, 4}, {10, 6}, {1, 2}};
        for (int a = 0; a < 3; ++a)
            for (int e = 0; e < 2; ++e)
                EXPECT_EQ(memory[got[a]][4 * e], want[a][e]) << "vwl"[a] << "(" << e + 1 << ")";
    }
};

TEST_F(VexpIntrinsicsUnit, ArrayIntrinsicsRunAsLoops) { run_unit(false); }

/* The same with DIM the variable k = 2: the sum goes through the DIM view. */
TEST_F(VexpIntrinsicsUnit, SumAlongARunTimeDimRunsThroughItsView) { run_unit(true); }

/* Shifts along DIM 2, SPREAD, PACK, RESHAPE of a rank-2 name, MERGE under an
 * array mask and ALL (vexp-intrinsics.test); each result as the unit states
 * it, in array element order. */
TEST_F(VexpUnit, RearrangingIntrinsicsRunAsLoops)
{
    expand(Fortran_RearrangeUnit());
    run_blocks(function->FirstBBlock, nullptr);
    ASSERT_TRUE(returned);
    EXPECT_EQ(return_value, 209);
    EXPECT_EQ(reports, 0);
    const struct {
        const char* name;
        std::vector<int64_t> elements;
    } results[] = {
        {"e", {3, 1, 4, 2, 1, 1}}, {"f", {5, 5, 1, 1, 3, 1}}, {"g", {1, 1, 1, 1, 2, 2}},
        {"m", {5, 5, 4, 1, 1, 1}}, {"p", {3, 4, 2}},          {"r", {1, 1, 3, 1, 4, 2}},
    };
    for (const auto& r : results) {
        const DictSymbol* a = stored(r.name);
        ASSERT_TRUE(a) << r.name;
        for (size_t i = 0; i < r.elements.size(); ++i)
            EXPECT_EQ(memory[a][(int64_t)(4 * i)], r.elements[i]) << r.name << " element " << i + 1;
    }
    /* RESHAPE reads its rank-2 SOURCE through a flat view: within b */
    const DictSymbol* b = stored("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(memory[b].size(), 6u);
}

} // namespace
