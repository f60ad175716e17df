/* A Fortran unit read from its file: MIL generation makes sections of its
 * array statements, the vector expansion makes loops of them, and the loops
 * run by the MIL evaluator compute the value that the compiled program
 * returns on the simulator (tests/borvelkx/vexp-array-sum.test). */
#include "MilGen/tests/fortran_units.h"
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

} // namespace
