/* Bound, size and shape inquiries expanded inline. */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "MEM/mem_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "SubscriptExpand/subscript_expand.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_lib_call.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct VexpLibCall : IrFixture {
    std::vector<std::vector<unsigned char>> records;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    }
    void TearDown() override
    {
        SubscriptExpand_ResetUnit();
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    DictSymbol* symbol(const char* name)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
        s->Ident = Dict_NewIdent(name);
        return s;
    }
    /* An array of 4-byte elements; per record {lower, upper}, record 1 (the last
     * declared dimension) first. */
    DictSymbol* array(const char* name, std::vector<std::array<intptr_t, 2>> dims)
    {
        records.emplace_back(sizeof(ArrayDict) + dims.size() * sizeof(ArrayDimension), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = (int32_t)dims.size();
        intptr_t multiplier = 4, count = 1;
        for (size_t k = dims.size(); k-- > 0;) {
            const intptr_t extent = dims[k][1] - dims[k][0] + 1;
            a->Dims[k] = {0, multiplier, dims[k][1], dims[k][0], extent};
            multiplier *= extent;
            count *= extent;
        }
        a->TotalNumOfElems = count;
        DictSymbol* s = symbol(name);
        s->TypeInfo |= TI_IS_ARRAY;
        s->Array = a;
        return s;
    }
    static ILNode* arrayed(ILNode* n)
    {
        const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY);
        return n;
    }
    /* target = routine(a [, dim]) with a passed by address */
    ILNode* inquiry(ILNode* target, const char* routine, DictSymbol* a, ILNode* dim)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (ILNode* v : {arrayed(PE_MakeIdOfSymbol(a)), dim}) {
            ILNode* arg = IL_NewNode(IL_ARG);
            if (v) {
                IL_CopyNodeType(arg, v);
                IL_SetOperand(arg, 1, v);
            }
            IL_ListAppend(list, arg);
        }
        IL_SetWord32(IL_ListFirst(list), PE_WORD_ARG_FLAGS, ARG_IS_PASSED_BY_REF);
        ILNode* call = IL_NewNode(IL_LIB_CALL);
        IL_SetOperand(call, 1, list);
        DictSymbol* r = symbol(routine);
        IL_SetOperand(call, 2, PE_MakeIdOfSymbol(r));
        ILNode* s = IL_NewNode(IL_ASSIGN);
        IL_SetOperand(s, 1, target);
        IL_SetOperand(s, 2, call);
        BBlock_InsertStmt(nullptr, s, pro, 0);
        return s;
    }
    static std::string text(const ILNode* n)
    {
        if (!n)
            return "-";
        switch (IL_Kind(n)) {
        case IL_CONST: return std::to_string((int64_t)VectorExpand_ConstValueWide(n));
        case IL_TEMP: return "t";
        case IL_ID:
        case IL_ARRAY_BASE: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "?";
        }
        case IL_ASSIGN: return text(IL_Op(n, 1)) + " = " + text(IL_Op(n, 2));
        case IL_ADD: return "(" + text(IL_Op(n, 1)) + " + " + text(IL_Op(n, 2)) + ")";
        case IL_SUB: return "(" + text(IL_Op(n, 1)) + " - " + text(IL_Op(n, 2)) + ")";
        case IL_MUL: return "(" + text(IL_Op(n, 1)) + " * " + text(IL_Op(n, 2)) + ")";
        case IL_SUBSCRIPT_INDEX: return text(IL_Op(n, 1)) + "(" + text(IL_ListFirst(IL_Op(n, 2))) + ")";
        default: return IL_KindTable[IL_Kind(n)].name;
        }
    }
    std::string statements() const
    {
        std::string r;
        for (BBlock* b = pro; b && b != epi; b = b->Sequence)
            if (b->Stmt)
                for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
                    r += text(IL_Op(h, 1)) + "; ";
        return r;
    }
    ILNode* section(DictSymbol* b)
    {
        ILNode* triplet = IL_NewNode(IL_TRIPLET);
        IL_SetOperand(triplet, 1, VectorExpand_IndexConst(1));
        IL_SetOperand(triplet, 2, VectorExpand_IndexConst(2));
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(list, triplet);
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, b);
        ILNode* s = arrayed(IL_NewNode(IL_SUBSCRIPT_INDEX));
        IL_SetOperand(s, 1, base);
        IL_SetOperand(s, 2, list);
        return s;
    }
};

/* a(2:5, 0:3): LBOUND, UBOUND, SIZE with a constant DIM or none. */
TEST_F(VexpLibCall, InquiriesOfAKnownShape)
{
    const struct {
        const char* routine;
        int64_t dim; /* 0: absent */
        bool array_result;
        const char* expected;
    } cases[] = {
        {"_tk_lbound", 1, false, "x = 2; "},
        {"_tk_lbound", 2, false, "x = 0; "},
        {"_tk_ubound", 2, false, "x = 3; "},
        {"_tk_size", 1, false, "x = 4; "},
        {"_tk_size", 0, false, "x = 16; "},
    };
    for (const auto& c : cases) {
        DictSymbol* a = array("a", {{0, 3}, {2, 5}});
        DictSymbol* x = symbol("x");
        ILNode* s = inquiry(PE_MakeIdOfSymbol(x), c.routine, a, c.dim ? VectorExpand_IndexConst(c.dim) : nullptr);
        VectorExpand_ExpandLibCall(s);
        EXPECT_EQ(statements(), c.expected) << c.routine << " DIM " << c.dim;
        TearDown();
        SetUp();
    }
}

TEST_F(VexpLibCall, LowerBoundsWithoutDimFillTheResult)
{
    DictSymbol* a = array("a", {{0, 3}, {2, 5}});
    ILNode* s = inquiry(section(array("b", {{1, 2}})), "_tk_lbound", a, nullptr);
    VectorExpand_ExpandLibCall(s);
    const std::string got = statements();
    EXPECT_NE(got.find("= 2; "), std::string::npos) << got;
    EXPECT_NE(got.find("= 0; "), std::string::npos) << got;
    EXPECT_LT(got.find("= 2; "), got.find("= 0; ")) << "the first declared dimension first: " << got;
}

TEST_F(VexpLibCall, RunTimeDimBranchesAndReportsOtherValues)
{
    DictSymbol* a = array("a", {{0, 3}, {2, 5}});
    DictSymbol* x = symbol("x");
    ILNode* dim = PE_MakeIdOfSymbol(symbol("k"));
    ILNode* s = inquiry(PE_MakeIdOfSymbol(x), "_tk_ubound", a, dim);
    VectorExpand_ExpandLibCall(s);
    EXPECT_EQ(statements(), "SWITCH; x = 3; x = 5; LIB_CALL; ");
    ILNode* sw = BBlock_GetEndStmt(pro, 0);
    ASSERT_EQ(IL_Kind(sw), IL_SWITCH);
    EXPECT_EQ(BBlock_NumSucc(pro), 3) << "two DIM values and the report";
}

} // namespace
