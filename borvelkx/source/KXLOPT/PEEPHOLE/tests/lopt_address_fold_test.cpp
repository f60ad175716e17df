/* Address-load folding on allocated LIL built by hand: r1 := &G + 4 and
 * r1 := r1 + 8, the only use of that r1, become r1 := &G + 12 and the
 * addition goes; an addition into another register, a second use of the
 * address, or one part of a split address are not folded, nor (on request)
 * an offset into a literal section; a second addition waits for the next
 * run. */
#include <string>
#include <vector>

#include "Dict/dict_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/PEEPHOLE/lopt_address_fold.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3;

struct FoldCase {
    const char* name;
    int32_t sum;            /* register the addition writes */
    bool other_use;         /* the address is read again after the addition */
    bool split;             /* the constant is one part of a split address */
    bool string_literal;    /* G lies in the string-literal section */
    bool only_from_start;   /* lopt,address_load_folding_permission_of_const_value_except_zero */
    bool second_step;       /* r1 := r1 + 16 follows the first addition */
    bool folded;
};

struct AddressFold : AllocatedLilFixture, testing::WithParamInterface<FoldCase> {
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_POINTER)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    static ILNode* add(int32_t d, ILNode* a, ILNode* b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(binary(IL_INT_ADD, a, b)));
    }
    void TearDown() override
    {
        opt_lopt_address_load_folding_permission_of_const_value_except_zero = 0;
        AllocatedLilFixture::TearDown();
    }
};

TEST_P(AddressFold, OfAnAdditionIntoTheLiteral)
{
    const FoldCase& c = GetParam();
    DictSymbol* g = symbol('G');
    if (c.string_literal)
        g->StorageFlags = (g->StorageFlags & ~(uint32_t)SYM_SECTION_KIND_MASK) | SK_STRING_LITERAL;
    opt_lopt_address_load_folding_permission_of_const_value_except_zero = c.only_from_start ? 1 : 0;
    ILNode* k = lilMakeAddressConst(g, 4, 0);
    if (c.split)
        Lil_SetField(k, LF_LilConstAddressPart, 1);
    ILNode* load = binary(IL_LIL_ASSIGN, ref(true, R1), typed(unary(IL_LOAD_CONSTANT, k)));
    ILNode* step = add(c.sum, ref(false, R1), lilMakeImmediate(8, 0));
    ILNode* step2 = add(R1, ref(false, R1), lilMakeImmediate(16, 0));
    ILNode* use = add(R0, ref(false, c.sum), ref(false, c.sum));
    std::vector<ILNode*> code{load};
    if (c.other_use)
        code.push_back(add(R2, ref(false, R1), ref(false, R1)));
    code.push_back(step);
    if (c.second_step)
        code.push_back(step2);
    code.push_back(use);
    for (ILNode* s : code)
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    IL_ListAppend(ret, ref(false, R0));
    for (ILNode* s : {ret})
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
    for (ILNode* s : code)
        Register_RefPoints_Of_Tree(s);
    Register_RefPoints_Of_Tree(ret);
    Init_Dflow_For_Scope_On_Low();
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    const size_t before = code.size() + 1;

    EXPECT_EQ(isSymbolAddressLoad(load), c.split ? 0 : 1);
    LoptAddressLoadFolding();
    std::vector<ILNode*> left;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        left.push_back(IL_Op(h, 1));
    ILNode* now = IL_Op(IL_Op(load, 2), 1);
    const Csym* cs = IL_WordPtr<Csym>(now, LIL_WORD_CONST_CSYM);
    if (c.folded) {
        ASSERT_EQ(left.size(), before - 1) << "the addition went";
        EXPECT_EQ(left[0], load);
        EXPECT_EQ(left.back(), ret);
        EXPECT_EQ(cs->BaseSymbol, g);
        EXPECT_EQ((int32_t)Csym_Low(cs), 12);
        EXPECT_EQ(Lil_OptRegNo(IL_Op(load, 1)), c.sum);
        EXPECT_EQ(Csym_SectionKind(cs), SK_INT_LITERAL) << "the new constant has its place in the literal pool";
        if (c.second_step) {
            EXPECT_EQ(left[1], step2) << "the folded load is not visited again";
        }
    } else {
        EXPECT_EQ(left.size(), before);
        EXPECT_EQ(left[c.other_use ? 2 : 1], step);
        EXPECT_EQ((int32_t)Csym_Low(cs), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MatchQueries, AddressFold,
    testing::Values(FoldCase{"IntoTheSameRegister", R1, false, false, false, false, false, true},
                    FoldCase{"IntoAnotherRegister", R2, false, false, false, false, false, false},
                    FoldCase{"AddressReadBeforeTheAddition", R1, true, false, false, false, false, false},
                    FoldCase{"PartOfASplitAddress", R1, false, true, false, false, false, false},
                    FoldCase{"IntoAStringLiteral", R1, false, false, true, false, false, true},
                    FoldCase{"IntoAStringLiteralOnlyFromItsStart", R1, false, false, true, true, false, false},
                    FoldCase{"AnOrdinarySymbolOnlyFromStartsOfLiterals", R1, false, false, false, true, false, true},
                    FoldCase{"ASecondAdditionWaits", R1, false, false, false, false, true, true}),
    [](const testing::TestParamInfo<FoldCase>& i) { return std::string(i.param.name); });

} // namespace
