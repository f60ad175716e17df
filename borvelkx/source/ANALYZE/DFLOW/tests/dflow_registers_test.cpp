/* What later phases hand to the data flow: symbols made after it ran, and the
 * parameter tables of input/output calls with the stores into them. */
#include <gtest/gtest.h>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"

namespace {

using DflowRegisters = DflowFixture;

DictSymbol* new_symbol(void)
{
    DictSymbol templ{};
    return Dict_NewSymbol(&templ);
}

ILNode* table_word(DictSymbol* table)
{
    ILNode* base = IL_NewNode(IL_ARRAY_BASE);
    IL_SetWordPtr(base, IL_WORD_SYMBOL, table);
    ILNode* off = IL_NewNode(IL_CONST);
    ILNode* word = IL_NewNode(IL_BYTE_INDEX);
    IL_SetOperand(word, 1, base);
    IL_SetOperand(word, 2, off);
    return word;
}

/* Each symbol is listed once, whatever the number of notes; others are not. */
TEST_F(DflowRegisters, NewSymbolsAreListedOnce)
{
    DictSymbol* a = new_symbol();
    DictSymbol* b = new_symbol();
    DictSymbol* other = new_symbol();
    const size_t before = Dflow_NewSymbols().size();
    DFLOW_NoteNewSymbol(a);
    DFLOW_NoteNewSymbol(b);
    DFLOW_NoteNewSymbol(a);
    DFLOW_NoteNewSymbol(nullptr);
    EXPECT_EQ(Dflow_NewSymbols().size(), before + 2);
    EXPECT_TRUE(Dflow_IsNewSymbol(a));
    EXPECT_TRUE(Dflow_IsNewSymbol(b));
    EXPECT_FALSE(Dflow_IsNewSymbol(other));
}

/* A table's initializer and every store into one of its words are kept per
 * table; a store whose target is no table word is an internal error. */
TEST_F(DflowRegisters, IoParamTablesKeepTheirInitializerAndStores)
{
    DictSymbol* t = new_symbol();
    DictSymbol* u = new_symbol();
    DictSymbol* bare = new_symbol();
    ILNode* init = IL_NewNode(IL_INIT_LIST);
    t->Init_IL_Tree = init;
    Dflow_RegisterIoParamTable(t, nullptr);
    Dflow_RegisterIoParamTable(bare, nullptr);
    EXPECT_EQ(Dflow_IoParamTableInitializer(t), init);
    EXPECT_EQ(Dflow_IoParamTableInitializer(bare), nullptr);
    EXPECT_EQ(Dflow_IoParamTableInitializer(u), nullptr);

    ILNode* first = binary(IL_ASSIGN, table_word(t), IL_NewNode(IL_CONST));
    ILNode* second = binary(IL_ASSIGN, table_word(t), IL_NewNode(IL_CONST));
    ILNode* into_u = binary(IL_ASSIGN, table_word(u), IL_NewNode(IL_CONST));
    Dflow_RegisterIoParamTable(nullptr, first);
    Dflow_RegisterIoParamTable(nullptr, second);
    Dflow_RegisterIoParamTable(nullptr, into_u);
    const std::vector<ILNode*>* of_t = Dflow_IoParamTableAssignments(t);
    ASSERT_NE(of_t, nullptr);
    EXPECT_EQ(*of_t, (std::vector<ILNode*>{first, second}));
    ASSERT_NE(Dflow_IoParamTableAssignments(u), nullptr);
    EXPECT_EQ(Dflow_IoParamTableAssignments(u)->size(), 1u);
    EXPECT_EQ(Dflow_IoParamTableAssignments(bare), nullptr);

    ILNode* plain = binary(IL_ASSIGN, var('a'), IL_NewNode(IL_CONST));
    EXPECT_DEATH(Dflow_RegisterIoParamTable(nullptr, plain), "");
    EXPECT_DEATH(Dflow_RegisterIoParamTable(nullptr, nullptr), "");
}

} // namespace
