/* Run-time lengths of character array values: where each kind of expression
 * keeps its length symbol, and the temporaries made for substrings and
 * concatenations. */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/mil_fields.h"
#include "MEM/mem_mgr.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_string_length.h"

namespace {

// Builds character-valued IL trees and checks which symbol VectorExpand_StringLengthOf names as
// their run-time length. Where a name, an argument or a call already carries a length symbol, that
// symbol must come back and the block must stay as it is; substrings and concatenations get a
// temporary assigned before the anchor. The fixture supplies the length symbol L and a block whose
// one statement is the anchor, so inserted code shows up as extra statements. The tests also cover
// requests that end the process, and the recognition of library calls that free storage.
struct VexpStringLength : IrFixture {
    BBlock* body = nullptr;
    ILNode* anchor = nullptr;
    DictSymbol* length = nullptr; /* the length symbol of the open-length names */
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        body = BBlock_New();
        anchor = IL_NewNode(IL_ASSIGN);
        BBlock_InsertStmt(nullptr, anchor, body, 0);
        length = symbol("L", ATTR_SIGNED_INT_4, 4);
    }
    void TearDown() override
    {
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    // Type code and attribute are passed separately because for character types the attribute word
    // holds the length, with 0xFFFFFFFF for an open one.
    DictSymbol* symbol(const char* name, int32_t code, uint32_t attribute)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        TypePair t = PE_TypeOfCode(code);
        t.Attribute = attribute;
        Dict_SetSymbolType(&s->Attribute, t);
        s->Ident = Dict_NewIdent(name);
        return s;
    }
    // Sets the length word directly, so a test can mix fixed lengths such as 8 with open ones; the
    // array bit is on unless the caller turns it off.
    static ILNode* typed(ILNode* n, uint32_t length_word, bool array = true)
    {
        TypePair t = PE_TypeOfCode(ATTR_STRING);
        IL_SetNodeType(n, length_word, t.TypeCode | (array ? (uint32_t)TYPECODE_IS_ARRAY : 0u));
        return n;
    }
    static ILNode* of(int kind, DictSymbol* s)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    // Links both directions and returns the parent, so that calls can be nested to build a tree in
    // one expression.
    static ILNode* with(ILNode* parent, int i, ILNode* child)
    {
        IL_SetOp(parent, i, child);
        IL_SetParent(child, parent);
        return parent;
    }
    /* a name of open length whose length is in L */
    ILNode* open_name(int kind = IL_ID)
    {
        DictSymbol* c = symbol("C", ATTR_STRING, 0xFFFFFFFFu);
        c->StringLengthSymbol = length;
        return typed(of(kind, c), 0xFFFFFFFFu);
    }
    ILNode* call(int kind, const char* name, std::vector<ILNode*> args, bool result_marked, bool array)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (ILNode* a : args)
            IL_ListAppend(list, with(IL_NewNode(IL_ARG), 1, a));
        // The mark says that the list begins with an argument standing for the result; a scalar
        // character call finds its length there.
        if (result_marked)
            IL_SetHeader(list, IL_Header(list) | ARG_LIST_HAS_RETURN_TYPE);
        ILNode* c = typed(IL_NewNode(kind), 0xFFFFFFFFu, array);
        with(c, 1, list);
        return with(c, 2, of(IL_ID, symbol(name, ATTR_POINTER, 0)));
    }
    int statements() const
    {
        int n = 0;
        for (ILNode* h = IL_ListFirst(body->Stmt); h; h = IL_NextElement(h))
            ++n;
        return n;
    }
};

TEST_F(VexpStringLength, WhereEachKindKeepsItsLength)
{
    // A second length symbol, different from L, so that the scalar call's case cannot pass by
    // returning the length of the open names.
    DictSymbol* result_length = symbol("R", ATTR_SIGNED_INT_4, 4);
    const struct {
        const char* name;
        // The trees are built when a case runs, so each request works on its own nodes.
        std::function<ILNode*()> make;
        DictSymbol* VexpStringLength::*expected; /* null: result_length */
    } cases[] = {
        {"ID", [&] { return open_name(); }, &VexpStringLength::length},
        {"ARRAY_BASE", [&] { return open_name(IL_ARRAY_BASE); }, &VexpStringLength::length},
        {"INDIRECT", [&] { return typed(with(IL_NewNode(IL_INDIRECT), 2, open_name()), 0xFFFFFFFFu); },
         &VexpStringLength::length},
        {"section of a cast name",
         [&] {
             return typed(with(IL_NewNode(IL_SUBSCRIPT_INDEX), 1, with(IL_NewNode(IL_ARRAY_CAST), 1, open_name())),
                          0xFFFFFFFFu);
         },
         &VexpStringLength::length},
        {"TRANSFER takes MOLD's",
         [&] {
             // SOURCE has the fixed length 8 and MOLD the open one, so the answer L shows that the
             // second argument was used.
             return call(IL_LIB_CALL, "_tk_transfer", {typed(IL_NewNode(IL_TEMP), 8), open_name()}, false, true);
         },
         &VexpStringLength::length},
        {"first open argument",
         [&] {
             // The argument of fixed length 8 has no length symbol and is passed over; the search
             // goes on to the open name behind it.
             return call(IL_LIB_CALL, "_tk_adjustl", {typed(IL_NewNode(IL_TEMP), 8), open_name()}, false, true);
         },
         &VexpStringLength::length},
        {"scalar call: its length variable",
         [&] { return call(IL_CALL, "f", {of(IL_ID, result_length)}, true, false); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = statements();
        DictSymbol* want = c.expected ? this->*c.expected : result_length;
        EXPECT_EQ(VectorExpand_StringLengthOf(c.make(), anchor), want);
        EXPECT_EQ(statements(), before) << "nothing to compute";
    }
}

TEST_F(VexpStringLength, SubstringAndConcatenationTemporaries)
{
    /* S(I:J) with the length J - I + 1 as an expression */
    ILNode* substring = typed(IL_NewNode(IL_SUBSTR), 0xFFFFFFFFu);
    with(substring, 1, open_name());
    // The length operand is the sum 2 + 3, an expression and not a name, so there is no symbol to
    // return until a temporary has been assigned.
    with(substring, 3, with(with(IL_NewNode(IL_ADD), 1, VectorExpand_IndexConst(2)), 2, VectorExpand_IndexConst(3)));
    DictSymbol* t = VectorExpand_StringLengthOf(substring, anchor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(statements(), 2);
    // The expression in the tree has been replaced by the name of the temporary. That is what
    // makes a repeated request cheap: it finds a name and returns the same symbol.
    EXPECT_EQ(IL_Kind(IL_Op(substring, 3)), IL_ID);
    EXPECT_EQ(VectorExpand_StringLengthOf(substring, anchor), t);
    EXPECT_EQ(statements(), 2) << "the second request inserts nothing";

    /* 'abc' // C: a temporary assigned 3 + L */
    ILNode* conc = call(IL_LIB_CALL, "_tk_conc", {typed(IL_NewNode(IL_TEMP), 3), open_name()}, false, true);
    DictSymbol* sum = VectorExpand_StringLengthOf(conc, anchor);
    ASSERT_EQ(statements(), 3);
    // The anchor is the last element, so the one before it is the newest statement; the list
    // element is a head and the assignment is its operand 1.
    ILNode* assign = IL_Op(IL_PrevElement(IL_ListLast(body->Stmt)), 1);
    ASSERT_EQ(IL_Kind(assign), IL_ASSIGN);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(assign, 1), IL_WORD_SYMBOL), sum);
    ILNode* add = IL_Op(assign, 2);
    ASSERT_EQ(IL_Kind(add), IL_ADD);
    // The fixed length of 'abc' enters as the constant 3 and the open one as the symbol L, in the
    // order of the arguments.
    EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(IL_Op(add, 1), IL_WORD_SYMBOL)), 3u);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(add, 2), IL_WORD_SYMBOL), length);
}

TEST_F(VexpStringLength, RefusalsAndFreeCalls)
{
    // A value with the constant length 8 has no run-time length symbol; callers must ask for
    // open-length values only. The death tests run in child processes and leave the fixture
    // unchanged.
    EXPECT_DEATH(VectorExpand_StringLengthOf(typed(of(IL_ID, length), 8), anchor), "");
    // The same call as the scalar case above but without the mark on its argument list, so the
    // first argument may not be taken for the result's length.
    EXPECT_DEATH(VectorExpand_StringLengthOf(call(IL_CALL, "f", {of(IL_ID, length)}, false, false), anchor), "");
    // The single argument has a fixed length, so the search through the arguments ends without a
    // symbol.
    EXPECT_DEATH(VectorExpand_StringLengthOf(call(IL_LIB_CALL, "_tk_adjustl", {typed(IL_NewNode(IL_TEMP), 8)},
                                                  false, true),
                                             anchor),
                 "");
    const struct {
        const char* name;
        bool free;
    } calls[] = {{"_tk_dealloc", true}, {"_tk_autofree", true}, {"_tk_autoalloc", false}};
    for (const auto& c : calls)
        EXPECT_EQ(VectorExpand_IsFreeCall(call(IL_LIB_CALL, c.name, {}, false, false)), c.free) << c.name;
    // The name alone does not decide: an ordinary call to a routine of the same name is not a
    // library call and is not taken as freeing storage.
    EXPECT_FALSE(VectorExpand_IsFreeCall(call(IL_CALL, "_tk_dealloc", {}, false, false)));
}

} // namespace

namespace {

// Asking for the length has a side effect here: statements standing before the first value item
// are copied to the anchor, because the item's length may depend on what they compute.
TEST_F(VexpStringLength, ConstructorTakesItsFirstValueItemsLength)
{
    /* (/ (t = k, C(k)), k = 1, 2) /): the length is C's; the statement before
     * C inside the implied DO uses k and is replayed after k = 1 */
    DictSymbol* k = symbol("k", ATTR_SIGNED_INT_4, 0);
    DictSymbol* t = symbol("t", ATTR_SIGNED_INT_4, 0);
    ILNode* range = IL_NewNode(IL_DO_PARAM);
    // The step, operand 3, is left unset; the start value is the one needed to evaluate the first
    // trip.
    with(with(range, 1, VectorExpand_IndexConst(1)), 2, VectorExpand_IndexConst(2));
    ILNode* head = with(with(IL_NewNode(IL_DO_HEAD), 1, of(IL_ID, k)), 2, range);
    ILNode* inner = IL_NewNode(IL_ITEM_LIST);
    // An assignment among the items is not a value, so the search for a length has to step over it
    // to reach C.
    IL_ListAppend(inner, with(with(IL_NewNode(IL_ASSIGN), 1, of(IL_ID, t)), 2, of(IL_ID, k)));
    IL_ListAppend(inner, open_name());
    ILNode* d = with(with(IL_NewNode(IL_IMPLIED_DO), 1, head), 2, inner);
    ILNode* items = IL_NewNode(IL_ITEM_LIST);
    IL_ListAppend(items, d);
    ILNode* constructor = typed(with(IL_NewNode(IL_ARRAY_CONSTRUCT), 1, items), 0xFFFFFFFFu);
    EXPECT_EQ(VectorExpand_StringLengthOf(constructor, anchor), length);
    /* before the anchor: k = 1, then t = k */
    ILNode* first = BBlock_GetEndStmt(body, 1);
    // The order matters: t = k reads k, so k must have received its start value 1 before.
    ASSERT_EQ(IL_Kind(first), IL_ASSIGN);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(first, 1), IL_WORD_SYMBOL), k);
    ILNode* second = IL_Op(IL_NextElement(IL_GetStmtHead(first)), 1);
    ASSERT_EQ(IL_Kind(second), IL_ASSIGN);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(second, 1), IL_WORD_SYMBOL), t);
    // The anchor follows directly, so C's length L is used as it stands and no further temporary
    // is assigned.
    EXPECT_EQ(IL_Op(IL_NextElement(IL_GetStmtHead(second)), 1), anchor);
}

} // namespace
