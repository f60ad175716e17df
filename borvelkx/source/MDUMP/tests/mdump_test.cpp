/* The MIL dump: node lines, type attributes and the per-kind details. */
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "MDUMP/mdump.h"
#include "ParamExpand/mil_fields.h"

namespace {

constexpr uint32_t kInt = ATTR_KIND_INTEGER, kFloat = ATTR_KIND_FLOAT;

struct MdumpTest : IrFixture {
    static std::string dump(const ILNode* n)
    {
        testing::internal::CaptureStdout();
        MDUMP_DumpNode(n, "");
        return testing::internal::GetCapturedStdout();
    }
    static ILNode* typed(int kind, uint32_t attribute, uint32_t type_code)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, attribute, type_code);
        return n;
    }
    static uint32_t sized(int size, bool is_signed) { return ((uint32_t)size << 20) | (is_signed ? 2u : 0u); }
};

TEST_F(MdumpTest, TypeAttributes)
{
    const struct {
        uint32_t attribute, type_code;
        const char* expected;
    } cases[] = {
        {sized(4, true), ATTR_KIND_INTEGER, "+ ADD[S4]\n"},
        {sized(2, false), kInt | TYPECODE_IS_CONSTANT | TYPECODE_IS_POINTER, "+ ADD[ConstPtr][U2]\n"},
        {sized(2, false), kInt | TYPECODE_IS_STRUCTURE, "+ ADD[Struct]\n"},
        {sized(3, true), ATTR_KIND_INTEGER, "+ ADD[SERROR]\n"},
        {sized(1, false), kInt | TYPECODE_IS_XMEMORY, "+ ADD[U1][IsX]\n"},
        {1, ATTR_KIND_FLOAT, "+ ADD[F8]\n"},
        {1, kFloat | TYPECODE_IS_CONSTANT, "+ ADD[ConstF8]\n"},
        {0xFFFFFFFEu, ATTR_KIND_STRING, "+ ADD (StringByteSize=VARIABLE_SIZE)\n"},
        {12, ATTR_KIND_STRING, "+ ADD (StringByteSize=12)\n"},
        {1, ATTR_KIND_COMPLEX, "+ ADD (ComplexByteSize=DOUBLE)\n"},
        {sized(4, true) | 1u | (5u << 4) | (2u << 12), kInt | TYPECODE_CAST_IS_DELETED,
         "+ ADD[S4](IsSizedAndScaled ) (NumOfDigits=5, NumOfFractionDigits=2)(Flags=(CastIsDelete ))\n"},
        {sized(2, true), ATTR_KIND_FIXED, "+ ADD[FIX2]\n"},
    };
    for (const auto& c : cases) {
        ILNode* add = typed(IL_ADD, c.attribute, c.type_code);
        const std::string out = dump(add);
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.expected) << c.expected;
    }
}

TEST_F(MdumpTest, TreesAndKindDetails)
{
    EXPECT_EQ(dump(nullptr), "+ NULL\n");
    ILNode* assign = binary(IL_ASSIGN, typed(IL_ADD, sized(4, true), ATTR_KIND_INTEGER),
                            typed(IL_ADD, sized(4, true), ATTR_KIND_INTEGER));
    EXPECT_EQ(dump(assign), "+ ASSIGN\n| + ADD[S4]\n| | + NULL\n| | + NULL\n| + ADD[S4]\n| | + NULL\n| | + NULL\n");

    ILNode* arg = typed(IL_ARG, sized(4, true), ATTR_KIND_INTEGER);
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, ARG_IS_USED | ARG_IS_DEFD);
    Arg_SetLocation(arg, 8);
    Arg_SetRegNo(arg, 6);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_SetHeader(list, IL_Header(list) | ARG_LIST_HAS_RETURN_TYPE);
    ArgList_SetStackSize(list, 16);
    IL_ListAppend(list, arg);
    EXPECT_EQ(dump(list), "+ ARG_LIST (Flags=( HasReturnType )) (ArgListStackSize=16)\n"
                          "| + ARG[S4] (Flags=( IsUsed IsDefd ))(Location=8)(ArgRegNo=6)\n| | + NULL\n");
    ILNode* empty = IL_NewNode(IL_ARG_LIST);
    EXPECT_EQ(dump(empty), "+ ARG_LIST(ArgListStackSize=0)\n");

    ILNode* comp = typed(IL_COMP, sized(4, true), ATTR_KIND_INTEGER);
    IL_SetWord32(comp, 3, 6);
    EXPECT_EQ(dump(comp).substr(0, 29), "+ COMP[S4] (Condition=error)\n");
    ILNode* barrier = IL_NewNode(IL_BARRIER);
    EXPECT_EQ(dump(barrier).substr(0, dump(barrier).find('\n')),
              "+ BARRIERこのノードは、只今サポートされておりません!!");
}

TEST_F(MdumpTest, Int64ToStringRing)
{
    EXPECT_STREQ(int64toString(-1, "X"), "FFFFFFFFFFFFFFFF");
    EXPECT_STREQ(int64toString(-1, "d"), "-1");
    EXPECT_STREQ(int64toString(8, "o"), "10");
    EXPECT_STREQ(int64toString(1, "lx"), "error in MDUMP/MIL/int64toString()");
    const char* first = int64toString(1, "d");
    for (int i = 0; i < 15; ++i)
        int64toString(2, "d");
    EXPECT_EQ(int64toString(3, "d"), first) << "the 17th call reuses the first buffer";
    uint32_t one = 1;
    testing::internal::CaptureStdout();
    MDUMP_PrintHexWord(&one);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0x01000000");
}

} // namespace
