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
    /* Reads the unit and runs MIL generation; the function main. */
    FunctionRecord* read(const CifBuilder& unit)
    {
        const std::vector<uint8_t> bytes = unit.build();
        const std::string path = "/tmp/bv_vexp_unit_" + std::to_string(getpid()) + ".cif";
        FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
        CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
        CreateMemSection(&DictMemSection, "&DictMemSection");
        Dict_InitCsymHash();
        char* saved = CmdLine_UnitFileName;
        CmdLine_UnitFileName = const_cast<char*>(path.c_str());
        InlineMain();
        CmdLine_UnitFileName = saved;
        std::remove(path.c_str());
        function = unit_root ? unit_root->NextDecl : nullptr;
        return function;
    }
};

TEST_F(VexpUnit, SectionsAndSumOfAFortranMainRunAsLoops)
{
    saved_language = CmdLine_LanguageCode;
    CmdLine_LanguageCode = 2;
    FunctionRecord* f = read(Fortran_ArraySumUnit());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Flags1 & FR1_USES_ARRAYS);
    current_function = f;
    IL_TreeMemSection = IL_TreeMemTbl[f->FuncNo];
    BBlockMemSection = BBlockMemTbl[f->FuncNo];
    VectorExpand();
    int loops = 0;
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        loops += b->Kind == BB_LOOP_HEAD;
    EXPECT_EQ(loops, 4);
    run_blocks(f->FirstBBlock, nullptr);
    ASSERT_TRUE(returned);
    EXPECT_EQ(return_value, 52);
    /* b = 3, 7, 3, 3, 7, 3, 3, 7, 3, 3 and a = b + 1 */
    const DictSymbol* a = nullptr;
    const DictSymbol* b = nullptr;
    for (const auto& m : memory) {
        const std::string name(m.first->Ident->text, (size_t)m.first->Ident->length);
        (name == "a" ? a : b) = m.first;
    }
    ASSERT_TRUE(a && b);
    for (int64_t i = 1; i <= 10; ++i) {
        const int64_t want = i % 3 == 2 ? 7 : 3;
        EXPECT_EQ(memory[b][i * 4 - 4], want) << "b(" << i << ")";
        EXPECT_EQ(memory[a][i * 4 - 4], want + 1) << "a(" << i << ")";
    }
}

} // namespace
