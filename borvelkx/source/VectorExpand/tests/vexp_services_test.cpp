/* The vector expansion's toolkit: runtime routine identification and classes,
 * index-typed bound and extent nodes in both index widths, loop increments,
 * the leaf query and the wide value of integer constants. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "MEM/mem_mgr.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct VexpServices : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        opt_vexp_mode64bit = 0;
    }
    void TearDown() override
    {
        opt_vexp_mode64bit = 0;
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    ILNode* lib_call(const char* name)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        ILNode* id = IL_NewNode(IL_ID);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        ILNode* call = IL_NewNode(IL_LIB_CALL);
        IL_SetOp(call, 2, id);
        IL_SetParent(id, call);
        return call;
    }
    static int32_t code_of(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }
    static int64_t value_of(const ILNode* n)
    {
        const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
        return (int64_t)(((uint64_t)Csym_High(c) << 32) | Csym_Low(c));
    }
};

TEST(VectorExpandServices, RoutineIdsByName)
{
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"_tk_adjustl", 33}, {"_tk_unpack", 23}, {"_tk_code", 43}, {"_tk_conc", 35},
        {"_tk_maxloc", 19},  {"_tk_sum", 18},    {"_tk_infl", 42}, {"_tk_rint", 41},
        {"_tk_len", 2},      {"_tk_lbound", 3},  {"_tk_drandom_seed", 40},
        /* misses on either side of the table and between its names */
        {"_tk_", 1},         {"_tk_zzz", 1},     {"_tk_su", 1},    {"_tk_sums", 1},
        {"", 1},             {"sum", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectorExpand_LibRoutineIdOfName(c.name), c.id) << c.name;
    EXPECT_EQ(VectorExpand_LibRoutineIdOfName(nullptr), 1);
}

TEST(VectorExpandServices, RoutineClasses)
{
    const struct {
        int32_t id;
        bool expanded, elemental, reduction;
    } cases[] = {
        {1, false, true, false},   {2, true, false, false},   {8, true, true, false},
        {12, true, false, true},   {18, true, false, true},   {19, true, false, false},
        {28, true, true, false},   {29, false, false, false}, {35, false, true, false},
        {36, true, false, false},  {37, true, true, false},   {40, true, false, false},
        {41, false, false, false}, {43, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VectorExpand_IsExpandedLibId(c.id), c.expanded) << c.id;
        EXPECT_EQ(VectorExpand_IsElementalLibId(c.id), c.elemental) << c.id;
        EXPECT_EQ(VectorExpand_IsReductionLibId(c.id), c.reduction) << c.id;
    }
}

TEST_F(VexpServices, LibCallNodes)
{
    ILNode* sum = lib_call("_tk_sum");
    ILNode* other = lib_call("user_routine");
    EXPECT_EQ(VectorExpand_LibRoutineId(sum), 18);
    EXPECT_TRUE(VectorExpand_IsReductionCall(sum));
    EXPECT_TRUE(VectorExpand_IsExpandedLibCall(sum));
    EXPECT_FALSE(VectorExpand_IsElementalLibCall(sum));
    /* an unknown routine is elemental and no candidate of the library expansion */
    EXPECT_EQ(VectorExpand_LibRoutineId(other), 1);
    EXPECT_TRUE(VectorExpand_IsElementalLibCall(other));
    EXPECT_FALSE(VectorExpand_IsExpandedLibCall(other));
    /* a node of another kind is of no class */
    ILNode* temp = leaf(IL_TEMP);
    EXPECT_FALSE(VectorExpand_IsElementalLibCall(temp));
    EXPECT_FALSE(VectorExpand_IsReductionCall(nullptr));
}

TEST_F(VexpServices, BoundAndExtentNodes)
{
    std::vector<unsigned char> bytes(sizeof(ArrayDict) + 2 * sizeof(ArrayDimension), 0);
    ArrayDict* a = reinterpret_cast<ArrayDict*>(bytes.data());
    a->NumOfDims = 3;
    a->Dims[0].LowerBound = -1;
    a->Dims[0].ExtentSize = (intptr_t)0x80000000u; /* 2^31: not a sign */
    DictSymbol templ{};
    DictSymbol* lb = Dict_NewSymbol(&templ);
    DictSymbol* ext = Dict_NewSymbol(&templ);
    a->Dims[1].Flags = 1u << 2; /* adjustable lower bound */
    a->Dims[1].LowerBound = (intptr_t)lb;
    a->Dims[1].ExtentSize = (intptr_t)ext;
    a->Dims[2].Flags = 1u << 1; /* adjustable upper bound, no extent symbol */
    a->Dims[2].LowerBound = 5;

    for (int wide = 0; wide <= 1; ++wide) {
        opt_vexp_mode64bit = wide;
        const int32_t code = wide ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
        SCOPED_TRACE(wide ? "64-bit indices" : "32-bit indices");
        ILNode* n = VectorExpand_LowerBoundNode(a, 1);
        EXPECT_EQ(IL_Kind(n), IL_CONST);
        EXPECT_EQ(code_of(n), code);
        EXPECT_EQ(VectorExpand_ConstValueWide(n), -1.0);
        n = VectorExpand_ExtentNode(a, 1);
        EXPECT_EQ(code_of(n), code);
        EXPECT_EQ(value_of(n), 0x80000000LL);
        n = VectorExpand_LowerBoundNode(a, 2);
        EXPECT_EQ(IL_Kind(n), IL_ID);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL), lb);
        EXPECT_EQ(code_of(n), code);
        n = VectorExpand_ExtentNode(a, 2);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL), ext);
        n = VectorExpand_LowerBoundNode(a, 3);
        EXPECT_EQ(VectorExpand_ConstValueWide(n), 5.0);
        n = VectorExpand_ExtentNode(a, 3);
        ASSERT_EQ(IL_Kind(n), IL_CONST);
        EXPECT_EQ(VectorExpand_ConstValueWide(n), 0.0);

        ILNode** temps = VectorExpand_NewIndexTemps(2);
        ASSERT_TRUE(temps[0] && temps[1]);
        EXPECT_EQ(temps[2], nullptr);
        EXPECT_NE(temps[0], temps[1]);
        EXPECT_EQ(code_of(temps[1]), code);
        ILNode* inc = VectorExpand_MakeIncrement(temps[0], VectorExpand_IndexConst(1));
        ASSERT_EQ(IL_Kind(inc), IL_ASSIGN);
        EXPECT_EQ(IL_Op(inc, 1), temps[0]);
        ILNode* add = IL_Op(inc, 2);
        ASSERT_EQ(IL_Kind(add), IL_ADD);
        EXPECT_EQ(code_of(add), code);
        EXPECT_EQ(IL_Kind(IL_Op(add, 1)), IL_TEMP);
        EXPECT_NE(IL_Op(add, 1), temps[0]);
        EXPECT_EQ(IL_Parent(IL_Op(add, 2)), add);
    }
}

TEST_F(VexpServices, ConstValueWideReadsTheTrueValue)
{
    const struct {
        int32_t code;
        uint32_t low, high;
        double value;
    } cases[] = {
        {ATTR_SIGNED_INT_1, 0xFF, 0, -1.0},
        {ATTR_UNSIGNED_INT_1, 0xFF, 0, 255.0},
        {ATTR_SIGNED_INT_2, 0x8000, 0, -32768.0},
        {ATTR_UNSIGNED_INT_2, 0xFFFF, 0, 65535.0},
        {ATTR_SIGNED_INT_4, 0xFFFFFFFEu, 0xFFFFFFFFu, -2.0},
        {ATTR_UNSIGNED_INT_4, 0xFFFFFFFEu, 0, 4294967294.0},
        /* 64-bit: low word 1, high word 2 is 2^33 + 1, not 2^32 + 2 */
        {ATTR_SIGNED_INT_8, 1, 2, 8589934593.0},
        {ATTR_SIGNED_INT_8, 0xFFFFFFFFu, 0xFFFFFFFFu, -1.0},
        {ATTR_SIGNED_INT_8, 0, 0x80000000u, -9223372036854775808.0},
        {ATTR_UNSIGNED_INT_8, 5, 0, 5.0},
        {ATTR_UNSIGNED_INT_8, 0, 1, 4294967296.0},
    };
    for (const auto& c : cases) {
        ILNode* n = IL_NewNode(IL_CONST);
        const TypePair t = PE_TypeOfCode(c.code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(c.code, c.low, c.high));
        EXPECT_EQ(VectorExpand_ConstValueWide(n), c.value) << Attr_CodeName(c.code) << " " << c.low << " " << c.high;
    }
}

bool IsTemp(const ILNode* n) { return IL_Kind(n) == IL_TEMP; }

TEST_F(VexpServices, TreeAnyLooksAtLeaves)
{
    EXPECT_FALSE(VectorExpand_TreeAny(nullptr, IsTemp));
    EXPECT_TRUE(VectorExpand_TreeAny(leaf(IL_TEMP), IsTemp));
    ILNode* deep = binary(IL_ADD, VectorExpand_IndexConst(1), binary(IL_ADD, VectorExpand_IndexConst(2), leaf(IL_TEMP)));
    EXPECT_TRUE(VectorExpand_TreeAny(deep, IsTemp));
    ILNode* none = binary(IL_ADD, VectorExpand_IndexConst(1), VectorExpand_IndexConst(2));
    EXPECT_FALSE(VectorExpand_TreeAny(none, IsTemp));
}

} // namespace
