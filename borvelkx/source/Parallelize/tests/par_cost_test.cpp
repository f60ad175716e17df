/*
 * Checks the cost given to a statement tree and the marks that keep a loop from running in
 * parallel. Small trees are built by hand and passed to Par_StmtCost, which returns the cost,
 * writes kinds and flags through its pointers and records reasons on the loop. Further tests cover
 * the lookup of library names, the question whether a number of iterations occupies every
 * processor, and the exit on a malformed tree.
 */
#include <gtest/gtest.h>

#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "Parallelize/par_cost.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

struct ParCostTest : ParFixture {
    DictSymbol templ{};

    // Operand 2 is the callee and operand 1 the argument list. The single argument is a
    // multiplication, so a call built here costs 100 + 1 = 101.
    ILNode* call(int kind, const char* routine)
    {
        ILNode* c = IL_NewNode(kind);
        DictSymbol* f = Dict_NewSymbol(&templ);
        f->Ident = Dict_NewIdent(routine);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee, IL_WORD_SYMBOL, f);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        ILNode* args = IL_NewNode(IL_ARG_LIST);
        IL_ListAppend(args, binary(IL_MUL, leaf(IL_ID), leaf(IL_CONST)));
        IL_SetOp(c, 1, args);
        IL_SetParent(args, c);
        return c;
    }
    static ILNode* assign(ILNode* rhs) { return binary(IL_ASSIGN, leaf(IL_ID), rhs); }
};

TEST_F(ParCostTest, StatementsCostTheirOperationsAndRecordWhatBlocksParallelism)
{
    const uint32_t both = PAR_STMT_BLOCKS | PAR_STMT_BLOCKS_ALL;
    struct Case {
        const char* name;
        ILNode* tree;
        // Additions, subtractions, multiplications and negations count 1, divisions and remainders
        // 10, and the assignment itself nothing: a=b/c-d is 10 + 1 = 11.
        double cost;
        // A library call always sets its kind, but blocks only if its name is not in the table:
        // _tk_sqrt passes and _tk_sqr does not. Under IL_CALL even _tk_sqrt blocks.
        uint32_t kinds, flags, reasons;
    } cases[] = {
        {"a=b+c*d", assign(binary(IL_ADD, leaf(IL_ID), binary(IL_MUL, leaf(IL_ID), leaf(IL_ID)))), 2.0, 0, 0, 0},
        {"a=b/c-d", assign(binary(IL_SUB, binary(IL_DIV, leaf(IL_ID), leaf(IL_ID)), leaf(IL_ID))), 11.0, 0, 0, 0},
        {"a=-(b%c)", assign(unary(IL_MINUS, binary(IL_MOD, leaf(IL_ID), leaf(IL_ID)))), 11.0, 0, 0, 0},
        {"_tk_sqrt", assign(call(IL_LIB_CALL, "_tk_sqrt")), 101.0, PAR_STMT_LIB_CALL, 0, 0},
        {"_tk_abs", call(IL_LIB_CALL, "_tk_abs"), 101.0, PAR_STMT_LIB_CALL, 0, 0},
        {"_tk_tanqd", call(IL_LIB_CALL, "_tk_tanqd"), 101.0, PAR_STMT_LIB_CALL, 0, 0},
        {"memcpy", call(IL_LIB_CALL, "memcpy"), 101.0, PAR_STMT_LIB_CALL, both,
         IntraParLoopInfo::has_unparallelizable_libcall},
        {"_tk_sqr", call(IL_LIB_CALL, "_tk_sqr"), 101.0, PAR_STMT_LIB_CALL, both,
         IntraParLoopInfo::has_unparallelizable_libcall},
        {"call", call(IL_CALL, "_tk_sqrt"), 101.0, PAR_STMT_CALL, both, IntraParLoopInfo::has_call},
        {"return", unary(IL_RETURN, binary(IL_ADD, leaf(IL_ID), leaf(IL_CONST))), 1.0, PAR_STMT_RETURN, both,
         IntraParLoopInfo::has_return},
        {"label", assign(leaf(IL_LABEL_REF)), 0.0, 0, both, IntraParLoopInfo::has_label_ref},
        {"none", nullptr, 0.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Reasons are recorded on the loop, so each case needs one that carries none from the case
        // before.
        Loop* l = loop();
        uint32_t kinds = 0, flags = 0;
        EXPECT_DOUBLE_EQ(Par_StmtCost(c.tree, l, &kinds, &flags), c.cost) << c.name;
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(Par_LoopInfo(l)->reasons, c.reasons) << c.name;
    }
}

TEST_F(ParCostTest, ALibraryCallAloneCostsAHundred)
{
    ILNode* c = call(IL_LIB_CALL, "_tk_sqrt");
    // Without its argument the call loses the multiplication, leaving 100. The null loop is
    // accepted as well.
    IL_SetOp(c, 1, nullptr);
    uint32_t kinds = 0, flags = 0;
    EXPECT_DOUBLE_EQ(Par_StmtCost(c, nullptr, &kinds, &flags), 100.0);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(Par_IsParallelLibCall(c));
}

TEST_F(ParCostTest, TheLibraryTableIsSearchedByByteOrder)
{
    for (const char* name : {"_tk_abs", "_tk_acos", "_tk_ceiling", "_tk_dsincos", "_tk_logical", "_tk_root9",
                             "_tk_sqrt", "_tk_tanqd"})
        EXPECT_TRUE(Par_IsParallelLibName(name)) << name;
    // Near misses must fail: _tk_ab is only a prefix of _tk_abs, _tk_absx runs past it, and upper
    // case does not match.
    for (const char* name : {"", "_tk_", "_tk_ab", "_tk_absx", "_tk_zzz", "_TK_SQRT", "sqrt", "_tk_tanqe"})
        EXPECT_FALSE(Par_IsParallelLibName(name)) << name;
    EXPECT_FALSE(Par_IsParallelLibName(nullptr));
}

// The results agree with blocks of n / P rounded up. On 8 processors, 10 iterations make blocks of
// 2 and occupy only five, while 57 make blocks of 8, seven full and one iteration for the eighth.
TEST_F(ParCostTest, UsesAllProcessorsWhenEveryBlockHasWork)
{
    struct Case {
        int32_t procs, n;
        bool all;
    } cases[] = {
        {8, 10, false}, {8, 16, true}, {8, 7, false}, {8, 8, true},  {8, 9, false},
        {8, 57, true},  {8, 0, false}, {8, 1000, true}, {1, 1, true}, {3, 4, false},
    };
    for (const Case& c : cases) {
        opt_par_proc_num = c.procs;
        EXPECT_EQ(Par_UsesAllProcessors(c.n), c.all) << "P=" << c.procs << " n=" << c.n;
    }
}

TEST_F(ParCostTest, ANodeOfUnknownShapeIsAnInternalError)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The bad node sits two levels down, so the error has to come from the walk over the operands,
    // not from a check of the root.
    ILNode* bad = leaf(IL_ID);
    ILNode* tree = assign(binary(IL_ADD, leaf(IL_ID), bad));
    IL_SetHeader(bad, IL_Header(bad) & ~0x3FFu); /* a kind without shape */
    uint32_t kinds = 0, flags = 0;
    EXPECT_EXIT(Par_StmtCost(tree, nullptr, &kinds, &flags), ::testing::ExitedWithCode(11), "");
}

} // namespace
