/* Layout of array temporaries, origins, descriptors and full sections. */
#include <gtest/gtest.h>

#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct VexpMapArray : IrFixture {
    BBlock* body = nullptr;
    ILNode* anchor = nullptr;
    std::vector<std::vector<unsigned char>> records;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        PointerSize = 4;
        body = BBlock_New();
        anchor = IL_NewNode(IL_ASSIGN);
        BBlock_InsertStmt(nullptr, anchor, body, 0);
    }
    void TearDown() override
    {
        opt_vexp_mode64bit = opt_back_mode64bit = 0;
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    /* Records {flags, multiplier, upper, lower, extent}, record 1 first. */
    ArrayDict* record(std::vector<std::vector<intptr_t>> dims)
    {
        records.emplace_back(sizeof(ArrayDict) + dims.size() * sizeof(ArrayDimension), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = (int32_t)dims.size();
        for (size_t k = 0; k < dims.size(); ++k)
            a->Dims[k] = {(uint32_t)dims[k][0], dims[k][1], dims[k][2], dims[k][3], dims[k][4]};
        return a;
    }
    DictSymbol* array(int32_t code, ArrayDict* a)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(code));
        s->TypeInfo |= TI_IS_ARRAY;
        s->Array = a;
        return s;
    }
    int statements() const { return IL_ListLength(body->Stmt); }
};

/* Bounds (2:5, 3) of 4-byte elements: origin 24, element (3, 2) at base + 20. */
TEST_F(VexpMapArray, OriginOfAContiguousArray)
{
    ArrayDict* a = record({{0, 16, 3, 1, 3}, {0, 4, 5, 2, 4}});
    a->Flags = 1;
    VectorExpand_ComputeOrigin(a, anchor);
    EXPECT_EQ(a->RelativeVirtualOrigin, 24);
    EXPECT_EQ(a->Flags & 1, 0u);
    EXPECT_EQ(-a->RelativeVirtualOrigin + 2 * a->Dims[0].Multiplier + 3 * a->Dims[1].Multiplier, 20);
    EXPECT_EQ(statements(), 1);
}

/* A rank-2 temporary of 4-byte elements, extents 10 (declared first) and 20,
 * or n at run time for the first. */
TEST_F(VexpMapArray, LayoutOfTemporaries)
{
    ArrayDict* fixed = record({{0, 0, 0, 0, 20}, {0, 0, 0, 0, 10}});
    DictSymbol* t = array(ATTR_SIGNED_INT_4, fixed);
    VectorExpand_MapArray(t, anchor);
    EXPECT_EQ(fixed->Dims[1].Multiplier, 4);
    EXPECT_EQ(fixed->Dims[0].Multiplier, 40);
    EXPECT_EQ(fixed->TotalNumOfElems, 200);
    EXPECT_EQ(t->ByteOrBitSize, 800);
    EXPECT_EQ(fixed->RelativeVirtualOrigin, 44);
    EXPECT_EQ(fixed->Flags, 0u);
    EXPECT_FALSE(t->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH);
    EXPECT_EQ(statements(), 1);

    DictSymbol* n = VectorExpand_NewIntTemp();
    ArrayDict* runtime = record({{0, 0, 0, 0, 20}, {2, 0, 0, 0, (intptr_t)n}});
    DictSymbol* r = array(ATTR_SIGNED_INT_4, runtime);
    VectorExpand_MapArray(r, anchor);
    EXPECT_EQ(runtime->Dims[1].Multiplier, 4);
    ASSERT_TRUE(runtime->Dims[0].Flags & 1);
    EXPECT_EQ(runtime->TotalNumOfElems, 0);
    EXPECT_TRUE(runtime->Flags & 2);
    EXPECT_TRUE(r->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH);
    /* the multiplier temporary is assigned n × 4 before the anchor */
    const ILNode* assign = IL_Op(IL_ListFirst(body->Stmt), 1);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(assign, 1), IL_WORD_SYMBOL), (DictSymbol*)runtime->Dims[0].Multiplier);
    EXPECT_EQ(IL_Kind(IL_Op(assign, 2)), IL_MUL);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(IL_Op(assign, 2), 1), IL_WORD_SYMBOL), n);
}

/* A rank-3 descriptor with 4-byte index and pointer: 44 bytes, multipliers at
 * 8, 12, 16, extents at 20, 24, 28, lower bounds at 32, 36, 40. */
TEST_F(VexpMapArray, DescriptorLayout)
{
    ArrayDict* d = VectorExpand_NewDescriptorType(3, false);
    const DictSymbol* s = d->ArrayDescriptorSymbol;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ByteOrBitSize, 44);
    std::vector<int32_t> offsets;
    for (const DictSymbol* m = s->MemberList; m; m = m->Next)
        offsets.push_back(m->Location);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
    /* declared dimension 1 is record 3 */
    EXPECT_EQ(reinterpret_cast<DictSymbol*>(d->Dims[2].Multiplier)->Location, 8);
    EXPECT_EQ(reinterpret_cast<DictSymbol*>(d->Dims[0].LowerBound)->Location, 40);
    EXPECT_EQ(d->Flags, 3u);
    EXPECT_EQ(VectorExpand_NewDescriptorType(2, true)->ArrayDescriptorSymbol->ByteOrBitSize, 2 * (4 * 2 + 4));
    opt_vexp_mode64bit = 1;
    EXPECT_EXIT(VectorExpand_NewDescriptorType(1, false), ::testing::ExitedWithCode(11), "");
}

/* A whole array in an expression becomes a full section; passed to a call it
 * keeps its form. */
TEST_F(VexpMapArray, WholeArraysAsSections)
{
    DictSymbol* a = array(ATTR_SIGNED_INT_4, record({{0, 40, 5, 1, 5}, {0, 4, 10, 0, 11}}));
    auto name = [&] {
        ILNode* id = PE_MakeIdOfSymbol(a);
        return id;
    };
    ILNode* in_expression = name();
    ILNode* add = IL_NewNode(IL_ADD);
    IL_SetOp(add, 1, in_expression);
    IL_SetParent(in_expression, add);
    ILNode* section = VectorExpand_InsertSubscript(in_expression, in_expression);
    ASSERT_EQ(IL_Kind(section), IL_SUBSCRIPT_INDEX);
    EXPECT_EQ(IL_Op(add, 1), section);
    EXPECT_EQ(IL_Kind(IL_Op(section, 1)), IL_ARRAY_BASE);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(section, 1), IL_WORD_SYMBOL), a);
    std::vector<uint32_t> lowers;
    for (ILNode* t : IL_Elements(IL_Op(section, 2)))
        lowers.push_back(Csym_Low(IL_WordPtr<Csym>(IL_Op(t, 1), IL_WORD_SYMBOL)));
    EXPECT_EQ(lowers, (std::vector<uint32_t>{1, 0}));

    ILNode* passed = name();
    ILNode* arg = IL_NewNode(IL_ARG);
    IL_SetOp(arg, 1, passed);
    IL_SetParent(passed, arg);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, arg);
    ILNode* call = IL_NewNode(IL_CALL);
    IL_SetOp(call, 1, list);
    IL_SetParent(list, call);
    EXPECT_EQ(VectorExpand_InsertSubscript(passed, passed), passed);
    EXPECT_EQ(IL_Op(arg, 1), passed);
}

} // namespace
