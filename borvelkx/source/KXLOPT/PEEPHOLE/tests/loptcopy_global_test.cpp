/* Aggressive global copy propagation on reference points, on allocated LIL
 * built by hand over two blocks: r5 := r1 + r2 in A, and in A's only
 * successor B the copy r6 := r5; afterwards A computes into r6 and the copy
 * is gone.  A copy into R3, a use in a block with two predecessors and a use
 * of the destination on the way keep the code. */
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R5 = 6, R6 = 7;

struct GlobalCopy : AllocatedLilFixture {
    const char* edges() const override { return "A>B B>X"; }
    static ILNode* add(int32_t reg, int32_t a, int32_t b)
    {
        ILNode* op = binary(IL_INT_ADD, ref(false, a), ref(false, b));
        lilSetNodeAttr(op, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, reg), op);
    }
    static ILNode* copy(int32_t dst, int32_t src)
    {
        ILNode* c = unary(IL_INT_COPY, ref(false, src));
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, dst), c);
    }
    /* blocks and their statements; the last block named ends with the
     * return that reads R0 */
    void code(std::initializer_list<std::pair<char, std::vector<ILNode*>>> blocks)
    {
        char last = 0;
        for (auto& [b, stmts] : blocks) {
            for (ILNode* s : stmts)
                BBlock_InsertStmt(nullptr, s, block(b), 0);
            last = b;
        }
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, ref(false, R0));
        BBlock_InsertStmt(nullptr, ret, block(last), 0);
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
    /* a block's assignments as "dst=add(a,b)" or "dst=copy(a)" */
    std::vector<std::string> listing(char c)
    {
        std::vector<std::string> v;
        BBlock* b = block(c);
        if (!b->Stmt)
            return v;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            ILNode* src = IL_Op(s, 2);
            std::string t = std::to_string(Lil_OptRegNo(IL_Op(s, 1))) + "=";
            if (IL_Kind(src) == IL_INT_COPY)
                t += "copy(" + std::to_string(Lil_OptRegNo(IL_Op(src, 1))) + ")";
            else
                t += "add(" + std::to_string(Lil_OptRegNo(IL_Op(src, 1))) + "," +
                     std::to_string(Lil_OptRegNo(IL_Op(src, 2))) + ")";
            v.push_back(t);
        }
        return v;
    }
    static std::string add_s(int32_t d, int32_t a, int32_t b)
    {
        return std::to_string(d) + "=add(" + std::to_string(a) + "," + std::to_string(b) + ")";
    }
    static std::string copy_s(int32_t d, int32_t a) { return std::to_string(d) + "=copy(" + std::to_string(a) + ")"; }
};

TEST_F(GlobalCopy, TheDefinitionInThePredecessorComputesIntoTheCopysDestination)
{
    code({{'A', {add(R5, R1, R2)}}, {'B', {copy(R6, R5), add(R0, R6, R1)}}});
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(R6, R1, R2)}));
    EXPECT_EQ(listing('B'), (std::vector<std::string>{add_s(R0, R6, R1)}));
}

TEST_F(GlobalCopy, TheOtherUsesOfTheDefinitionReadTheDestination)
{
    code({{'A', {add(R5, R1, R2), add(R2, R5, R1)}}, {'B', {copy(R6, R5), add(R0, R6, R2)}}});
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(R6, R1, R2), add_s(R2, R6, R1)}));
    EXPECT_EQ(listing('B'), (std::vector<std::string>{add_s(R0, R6, R2)}));
}

/* A use that is the overwritten operand of a two-address form cannot take
 * r6: with one such use of three, the old register gets a copy of r6 just
 * before it. */
TEST_F(GlobalCopy, AUseThatCannotTakeTheDestinationGetsACopyBack)
{
    code({{'A', {add(R5, R1, R2), add(R2, R5, R1)}}, {'B', {copy(R6, R5), add(R5, R5, R1), add(R0, R6, R5)}}});
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(R6, R1, R2), add_s(R2, R6, R1)}));
    EXPECT_EQ(listing('B'), (std::vector<std::string>{copy_s(R5, R6), add_s(R5, R5, R1), add_s(R0, R6, R5)}));
}

/* the cases that keep the code as it stands */
struct KeptCase {
    const char* name;
    int32_t dst;
    bool use_of_dst_between; /* r6 read in A after the definition */
};

struct GlobalCopyKept : GlobalCopy, testing::WithParamInterface<KeptCase> {};

TEST_P(GlobalCopyKept, NothingChanges)
{
    const KeptCase& c = GetParam();
    std::vector<ILNode*> a{add(R5, R1, R2)};
    if (c.use_of_dst_between)
        a.push_back(add(R1, R6, R2));
    code({{'A', a}, {'B', {copy(c.dst, R5), add(R0, c.dst, R1)}}});
    const std::vector<std::string> before_a = listing('A');
    const std::vector<std::string> before_b = listing('B');
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), before_a);
    EXPECT_EQ(listing('B'), before_b);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalCopyKept,
                         testing::Values(KeptCase{"IntoR3", R3, false},
                                         KeptCase{"DestinationLiveAfterTheDefinition", R6, true}),
                         [](const testing::TestParamInfo<KeptCase>& i) { return std::string(i.param.name); });

/* A use in a block with two predecessors: A > B, A > C, B > C. */
struct GlobalCopyJoin : GlobalCopy {
    const char* edges() const override { return "A>B A>C B>C C>X"; }
};

TEST_F(GlobalCopyJoin, AUseInABlockWithTwoPredecessorsKeepsTheCode)
{
    code({{'A', {add(R5, R1, R2)}}, {'B', {add(R1, R1, R2)}}, {'C', {copy(R6, R5), add(R0, R6, R1)}}});
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(R5, R1, R2)}));
    EXPECT_EQ(listing('C'), (std::vector<std::string>{copy_s(R6, R5), add_s(R0, R6, R1)}));
}

/* Two uses of three that cannot take r6 (the overwritten operands in B after
 * the copy and in C, both successors of A): nothing changes (2 * 2 > 3). */
struct GlobalCopyFork : GlobalCopy {
    const char* edges() const override { return "A>B A>C B>X C>X"; }
};

TEST_F(GlobalCopyFork, MoreThanHalfTheUsesRefusingKeepsTheCode)
{
    code({{'A', {add(R5, R1, R2)}}, {'B', {copy(R6, R5), add(R5, R5, R2), add(R0, R6, R5)}}, {'C', {add(R5, R5, R1)}}});
    const std::vector<std::string> b = listing('B');
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(R5, R1, R2)}));
    EXPECT_EQ(listing('B'), b);
}

/* With one of them (only C's), the rewrite goes ahead and C gets r5 := r6. */
TEST_F(GlobalCopyFork, OneUseOfThreeRefusingGetsItsCopy)
{
    code({{'A', {add(R5, R1, R2)}}, {'B', {copy(R6, R5), add(R0, R6, R5)}}, {'C', {add(R5, R5, R1)}}});
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(R6, R1, R2)}));
    EXPECT_EQ(listing('B'), (std::vector<std::string>{add_s(R0, R6, R6)}));
    EXPECT_EQ(listing('C'), (std::vector<std::string>{copy_s(R5, R6), add_s(R5, R5, R1)}));
}

/* R1 is taken by a branch table's expansion: the definition in A may compute
 * into R1 only when no branch table lies between it and the use in B. */
struct GlobalCopyR1 : GlobalCopy, testing::WithParamInterface<bool> {};

TEST_P(GlobalCopyR1, NotCarriedAcrossABranchTable)
{
    const bool table = GetParam();
    std::vector<ILNode*> a{add(R5, R3, R2)};
    if (table)
        a.push_back(binary(IL_BRANCH_TABLE, ref(false, R3), lilMakeImmediate(0, 0)));
    code({{'A', a}, {'B', {copy(R1, R5), add(R0, R1, R2)}}});
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(table ? R5 : R1, R3, R2)}));
    EXPECT_EQ(listing('B'), table ? (std::vector<std::string>{copy_s(R1, R5), add_s(R0, R1, R2)})
                                  : (std::vector<std::string>{add_s(R0, R1, R2)}));
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalCopyR1, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "BranchTableBetween" : "NothingBetween");
                         });

/* R0 takes a value across statements that may need it: the definition in A
 * computes into R0 only when no statement with a revise immediate, no branch
 * table and no plain register leaf of R0 lies on the way from it to the copy
 * in B (a plain leaf anywhere in the copy's block counts).  A revise
 * immediate in B ahead of the copy is on the way as well. */
enum class R0Between { Nothing, ReviseImmediate, BranchTable, PlainLeaf, PlainLeafInB, ReviseImmediateInB };

struct GlobalCopyR0 : GlobalCopy, testing::WithParamInterface<R0Between> {
    static ILNode* plain_r0()
    {
        ILNode* x = IL_NewNode(IL_REG);
        Lil_SetField(x, LF_RegNo, R0);
        return x;
    }
};

TEST_P(GlobalCopyR0, TakenOnlyWithNothingInTheWay)
{
    const R0Between between = GetParam();
    std::vector<ILNode*> a{add(R5, R3, R2)};
    std::vector<ILNode*> b;
    auto revised = [] {
        ILNode* k = lilMakeImmediate(8, 0);
        Lil_SetField(k, LF_NeedRevise, 1);
        ILNode* op = binary(IL_INT_ADD, ref(false, R2), k);
        lilSetNodeAttr(op, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, R2), op);
    };
    switch (between) {
    case R0Between::Nothing: break;
    case R0Between::ReviseImmediate: a.push_back(revised()); break;
    case R0Between::ReviseImmediateInB: b.push_back(revised()); break;
    case R0Between::BranchTable: a.push_back(binary(IL_BRANCH_TABLE, ref(false, R3), lilMakeImmediate(0, 0))); break;
    case R0Between::PlainLeaf:
    case R0Between::PlainLeafInB: {
        /* R0 written and read through plain leaves within one block */
        ILNode* v = unary(IL_INT_COPY, ref(false, R3));
        lilSetNodeAttr(v, ATTR_SIGNED_INT_4);
        ILNode* r = unary(IL_INT_COPY, plain_r0());
        lilSetNodeAttr(r, ATTR_SIGNED_INT_4);
        std::vector<ILNode*>& in = between == R0Between::PlainLeaf ? a : b;
        in.push_back(binary(IL_LIL_ASSIGN, plain_r0(), v));
        in.push_back(binary(IL_LIL_ASSIGN, ref(true, R3), r));
        break;
    }
    }
    /* the copy's R0 is read in B and written again for the return */
    b.push_back(copy(R0, R5));
    b.push_back(add(R2, R0, R1));
    b.push_back(add(R0, R2, R1));
    code({{'A', a}, {'B', b}});
    LoptAggressiveGlobalCopyPropagation();
    const bool taken = between == R0Between::Nothing;
    EXPECT_EQ(listing('A').front(), add_s(taken ? R0 : R5, R3, R2));
    const std::vector<std::string> in_b = listing('B');
    EXPECT_EQ(std::count(in_b.begin(), in_b.end(), copy_s(R0, R5)), taken ? 0 : 1);
}

std::string r0_case_name(const testing::TestParamInfo<R0Between>& i)
{
    switch (i.param) {
    case R0Between::Nothing: return "NothingBetween";
    case R0Between::ReviseImmediate: return "ReviseImmediateBetween";
    case R0Between::BranchTable: return "BranchTableBetween";
    case R0Between::PlainLeaf: return "PlainLeafBetween";
    case R0Between::PlainLeafInB: return "PlainLeafInTheCopysBlock";
    case R0Between::ReviseImmediateInB: return "ReviseImmediateInTheCopysBlock";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalCopyR0,
                         testing::Values(R0Between::Nothing, R0Between::ReviseImmediate, R0Between::BranchTable,
                                         R0Between::PlainLeaf, R0Between::PlainLeafInB, R0Between::ReviseImmediateInB),
                         r0_case_name);


/* Programs over two blocks of additions and copies among R0 to R7 (copies
 * that the pass takes, two-address forms whose use gets a copy back, a
 * register copied and then overwritten, the same value copied twice) give
 * the return the same R0 after the pass as before it.  The pass rewrites a
 * block many times; each rewrite must see the statements as they are then,
 * the ones it inserted and deleted included. */
struct GlobalCopyGenerated : GlobalCopy, testing::WithParamInterface<uint32_t> {
    const char* edges() const override { return "A>B B>X"; }
    /* R0's value at the return, the registers starting from their own numbers */
    uint32_t run()
    {
        std::map<int32_t, uint32_t> v;
        auto get = [&](const ILNode* leaf) {
            const int32_t r = Lil_OptRegNo(leaf);
            auto it = v.find(r);
            return it != v.end() ? it->second : 0x1000u * (uint32_t)r + 7;
        };
        for (char c : {'A', 'B'}) {
            BBlock* b = block(c);
            if (!b->Stmt)
                continue;
            for (ILNode* h : IL_Stmts(b)) {
                ILNode* st = IL_Op(h, 1);
                if (IL_Kind(st) != IL_LIL_ASSIGN)
                    continue;
                ILNode* e = IL_Op(st, 2);
                const uint32_t x = IL_Kind(e) == IL_INT_COPY ? get(IL_Op(e, 1)) : get(IL_Op(e, 1)) + get(IL_Op(e, 2));
                v[Lil_OptRegNo(IL_Op(st, 1))] = x;
            }
        }
        return get(ref(false, R0));
    }
};

TEST_P(GlobalCopyGenerated, TheReturnedValueStays)
{
    std::mt19937 random(GetParam());
    const int32_t regs[] = {R0, R1, R2, R3, 5, R5, R6, 8};
    auto reg = [&] { return regs[random() % 8]; };
    std::vector<ILNode*> blocks[2];
    std::vector<std::string> shown;
    for (std::vector<ILNode*>& stmts : blocks) {
        const int32_t n = 3 + (int32_t)(random() % 6);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t d = reg(), a = reg(), b = reg();
            switch (random() % 4) {
            case 0: stmts.push_back(add(d, a, b)); shown.push_back(add_s(d, a, b)); break;
            case 1: stmts.push_back(add(d, d, b)); shown.push_back(add_s(d, d, b)); break;
            default: stmts.push_back(copy(d, a)); shown.push_back(copy_s(d, a)); break;
            }
        }
    }
    /* the return reads what the last statement computed */
    blocks[1].push_back(copy(R0, Lil_OptRegNo(IL_Op(blocks[1].back(), 1))));
    code({{'A', blocks[0]}, {'B', blocks[1]}});
    const uint32_t before = run();
    LoptAggressiveGlobalCopyPropagation();
    std::string program;
    for (const std::string& t : shown)
        program += t + " ";
    EXPECT_EQ(run(), before) << "seed " << GetParam() << ": " << program;
}

/* The first rewrite deletes the copy r6 := r5; the second puts r4 := r7
 * back in front of the two-address use of r4, in a statement that may come
 * where the deleted copy's was.  The third copy, r0 := r7, is not taken:
 * r0 is written again before that copy back reads r7, which is where the
 * copy back stands, whatever place the deleted copy had. */
TEST_F(GlobalCopyGenerated, ACopyPutBackIsSeenWhereItStands)
{
    code({{'A', {add(5, R1, R1), add(R5, R1, R2), copy(R6, R5), copy(8, 5), copy(R0, 8), add(R0, R2, R2), add(5, 5, R2)}},
          {'B', {add(R0, R0, 5)}}});
    const uint32_t before = run();
    LoptAggressiveGlobalCopyPropagation();
    EXPECT_EQ(run(), before);
    EXPECT_EQ(listing('A'), (std::vector<std::string>{add_s(8, R1, R1), add_s(R6, R1, R2), copy_s(R0, 8), add_s(R0, R2, R2),
                                                      copy_s(5, 8), add_s(5, 5, R2)}));
}

/* The same with a statement whose immediate is still to be revised where r0
 * was written again: it lies between the definition and the copy back, so
 * r0 may not take the value there either.  The first copy goes into r1, so
 * the block's obstacles are counted before it is deleted. */
TEST_F(GlobalCopyGenerated, AnObstacleBeforeACopyPutBackIsSeenWhereItStands)
{
    ILNode* k = lilMakeImmediate(8, 0);
    Lil_SetField(k, LF_NeedRevise, 1);
    ILNode* op = binary(IL_INT_ADD, ref(false, R2), k);
    lilSetNodeAttr(op, ATTR_SIGNED_INT_4);
    ILNode* revised = binary(IL_LIL_ASSIGN, ref(true, R2), op);
    code({{'A', {add(5, R1, R1), add(R5, R1, R2), copy(R1, R5), copy(8, 5), copy(R0, 8), revised, add(5, 5, R2)}},
          {'B', {add(R0, R0, 5)}}});
    LoptAggressiveGlobalCopyPropagation();
    const std::vector<std::string> a = listing('A');
    EXPECT_EQ(std::count(a.begin(), a.end(), copy_s(R0, 8)), 1) << "r0 := r7 stays";
}

INSTANTIATE_TEST_SUITE_P(Seeds, GlobalCopyGenerated, testing::Range(0u, 200u));

} // namespace
