/* The parallel expansion's node builders: shapes, links and the integer type
 * that follows pexp,mode64bit. */
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "ParallelExpand/pexp_build.h"

namespace {

// Runs the node, symbol and block builders on small hand-made inputs and checks the kinds, operand
// order, parent links and types of what they return. The fixture saves the two integer width
// options and puts them back, so a test may set them freely. Inputs that a builder must refuse run
// in exit tests, where a child process has to end with code 11.
struct PexpBuildTest : IrFixture {
    int32_t saved_wide = 0, saved_par_wide = 0;
    void SetUp() override
    {
        IrFixture::SetUp();
        saved_wide = opt_pexp_mode64bit;
        saved_par_wide = opt_par_64bit_mode;
    }
    void TearDown() override
    {
        opt_pexp_mode64bit = saved_wide;
        opt_par_64bit_mode = saved_par_wide;
        IrFixture::TearDown();
    }
    // Reduces a node's type to its attribute code, so a whole type can be compared with one
    // constant.
    static int32_t code(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }
};

TEST_F(PexpBuildTest, IntegerNodesFollowTheirOwnWidthOption)
{
    /* the parallelizer's option set the other way must not leak in */
    for (int32_t wide : {0, 1}) {
        SCOPED_TRACE(wide);
        opt_pexp_mode64bit = wide;
        opt_par_64bit_mode = !wide;
        const int32_t want = wide ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
        EXPECT_EQ(Pexp_IntAttrCode(), want);
        ILNode* a = leaf();
        ILNode* b = leaf();
        // The first case uses the named leaves a and b because the operand and parent checks after
        // the loop look at them again.
        struct Case {
            ILNode* node;
            int kind;
        } cases[] = {{Pexp_NewAdd(a, b), IL_ADD}, {Pexp_NewSub(leaf(), leaf()), IL_SUB},
                     {Pexp_NewMul(leaf(), leaf()), IL_MUL}, {Pexp_NewIntConst(7), IL_CONST},
                     {Pexp_NewArg(leaf()), IL_ARG}};
        for (const Case& c : cases) {
            EXPECT_EQ(IL_Kind(c.node), c.kind);
            EXPECT_EQ(code(c.node), want) << IL_KindName(c.kind);
        }
        EXPECT_EQ(IL_Op(cases[0].node, 1), a);
        EXPECT_EQ(IL_Op(cases[0].node, 2), b);
        EXPECT_EQ(IL_Parent(a), cases[0].node);
        EXPECT_EQ(IL_Parent(b), cases[0].node);
        ILNode* k = Pexp_NewIntConst(-2);
        // The constant -2 has the low word 0xFFFFFFFE in both modes. Only the wide mode extends
        // the sign into the high word; in the narrow one that word stays 0.
        const Csym* value = IL_WordPtr<Csym>(k, IL_WORD_SYMBOL);
        EXPECT_EQ(Csym_Low(value), 0xFFFFFFFEu);
        EXPECT_EQ(Csym_High(value), wide ? 0xFFFFFFFFu : 0u);
    }
}

TEST_F(PexpBuildTest, IfHoldsATypedComparisonWithItsCode)
{
    for (int32_t cmp = 0; cmp <= 5; ++cmp) {
        ILNode* a = leaf();
        ILNode* b = leaf();
        ILNode* i = Pexp_NewIf(a, b, cmp);
        ASSERT_EQ(IL_Kind(i), IL_IF);
        ILNode* c = IL_Op(i, 1);
        ASSERT_EQ(IL_Kind(c), IL_COMP);
        EXPECT_EQ(IL_Parent(c), i);
        EXPECT_EQ(IL_Op(c, 1), a);
        EXPECT_EQ(IL_Op(c, 2), b);
        // The comparison code lies in the low four bits of word 3, so the rest of the word is
        // masked off.
        EXPECT_EQ(IL_Word32(c, 3) & 0xF, (uint32_t)cmp);
        EXPECT_EQ(code(c), ATTR_SIGNED_INT_4);
    }
}

TEST_F(PexpBuildTest, AssignmentsListsAndSymbols)
{
    ILNode* t = Pexp_NewTempNode(ATTR_FLOAT_8);
    EXPECT_EQ(IL_Kind(t), IL_TEMP);
    EXPECT_EQ(code(t), ATTR_FLOAT_8);
    ILNode* v = leaf();
    ILNode* as = Pexp_NewAssign(t, v);
    EXPECT_EQ(IL_Kind(as), IL_ASSIGN);
    EXPECT_EQ(IL_Parent(t), as);
    EXPECT_EQ(IL_Op(as, 2), v);
    EXPECT_EQ(IL_Kind(Pexp_NewStrAssign(leaf(), leaf())), IL_STR_ASSIGN);
    ILNode* e = Pexp_NewArg(leaf());
    ILNode* list = Pexp_NewArgList(e);
    EXPECT_EQ(IL_Kind(list), IL_ARG_LIST);
    ASSERT_NE(IL_ListFirst(list), nullptr);
    EXPECT_EQ(IL_ListFirst(list), e);
    // A list built from one argument must end after it.
    EXPECT_EQ(IL_NextElement(IL_ListFirst(list)), nullptr);
    ILNode* s = Pexp_NewSubscriptIndex(ATTR_SIGNED_INT_2, leaf(), list);
    EXPECT_EQ(IL_Kind(s), IL_SUBSCRIPT_INDEX);
    EXPECT_EQ(code(s), ATTR_SIGNED_INT_2);
    EXPECT_EQ(IL_Op(s, 2), list);

    DictSymbol sym{};
    // All three nodes get the same symbol word, yet the TEMP must answer null: the kind decides
    // whether that word is read as a symbol.
    for (int kind : {IL_ID, IL_ARRAY_BASE, IL_TEMP}) {
        ILNode* n = IL_NewNode(kind);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, &sym);
        EXPECT_EQ(Pexp_SymbolOfNode(n), kind == IL_TEMP ? nullptr : &sym) << IL_KindName(kind);
    }
    EXPECT_EQ(Pexp_SymbolOfNode(nullptr), nullptr);
}

// Makes an object symbol with the given attribute; extra is added to its type bits, for instance
// to mark it as a structure.
DictSymbol* symbol_of(int32_t code, uint32_t extra = 0)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, code));
    Sym_SetKind(s, KIND_OBJECT);
    s->TypeInfo |= extra;
    return s;
}

TEST_F(PexpBuildTest, SymbolCodesAndTheirIds)
{
    DictSymbol* plain = symbol_of(ATTR_FLOAT_8);
    // The attribute says unsigned integer and the declared type says pointer; the declared type
    // must win. In the same way the structure bit of the next symbol must win over its integer
    // attribute.
    DictSymbol* pointer = symbol_of(ATTR_UNSIGNED_INT_4);
    Sym_SetDeclaredType(pointer, DT_POINTER);
    DictSymbol* aggregate = symbol_of(ATTR_SIGNED_INT_4, TI_IS_STRUCT);
    struct Case {
        DictSymbol* s;
        int32_t code;
    } cases[] = {{plain, ATTR_FLOAT_8}, {pointer, ATTR_POINTER}, {aggregate, ATTR_STRUCTURE}};
    for (const Case& c : cases) {
        EXPECT_EQ(Pexp_SymbolAttrCode(c.s), c.code);
        ILNode* id = Pexp_NewIDNode(c.s);
        EXPECT_EQ(IL_Kind(id), IL_ID);
        EXPECT_EQ(Pexp_SymbolOfNode(id), c.s);
        EXPECT_EQ(code(id), c.code);
        // Compared in both directions, so a pointer or structure bit that is set on the wrong node
        // fails as well as one that is missing.
        EXPECT_EQ((IL_GetNodeType(id).TypeCode & TYPECODE_IS_POINTER) != 0, c.code == ATTR_POINTER);
        EXPECT_EQ((IL_GetNodeType(id).TypeCode & TYPECODE_IS_STRUCTURE) != 0, c.code == ATTR_STRUCTURE);
    }
    /* a complex symbol is named by its component's width */
    for (auto [part, whole] : {std::pair<int32_t, int32_t>{ATTR_FLOAT_4, ATTR_COMPLEX_8},
                               {ATTR_FLOAT_8, ATTR_COMPLEX_16}, {ATTR_FLOAT_16, ATTR_COMPLEX_32}}) {
        // The symbol's own attribute is ATTR_COMPLEX_8 in all three rounds, so the differing
        // results can come only from the member: a FLOAT_8 part must give COMPLEX_16.
        DictSymbol* c = symbol_of(ATTR_COMPLEX_8);
        Sym_SetDeclaredType(c, DT_COMPLEX);
        c->MemberList = symbol_of(part);
        EXPECT_EQ(Pexp_SymbolAttrCode(c), whole) << part;
    }
    DictSymbol* broken = symbol_of(ATTR_COMPLEX_8);
    Sym_SetDeclaredType(broken, DT_COMPLEX);
    // An integer component has no complex code to map to, so the lookup must end the process.
    broken->MemberList = symbol_of(ATTR_SIGNED_INT_4);
    EXPECT_EXIT(
        {
            Pexp_SymbolAttrCode(broken);
            std::exit(0);
        },
        ::testing::ExitedWithCode(11), "");
    /* a call: the arguments, then the routine */
    DictSymbol* routine = symbol_of(ATTR_POINTER);
    Sym_SetKind(routine, KIND_FUNCTION);
    ILNode* args = Pexp_NewArgList(Pexp_NewArg(leaf()));
    ILNode* call = Pexp_NewLibCall(routine, args);
    EXPECT_EQ(IL_Kind(call), IL_LIB_CALL);
    // Operand 1 holds the arguments and operand 2 an ID node for the routine, whose parent must be
    // the call.
    EXPECT_EQ(IL_Op(call, 1), args);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(call, 2)), routine);
    EXPECT_EQ(IL_Parent(IL_Op(call, 2)), call);
}

TEST_F(PexpBuildTest, TreeCopiesAreDeepAndRefuseUnknownShapes)
{
    ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
    ILNode* t = Pexp_NewTempNode(ATTR_SIGNED_INT_4);
    IL_ListAppend(list, t);
    IL_ListAppend(list, Pexp_NewIntConst(3));
    ILNode* tree = Pexp_NewAssign(leaf(IL_ID), Pexp_NewSubscriptIndex(ATTR_SIGNED_INT_4, leaf(IL_ARRAY_BASE), list));
    // Read after the tree is built, so the next check shows that copying draws no new TEMP number.
    const int32_t temps = IL_TempCounter;
    ILNode* c = Pexp_CopyTree(tree);
    EXPECT_EQ(IL_TempCounter, temps);
    // Both trees are flattened in the same order, so equal positions must hold nodes of equal kind
    // at different addresses.
    std::vector<ILNode*> from, to;
    IL_VisitPreOrder(tree, [&](ILNode* n) { from.push_back(n); });
    IL_VisitPreOrder(c, [&](ILNode* n) { to.push_back(n); });
    ASSERT_EQ(from.size(), to.size());
    for (size_t i = 0; i < from.size(); ++i) {
        EXPECT_NE(from[i], to[i]) << i;
        EXPECT_EQ(IL_Kind(from[i]), IL_Kind(to[i])) << i;
        // The root is left out because it has no parent to find.
        if (i > 0) {
            EXPECT_NE(IL_ParentThroughLinks(to[i]), nullptr) << i;
        }
    }
    /* the copied list has links of its own, and the TEMP its number */
    ILNode* cl = IL_Op(IL_Op(c, 2), 2);
    EXPECT_EQ(IL_ListLength(cl), 2);
    EXPECT_EQ(IL_ParentThroughLinks(IL_ListFirst(cl)), cl);
    // The copied TEMP is a new node but must still mean the same temporary, or the copy would read
    // a value nobody set.
    EXPECT_EQ(IL_Word32(IL_ListFirst(cl), IL_WORD_TEMP), IL_Word32(t, IL_WORD_TEMP));
    EXPECT_EQ(IL_ListLength(list), 2);
    EXPECT_EQ(Pexp_CopyTree(nullptr), nullptr);
    // A link node on its own is not a tree that can be copied, which makes it the refused input
    // here.
    ILNode* link = IL_Parent(t);
    ASSERT_TRUE(IL_IsLink(link));
    EXPECT_EXIT(
        {
            Pexp_CopyTree(link);
            std::exit(0);
        },
        ::testing::ExitedWithCode(11), "");
}

TEST_F(PexpBuildTest, ABlockCopyTakesOverTheEdges)
{
    // The graph becomes pro, a, b, epi in a row, with an extra taken edge from b back to a. The
    // block to be copied thus has two successors, one of which is also its predecessor.
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    BBlock* b = BBlock_InsertOnEdge(a, epi);
    BBlock_Connect(b, a, EDGE_TAKEN);
    b->HeadSuccList->BranchProb = 0.25f;
    BBlock_InsertStmt(nullptr, Pexp_NewAssign(leaf(IL_ID), Pexp_NewIntConst(1)), b, 0);
    BBlock_InsertStmt(nullptr, Pexp_NewAssign(leaf(IL_ID), Pexp_NewIntConst(2)), b, 0);
    IL_SetWord32(IL_ListFirst(b->Stmt), IL_WORD_STMT_NO, 17);
    BBlock_AddLabel(label(33), b, 0);
    // Of the five slots only slot 1 is filled, so the test can tell a copied tree from a slot that
    // has to stay null.
    auto** loop = static_cast<ILNode**>(AllocSectionMemZero(BBlockMemSection, 5 * sizeof(ILNode*)));
    loop[1] = Pexp_NewIntConst(4);
    b->DoLoop = loop;
    b->Kind = BB_LOOP_HEAD;
    std::vector<std::pair<BBlock*, int32_t>> succ_before, pred_before;
    // The edges are noted down before the copy is made, because afterwards the lists of b are
    // empty.
    std::vector<BBlockEdge*> records;
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        succ_before.push_back({e->BBlock_, e->Kind});
        records.push_back(e);
    }
    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        pred_before.push_back({e->BBlock_, e->Kind});
    BBlock* c = Pexp_CopyBBlock(b);
    EXPECT_EQ(c->Number, b->Number);
    EXPECT_EQ(c->Kind, BB_LOOP_HEAD);
    EXPECT_EQ(b->HeadSuccList, nullptr);
    EXPECT_EQ(b->HeadPredList, nullptr);
    /* the original keeps its statements; the copy has copies of them */
    ASSERT_EQ(IL_ListLength(b->Stmt), 2);
    ASSERT_EQ(IL_ListLength(c->Stmt), 2);
    EXPECT_NE(IL_ListFirst(c->Stmt), IL_ListFirst(b->Stmt));
    EXPECT_EQ(IL_Word32(IL_ListFirst(c->Stmt), IL_WORD_STMT_NO), 17);
    // Climbing from a node inside the copied statement must arrive at c; a parent link left over
    // from the original would lead to b.
    EXPECT_EQ(IL_GetBBlockOfNode(IL_Op(IL_ListFirst(c->Stmt), 1)), c);
    ASSERT_NE(c->Label, nullptr);
    EXPECT_EQ(IL_Word32(IL_ListFirst(c->Label), IL_WORD_LABEL_NO), 33);
    ASSERT_NE(c->DoLoop, nullptr);
    EXPECT_NE(static_cast<ILNode**>(c->DoLoop)[1], loop[1]);
    EXPECT_EQ(static_cast<ILNode**>(c->DoLoop)[0], nullptr);
    /* the same edges, in order, on records of its own */
    std::vector<std::pair<BBlock*, int32_t>> succ_after, pred_after;
    size_t i = 0;
    for (BBlockEdge* e = c->HeadSuccList; e; e = e->Next, ++i) {
        succ_after.push_back({e->BBlock_, e->Kind});
        // The bound keeps a list that is too long from reading past records; the comparison of the
        // successors below then reports the difference.
        if (i < records.size()) {
            EXPECT_NE(e, records[i]);
        }
    }
    for (BBlockEdge* e = c->HeadPredList; e; e = e->Next)
        pred_after.push_back({e->BBlock_, e->Kind});
    EXPECT_EQ(succ_after, succ_before);
    EXPECT_EQ(pred_after, pred_before);
    EXPECT_FLOAT_EQ(c->HeadSuccList->BranchProb, 0.25f);
    // The tail pointer must match the end of the new list, since appending an edge relies on it.
    EXPECT_EQ(c->TailSuccList->Next, nullptr);
    /* the far ends lead to the copy */
    EXPECT_TRUE(BBlock_HasEdge(a, c));
    EXPECT_TRUE(BBlock_HasEdge(c, a));
    EXPECT_TRUE(BBlock_HasEdge(c, epi));
}

TEST_F(PexpBuildTest, SymbolsOfTheExpansion)
{
    FunctionRecord root{};
    FunctionRecord* saved = unit_root;
    // The symbols are collected in a local root so that the list holds just these two. The real
    // root is put back before the first assertion, because a failing ASSERT leaves the test at
    // once and would leave a pointer to a dead local.
    unit_root = &root;
    DictSymbol* a = Pexp_NewDspSymbol();
    DictSymbol* b = Pexp_NewDspSymbol();
    unit_root = saved;
    EXPECT_NE(a, b);
    for (DictSymbol* s : {a, b}) {
        ASSERT_NE(s->Ident, nullptr);
        EXPECT_EQ(std::string(s->Ident->text, (size_t)s->Ident->length), "_tk_dsp");
        EXPECT_EQ(Sym_Kind(s), KIND_FUNCTION);
        EXPECT_TRUE(Sym_Is(s, TI_IS_COMPILER_GENERATED));
    }
    // New symbols go to the head of the list, so the second one comes first and leads to the
    // first.
    EXPECT_EQ(root.ExternSymbolList, b);
    EXPECT_EQ(b->Next, a);

    // The 2-byte integer is the telling case: its size stays 2 while its boundary is 4, so the
    // boundary is not simply the size.
    for (auto [attr, bytes, align] : {std::tuple<int32_t, int32_t, int>{ATTR_SIGNED_INT_4, 4, 4},
                                      {ATTR_FLOAT_8, 8, 8}, {ATTR_SIGNED_INT_2, 2, 4}}) {
        ILNode* t = Pexp_NewTempNode(attr);
        DictSymbol* s = Pexp_NewTempSymbol(t);
        EXPECT_EQ(Attr_CodeOfType(Dict_GetSymbolType(&s->Attribute)), attr);
        EXPECT_EQ(s->Ident, nullptr);
        EXPECT_EQ(Sym_Class(s), CLASS_AUTO);
        EXPECT_EQ(Sym_Kind(s), KIND_OBJECT);
        EXPECT_EQ(s->FuncNo, func.FuncNo);
        // Each round expects its symbol at the head of the function's automatic list, in front of
        // those from the rounds before.
        EXPECT_EQ(func.AutoSymbolList, s);
        EXPECT_EQ(s->ByteOrBitSize, bytes) << attr;
        EXPECT_EQ(s->Boundary, align) << attr;
    }
}

} // namespace
