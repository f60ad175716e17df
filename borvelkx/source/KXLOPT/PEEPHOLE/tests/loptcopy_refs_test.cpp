/* Aggressive local copy propagation on reference points, on allocated LIL
 * built by hand: r5 := r1 + r2; r6 := r5 makes the addition define r6 and
 * every later use of r5 read r6; a use of r6 between the two keeps the code.
 * An operand tied to its statement's destination (the two-address forms, a
 * PAIR of the value and the T bit included) keeps its register in this form
 * and in the whole pass. */
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/loptcopy_refs.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R5 = 6, R6 = 7;

struct CopyOnRefs : AllocatedLilFixture {
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b)
    {
        ILNode* n = binary(kind, a, b);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* add(int32_t reg, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), op(IL_INT_ADD, ref(false, a), ref(false, b)));
    }
    static ILNode* sub(int32_t reg, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, reg), op(IL_INT_SUB, ref(false, a), ref(false, b)));
    }
    static ILNode* copy(int32_t dst, int32_t src)
    {
        ILNode* c = unary(IL_INT_COPY, ref(false, src));
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, dst), c);
    }
    /* the statements, then the return that reads R0 */
    void code(std::initializer_list<ILNode*> stmts)
    {
        statements(stmts);
    }
    /* pair(reg, T) := reg << 1, the shift that also sets the T bit */
    static ILNode* shift_through_t(int32_t reg)
    {
        ILNode* pair = IL_NewNode(IL_PAIR);
        IL_ListAppend(pair, ref(true, reg));
        IL_ListAppend(pair, ref(true, KXREG_SR, 0));
        return binary(IL_LIL_ASSIGN, pair, op(IL_LEFT_SHIFT, ref(false, reg), lilMakeImmediate(1, 0)));
    }
    static std::string leaf(const ILNode* n)
    {
        if (IL_Kind(n) == IL_OPT_REG)
            return std::to_string(Lil_OptRegNo(n));
        if (IL_Kind(n) == IL_PAIR)
            return "pair(" + leaf(IL_ListFirst(n)) + ")";
        return IL_Kind(n) == IL_IMMEDIATE ? "#" : "?";
    }
    /* block A's assignments as "dst=kind(operand registers)" */
    std::vector<std::string> listing()
    {
        std::vector<std::string> v;
        BBlock* a = block('A');
        if (!a->Stmt)
            return v;
        for (ILNode* h : IL_Stmts(a)) {
            ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            std::string t = leaf(IL_Op(s, 1)) + "=";
            ILNode* src = IL_Op(s, 2);
            t += IL_Kind(src) == IL_INT_COPY  ? "copy("
                 : IL_Kind(src) == IL_INT_ADD ? "add("
                 : IL_Kind(src) == IL_LEFT_SHIFT ? "shl("
                 : IL_Kind(src) == IL_INT_SUB    ? "sub("
                                                 : "op(";
            t += leaf(IL_Op(src, 1));
            if (IL_Kind(src) != IL_INT_COPY)
                t += "," + leaf(IL_Op(src, 2));
            v.push_back(t + ")");
        }
        return v;
    }
    static std::string s(int32_t dst, const char* kind, int32_t a, int32_t b = -1)
    {
        std::string t = std::to_string(dst) + "=" + kind + "(" + std::to_string(a);
        if (b >= 0)
            t += "," + std::to_string(b);
        return t + ")";
    }
};

/* A copy whose destination nothing reads goes as it stands. */
TEST_F(CopyOnRefs, TheDefinitionTakesTheCopysRegisterAndItsUsesReadIt)
{
    code({add(R5, R1, R2), copy(R6, R5), add(R0, R5, R6)});
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), (std::vector<std::string>{s(R6, "add", R1, R2), s(R0, "add", R6, R6)}));
}

TEST_F(CopyOnRefs, AUseOfTheCopysDestinationBeforeTheCopyKeepsTheCode)
{
    code({add(R5, R1, R2), add(R0, R6, R1), copy(R6, R5), add(R0, R5, R6)});
    const std::vector<std::string> before = listing();
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), before);
}

TEST_F(CopyOnRefs, ACopyNothingReadsGoes)
{
    code({add(R5, R1, R2), copy(R6, R5), add(R0, R5, R1)});
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), (std::vector<std::string>{s(R5, "add", R1, R2), s(R0, "add", R5, R1)}));
}

TEST_F(CopyOnRefs, ACopyOfARegisterIntoItselfGoes)
{
    code({add(R5, R1, R2), copy(R5, R5), add(R0, R5, R1)});
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), (std::vector<std::string>{s(R5, "add", R1, R2), s(R0, "add", R5, R1)}));
}

/* r2 := r1 + r3; r5 := r2; then r2 changed in place while r5 keeps the old
 * value.  Making the addition define r5 would leave the in-place statement
 * reading r5 while it writes r2: the two-address form loses its tie.  Each
 * case runs the form on reference points alone and the whole pass (which
 * goes on with the form on the registers). */
struct TiedCase {
    const char* name;
    int32_t kind; /* of the in-place statement's source */
    ILNode* (*in_place)();
    bool whole_pass;
};

void PrintTo(const TiedCase& c, std::ostream* os) { *os << c.name; }

struct TiedOperand : CopyOnRefs, ::testing::WithParamInterface<TiedCase> {};

ILNode* subtract_in_place()
{
    return CopyOnRefs::binary(IL_LIL_ASSIGN, CopyOnRefs::ref(true, R2),
                              CopyOnRefs::op(IL_INT_SUB, CopyOnRefs::ref(false, R2), CopyOnRefs::ref(false, R1)));
}
ILNode* shift_in_place() { return CopyOnRefs::shift_through_t(R2); }

TEST_P(TiedOperand, KeepsItsRegister)
{
    const TiedCase& c = GetParam();
    code({add(R2, R1, R3), copy(R5, R2), c.in_place(), add(R0, R5, R2)});
    if (c.whole_pass) {
        const int32_t keep_opt_reg = opt_lopt_opt_reg, keep_after = Lopt_AfterGRA, keep_in = Lopt_InGlobalRegisterAlloc;
        opt_lopt_opt_reg = 1;
        Lopt_AfterGRA = 1;
        Lopt_InGlobalRegisterAlloc = 0;
        LoptAggressiveCopyPropagation();
        opt_lopt_opt_reg = keep_opt_reg;
        Lopt_AfterGRA = keep_after;
        Lopt_InGlobalRegisterAlloc = keep_in;
    } else {
        LoptAggressiveCopyPropagationOnRefs();
    }
    /* the in-place statement is still there and reads the register it
     * writes, whichever register that is now */
    int32_t in_place = 0;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
        ILNode* st = IL_Op(h, 1);
        if (IL_Kind(st) != IL_LIL_ASSIGN || IL_Kind(IL_Op(st, 2)) != c.kind)
            continue;
        ++in_place;
        const ILNode* dst = IL_Op(st, 1);
        if (IL_Kind(dst) == IL_PAIR)
            dst = IL_ListFirst(dst);
        EXPECT_EQ(Lil_OptRegNo(IL_Op(IL_Op(st, 2), 1)), Lil_OptRegNo(dst)) << ::testing::PrintToString(listing());
    }
    EXPECT_EQ(in_place, 1) << ::testing::PrintToString(listing());
}

INSTANTIATE_TEST_SUITE_P(CopyOnRefs, TiedOperand,
                         ::testing::Values(TiedCase{"SubtractInPlace_Refs", IL_INT_SUB, subtract_in_place, false},
                                           TiedCase{"SubtractInPlace_WholePass", IL_INT_SUB, subtract_in_place, true},
                                           TiedCase{"ShiftThroughT_Refs", IL_LEFT_SHIFT, shift_in_place, false},
                                           TiedCase{"ShiftThroughT_WholePass", IL_LEFT_SHIFT, shift_in_place, true}),
                         [](const ::testing::TestParamInfo<TiedCase>& i) { return std::string(i.param.name); });

/* A byte loaded into R0 by the short displacement form and copied into r6:
 * on the KXM models, with the load-change option, the load takes the 12-bit
 * displacement form straight into r6 and the copy goes.  Other models have no
 * such form, and a displacement beyond it stays too. */
struct ChangeLoadCase {
    const char* name;
    int32_t cpu;
    int32_t size;
    int32_t disp;
    bool changes;
};

void PrintTo(const ChangeLoadCase& c, std::ostream* os) { *os << c.name; }

struct ChangeLoad : CopyOnRefs, ::testing::WithParamInterface<ChangeLoadCase> {
    int32_t keep_cpu = 0, keep_option = 0;
    void SetUp() override
    {
        CopyOnRefs::SetUp();
        keep_cpu = opt_back_kx_cpu;
        keep_option = opt_lopt_aggressive_local_copy_propagation_by_change_load;
    }
    void TearDown() override
    {
        opt_back_kx_cpu = keep_cpu;
        opt_lopt_aggressive_local_copy_propagation_by_change_load = keep_option;
        CopyOnRefs::TearDown();
    }
    ILNode* load_r0(int32_t size, int32_t disp)
    {
        ILNode* m = binary(IL_LOAD, ref(false, R5 - 1), lilMakeImmediate((uint32_t)disp, 0));
        lilSetNodeAttr(m, size == 1 ? ATTR_SIGNED_INT_1 : ATTR_SIGNED_INT_2);
        Lil_SetField(m, LF_LoadByteSize, size);
        Lil_SetField(m, LF_IsSignExtended, 1);
        ILNode* place = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(place, IL_WORD_SYMBOL, symbol('M'));
        lilSetNodeAttr(place, ATTR_SIGNED_INT_1);
        IL_SetOp(m, 3, place);
        IL_SetParent(place, m);
        return binary(IL_LIL_ASSIGN, ref(true, R0), m);
    }
};

TEST_P(ChangeLoad, TheLoadTakesTheCopysRegisterOnlyInTheTwelveBitForm)
{
    const ChangeLoadCase& c = GetParam();
    opt_back_kx_cpu = c.cpu;
    opt_lopt_aggressive_local_copy_propagation_by_change_load = 1;
    code({copy(R1, R0), load_r0(c.size, c.disp), copy(R6, R0), copy(R0, R2), add(R0, R0, R6)});
    LoptAggressiveCopyPropagationOnRefs();
    const ILNode* first_load = nullptr;
    int32_t copies = 0;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
        const ILNode* st = IL_Op(h, 1);
        if (IL_Kind(st) != IL_LIL_ASSIGN)
            continue;
        if (IL_Kind(IL_Op(st, 2)) == IL_LOAD && !first_load)
            first_load = st;
        copies += IL_Kind(IL_Op(st, 2)) == IL_INT_COPY;
    }
    ASSERT_NE(first_load, nullptr);
    const ILNode* load = IL_Op(first_load, 2);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(first_load, 1)), c.changes ? R6 : R0) << ::testing::PrintToString(listing());
    EXPECT_EQ(Lil_GetField(load, LF_LoadIsDisp12), c.changes ? 1 : 0);
    /* the copy into r1, which nothing reads, goes in every case */
    EXPECT_EQ(copies, c.changes ? 1 : 2) << ::testing::PrintToString(listing());
}

INSTANTIATE_TEST_SUITE_P(
    CopyOnRefs, ChangeLoad,
    ::testing::Values(ChangeLoadCase{"Kxm", 14, 1, 20, true}, ChangeLoadCase{"KxmFpuWord", 15, 2, 8190, true},
                      ChangeLoadCase{"KxbHasNoSuchForm", 11, 1, 20, false},
                      ChangeLoadCase{"BeyondTwelveBits", 14, 2, 8192, false},
                      ChangeLoadCase{"OddWordDisplacement", 14, 2, 9, false}),
    [](const ::testing::TestParamInfo<ChangeLoadCase>& i) { return std::string(i.param.name); });

/* The eager form: the copy's destination is referenced between the
 * definition and the copy, where it holds the definition's value already
 * (an earlier copy of it, a use of that copy, or a use of the value the
 * definition itself copied); without the option, or with a reference that
 * reads another value, the code stays. */
struct EagerCase {
    const char* name;
    std::vector<ILNode*> (*code)();
    std::vector<std::string> eager; /* the block after the eager form */
};

const EagerCase eager_cases[] = {
    {"AnEarlierCopyAndItsUse",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R5, R1, R2), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R3, R6, R1), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R5, R6)};
     },
     {CopyOnRefs::s(R6, "add", R1, R2), CopyOnRefs::s(R3, "add", R6, R1), CopyOnRefs::s(R0, "add", R6, R6)}},
    {"AUseOfTheValueTheDefinitionCopied",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R6, R1, R2), CopyOnRefs::copy(R5, R6),
                                     CopyOnRefs::add(R3, R6, R1), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R5, R6)};
     },
     {CopyOnRefs::s(R6, "add", R1, R2), CopyOnRefs::s(R3, "add", R6, R1), CopyOnRefs::s(R0, "add", R6, R6)}},
    {"AUseOfAnotherValue",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R6, R1, R2), CopyOnRefs::add(R5, R1, R1),
                                     CopyOnRefs::add(R3, R6, R1), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R5, R6)};
     },
     {}},
    {"ACopyOfAnotherRegister",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R5, R1, R2), CopyOnRefs::copy(R6, R1),
                                     CopyOnRefs::add(R3, R6, R1), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R5, R6)};
     },
     {}},
};

struct EagerCopies : CopyOnRefs, testing::WithParamInterface<EagerCase> {};

TEST_P(EagerCopies, TheDestinationInTheWayHoldsTheValueAlready)
{
    const EagerCase& c = GetParam();
    statements(c.code());
    const std::vector<std::string> before = listing();
    opt_lopt_aggressive_local_copy_propagation_over_self_ref_eagerly = 1;
    LoptAggressiveCopyPropagationOnRefs();
    opt_lopt_aggressive_local_copy_propagation_over_self_ref_eagerly = 0;
    EXPECT_EQ(listing(), c.eager.empty() ? before : c.eager);
}

INSTANTIATE_TEST_SUITE_P(Blocks, EagerCopies, testing::ValuesIn(eager_cases),
                         [](const testing::TestParamInfo<EagerCase>& i) { return std::string(i.param.name); });

/* the cases the eager form rewrites (the first two) are not rewritten so
 * without it */
struct EagerCopiesOff : CopyOnRefs, testing::WithParamInterface<EagerCase> {};

TEST_P(EagerCopiesOff, WithoutTheOptionTheBlockIsNotRewrittenSo)
{
    const EagerCase& c = GetParam();
    statements(c.code());
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_NE(listing(), c.eager);
}

INSTANTIATE_TEST_SUITE_P(Blocks, EagerCopiesOff, testing::ValuesIn(eager_cases, eager_cases + 2),
                         [](const testing::TestParamInfo<EagerCase>& i) { return std::string(i.param.name); });

/* The operand-swap form: r5 := r5 + r3 read only by the copy r6 := r5,
 * with r3 computed in place from its plain definition and dead after the
 * addition: the chain computes into r6, the addition is r6 := r6 + r5 (its
 * destination the first operand, as the two-address form takes it), and
 * the copy goes.  A later read of r3, a reference of r6 inside the chain, a
 * subtraction or the option off keeps the code. */
struct SwapCase {
    const char* name;
    std::vector<ILNode*> (*code)();
    std::vector<std::string> swapped; /* empty: unchanged */
};

const SwapCase swap_cases[] = {
    {"TheChainComputesIntoTheCopysRegister",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R3, R1, R2), CopyOnRefs::add(R3, R3, R1),
                                     CopyOnRefs::add(R5, R5, R3), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R6, R1)};
     },
     {CopyOnRefs::s(R6, "add", R1, R2), CopyOnRefs::s(R6, "add", R6, R1), CopyOnRefs::s(R6, "add", R6, R5),
      CopyOnRefs::s(R0, "add", R6, R1)}},
    {"TheOtherOperandIsReadLater",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R3, R1, R2), CopyOnRefs::add(R3, R3, R1),
                                     CopyOnRefs::add(R5, R5, R3), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R6, R3)};
     },
     {}},
    {"TheCopysRegisterIsReadInTheChain",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R3, R1, R2), CopyOnRefs::add(R2, R6, R1),
                                     CopyOnRefs::add(R5, R5, R3), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R6, R2)};
     },
     {}},
    {"ASubtraction",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R3, R1, R2), CopyOnRefs::sub(R5, R5, R3), CopyOnRefs::copy(R6, R5),
                                     CopyOnRefs::add(R0, R6, R1)};
     },
     {}},
    {"TheValueIsReadBesideTheCopy",
     [] {
         return std::vector<ILNode*>{CopyOnRefs::add(R3, R1, R2), CopyOnRefs::add(R5, R5, R3),
                                     CopyOnRefs::copy(R6, R5), CopyOnRefs::add(R0, R6, R5)};
     },
     {}},
};

struct SwapCopies : CopyOnRefs, testing::WithParamInterface<SwapCase> {};

TEST_P(SwapCopies, WithTheOption)
{
    const SwapCase& c = GetParam();
    statements(c.code());
    const std::vector<std::string> before = listing();
    opt_lopt_aggressive_local_copy_propagation_by_swap_operand = 1;
    LoptAggressiveCopyPropagationOnRefs();
    opt_lopt_aggressive_local_copy_propagation_by_swap_operand = 0;
    EXPECT_EQ(listing(), c.swapped.empty() ? before : c.swapped);
}

TEST_P(SwapCopies, WithoutTheOptionNothingChanges)
{
    const SwapCase& c = GetParam();
    statements(c.code());
    const std::vector<std::string> before = listing();
    LoptAggressiveCopyPropagationOnRefs();
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SwapCopies, testing::ValuesIn(swap_cases),
                         [](const testing::TestParamInfo<SwapCase>& i) { return std::string(i.param.name); });

/* A copy of a value that in-place statements computed from a plain
 * definition: with lopt,aggressive_local_copy_propagation_over_self_ref_stmt
 * the whole chain computes into the copy's register, the reads of the
 * chain's values read it, and the copy goes.  The copy's register read
 * inside the chain, a value of the chain also read by an in-place statement
 * after the copy (it would change the copy's register under its readers),
 * or a chain that starts outside the block keep the code; so does the
 * option off. */
struct ChainCase {
    const char* name;
    std::vector<ILNode*> (*code)();
    std::vector<std::string> rewritten; /* empty: unchanged */
};

using C = CopyOnRefs;

const ChainCase chain_cases[] = {
    {"TheChainComputesIntoTheCopysRegister",
     [] {
         return std::vector<ILNode*>{C::add(R5, R1, R2), C::add(R5, R5, R1), C::sub(R5, R5, R2), C::copy(R6, R5),
                                     C::add(R0, R5, R6)};
     },
     {C::s(R6, "add", R1, R2), C::s(R6, "add", R6, R1), C::s(R6, "sub", R6, R2), C::s(R0, "add", R6, R6)}},
    {"AValueInsideTheChainIsReadToo",
     [] {
         return std::vector<ILNode*>{C::add(R5, R1, R2), C::add(R3, R5, R1), C::add(R5, R5, R1), C::copy(R6, R5),
                                     C::add(R0, R6, R3)};
     },
     {C::s(R6, "add", R1, R2), C::s(R3, "add", R6, R1), C::s(R6, "add", R6, R1), C::s(R0, "add", R6, R3)}},
    {"TheCopysRegisterIsReadInTheChain",
     [] {
         return std::vector<ILNode*>{C::add(R5, R1, R2), C::add(R3, R6, R1), C::add(R5, R5, R1), C::copy(R6, R5),
                                     C::add(R0, R6, R3)};
     },
     {}},
    {"AnInPlaceStatementAfterTheCopyReadsTheValue",
     [] {
         return std::vector<ILNode*>{C::add(R5, R1, R2), C::add(R5, R5, R1), C::copy(R6, R5), C::add(R5, R5, R2),
                                     C::add(R0, R5, R6)};
     },
     {}},
    {"TheChainStartsOutsideTheBlock",
     [] {
         return std::vector<ILNode*>{C::add(R5, R5, R1), C::add(R5, R5, R2), C::copy(R6, R5), C::add(R0, R6, R5)};
     },
     {}},
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

struct ChainCopies : CopyOnRefs, testing::WithParamInterface<std::tuple<ChainCase, bool>> {};

TEST_P(ChainCopies, FollowedOnlyWithTheOption)
{
    const ChainCase& c = std::get<0>(GetParam());
    const bool on = std::get<1>(GetParam());
    statements(c.code());
    const std::vector<std::string> before = listing();
    const int32_t keep = opt_lopt_aggressive_local_copy_propagation_over_self_ref_stmt;
    opt_lopt_aggressive_local_copy_propagation_over_self_ref_stmt = on ? 1 : 0;
    LoptAggressiveCopyPropagationOnRefs();
    opt_lopt_aggressive_local_copy_propagation_over_self_ref_stmt = keep;
    EXPECT_EQ(listing(), !on || c.rewritten.empty() ? before : c.rewritten);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ChainCopies, testing::Combine(testing::ValuesIn(chain_cases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<ChainCase, bool>>& i) {
                             return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "_On" : "_Off");
                         });

} // namespace
