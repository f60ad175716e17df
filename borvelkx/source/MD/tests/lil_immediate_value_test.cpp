/* The value of an IMMEDIATE leaf, and the internal error for any other node. */
#include <gtest/gtest.h>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

struct LilImmediateValue : IrFixture {};

TEST_F(LilImmediateValue, ReadsTheWholeValue)
{
    const int64_t values[] = {0, 127, 128, -1, -4096, 0x123456789LL, INT64_MIN};
    for (int64_t v : values)
        EXPECT_EQ(getImmediateValue(lilMakeImmediate((uint32_t)(uint64_t)v, (uint32_t)((uint64_t)v >> 32))), v) << v;
}

TEST_F(LilImmediateValue, AnotherKindIsAnInternalError)
{
    EXPECT_DEATH(getImmediateValue(IL_NewNode(IL_OPT_TEMP)), "IMMEDIATE");
    EXPECT_DEATH(getImmediateValue(nullptr), "IMMEDIATE");
}

} // namespace
