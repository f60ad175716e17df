/* Reuse of work arrays between statements, and the shared assignment builders. */
#include <gtest/gtest.h>

#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "MEM/mem_mgr.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_work_array.h"

namespace {

// Each test starts and ends with an empty reuse list, so a work array noted by one test cannot
// turn up in a search made by the next.
struct VexpWorkArray : IrFixture {
    // Owns the bytes behind every Array pointer that work() hands out. When the outer vector
    // grows, the inner ones are moved and their heap buffers stay put, so earlier symbols keep
    // valid pointers.
    std::vector<std::vector<unsigned char>> records;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        VectorExpand_ClearReuseList();
    }
    void TearDown() override
    {
        // The list is emptied while the memory section still exists, the reverse of the order in
        // SetUp.
        VectorExpand_ClearReuseList();
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    /* A work array of the element code whose dimension records are
     * {flags, multiplier, upper, lower}. */
    DictSymbol* work(int32_t code, std::vector<std::vector<intptr_t>> dims)
    {
        // The buffer is zero-filled, so fields of the dictionary that are not set below read as
        // zero.
        records.emplace_back(sizeof(ArrayDict) + dims.size() * sizeof(ArrayDimension), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = (int32_t)dims.size();
        for (size_t k = 0; k < dims.size(); ++k) {
            a->Dims[k].Flags = (uint32_t)dims[k][0];
            a->Dims[k].Multiplier = dims[k][1];
            a->Dims[k].UpperBound = dims[k][2];
            a->Dims[k].LowerBound = dims[k][3];
        }
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        uint32_t attribute = 0;
        Sym_SetType(s, Attr_FromAttrCode(&attribute, code));
        s->Attribute = attribute;
        s->Array = a;
        return s;
    }
    static ILNode* head() { return IL_NewNode(IL_STMT_HEAD); }
};

TEST_F(VexpWorkArray, ReuseNeedsAnotherStatementAndTheSameConstantShape)
{
    ILNode *st1 = head(), *st2 = head(), *st3 = head();
    // An 8-byte element in a 10 by 10 shape: the last record steps by 8 bytes, and the first by 10
    // * 8 = 80.
    DictSymbol* old = work(ATTR_FLOAT_8, {{0, 80, 10, 1}, {0, 8, 10, 1}});
    VectorExpand_NoteWorkArray(old, st1);
    // Entry 0 equals the noted array and fails only because of the statement that asks. Each later
    // entry changes one property of the array.
    const struct {
        const char* name;
        DictSymbol* request;
        bool taken;
    } misses[] = {
        {"same statement", work(ATTR_FLOAT_8, {{0, 80, 10, 1}, {0, 8, 10, 1}}), false},
        {"other rank", work(ATTR_FLOAT_8, {{0, 8, 10, 1}}), false},
        {"other element type", work(ATTR_SIGNED_INT_8, {{0, 80, 10, 1}, {0, 8, 10, 1}}), false},
        {"other lower bound", work(ATTR_FLOAT_8, {{0, 80, 10, 0}, {0, 8, 10, 1}}), false},
        {"other multiplier", work(ATTR_FLOAT_8, {{0, 80, 10, 1}, {0, 16, 10, 1}}), false},
        {"adjustable upper bound", work(ATTR_FLOAT_8, {{2, 80, 10, 1}, {0, 8, 10, 1}}), false},
    };
    // Entry 0 is asked for by st1, which noted the array. The others are asked for by st2, so
    // there the statement cannot be what causes the miss.
    EXPECT_EQ(VectorExpand_FindReusableWorkArray(misses[0].request, st1), nullptr) << misses[0].name;
    for (size_t i = 1; i < std::size(misses); ++i)
        EXPECT_EQ(VectorExpand_FindReusableWorkArray(misses[i].request, st2), nullptr) << misses[i].name;
    /* the same shape from another statement takes it and marks it: a second
     * temporary of that statement does not get it too */
    DictSymbol* same = work(ATTR_FLOAT_8, {{0, 80, 10, 1}, {0, 8, 10, 1}});
    EXPECT_EQ(VectorExpand_FindReusableWorkArray(same, st2), old);
    EXPECT_EQ(VectorExpand_FindReusableWorkArray(same, st2), nullptr);
    // The mark holds for the statement that took the array, not for good: st3 gets what st2 was
    // just refused a second time.
    EXPECT_EQ(VectorExpand_FindReusableWorkArray(same, st3), old);
    /* an adjustable work array is listed but never taken */
    DictSymbol* adj = work(ATTR_FLOAT_8, {{1, 0, 10, 1}});
    // Flag 1 makes the multiplier adjustable. The request below has identical records and comes
    // from another statement, so only the flag can explain the null.
    VectorExpand_NoteWorkArray(adj, st1);
    EXPECT_EQ(VectorExpand_FindReusableWorkArray(work(ATTR_FLOAT_8, {{1, 0, 10, 1}}), st2), nullptr);
    /* the newest fitting entry wins */
    DictSymbol* newer = work(ATTR_FLOAT_8, {{0, 80, 10, 1}, {0, 8, 10, 1}});
    VectorExpand_NoteWorkArray(newer, st1);
    EXPECT_EQ(VectorExpand_FindReusableWorkArray(same, st2), newer);
}

TEST_F(VexpWorkArray, AssignmentBuilders)
{
    ILNode* text = leaf(IL_TEMP);
    const TypePair st = PE_TypeOfCode(ATTR_STRING);
    // The attribute word of a string type holds its length, here 8.
    IL_SetNodeType(text, 8, st.TypeCode);
    ILNode* real = leaf(IL_TEMP);
    const TypePair rt = PE_TypeOfCode(ATTR_FLOAT_4);
    IL_SetNodeType(real, rt.Attribute, rt.TypeCode);
    EXPECT_EQ(IL_Kind(VectorExpand_NewAssignFor(text)), IL_STR_ASSIGN);
    EXPECT_EQ(IL_Kind(VectorExpand_NewAssignFor(real)), IL_ASSIGN);

    ILNode* lhs = leaf(IL_TEMP);
    ILNode* a = VectorExpand_MakeAddressAssign(lhs, real);
    ASSERT_EQ(IL_Kind(a), IL_ASSIGN);
    EXPECT_EQ(IL_Op(a, 1), lhs);
    const ILNode* address = IL_Op(a, 2);
    ASSERT_EQ(IL_Kind(address), IL_ADDRESS);
    EXPECT_EQ(IL_Op(address, 1), real);
    // The operand has to be linked both ways: the address node points to it, and its parent is now
    // that node.
    EXPECT_EQ(IL_Parent(real), address);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(address)), ATTR_POINTER);
    EXPECT_TRUE(IL_GetNodeType(address).TypeCode & TYPECODE_IS_POINTER);
}

} // namespace
