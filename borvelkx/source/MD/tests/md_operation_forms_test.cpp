#include <gtest/gtest.h>

#include "IL_Tree/il_kinds.h"
#include "MD/md_operation_forms.h"

namespace {

TEST(MdOperationFormsTest, TwoAddressAndCommutativeKinds)
{
    struct Case {
        int32_t kind;
        bool two_address, commutative;
    } const cases[] = {
        { IL_INT_ADD, true, true },
        { IL_INT_SUB, true, false },
        { IL_AND, true, true },
        { IL_OR, true, true },
        { IL_EXCLUSIVE_OR, true, true },
        { IL_LEFT_SHIFT, true, false },
        { IL_RIGHT_SHIFT, true, false },
        { IL_FLOAT_ADD, true, true },
        { IL_FLOAT_SUB, true, false },
        { IL_FLOAT_MPY, true, true },
        { IL_FLOAT_DIV, true, false },
        { IL_INT_DIV, true, false },
        { IL_INT_MPY, true, true },
        { IL_ADD, false, false },
        { IL_LIL_ASSIGN, false, false },
        { IL_MACHINE_CALL, false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MD_IsTwoAddressOperation(c.kind), c.two_address) << IL_KindTable[c.kind].name;
        EXPECT_EQ(MD_IsCommutativeOperation(c.kind), c.commutative) << IL_KindTable[c.kind].name;
    }
}

} // namespace
