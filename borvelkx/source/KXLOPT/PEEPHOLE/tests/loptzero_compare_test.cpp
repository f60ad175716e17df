/* Zero-extension removal in front of compares, on allocated LIL built by
 * hand. */
#include <cctype>
#include <string>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Option/kx_option.h"

namespace {

struct ZeroCompare : ExtensionLil {
    /* The copy's operand leaf. */
    static ILNode* operand(ILNode* stmt) { return IL_Op(IL_Op(stmt, 2), 1); }
    ILNode* store(int32_t base, int32_t value) { return ExtensionLil::store(base, 4, value); }
};

/* Each case gives its statements (the last one's copy operand is the use
 * asked about) and the leaf that the chain starts at. */
struct ChainCase {
    const char* name;
    std::pair<std::vector<ILNode*>, ILNode*> (*build)(ZeroCompare&);
};

const ChainCase chain_cases[] = {
    {"two copies lead back to the first copy's operand",
     [](ZeroCompare&) {
         ILNode* first = ZeroCompare::copy(R2, R1);
         return std::make_pair(std::vector<ILNode*>{first, ZeroCompare::copy(R3, R2), ZeroCompare::copy(R0, R3)},
                               ZeroCompare::operand(first));
     }},
    {"a copy whose value has a second use ends the chain",
     [](ZeroCompare& f) {
         ILNode* second = ZeroCompare::copy(R3, R2);
         return std::make_pair(
             std::vector<ILNode*>{ZeroCompare::copy(R2, R1), second, f.store(R4, R2), ZeroCompare::copy(R0, R3)},
             ZeroCompare::operand(second));
     }},
    {"a definition that is no copy leaves the use",
     [](ZeroCompare&) {
         ILNode* use = ZeroCompare::copy(R0, R3);
         ILNode* add = ZeroCompare::assign(ZeroCompare::ref(true, R3),
                                           ZeroCompare::typed(ZeroCompare::binary(IL_INT_ADD, ZeroCompare::use(R2),
                                                                     ZeroCompare::imm(1))));
         return std::make_pair(std::vector<ILNode*>{add, use}, ZeroCompare::operand(use));
     }},
    {"a value from outside the block leaves the use",
     [](ZeroCompare&) {
         ILNode* use = ZeroCompare::copy(R0, R3);
         return std::make_pair(std::vector<ILNode*>{use}, ZeroCompare::operand(use));
     }},
    {"a copy chain back to a value from outside the block",
     [](ZeroCompare&) {
         ILNode* first = ZeroCompare::copy(R3, R1);
         return std::make_pair(std::vector<ILNode*>{first, ZeroCompare::copy(R0, R3)}, ZeroCompare::operand(first));
     }},
};

struct CopyChain : ZeroCompare, ::testing::WithParamInterface<ChainCase> {};

TEST_P(CopyChain, IsFollowedBackWhileEachCopyHasOneUse)
{
    auto [stmts, expected] = GetParam().build(*this);
    ILNode* u = operand(stmts.back());
    run(stmts);
    EXPECT_EQ(zx_skipCopyChain(u), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyChain, ::testing::ValuesIn(chain_cases),
                         [](const ::testing::TestParamInfo<ChainCase>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

TEST_F(ZeroCompare, ALeafThatIsNoUseIsItsOwnChain)
{
    ILNode* k = imm(3);
    EXPECT_EQ(zx_skipCopyChain(k), k);
}

} // namespace

namespace {

/* The compare forms of the pre-pass on the block
 *   R1 := load a; R2 := zext(R1); R3 := load b; R4 := zext(R3); T := R2 <cond> R4
 * and its variants: which extensions become copies, and whether the compare
 * is made unsigned. */
struct CompareCase {
    const char* name;
    int32_t cond;
    int32_t attr_a, size_a, len_a; /* the place's type, the load's size, the field's length */
    int32_t attr_b, size_b, len_b;
    bool sign_b; /* the second load extends by the sign */
    bool copy_a, copy_b, logical;
};

const CompareCase compare_cases[] = {
    {"two unsigned bytes below", 0, ATTR_UNSIGNED_INT_1, 1, 8, ATTR_UNSIGNED_INT_1, 1, 8, true, true, true, true},
    {"two unsigned bytes tested", 8, ATTR_UNSIGNED_INT_1, 1, 8, ATTR_UNSIGNED_INT_1, 1, 8, true, true, true, true},
    {"two unsigned halfwords equal", 2, ATTR_UNSIGNED_INT_2, 2, 16, ATTR_UNSIGNED_INT_2, 2, 16, true, true, true,
     true},
    {"a byte against a halfword keeps the byte's", 4, ATTR_UNSIGNED_INT_1, 1, 8, ATTR_UNSIGNED_INT_2, 2, 16, true,
     false, true, true},
    {"a signed byte is no extended load", 0, ATTR_SIGNED_INT_1, 1, 8, ATTR_UNSIGNED_INT_1, 1, 8, true, false, false,
     false},
    {"a zero-extending load against a sign-extending one", 0, ATTR_UNSIGNED_INT_1, 1, 8, ATTR_UNSIGNED_INT_1, 1, 8,
     false, false, false, false},
};

struct RegCompare : ExtensionLil, ::testing::WithParamInterface<CompareCase> {};

TEST_P(RegCompare, BothSidesLoseTheirExtensionsWhenTheCompareTurnsUnsigned)
{
    const CompareCase& c = GetParam();
    ILNode* ea = zext(R2, R1, 32 - c.len_a, c.len_a);
    ILNode* eb = zext(R4, R3, 32 - c.len_b, c.len_b);
    ILNode* cmp = compare(c.cond, use(R2), use(R4));
    run({load(R1, R5, c.size_a, true, c.attr_a), ea, load(R3, R6, c.size_b, c.sign_b, c.attr_b), eb, cmp});
    EXPECT_EQ(zx_deleteZeroExtendForRegCompare(cmp), c.copy_a || c.copy_b ? 1 : 0);
    EXPECT_EQ(source_kind(ea), c.copy_a ? IL_INT_COPY : IL_BITFIELD_GET);
    EXPECT_EQ(source_kind(eb), c.copy_b ? IL_INT_COPY : IL_BITFIELD_GET);
    EXPECT_EQ(logical(cmp), c.logical);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegCompare, ::testing::ValuesIn(compare_cases),
                         [](const ::testing::TestParamInfo<CompareCase>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

/* An extended byte against a small value: the condition, the value an
 * immediate (else a register loaded with it), rewritten. */
struct ImmCase {
    int32_t cond;
    bool immediate;
    int32_t value;
    bool rewritten;
};

struct ImmCompare : ExtensionLil, ::testing::WithParamInterface<ImmCase> {};

TEST_P(ImmCompare, AnExtendedByteAgainstASmallValue)
{
    OptionSetting with(&opt_lopt_delete_zero_extend_for_compare_with_immediate, 1);
    const ImmCase& c = GetParam();
    ILNode* e = zext(R2, R1);
    std::vector<ILNode*> stmts = {load(R1, R5, 1), e};
    if (!c.immediate)
        stmts.push_back(load_const(R4, imm(c.value)));
    ILNode* cmp = compare(c.cond, use(R2), c.immediate ? imm(c.value) : use(R4));
    stmts.push_back(cmp);
    run(stmts);
    EXPECT_EQ(zx_deleteZeroExtendForImmCompare(cmp), c.rewritten ? 1 : 0);
    EXPECT_EQ(source_kind(e), c.rewritten ? IL_INT_COPY : IL_BITFIELD_GET);
    EXPECT_EQ(logical(cmp), c.rewritten);
}

/* an ordered compare with an immediate is not rewritten (the immediate
 * must be in a register); 128 is no small value */
INSTANTIATE_TEST_SUITE_P(Cases, ImmCompare,
                         ::testing::Values(ImmCase{0, true, 100, false}, ImmCase{2, true, 100, true},
                                           ImmCase{0, false, 100, true}, ImmCase{0, false, 128, false}));

TEST_F(ZeroCompare, AHalfwordAgainstALargeConstantOnTheKxmModels)
{
    OptionSetting kxm(&opt_back_kx_cpu, 14);
    /* R1 := load.w; R2 := zext16(R1); R4 := 40000; T := R2 >= R4 */
    ILNode* e = zext(R2, R1, 16, 16);
    ILNode* k = load_const(R4, lilMakeLilConst(40000, 0, ATTR_SIGNED_INT_4));
    ILNode* cmp = compare(3, use(R2), use(R4));
    run({load(R1, R5, 2, true, ATTR_UNSIGNED_INT_2), e, k, cmp});
    EXPECT_EQ(zx_changeCompareConstToSigned(cmp), 1);
    EXPECT_EQ(source_kind(e), IL_INT_COPY);
    int32_t v = 0;
    ASSERT_EQ(isIntConstOrImmediate(IL_Op(IL_Op(k, 2), 1), &v), 1);
    EXPECT_EQ(v, 40000 - 65536);
    EXPECT_TRUE(logical(cmp));
}

TEST_F(ZeroCompare, AnExtensionWithASecondUseIsRedoneAfterTheCompare)
{
    /* R2 := zext(R1) is read by the compare and by R0 := R2 + R2 after it;
     * R4 := zext(R3) only by the compare */
    ILNode* ea = zext(R2, R1);
    ILNode* eb = zext(R4, R3);
    ILNode* cmp = compare(0, use(R2), use(R4));
    ILNode* after = op(IL_INT_ADD, R0, use(R2), imm(1));
    run({load(R1, R5, 1), ea, load(R3, R6, 1), eb, cmp, after});
    ASSERT_EQ(zx_deleteZeroExtendForCompareWithDependence(cmp), 1);
    EXPECT_EQ(source_kind(ea), IL_INT_COPY);
    EXPECT_EQ(source_kind(eb), IL_INT_COPY);
    EXPECT_TRUE(logical(cmp));
    ILNode* next = IL_Op(IL_NextElement(IL_GetStmtHead(cmp)), 1);
    ASSERT_EQ(IL_Kind(next), IL_LIL_ASSIGN);
    EXPECT_EQ(source_kind(next), IL_BITFIELD_GET);
}

} // namespace
