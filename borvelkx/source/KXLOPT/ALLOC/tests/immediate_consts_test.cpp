/* Integral constants as immediate nodes: the values of the integral types,
 * the constants that stay, and a required register where none can be.  (The
 * load of a constant into its argument register is run by a compiled unit,
 * tests/borvelkx/lopt-immediate-consts.test.) */
#include <gtest/gtest.h>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "KXLOPT/ALLOC/immediate_consts.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"
#include "KXLilGen/lil_gen.h"

namespace {

using namespace ra_func_fixture;

// Adds to FuncWork the memory section and the temporary hash table that the constant replacement
// runs with. Both are reached through globals, so TearDown has to undo what SetUp changes.
struct Immediates : FuncWork {
    decltype(Dflow_TempHash) saved_temp_hash = nullptr;
    void SetUp() override
    {
        FuncWork::SetUp();
        CreateMemSection(&RA_MemImmd, "&RA_MemImmd");
        RA_ClearImmdMap();
        saved_temp_hash = Dflow_TempHash;
        // The table is made in RA_MemFunction, so that section must exist by now. The old pointer
        // was saved first, and TearDown puts it back before the base class cleans up.
        Dflow_TempHash = HashCreate(8, RA_MemFunction);
    }
    void TearDown() override
    {
        Dflow_TempHash = saved_temp_hash;
        DeleteMemSection(RA_MemImmd);
        RA_MemImmd = nullptr;
        FuncWork::TearDown();
    }
    /* a LIL_CONST of the type, as the front end's exact attribute gives it */
    static ILNode* constant(uint32_t low, uint32_t high, int32_t attr)
    {
        ILNode* c = lilMakeLilConst(low, high, attr);
        lilSetNodeAttr(c, attr);
        return c;
    }
};

TEST_F(Immediates, PlainConstantsBecomeTheirValue)
{
    // The type decides how the low word is read: 0xFF is 255 as an unsigned byte but -1 as a
    // signed one, and 0xFFFFFFF0 stays 4294967280 when unsigned because the result has 64 bits.
    const struct {
        int32_t attr;
        uint32_t low;
        int64_t value;
        int32_t size;
    } cases[] = {
        {ATTR_UNSIGNED_INT_1, 0xFF, 255, 1},        {ATTR_SIGNED_INT_1, 0xFF, -1, 1},
        {ATTR_SIGNED_INT_2, 0x8000, -32768, 2},     {ATTR_UNSIGNED_INT_2, 0x8000, 32768, 2},
        {ATTR_SIGNED_INT_4, 0xFFFFFFF0u, -16, 4},   {ATTR_UNSIGNED_INT_4, 0xFFFFFFF0u, 0xFFFFFFF0ll, 4},
        {ATTR_POINTER, 0x1000, 0x1000, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attr);
        ILNode* k = constant(c.low, 0, c.attr);
        int64_t value = 0;
        int32_t size = 0;
        ASSERT_TRUE(getIntegralConstValue(k, &value, &size));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(size, c.size);
        BBlock* b = BBlock_New();
        ILNode* s = set(reg("R1"), op(IL_LOAD_CONSTANT, k));
        append(b, s);
        replaceIntegralConst(b, s);
        // The text shows the extended value, so 0x8000 as a signed halfword must print as -32768.
        EXPECT_EQ(code(b), std::vector<std::string>{"R1=LOAD_CONSTANT(" + std::to_string(c.value) + ")"});
    }
}

TEST_F(Immediates, WideAndFloatingConstantsStay)
{
    int64_t value = 0;
    int32_t size = 0;
    // The value 1 would fit in a word; it is refused for its 8-byte type.
    EXPECT_FALSE(getIntegralConstValue(constant(1, 0, ATTR_SIGNED_INT_8), &value, &size));
    BBlock* b = BBlock_New();
    ILNode* s = set(reg("R1"), op(IL_INT_ADD, reg("R2"), constant(5, 0, ATTR_SIGNED_INT_8)));
    append(b, s);
    replaceIntegralConst(b, s);
    EXPECT_EQ(code(b), std::vector<std::string>{"R1=INT_ADD(R2,LIL_CONST)"});
}

TEST_F(Immediates, ARequiredRegisterElsewhereIsAnInternalError)
{
    ILNode* k = constant(7, 0, ATTR_SIGNED_INT_4);
    // The register bound to the leaf is what the replacement cannot honour under an INT_COPY.
    lilSetRegOfLeaf(k, code_of("R4"), 0);
    BBlock* b = BBlock_New();
    ILNode* s = set(reg("R1"), op(IL_INT_COPY, k));
    append(b, s);
    // The call runs in a child process, which must exit with code 11 and print the message to
    // stderr.
    EXPECT_EXIT(replaceIntegralConst(b, s), ::testing::ExitedWithCode(11), "not a child of ARG_REG");
}

} // namespace
