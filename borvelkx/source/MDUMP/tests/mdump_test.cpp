/* The MIL dump: node lines, type attributes and the per-kind details. */
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/il_make.h"
#include "MDUMP/il_field_table.h"
#include "MDUMP/mdump.h"
#include "platform/mbcs.h"
#include <cstring>
#include <memory>
#include <vector>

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
              Plat_ToShiftJis("+ BARRIERこのノードは、只今サポートされておりません!!"));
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

/* A constant symbol with room for its value bytes. */
struct ConstBox {
    alignas(8) unsigned char bytes[sizeof(Csym) + 512] = {};
    Csym* c = reinterpret_cast<Csym*>(bytes);
    ConstBox(int type, int kind, std::vector<unsigned char> value)
    {
        c->TypeWord = (uint32_t)(type & 0x1F) | (uint32_t)kind << 5;
        c->ByteSize = (int32_t)value.size();
        std::memcpy(c->ConstValue, value.data(), value.size());
    }
};

std::string ConstText(const Csym* c)
{
    testing::internal::CaptureStdout();
    MDUMP_PrintConstValue(c);
    return testing::internal::GetCapturedStdout();
}

TEST(MdumpValue, ConstantValues)
{
    const struct {
        int type, kind;
        std::vector<unsigned char> value;
        const char* expected;
    } cases[] = {
        {1, 0, {1, 0, 0, 0}, " 0x00000001"},
        {1, 0, {0xFF}, " 0xFF"},
        {1, 0, {}, " 0x"},
        {8, 0, {0xFF, 0xFF}, "0xFFFFFFFF"},
        {8, 0, {1, 0}, "0x0001"},
        {9, 0, {1, 0, 0, 0, 0, 0, 0, 0x80}, "0x8000000000000001"},
        {6, 1, {'h', 'i', 0}, " hi"},
        {1, 1, {1, 0, 0, 0}, ""},
        {6, 2, {'x'}, "--"},
        {6, 0, {'a', 0x01, 'b'}, "a?b"},
        {5, 0, {0xCD, 0xCC, 0xCC, 0x3D}, " 0.1"},
        {5, 0, std::vector<unsigned char>(12), ""},
        {7, 0, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, " (1,2)"},
        {0, 0, {1}, "  Error Csymbol_Type!\n"},
        {12, 0, {1}, "  Error Csymbol_Type!\n"},
    };
    for (const auto& t : cases) {
        ConstBox box(t.type, t.kind, t.value);
        EXPECT_EQ(ConstText(box.c), t.expected) << "type " << t.type << " kind " << t.kind;
    }
    EXPECT_EQ(ConstText(nullptr), "undefined\n");
    ConstBox text(6, 0, std::vector<unsigned char>(300, 'z'));
    const std::string out = ConstText(text.c);
    EXPECT_EQ(out, std::string(257, 'z') + "\n" + std::string(43, 'z')) << "a line end after position 256";
}

struct MdumpSymbolTest : MdumpTest {
    DictSymbol* symbol(const char* name, int kind, int klass)
    {
        symbols.push_back(std::make_unique<DictSymbol>());
        DictSymbol* s = symbols.back().get();
        const size_t n = std::strlen(name);
        auto* id = static_cast<DictIdent*>(std::calloc(1, sizeof(DictIdent) + n));
        id->length = (int32_t)n;
        std::memcpy(id->text, name, n);
        idents.push_back(id);
        s->Ident = id;
        Sym_SetKind(s, kind);
        Sym_SetClass(s, klass);
        return s;
    }
    void TearDown() override
    {
        for (DictIdent* id : idents)
            std::free(id);
        MdumpTest::TearDown();
    }
    std::vector<DictIdent*> idents;
    std::vector<std::unique_ptr<DictSymbol>> symbols;
    static std::string summary(const DictSymbol* s)
    {
        testing::internal::CaptureStdout();
        MDUMP_PrintSymbolSummary(s);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(MdumpSymbolTest, SymbolSummary)
{
    DictSymbol* x = symbol("x", KIND_OBJECT, CLASS_AUTO);
    x->Location = 8;
    x->Boundary = 4;
    x->GlobalRegister = 3;
    EXPECT_EQ(summary(x), " [Name: x](kind:obj,class:auto)(loc:8)(boundary=4)[R3]\n");
    DictSymbol* e = symbol("e", KIND_ENTRY, CLASS_FORMAL_EXTERN);
    e->TypeInfo |= TI_IS_BIT_FIELD | TI_ADDRESS_IS_TAKEN | TI_IS_COMPILER_GENERATED;
    e->BitOffset = 3;
    e->ExtraFlags = EF_BIT_ORDER | (2u << EF_PACK_SHIFT);
    e->GlobalRegister = 33;
    EXPECT_EQ(summary(e), " [Name: e](kind:etc,class:etc)(loc:0)(bit_offset:3)(B_loc:0)(B_off:0)(address_ref)"
                          "(boundary=0)[DR1][BitOrder][Pack2][C-gen]\n");
    e->GlobalRegister = 16;
    EXPECT_NE(summary(e).find("[FR0]"), std::string::npos);
    EXPECT_EQ(summary(nullptr), "\n");

    /* a long name is printed whole, without overrunning anything */
    const std::string long_name(300, 'n');
    DictSymbol* big = symbol(long_name.c_str(), KIND_FUNCTION, CLASS_EXTERN_DEF);
    EXPECT_EQ(MDUMP_SymbolName(big), long_name);
    EXPECT_EQ(summary(big), " [Name: " + long_name + "](kind:func,class:e_def)(loc:0)(boundary=0)\n");
}

TEST_F(MdumpTest, DeepAndCyclicTreesEnd)
{
    /* 300 levels: every line fits its prefix, and the levels below the
     * deepest printable one are summed up in one line */
    ILNode* root = typed(IL_MINUS, sized(4, true), ATTR_KIND_INTEGER);
    ILNode* at = root;
    for (int i = 1; i < 300; ++i) {
        ILNode* next = typed(IL_MINUS, sized(4, true), ATTR_KIND_INTEGER);
        IL_SetOp(at, 1, next);
        at = next;
    }
    std::string out = dump(root);
    EXPECT_NE(out.find("... (deeper levels are not printed)"), std::string::npos);
    size_t longest = 0, lines = 0;
    for (size_t from = 0, nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1, ++lines)
        longest = std::max(longest, nl - from);
    EXPECT_LT(longest, 512u + 64u) << "the prefix stops growing at the deepest printed level";
    EXPECT_LT(lines, 300u);

    /* a node that is its own operand, and a list whose links run in a circle */
    ILNode* self = typed(IL_ADD, sized(4, true), ATTR_KIND_INTEGER);
    IL_SetOp(self, 1, self);
    out = dump(self);
    EXPECT_EQ(out, "+ ADD[S4]\n| + ADD ... (cycle: the node is its own ancestor)\n| + NULL\n");

    ILNode* list = IL_NewNode(IL_STMT_LIST);
    ILNode* a = IL_NewNode(IL_STMT_HEAD);
    ILNode* b = IL_NewNode(IL_STMT_HEAD);
    ILNode* c = IL_NewNode(IL_STMT_HEAD);
    IL_ListAppend(list, a);
    IL_ListAppend(list, b);
    IL_ListAppend(list, c);
    IL_SetListLast(list, nullptr);            /* the walk cannot stop at the last element */
    IL_SetLinkNext(IL_LinkOf(c), a);          /* and c leads back to a */
    out = dump(list);
    EXPECT_LT(out.size(), 400u) << out;
    EXPECT_NE(out.find("(cycle: the list leads back"), std::string::npos) << out;
}

TEST_F(MdumpTest, InvalidKindLine)
{
    ILNode* n = IL_NewNode(IL_ADD);
    IL_SetHeader(n, (IL_Header(n) & ~0x3FFu) | 300u);
    EXPECT_EQ(dump(n), Plat_ToShiftJis("ノードコードが不正である\n"));
}

TEST_F(MdumpTest, MilOperandKinds)
{
    ILNode* sw = IL_NewNode(IL_SWITCH);
    EXPECT_EQ(dump(sw).substr(0, dump(sw).find('\n') + 1), "+ SWITCH (Flags=( none ))\n");
    ILField_Set(sw, FLD_RequiresRangeCheck, 1);
    EXPECT_EQ(dump(sw).substr(0, dump(sw).find('\n') + 1), "+ SWITCH (Flags=( RequiresRangeCheck ))\n");

    ILNode* param = typed(IL_PARAM, sized(4, true), ATTR_KIND_INTEGER);
    for (ILFieldId f : {FLD_ParamIsPassedByRef, FLD_ParamIsUsed, FLD_ParamIsDefd, FLD_NoExtentedPrecisionForIO})
        ILField_Set(param, f, 1);
    ILField_Set(param, FLD_ArgType, -1);
    EXPECT_EQ(dump(param), "+ PARAM[S4]| " "               "
                           " (Flags=( ParamIsPassedByRef ParamIsUsed ParamIsDefd NoExtentedPrecisionForIO ), "
                           "ArgType=error)  (StructSymbolLink : NULL)\n| + NULL\n");

    ILNode* ind = typed(IL_INDIRECT, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(ind, FLD_IsAlignedDouble, 1);
    ILField_Set(ind, FLD_IndirectBitOffset, 2);
    ILField_Set(ind, FLD_IndirectBoundary, 4);
    ILField_Set(ind, FLD_indirectByteOffset, 12);
    EXPECT_EQ(dump(ind).substr(0, dump(ind).find('\n') + 1),
              "+ INDIRECT[S4] (IndirectBitOffset=2, IsAlignedDouble=TRUE , indirectByteOffset=0x0C000000 "
              "IndirectBoundary=4)\n");

    ILNode* bi = typed(IL_BYTE_INDEX, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(bi, FLD_ByteIndexByteOffset, -8);
    ILField_Set(bi, FLD_ByteIndexIsCoalesced, 1);
    EXPECT_EQ(dump(bi).substr(0, dump(bi).find("| +")),
              "+ BYTE_INDEX[S4] (ByteIndexByteOffset=-8 ,ByteIndexBoundary=0)\n(ByteIndexIsCoalesced)\n");

    ILNode* sl = IL_NewNode(IL_STMT_LIST);
    EXPECT_EQ(dump(sl), "+ STMT_LIST (StmtListBBLink : -1)\n");
    ILNode* ldl = IL_NewNode(IL_LABEL_DEF_LIST);
    EXPECT_EQ(dump(ldl), "+ LABEL_DEF_LIST   (LabelDefListBBlink : [0x00000000] : -1)\n");
    ILNode* pl = IL_NewNode(IL_PARAM_LIST);
    ILField_Set(pl, FLD_ParamListKind, 5);
    EXPECT_EQ(dump(pl), "+ PARAM_LIST (Kind=error)\n");
    ILNode* info = IL_NewNode(IL_INFO_LIST);
    ILField_Set(info, FLD_InfoKind, 1);
    EXPECT_EQ(dump(info).substr(0, dump(info).find('\n') + 1),
              "+ INFO_LIST (Flags=( none ), InfoKind=LOOPNDEF, OptionSymbol : NULL, OptionStrings : NULL)\n");
    ILNode* temp = typed(IL_TEMP, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(temp, FLD_TempNo, 7);
    ILField_Set(temp, FLD_TempIsForCallNest, 1);
    EXPECT_EQ(dump(temp), "+ TEMP[S4] (TempNo=7)(TempIsForCallNest)\n");
    ILNode* opt = typed(IL_OPT_TEMP, sized(4, true), ATTR_KIND_INTEGER);
    EXPECT_EQ(dump(opt), "+ OPT_TEMP[S4]\n");
    RefPoint r{};
    r.SymbolWord = 9;
    r.LilSymbol = 1;
    IL_SetWordPtr(opt, IL_WORD_REFPOINT, &r);
    EXPECT_EQ(dump(opt), "+ OPT_TEMP[S4] (TempNo : 9 ) (IsUsedInVP)\n\n");

    ConstBox one(1, 0, {1, 0, 0, 0});
    ILNode* c = typed(IL_CONST, sized(4, true), ATTR_KIND_INTEGER);
    IL_SetWordPtr(c, IL_WORD_SYMBOL, one.c);
    EXPECT_EQ(dump(c), "+ CONST[S4] [value :  0x00000001][INT][loc:0][sec:0]\n");
}

TEST_F(MdumpTest, LilOperandKinds)
{
    ILNode* id = typed(IL_LIL_ID, sized(4, true), ATTR_KIND_INTEGER);
    const std::string pad = "| " + std::string(15, ' ');
    EXPECT_EQ(dump(id), "+ LIL_ID[S4]" + pad + "(LilIdRequiredRegNo =UNDEFINED , LilIdSymbolLink : NULL)\n");
    ILField_Set(id, FLD_LilIdRequiredRegNo, 61);
    ILField_Set(id, FLD_LilIdRequiredRegPart, 1);
    EXPECT_EQ(dump(id), "+ LIL_ID[S4]" + pad +
                            "(LilIdRequiredRegNo =DR2 ,LilIdRequiredRegPart =REG_RIGHT, LilIdSymbolLink : NULL)\n");
    ILField_Set(id, FLD_LilIdRequiredRegNo, 68);
    EXPECT_EQ(dump(id), "+ LIL_ID[S4]" + pad + "(LilIdRequiredRegNo =FR0 , LilIdSymbolLink : NULL)\n");

    ILNode* t = typed(IL_LIL_TEMP, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(t, FLD_LilTempRequiredRegNo, 64);
    ILField_Set(t, FLD_LilTempRequiredRegPart, 2);
    ILField_Set(t, FLD_IsGlobalTmp, 1);
    ILField_Set(t, FLD_IsLastRef, 1);
    ILField_Set(t, FLD_LilTempNo, -3);
    EXPECT_EQ(dump(t), "+ LIL_TEMP[S4]" + pad +
                           " (LilTempRequiredRegNo =DR8, LilTempRequiredRegPart =error, Flags=( IsGlobalTmp IsLastRef "
                           "), LilTempNo=-3)\n");

    ILNode* be = IL_NewNode(IL_BRANCH_ENTRY);
    ILField_Set(be, FLD_BranchEntryLabelNo, 5);
    ILField_Set(be, FLD_BranchEntryValue, 1);
    EXPECT_EQ(dump(be).substr(0, dump(be).find('\n') + 1),
              "+ BRANCH_ENTRY (BranchEntryLabelNo=5, BranchEntryValue =0x01000000)\n");
    ILNode* head = IL_NewNode(IL_LIL_STMT_HEAD);
    ILField_Set(head, FLD_LilStmtNo, 4);
    EXPECT_EQ(dump(head).substr(0, dump(head).find('\n') + 1),
              "+ LIL_STMT_HEAD (LilStmtNo=4, LilOptLink : NULL : Flags=( none ))\n");
    ILNode* ot = typed(IL_LIL_OPT_TEMP, sized(4, true), ATTR_KIND_INTEGER);
    EXPECT_EQ(dump(ot), "+ LIL_OPT_TEMP[S4]" + pad + " (ExtRefPoint : NULL)" + pad + "\n");
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

TEST_F(MdumpTest, LilOperationKinds)
{
    const std::string pad = "| " + std::string(15, ' ');
    ILNode* reg = IL_NewNode(IL_REG);
    ILField_Set(reg, FLD_RegNo, 61);
    ILField_Set(reg, FLD_RegPart, 1);
    EXPECT_EQ(dump(reg), "+ REG (RegNo=DR2, RegPart=REG_RIGHT)\n");
    ILField_Set(reg, FLD_RegNo, 59);
    EXPECT_EQ(dump(reg), "+ REG (RegNo=DBR)\n");
    ILField_Set(reg, FLD_RegNo, 102);
    EXPECT_EQ(dump(reg), "+ REG (RegNo=error)\n");

    ILNode* imm = IL_NewNode(IL_IMMEDIATE);
    IL_SetWord(imm, 2, (uintptr_t)((1ull << 32) + 1));
    ILField_Set(imm, FLD_KindOfImmediate, 8);
    ILField_Set(imm, FLD_ImmediateLabelNo, 12);
    EXPECT_EQ(dump(imm), "+ IMMEDIATE( KindOfImmediate=LABEL_NO ,FieldSelector=FULL_PART, NeedRevise=NOT_REVISE, "
                         "ImmediateValue=1 ,BaseLabelNo=0, Flags=( none ), ImmediateLabelNo=12 )\n");
    ILField_Set(imm, FLD_KindOfImmediate, 7);
    IL_SetWordPtr(imm, 4, nullptr);
    ILField_Set(imm, FLD_FieldSelector, 12);
    EXPECT_EQ(dump(imm), "+ IMMEDIATE( KindOfImmediate=EXTERN_AREA ,FieldSelector=error, NeedRevise=NOT_REVISE, "
                         "ImmediateValue=1 ,BaseLabelNo=0, Flags=( none ), ImmediateSymbolLink : NULL)\n");

    ILNode* load = typed(IL_LOAD, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(load, FLD_LoadByteSize, 2);
    EXPECT_EQ(FirstLine(dump(load)), "+ LOAD[S4] (LoadByteSize=2, LoadCompleter=NO_COMPLETER)\n");
    ILField_Set(load, FLD_IsSignExtended, 1);
    EXPECT_EQ(FirstLine(dump(load)),
              "+ LOAD[S4] (LoadByteSize=2, LoadCompleter=NO_COMPLETER, Flags=( IsSignExtended ))\n");

    ILNode* sub = typed(IL_INT_SUB, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(sub, FLD_IntSubCondition, 30);
    EXPECT_EQ(FirstLine(dump(sub)), "+ INT_SUB[S4] (IntSubCondition=error)\n");
    ILField_Set(sub, FLD_IntSubCondition, 9);
    ILField_Set(sub, FLD_IntSubTrapsOverflow, 1);
    EXPECT_EQ(FirstLine(dump(sub)), "+ INT_SUB[S4] (IntSubCondition=INT_NE, Flags=( IntSubTrapsOverflow ))\n");

    ILNode* ext = typed(IL_EXTRACT, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(ext, FLD_ExtractBitLength, 5);
    EXPECT_EQ(FirstLine(dump(ext)),
              "+ EXTRACT[S4]" + pad + "( ExtractCondition=INT_NEVER ,ExtractBitLength=5, Flags=( none )\n");

    ILNode* call = typed(IL_MACHINE_CALL, sized(4, true), ATTR_KIND_INTEGER);
    EXPECT_EQ(FirstLine(dump(call)), "+ MACHINE_CALL[S4] (KindOfFunc=FUNC_MILLI_CODE, MilliCodeName=)\n");

    ILNode* dsp = typed(IL_DSP, sized(4, true), ATTR_KIND_FIXED);
    IL_SetHeader(dsp, IL_Header(dsp) | 1u << 25 | 1u << 26); /* saturating and circular */
    ILField_Set(dsp, FLD_DspByteSize, 4);
    ILField_Set(dsp, FLD_DspCode, 2);
    ILField_Set(dsp, FLD_CompCode, 7);
    EXPECT_EQ(FirstLine(dump(dsp)),
              Plat_ToShiftJis("+ DSP [Saturate] [FIX4] (DspCode=DSP_COMP) (CompCode=不正なCompCode) (DspByteSize=4)\n"));
    ILField_Set(dsp, FLD_DspByteSize, 6);
    ILField_Set(dsp, FLD_DspCode, 0);
    EXPECT_EQ(FirstLine(dump(dsp)),
              Plat_ToShiftJis("+ DSP [Saturate] [DSP SIZE ERROR] (DspCode=不正なDSPコード種別) (DspByteSize=6)\n"));
}

TEST_F(MdumpTest, SecondGroupAndCallKinds)
{
    /* the unit XOR of the second level of a tree */
    ILNode* x = typed(IL_UNIT_XOR, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(x, FLD_UnitXorCondition, 9);
    ILField_Set(x, FLD_UnitXorUsesC_B, 1);
    ILNode* top = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(top, 1, x);
    const std::string out = dump(top);
    EXPECT_NE(out.find("\n| + UNIT_XOR[S4]| | " + std::string(15, ' ') +
                       " (UnitXorCondition=INT_NE, Flags=( UnitXorUsesC_B ))\n"),
              std::string::npos)
        << out;

    ILNode* call = typed(IL_CALL, sized(4, true), ATTR_KIND_INTEGER);
    EXPECT_EQ(FirstLine(dump(call)), "+ CALL[S4]\n");
    ILField_Set(call, FLD_CallIsInline, 1);
    ILField_Set(call, FLD_CallArgNumber, 2);
    EXPECT_EQ(FirstLine(dump(call)), "+ CALL[S4]( CallIsInline CallArgNumber=2)\n");
    ILField_Set(call, FLD_CallAsmSeekOffset, 120);
    ILField_Set(call, FLD_CallAsmSize, 16);
    EXPECT_EQ(FirstLine(dump(call)), "+ CALL[S4]( CallIsInline CallArgNumber=2CallAsmSeekOffset=120CallAsmSize=16)\n");

    ILNode* pragma = IL_NewNode(IL_PRAGMA);
    EXPECT_EQ(dump(pragma), "+ PRAGMA (Flags=( none ))\n (PragmaKindString : NULL)\n");
    ILNode* cond = IL_NewNode(IL_CONDITIONAL);
    ILField_Set(cond, FLD_CompCondition, 8);
    ILField_Set(cond, FLD_Prediction, 1);
    EXPECT_EQ(FirstLine(dump(cond)), "+ CONDITIONAL ( CompCondition=error, CountCondition=ZERO, Prediction=TAKEN )\n");
    ILNode* vr = typed(IL_VECTOR_REG, sized(4, true), ATTR_KIND_INTEGER);
    ILField_Set(vr, FLD_VectorRegNo, 127);
    EXPECT_NE(dump(vr).find("( VectorRegNo=VMR30 )"), std::string::npos);
    ILNode* mw = IL_NewNode(IL_MOVE_WSW);
    EXPECT_EQ(FirstLine(dump(mw)), "+ MOVE_WSW (MoveToWSW=( FALSE ))\n");
    ILNode* reg = IL_NewNode(IL_OPT_REG);
    IL_SetNodeType(reg, sized(4, true), ATTR_KIND_INTEGER);
    const std::string pad = "| " + std::string(15, ' ');
    EXPECT_EQ(dump(reg), "+ OPT_REG[S4]" + pad + " (ExtRefPoint : NULL)" + pad + "\n");
}

TEST(MdumpFields, TableIsConsistent)
{
    for (int i = 0; i < FLD_COUNT; ++i) {
        const ILFieldDesc& d = IL_FieldTable[i];
        EXPECT_NE(d.kinds[0], 0) << d.name;
        EXPECT_GE(d.word, 1) << d.name;
        EXPECT_LE(d.shift + d.width, 32) << d.name;
        EXPECT_TRUE(d.form == ILFieldForm::Bits || d.width == 32) << d.name;
    }
}

/* The IL-as-C writer and its reader name their attributes by the node dump's
 * field descriptors: each one's field belongs to the attribute's kind, and no
 * two attributes of a kind share a field's bits. */
TEST(MdumpFields, WriterAndReaderUseTheTable)
{
    for (size_t i = 0; i < ILMakeAttrCount; ++i) {
        const ILMakeAttr& a = ILMakeAttrTable[i];
        const ILFieldDesc& d = IL_FieldTable[a.field];
        bool owned = false;
        for (int16_t k : d.kinds)
            owned = owned || k == a.kind;
        EXPECT_TRUE(owned) << a.key << " reads " << d.name;
        for (size_t j = 0; j < i; ++j) {
            const ILMakeAttr& b = ILMakeAttrTable[j];
            if (b.kind != a.kind || b.mil != a.mil)
                continue;
            const ILFieldDesc& e = IL_FieldTable[b.field];
            const bool overlap = e.word == d.word && e.shift < d.shift + d.width && d.shift < e.shift + e.width;
            EXPECT_FALSE(overlap) << a.key << " and " << b.key;
        }
    }
}

} // namespace
