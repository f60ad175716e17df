/* Address-load folding on allocated LIL built by hand: r1 := &G + 4 and
 * r1 := r1 + 8, the only use of that r1, are a candidate; an addition into
 * another register, a second use of the address, or one part of a split
 * address are not.  The rewrite is held back (the new constant would need a
 * literal of its own once the pools are laid out), so every case keeps its
 * code. */
#include <string>
#include <vector>

#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_address_fold.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3;

struct FoldCase {
    const char* name;
    int32_t sum;     /* register the addition writes */
    bool other_use;  /* the address is read again after the addition */
    bool split;      /* the constant is one part of a split address */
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
};

TEST_P(AddressFold, OfAnAdditionIntoTheLiteral)
{
    const FoldCase& c = GetParam();
    ILNode* k = lilMakeAddressConst(symbol('G'), 4, 0);
    if (c.split)
        Lil_SetField(k, LF_LilConstAddressPart, 1);
    ILNode* load = binary(IL_LIL_ASSIGN, ref(true, R1), typed(unary(IL_LOAD_CONSTANT, k)));
    ILNode* step = add(c.sum, ref(false, R1), lilMakeImmediate(8, 0));
    ILNode* use = add(R0, ref(false, c.sum), ref(false, c.sum));
    if (c.other_use)
        statements({load, add(R2, ref(false, R1), ref(false, R1)), step, use});
    else
        statements({load, step, use});
    EXPECT_EQ(isSymbolAddressLoad(load), c.split ? 0 : 1);
    LoptAddressLoadFolding();
    std::vector<ILNode*> left;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        left.push_back(IL_Op(h, 1));
    const Csym* now = IL_WordPtr<Csym>(IL_Op(IL_Op(load, 2), 1), LIL_WORD_CONST_CSYM);
    if (c.folded) {
        ASSERT_EQ(left.size(), 3u) << "the addition went";
        EXPECT_EQ(left[0], load);
        EXPECT_EQ(left[1], use);
        EXPECT_EQ(now->BaseSymbol, symbol('G'));
        EXPECT_EQ((int32_t)Csym_Low(now), 12);
        EXPECT_EQ(Lil_OptRegNo(IL_Op(load, 1)), c.sum);
    } else {
        EXPECT_EQ(left.size(), c.other_use ? 5u : 4u);
        EXPECT_EQ(left[c.other_use ? 2 : 1], step);
        EXPECT_EQ((int32_t)Csym_Low(now), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(MatchQueries, AddressFold,
                         testing::Values(FoldCase{"IntoTheSameRegisterHeldBack", R1, false, false, false},
                                         FoldCase{"IntoAnotherRegister", R2, false, false, false},
                                         FoldCase{"AddressReadBeforeTheAddition", R1, true, false, false},
                                         FoldCase{"PartOfASplitAddress", R1, false, true, false}),
                         [](const testing::TestParamInfo<FoldCase>& i) { return std::string(i.param.name); });

} // namespace
