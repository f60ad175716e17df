// The bounded pointer stack: last in first out, exactly its capacity, and an
// internal error (status 11) on overflow and on a pop from an empty stack.
#include <gtest/gtest.h>

#include "MEM/mem_mgr.h"
#include "Parallelize/par_stack.h"

namespace {

struct ParStack : ::testing::Test {
    MemSection* section = nullptr;
    int items[8] = {};
    void SetUp() override { CreateMemSection(&section, "&par_stack_test"); }
    void TearDown() override { DeleteMemSection(section); }
};

TEST_F(ParStack, PopsInReverseOrderOfPushes)
{
    for (int capacity : {1, 3, 8}) {
        Par_Stack* s = Par_NewStack(section, capacity);
        EXPECT_TRUE(Par_IsStackEmpty(s)) << capacity;
        for (int i = 0; i < capacity; ++i)
            Par_PushStack(s, &items[i]);
        EXPECT_EQ(s->top, 0) << capacity;
        for (int i = capacity - 1; i >= 0; --i)
            EXPECT_EQ(Par_PopStack(s), &items[i]) << capacity << " item " << i;
        EXPECT_TRUE(Par_IsStackEmpty(s)) << capacity;
    }
}

TEST_F(ParStack, OverflowAndEmptyPopAreInternalErrors)
{
    Par_Stack* s = Par_NewStack(section, 2);
    Par_PushStack(s, &items[0]);
    Par_PushStack(s, &items[1]);
    EXPECT_EXIT(Par_PushStack(s, &items[2]), ::testing::ExitedWithCode(11), "") << "third push on two slots";
    /* the failed push stored nothing: the two items come back intact */
    EXPECT_EQ(Par_PopStack(s), &items[1]);
    EXPECT_EQ(Par_PopStack(s), &items[0]);
    EXPECT_EXIT(Par_PopStack(s), ::testing::ExitedWithCode(11), "") << "pop after the last item";
    Par_Stack* none = Par_NewStack(section, 0);
    EXPECT_EXIT(Par_PushStack(none, &items[0]), ::testing::ExitedWithCode(11), "") << "capacity 0";
}

TEST_F(ParStack, ClearEmptiesAPartlyFilledStack)
{
    Par_Stack* s = Par_NewStack(section, 4);
    Par_PushStack(s, &items[0]);
    Par_PushStack(s, &items[1]);
    Par_ClearStack(s);
    EXPECT_TRUE(Par_IsStackEmpty(s));
    EXPECT_EQ(s->slots[3], &items[0]) << "the stored pointers are not touched";
    EXPECT_EXIT(Par_PopStack(s), ::testing::ExitedWithCode(11), "");
    Par_PushStack(s, &items[5]);
    EXPECT_EQ(Par_PopStack(s), &items[5]);
}

} // namespace
