/* Load and store deletion after allocation on reference points, on
 * allocated LIL built by hand: every access names its place by a memory
 * Object (one per letter), the register leaves are references of the
 * registers' Objects.  One table of blocks and what each becomes: the
 * repeated accesses that go, and those that whatever lies between (a changed
 * base or register, another size, a volatile access, a call, a store through
 * another pointer, a revised immediate while R0 holds the value) keeps. */
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/loptloadstore_refs.h"
#include "KXLOPT/PEEPHOLE/tests/loadstore_listing.h"
#include "KXLOPT/PEEPHOLE/tests/memory_place_lil.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6;

struct RefsLoadStore : MemoryPlaceLilFixture {
    int32_t keep_opt_reg = 0;
    void SetUp() override
    {
        MemoryPlaceLilFixture::SetUp();
        keep_opt_reg = opt_lopt_opt_reg;
        opt_lopt_opt_reg = 1;
    }
    void TearDown() override
    {
        opt_lopt_opt_reg = keep_opt_reg;
        opt_lopt_delete_load_store_with_index_reg = 0;
        opt_lopt_delete_load_store_for_store_store_pattern_eagerly = 0;
        opt_lopt_max_delete_count_after_gra = -1;
        opt_lopt_verbose = 0;
        MemoryPlaceLilFixture::TearDown();
    }
    int32_t access_attr(int32_t size, bool sign) const override
    {
        return size == 1 ? (sign ? ATTR_SIGNED_INT_1 : ATTR_UNSIGNED_INT_1)
               : size == 2 ? (sign ? ATTR_SIGNED_INT_2 : ATTR_UNSIGNED_INT_2)
                           : ATTR_SIGNED_INT_4;
    }
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b)
    {
        ILNode* n = binary(kind, a, b);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    static ILNode* add_imm(int32_t reg, int32_t k, bool revised = false)
    {
        ILNode* c = imm(k);
        if (revised)
            Lil_SetField(c, LF_NeedRevise, 1);
        return binary(IL_LIL_ASSIGN, ref(true, reg), op(IL_INT_ADD, ref(false, reg), c));
    }
    /* r0 := a call of the routine */
    static ILNode* call()
    {
        ILNode* c = IL_NewNode(IL_MACHINE_CALL);
        lilSetNodeAttr(c, ATTR_SIGNED_INT_4);
        return binary(IL_LIL_ASSIGN, ref(true, R0), c);
    }
    static ILNode* volatile_access(ILNode* s)
    {
        ILNode* m = IL_Kind(IL_Op(s, 1)) == IL_STORE ? IL_Op(s, 1) : IL_Op(s, 2);
        ILNode* leaf = IL_Op(m, 3);
        const TypePair t = IL_GetNodeType(leaf);
        IL_SetNodeType(leaf, t.Attribute, t.TypeCode | TYPECODE_IS_VOLATILE);
        return s;
    }
    static std::string reg(const ILNode* n) { return loadStoreRegName(n); }
    static std::string where(const ILNode* m)
    {
        const int32_t size = IL_Kind(m) == IL_LOAD ? Lil_GetField(m, LF_LoadByteSize) : Lil_GetField(m, LF_StoreByteSize);
        int32_t d = 0;
        const std::string second =
            IL_Kind(IL_Op(m, 2)) == IL_IMMEDIATE && lilGetImmediateValue(IL_Op(m, 2), &d) ? std::to_string(d)
                                                                                          : reg(IL_Op(m, 2));
        return std::to_string(size) + "@(" + second + "," + reg(IL_Op(m, 1)) + ")";
    }
    std::vector<std::string> listing() { return loadStoreListing(block('A'), where); }
};

using V = std::vector<std::string>;
using Block = std::vector<ILNode*>;

struct Case {
    const char* name;
    Block (*code)(RefsLoadStore&);
    V expected;
    int32_t* option = nullptr; /* set to 1 for the case */
};

/* The reference form alone: what it deletes, and what it leaves. */
const Case refs_cases[] = {
    {"TwoWordLoadsIntoTwoRegisters",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 8), t.load(R2, R4, 8)}; },
     {"r1=load 4@(8,r4)", "r2=copy r1"}},
    {"TwoWordLoadsIntoOneRegister",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 8), t.load(R1, R4, 8)}; },
     {"r1=load 4@(8,r4)"}},
    {"TwoByteLoadsIntoOneRegister",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 0, 'a', 1), t.load(R1, R4, 0, 'a', 1)}; },
     {"r1=load 1@(0,r4)", "r1=copy r1"}},
    {"AByteLoadAfterAStoreOfItsRegister",
     [](RefsLoadStore& t) { return Block{t.store(R4, 0, R1, 'a', 1), t.load(R1, R4, 0, 'a', 1, true)}; },
     {"store 1@(0,r4)=r1", "r1=sext1 r1"}},
    {"AnUnsignedByteLoadAfterAStore",
     [](RefsLoadStore& t) { return Block{t.store(R4, 0, R1, 'a', 1), t.load(R2, R4, 0, 'a', 1, false)}; },
     {"store 1@(0,r4)=r1", "r2=zext24,8 r1"}},
    {"AStoreOfWhatWasJustLoaded",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 4), t.store(R4, 4, R1)}; },
     {"r1=load 4@(4,r4)"}},
    {"AStoreOfAnotherRegisterAfterALoadStays",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 4), t.store(R4, 4, R2)}; },
     {"r1=load 4@(4,r4)", "store 4@(4,r4)=r2"}},
    {"TheSameRegisterStoredTwice",
     [](RefsLoadStore& t) { return Block{t.store(R4, 4, R1), t.store(R4, 4, R1)}; },
     {"store 4@(4,r4)=r1"}},
    {"AStoreOverwrittenByAnotherRegister",
     [](RefsLoadStore& t) { return Block{t.store(R4, 4, R1), t.store(R4, 4, R2)}; },
     {"store 4@(4,r4)=r2"}},
    {"AStoreReadByANarrowerLoadBeforeTheNextStore",
     [](RefsLoadStore& t) { return Block{t.store(R4, 4, R1), t.load(R3, R4, 4, 'a', 1), t.store(R4, 4, R2)}; },
     {"store 4@(4,r4)=r1", "r3=load 1@(4,r4)", "store 4@(4,r4)=r2"}},
    {"TheBaseChangedBetween",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 0), t.add_imm(R4, 4), t.load(R2, R4, 0)}; },
     {"r1=load 4@(0,r4)", "r4=op", "r2=load 4@(0,r4)"}},
    {"TheHoldingRegisterChangedBetween",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 0), t.add_imm(R1, 4), t.load(R2, R4, 0)}; },
     {"r1=load 4@(0,r4)", "r1=op", "r2=load 4@(0,r4)"}},
    {"AStoreOfAnotherSizeBetween",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 0), t.store(R4, 2, R2, 'a', 2), t.load(R3, R4, 0)}; },
     {"r1=load 4@(0,r4)", "store 2@(2,r4)=r2", "r3=load 4@(0,r4)"}},
    {"AStoreThroughAnotherPointerBetween",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 0), t.store(R5, 0, R2, 'b'), t.load(R3, R4, 0)}; },
     {"r1=load 4@(0,r4)", "store 4@(0,r5)=r2", "r3=load 4@(0,r4)"}},
    {"AStoreBesideThePlaceThroughItsBase",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 0), t.store(R4, 4, R2, 'b'), t.load(R3, R4, 0)}; },
     {"r1=load 4@(0,r4)", "store 4@(4,r4)=r2", "r3=copy r1"}},
    {"ACallBetween",
     [](RefsLoadStore& t) { return Block{t.load(R1, R4, 0), t.call(), t.load(R3, R4, 0)}; },
     {"r1=load 4@(0,r4)", "r0=op", "r3=load 4@(0,r4)"}},
    {"AVolatilePlace",
     [](RefsLoadStore& t) { return Block{RefsLoadStore::volatile_access(t.load(R1, R4, 0)),
                                         RefsLoadStore::volatile_access(t.load(R2, R4, 0))}; },
     {"r1=load 4@(0,r4)", "r2=load 4@(0,r4)"}},
    {"R0HeldAcrossARevisedImmediate",
     [](RefsLoadStore& t) { return Block{t.load(R0, R4, 0), t.add_imm(R2, 8, true), t.load(R3, R4, 0)}; },
     {"r0=load 4@(0,r4)", "r2=op", "r3=load 4@(0,r4)"}},
    {"R0HeldAcrossAPlainImmediate",
     [](RefsLoadStore& t) { return Block{t.load(R0, R4, 0), t.add_imm(R2, 8), t.load(R3, R4, 0)}; },
     {"r0=load 4@(0,r4)", "r2=op", "r3=copy r0"}},
    {"TwoStoresOfR0AcrossARevisedImmediate",
     [](RefsLoadStore& t) { return Block{t.store(R4, 0, R0), t.add_imm(R2, 8, true), t.store(R4, 0, R0)}; },
     {"store 4@(0,r4)=r0", "r2=op", "store 4@(0,r4)=r0"}},
    {"TwoStoresOfR0AcrossARevisedImmediateEagerly",
     [](RefsLoadStore& t) { return Block{t.store(R4, 0, R0), t.add_imm(R2, 8, true), t.store(R4, 0, R0)}; },
     {"r2=op", "store 4@(0,r4)=r0"}, &opt_lopt_delete_load_store_for_store_store_pattern_eagerly},
    {"AStoreOfAChangedRegisterEagerly",
     [](RefsLoadStore& t) { return Block{t.store(R4, 0, R1), t.add_imm(R1, 1), t.store(R4, 0, R1)}; },
     {"r1=op", "store 4@(0,r4)=r1"}, &opt_lopt_delete_load_store_for_store_store_pattern_eagerly},
    {"AStoreOfAChangedRegister",
     [](RefsLoadStore& t) { return Block{t.store(R4, 0, R1), t.add_imm(R1, 1), t.store(R4, 0, R1)}; },
     {"store 4@(0,r4)=r1", "r1=op", "store 4@(0,r4)=r1"}},
    {"AnIndexLoadedWithOneConstant",
     [](RefsLoadStore& t) { return Block{t.load_const(R0, 40), t.load_indexed(R1, R4, R0), t.load_const(R0, 40),
                                         t.load_indexed(R2, R4, R0)}; },
     {"r0=op", "r1=load 4@(r0,r4)", "r0=op", "r2=load 4@(r0,r4)"}},
    {"AnIndexLoadedWithOneConstantMatched",
     [](RefsLoadStore& t) { return Block{t.load_const(R0, 40), t.load_indexed(R1, R4, R0), t.load_const(R0, 40),
                                         t.load_indexed(R2, R4, R0)}; },
     {"r0=op", "r1=load 4@(r0,r4)", "r0=op", "r2=copy r1"}, &opt_lopt_delete_load_store_with_index_reg},
    {"AnIndexLoadedWithAnotherConstant",
     [](RefsLoadStore& t) { return Block{t.load_const(R0, 40), t.load_indexed(R1, R4, R0), t.load_const(R0, 44),
                                         t.load_indexed(R2, R4, R0)}; },
     {"r0=op", "r1=load 4@(r0,r4)", "r0=op", "r2=load 4@(r0,r4)"}, &opt_lopt_delete_load_store_with_index_reg},
};

struct RefsCases : RefsLoadStore, testing::WithParamInterface<Case> {};

TEST_P(RefsCases, OnReferencePoints)
{
    const Case& c = GetParam();
    if (c.option)
        *c.option = 1;
    statements(c.code(*this));
    DeleteLoadStoreOnRefs();
    EXPECT_EQ(listing(), c.expected);
    if (c.option)
        *c.option = 0;
}

INSTANTIATE_TEST_SUITE_P(Blocks, RefsCases, testing::ValuesIn(refs_cases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

/* The whole pass (the register form after the reference form) keeps what
 * the places' Objects cannot show to be unchanged. */
const Case pass_cases[] = {
    refs_cases[13], /* a store through another pointer */
    refs_cases[15], /* a call */
    refs_cases[16], /* volatile */
    refs_cases[12], /* another size */
};

struct PassCases : RefsLoadStore, testing::WithParamInterface<Case> {};

TEST_P(PassCases, TheWholePassKeepsIt)
{
    const Case& c = GetParam();
    statements(c.code(*this));
    DeleteLoadStoreAtEnd(0);
    EXPECT_EQ(listing(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PassCases, testing::ValuesIn(pass_cases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

/* The count runs over the whole compilation: each deletion's line carries
 * the run's next number, and the limit stops the deletions of the run, the
 * ones counted before this function's included. */
TEST_F(RefsLoadStore, DeletionsAreNumberedAndLimitedOverTheRun)
{
    opt_lopt_verbose = 1;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LoptCountLoadStoreDeletion(nullptr)); /* an earlier function's */
    int32_t before = 0;
    ASSERT_EQ(std::sscanf(testing::internal::GetCapturedStdout().c_str(),
                          "Load/store deletion after GRA is applied in BB0 (No. %d).", &before),
              1);
    statements({load(R1, R4, 0), load(R2, R4, 0), load(R3, R4, 0), load(R5, R4, 8), load(R5, R4, 8)});
    opt_lopt_max_delete_count_after_gra = before + 2;
    testing::internal::CaptureStdout();
    DeleteLoadStoreAtEnd(0);
    const std::string line = "Load/store deletion after GRA is applied in BB" + std::to_string(block('A')->Number);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + " (No. " + std::to_string(before + 1) + ").\n" + line +
                                                          " (No. " + std::to_string(before + 2) + ").\n");
    EXPECT_EQ(listing(), (V{"r1=load 4@(0,r4)", "r2=copy r1", "r3=copy r1", "r5=load 4@(8,r4)", "r5=load 4@(8,r4)"}));
}

} // namespace
