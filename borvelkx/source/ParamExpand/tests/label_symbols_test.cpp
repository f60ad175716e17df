/* Compiler-made label symbols of the PowerPC target: names, the order of the
 * function's label list, a label that already has a named symbol, and the ID
 * a label reference receives. */
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/label_symbols.h"

namespace {

struct LabelSymbolsTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        SetCurrentFunction(&func);
        PE_OpenLabelTable();
    }
    void TearDown() override
    {
        PE_CloseLabelTable();
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static ILNode* label_def(int32_t number)
    {
        ILNode* l = IL_NewNode(IL_LABEL_DEF);
        IL_SetWord32(l, IL_WORD_LABEL_NO, number);
        return l;
    }
    static std::string name_of(const DictSymbol* s) { return s && s->Ident ? s->Ident->text : "(none)"; }
};

TEST_F(LabelSymbolsTest, LabelsGetNamedSymbolsAndReferencesTheirIds)
{
    BBlock* first = BBlock_New();
    BBlock* second = BBlock_New();
    ILNode* l3 = label_def(3);
    ILNode* l12 = label_def(12);
    BBlock_AddLabel(l3, first, 0);
    BBlock_AddLabel(l12, second, 0);
    PE_RegisterBlockLabels(first->Label);
    PE_RegisterBlockLabels(second->Label);

    // the symbol of 12 was made last and heads the function's label list
    ASSERT_NE(func.LabelSymbolList, nullptr);
    EXPECT_EQ(name_of(func.LabelSymbolList), "_CompGenL12");
    ASSERT_NE(func.LabelSymbolList->Next, nullptr);
    EXPECT_EQ(name_of(func.LabelSymbolList->Next), "_CompGenL3");
    const DictSymbol* s12 = func.LabelSymbolList;
    EXPECT_EQ(Sym_Kind(s12), KIND_LABEL);
    EXPECT_EQ(Sym_Class(s12), CLASS_EXTERN_DEF);
    EXPECT_TRUE(s12->TypeInfo & TI_IS_COMPILER_GENERATED);
    EXPECT_TRUE(s12->SymbolFlags & SF_IS_ACCESSED_BY_INTERNAL_FUNC);
    EXPECT_EQ(s12->LabelNo, 12);
    ASSERT_NE(IL_Op(l12, 1), nullptr);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(l12, 1), IL_WORD_SYMBOL), s12);

    // a reference to 12 gets an ID of its symbol; one that has an operand is left
    ILNode* ref = IL_NewNode(IL_LABEL_REF);
    IL_SetWord32(ref, IL_WORD_LABEL_NO + 1, 12);
    PE_ResolveLabelRef(ref);
    ASSERT_NE(IL_Op(ref, 1), nullptr);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(ref, 1), IL_WORD_SYMBOL), s12);
    ILNode* kept = IL_Op(ref, 1);
    PE_ResolveLabelRef(ref);
    EXPECT_EQ(IL_Op(ref, 1), kept);
}

TEST_F(LabelSymbolsTest, ANamedLabelSymbolKeepsItsName)
{
    BBlock* b = BBlock_New();
    ILNode* l = label_def(7);
    DictSymbol* named = PE_NewLabelSymbol(7);
    named->Ident = Dict_NewName("user_label");
    ILNode* id = PE_MakeIdOfSymbol(named);
    IL_SetOp(l, 1, id);
    IL_SetParent(id, l);
    BBlock_AddLabel(l, b, 0);
    PE_RegisterBlockLabels(b->Label);
    EXPECT_EQ(IL_Op(l, 1), id);
    EXPECT_EQ(name_of(named), "user_label");
    // no second symbol was made
    EXPECT_EQ(func.LabelSymbolList, named);
    EXPECT_EQ(named->Next, nullptr);
}

} // namespace
