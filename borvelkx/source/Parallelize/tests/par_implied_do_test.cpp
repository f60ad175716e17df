/* The loop that transfers one array element per iteration through the
 * formatted I/O runtime, on hand-built loops "A>B B>C B>X C>B": A sets
 * i = 1, B tests i against the limit, C holds the runtime calls and the
 * update.  The rewrite leaves one straight-line block that transfers the
 * whole section; any other shape is left as it was. */
#include <functional>
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "Parallelize/par_struct_conversion.h"
#include "ANALYZE/LOOP/loop_doloop.h"

namespace {

// Builds the loop from a Shape, runs the data flow over it and offers text views of the result.
// Tests change fields of the Shape before build(), and use fio afterwards to look at the transfer
// call.
struct ImpliedDo : DflowFixture, MoptTreeBuilders {
    static constexpr int64_t kWrite = 0x8010000, kRead = 0x1010000;

    // The defaults describe a loop that is converted: i from 1 to 100 by 1, with an 8-byte mode
    // and the item A(i). A test that sets one field therefore shows the effect of that field
    // alone.
    struct Shape {
        int64_t init = 1;
        int32_t condition = COND_LE;
        int64_t limit = 100;
        int64_t step = 1;
        int64_t mode = kWrite;
        int32_t mode_code = ATTR_SIGNED_INT_8;
        bool with_finl = true;
        bool extra_statement = false;
        bool third_argument = false;
        bool second_index = false;
        const char* routine = "_tk_fio";
        // A function rather than a tree, because nodes can be made only once the fixture is set
        // up, and each build needs its own.
        std::function<ILNode*(ImpliedDo&)> index = [](ImpliedDo&) { return t('i'); };
        bool i_read_after = false;
        bool variable_limit = false;
    };

    // The PARAM node takes over the type of its value; the rewritten call is later checked for the
    // same agreement.
    ILNode* param_of(ILNode* value)
    {
        ILNode* p = IL_NewNode(IL_PARAM);
        IL_CopyNodeType(p, value);
        IL_SetOperand(p, 1, value);
        return p;
    }
    // Operand 1 is the argument list in the order given, operand 2 the callee. The routine's name
    // sits in the identifier of the callee's symbol, so a different string makes a call to a
    // different routine.
    ILNode* lib_call(const char* routine, std::vector<ILNode*> args)
    {
        DictSymbol templ {};
        DictSymbol* r = Dict_NewSymbol(&templ);
        r->Ident = Dict_NewIdent(routine);
        Sym_SetKind(r, KIND_FUNCTION);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee, IL_WORD_SYMBOL, r);
        ILNode* list = IL_NewNode(IL_PARAM_LIST);
        for (ILNode* a : args)
            IL_ListAppend(list, a);
        ILNode* c = IL_NewNode(IL_LIB_CALL);
        IL_SetOperand(c, 1, list);
        IL_SetOperand(c, 2, callee);
        return c;
    }
    /* A(index...) */
    ILNode* element(std::vector<ILNode*> indices)
    {
        ILNode* n = typed(IL_SUBSCRIPT_INDEX, ATTR_SIGNED_INT_4);
        IL_SetOperand(n, 1, unary(IL_ARRAY_BASE, id('A')));
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        for (ILNode* i : indices)
            IL_ListAppend(list, i);
        IL_SetOperand(n, 2, list);
        return n; /* the data flow gives it its reference leaf */
    }
    // Kept so that a test can find the call again after the rewrite and check that it is still the
    // same node.
    ILNode* fio = nullptr;

    // The graph must exist before statements are put in its blocks, and analyse() comes last
    // because it works on the finished statements. Block C is filled in execution order: rint,
    // fio, finl and the update of i, four statements by default.
    void build(const Shape& s)
    {
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(s.init)));
        statement_tree('B', test(t('i'), s.condition, s.variable_limit ? t('n') : k(s.limit)));
        statement_tree('C', lib_call("_tk_rint", {}));
        std::vector<ILNode*> indices {s.index(*this)};
        if (s.second_index)
            indices.push_back(k(2));
        std::vector<ILNode*> args {param_of(k(s.mode, s.mode_code)), param_of(element(indices))};
        if (s.third_argument)
            args.push_back(param_of(k(0)));
        fio = lib_call(s.routine, args);
        statement_tree('C', fio);
        if (s.with_finl)
            statement_tree('C', lib_call("_tk_finl", {}));
        if (s.extra_statement)
            statement_tree('C', set('s', t('i')));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(s.step))));
        // Reading i in X makes its value matter after the loop, and removing the update would lose
        // it.
        if (s.i_read_after)
            statement_tree('X', set('s', t('i')));
        analyse();
    }
    // Looked up from the current scope at each call, since the driver rebuilds the loop tree and
    // an older pointer would no longer describe it. Null when no loop is left.
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }

    // Lists the successors in edge order, each as the block's letter with the edge kind in
    // brackets, so one comparison covers the targets, the kinds and the number of edges.
    std::string successors(char b)
    {
        std::string s;
        for (const BBlockEdge* e = block(b)->HeadSuccList; e; e = e->Next)
            s += name(e->BBlock_) + "(" + std::to_string(e->Kind) + ")";
        return s;
    }
};

/* The texts of the rewritten call: a PARAM's operand and flags, lists in
 * brackets with their node-type codes. */
std::string text(const ILNode* n)
{
    if (IL_Kind(n) == IL_PARAM_LIST) {
        std::string s = "[" + std::to_string((IL_Header(n) >> 10) & 0xF) + ":";
        for (const ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            s += " " + text(e);
        return s + "]";
    }
    if (IL_Kind(n) == IL_PARAM)
        return "P" + std::to_string(IL_Word32(n, 3) & 0x3F) + "(" + Hopt_TreeText(IL_Op(n, 1)) + ")";
    return Hopt_TreeText(n);
}

// Both conditions describe 100 iterations, as i < 101 ends where i <= 100 does, so the rewritten
// call must be the same. The mode gains 0x100 and keeps its other bits: 0x8010000 becomes
// 0x8010100.
TEST_F(ImpliedDo, LoopBecomesOneTransferOfTheSection)
{
    struct Case {
        const char* name;
        int64_t mode;
        int32_t condition;
        int64_t limit;
        const char* mode_after;
    } const cases[] = {
        {"write, i <= 100", kWrite, COND_LE, 100, "134283520"}, /* 0x8010100 */
        {"read, i <= 100", kRead, COND_LE, 100, "16843008"},    /* 0x1010100 */
        {"write, i < 101", kWrite, COND_LT, 101, "134283520"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets up once per test, so each case repeats it by hand to get a new graph.
        // The names are cleared in between so that none from the case before is left.
        TearDown();
        named.clear();
        SetUp();
        Shape s;
        s.mode = c.mode;
        s.condition = c.condition;
        s.limit = c.limit;
        build(s);
        BBlock* header = block('B');
        // Checked first, so that a refused conversion cannot be blamed on a loop that was not in
        // DO form.
        ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
        // Read before the rewrite, because the header and its edge to the exit are gone
        // afterwards.
        const std::string exit = name(Hopt_GetSuccOfEdgeKind(header, EDGE_NOT_TAKEN));
        ASSERT_TRUE(Par_ChangeToImpliedDo(loop()));
        /* A -> C -> X, straight on; the header is gone */
        EXPECT_EQ(successors('A'), "C(" + std::to_string(EDGE_UNCOND) + ")");
        EXPECT_EQ(successors('C'), exit + "(" + std::to_string(EDGE_UNCOND) + ")");
        // A has taken the place of B as the one predecessor; a second would mean that an old edge
        // was left in.
        EXPECT_EQ(BBlock_NumPred(block('C')), 1);
        /* rint, fio, finl: no test, no update */
        EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 3);
        // The call node itself is kept and only its arguments change.
        EXPECT_EQ(Hopt_GetNthStmtFromStart(block('C'), 2), fio);
        ILNode* list = IL_Op(fio, 1);
        ASSERT_EQ(IL_ListLength(list), 3);
        ILNode* mode = IL_ListFirst(list);
        EXPECT_EQ(text(mode), std::string("P0(") + c.mode_after + ")");
        EXPECT_EQ(Hopt_NodeAttrCode(IL_Op(mode, 1)), ATTR_SIGNED_INT_8);
        /* the section from A(1): 100 elements, stride list (0); then 1 (the
         * dump prints the hand-made array base as "?") */
        ILNode* section = IL_NextElement(mode);
        // The section is a nested list: the element at the initial index, the element count and a
        // list with the stride.
        EXPECT_EQ(text(section), "[1: P0(SUBSCRIPT_INDEX(base(?), SUBSCRIPT_LIST(1), -)) P7(100) [2: P0(0)]]");
        EXPECT_EQ(text(IL_NextElement(section)), "P0(1)");
        ILNode* count = IL_NextElement(IL_ListFirst(section));
        // The PARAM around the count must have the same type code as the count inside it.
        EXPECT_EQ(IL_GetNodeType(count).TypeCode, IL_GetNodeType(IL_Op(count, 1)).TypeCode);
    }
}

// Each case changes one thing in the default Shape. A refusal must come before anything is
// altered, so the edge out of A, the statement count and the arguments are all compared with their
// state before the call.
TEST_F(ImpliedDo, OtherShapesAreLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(Shape&)> change;
    } const cases[] = {
        {"three statements", [](Shape& s) { s.with_finl = false; }},
        {"a fifth statement", [](Shape& s) { s.extra_statement = true; }},
        {"another routine", [](Shape& s) { s.routine = "_tk_fout"; }},
        {"item a(i + 1)",
         [](Shape& s) { s.index = [](ImpliedDo&) { return op(IL_ADD, t('i'), MoptTreeBuilders::k(1)); }; }},
        {"item a(n)", [](Shape& s) { s.index = [](ImpliedDo&) { return t('n'); }; }},
        {"two indices", [](Shape& s) { s.second_index = true; }},
        {"three arguments", [](Shape& s) { s.third_argument = true; }},
        {"mode of another transfer", [](Shape& s) { s.mode = 0x8010001; }},
        {"mode of a section already", [](Shape& s) { s.mode = 0x8010100; }},
        {"mode of a 4-byte code", [](Shape& s) { s.mode_code = ATTR_SIGNED_INT_4; }},
        {"starts at 0", [](Shape& s) { s.init = 0; }},
        {"steps by 2", [](Shape& s) { s.step = 2; }},
        {"variable limit", [](Shape& s) { s.variable_limit = true; }},
        {"no iteration", [](Shape& s) { s.limit = 0; }},
        {"i read after the loop", [](Shape& s) { s.i_read_after = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        Shape s;
        c.change(s);
        build(s);
        // Taken from the block rather than fixed at 4, since a case without finl has 3 statements
        // and one with the extra statement has 5.
        const int32_t statements = Hopt_CountStmtsInBBlock(block('C'));
        const std::string before = text(IL_Op(fio, 1));
        EXPECT_FALSE(Par_ChangeToImpliedDo(loop()));
        EXPECT_EQ(successors('A'), "B(" + std::to_string(EDGE_UNCOND) + ")");
        EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), statements);
        EXPECT_EQ(text(IL_Op(fio, 1)), before);
    }
}

// The same default loop goes through the driver twice. With the option off, it keeps its four
// statements and two arguments; with it on, three of each remain.
TEST_F(ImpliedDo, DriverConvertsUnderItsOptionOnly)
{
    const int32_t saved = opt_par_change_to_implied_do;
    for (const int32_t on : {0, 1}) {
        SCOPED_TRACE(on ? "on" : "off");
        TearDown();
        named.clear();
        SetUp();
        build(Shape {});
        opt_par_change_to_implied_do = on;
        Par_StructConversion();
        // Put back straight after the call, so that no failing check below can leave the option
        // changed for other tests.
        opt_par_change_to_implied_do = saved;
        /* the loop tree is rebuilt: with the option on no loop is left */
        EXPECT_EQ(loop() == nullptr, on == 1);
        EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), on ? 3 : 4);
        EXPECT_EQ(IL_ListLength(IL_Op(fio, 1)), on ? 3 : 2);
    }
}

} // namespace
