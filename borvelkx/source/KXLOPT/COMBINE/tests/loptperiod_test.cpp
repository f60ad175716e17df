/* Period combining and the pre-decrement MACL store on allocated LIL built
 * by hand.  A decrement and the zero test of its result become one
 * set-condition combination (at the decrement, or at the test when the T
 * bit is read in between); only the later of two pairs of a block is
 * taken; a decrement by 2 is no period operation.  MACL copied out only to
 * be stored through a pre-decrement store is stored directly. */
#include <string>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"

int32_t makePeriod(ILNode* stmt);
int32_t makePreDecrementMaclStore(ILNode* stmt, ILNode** next);

namespace {

constexpr int32_t R0 = 1, R1 = 2, R4 = 5, R5 = 6, SR = 18, MACL = 20;

struct Period : AllocatedLilFixture {
    static ILNode* add(int32_t to, int32_t from, int32_t c)
    {
        return binary(IL_LIL_ASSIGN, ref(true, to), typed(binary(IL_INT_ADD, ref(false, from), imm(c))));
    }
    static ILNode* test(int32_t x)
    {
        ILNode* c = typed(binary(IL_INT_COMP, ref(false, x), ref(false, x)));
        Lil_SetField(c, LF_IntCompType, 8);
        return binary(IL_LIL_ASSIGN, ref(true, SR, 0), c);
    }
    static ILNode* tcopy(int32_t to)
    {
        return binary(IL_LIL_ASSIGN, ref(true, to), typed(unary(IL_INT_COPY, ref(false, SR, 0))));
    }
    /* "c" a combination, "a" another assignment, per statement before the
     * return */
    std::string shape()
    {
        std::string out;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            const int32_t k = IL_Kind(IL_Op(h, 1));
            if (k != IL_LIL_RETURN)
                out += k == IL_COMBINE ? 'c' : 'a';
        }
        return out;
    }
    ILNode* last_before_return()
    {
        ILNode* h = IL_PrevElement(IL_ListLast(block('A')->Stmt));
        return IL_Op(h, 1);
    }
};

TEST_F(Period, TheDecrementAndItsZeroTestCombineAtTheDecrement)
{
    ILNode* t = test(R4);
    statements({add(R4, R5, -1), add(R1, R1, 4), t, tcopy(R0)});
    EXPECT_EQ(makePeriod(t), 1);
    EXPECT_EQ(shape(), "caa");
    ILNode* c = IL_Op(IL_ListFirst(block('A')->Stmt), 1);
    EXPECT_EQ(Lil_GetField(c, LF_CombineType), 9);
    EXPECT_EQ(IL_ListLength(c), 2);
}

TEST_F(Period, AReadOfTBetweenMovesTheDecrementDown)
{
    ILNode* t = test(R4);
    statements({add(R4, R5, -1), tcopy(R1), t, tcopy(R0)});
    EXPECT_EQ(makePeriod(t), 1);
    EXPECT_EQ(shape(), "aca");
}

TEST_F(Period, OnlyADecrementByOneIsAPeriodOperation)
{
    ILNode* t = test(R4);
    statements({add(R4, R5, -2), t, tcopy(R0)});
    EXPECT_EQ(makePeriod(t), 0);
    EXPECT_EQ(shape(), "aaa");
}

TEST_F(Period, TheWalkTakesTheLaterOfTwoPairs)
{
    statements({add(R4, R5, -1), test(R4), tcopy(R1), add(R5, R5, -1), test(R5), tcopy(R0)});
    LoptCombinationAfterALLOC();
    EXPECT_EQ(shape(), "aaaca");
}

TEST_F(Period, MaclIsStoredThroughThePreDecrementDirectly)
{
    ILNode* macl = binary(IL_LIL_ASSIGN, ref(true, R1), typed(unary(IL_SPECIAL_COPY, ref(false, MACL))));
    ILNode* store = typed(binary(IL_STORE, ref(false, R4), imm(0)));
    ILNode* p = IL_NewNode(IL_LIL_ID);
    IL_SetWordPtr(p, IL_WORD_SYMBOL, symbol('M'));
    IL_SetOp(store, 3, typed(p));
    IL_SetParent(p, store);
    Lil_SetField(store, LF_StoreByteSize, 4);
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, 7);
    IL_ListAppend(combine, add(R4, R4, -4));
    IL_ListAppend(combine, binary(IL_LIL_ASSIGN, store, ref(false, R1)));
    statements({macl, combine});
    ILNode* next = nullptr;
    EXPECT_EQ(makePreDecrementMaclStore(macl, &next), 1);
    EXPECT_EQ(shape(), "c");
    EXPECT_EQ(Lil_OptRegNo(IL_Op(IL_ListLast(combine), 2)), MACL);
}

} // namespace
