/* The math-library combinations on MIL built by hand (the runtime has no
 * two-result routines, and C calls of sin are ordinary calls): two _tk_sin
 * library calls of one block become one _tk_sinsin call; the sine and cosine
 * of one variable become one _tk_sncs call through the algebra. */
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Dict/attr_mgr.h"
#include "MOPT/algebra.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

namespace {

// Builds blocks of assignments whose values are math-library calls and checks which pairs are
// merged into one two-result call. lib() makes the calls, statement_tree() places them in a block,
// and analyse() has to run before either combiner. Combine_LIB_CALL() is used for two calls of one
// routine and ApplyAlgebraToStmt() for sine with cosine. stmts() then condenses the block into a
// short string, in which a merged call stands ahead of the assignments that read its results.
struct LibCalls : DflowFixture {
    DictSymbol templ{};

    // A node's type has two parts: Attr_FromAttrCode returns the type code and writes the
    // attribute through its pointer argument. Both have to be stored.
    static void set_type(ILNode* n, int32_t code)
    {
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
    }
    static ILNode* dvar(char c, int32_t code = ATTR_FLOAT_8)
    {
        ILNode* v = var(c);
        set_type(v, code);
        return v;
    }
    /* a library call of the routine with one argument, marked as such unless told */
    ILNode* lib(const char* routine, ILNode* argument, int32_t code = ATTR_FLOAT_8, bool marked = true)
    {
        ILNode* c = IL_NewNode(IL_LIB_CALL);
        set_type(c, code);
        IL_SetWord(c, 3, marked ? 1 : 0);
        DictSymbol* f = Dict_NewSymbol(&templ);
        f->Ident = Dict_NewIdent(routine);
        Sym_SetKind(f, KIND_FUNCTION);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee, IL_WORD_SYMBOL, f);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        ILNode* arg = IL_NewNode(IL_ARG);
        const TypePair t = IL_GetNodeType(argument);
        IL_SetNodeType(arg, t.Attribute, t.TypeCode);
        // The same word of the merged call's arguments is read back later, where bit 2 tells a
        // value argument and bit 4 a result.
        IL_SetWord(arg, 3, 1);
        IL_SetOp(arg, 1, argument);
        IL_SetParent(argument, arg);
        IL_ListAppend(list, arg);
        IL_SetOp(c, 1, list);
        IL_SetParent(list, c);
        return c;
    }
    static std::string routine(const ILNode* call)
    {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
        return std::string(s->Ident->text, (size_t)s->Ident->length);
    }
    /* the statements of the block: the kind, a library call's routine */
    std::string stmts(char b)
    {
        std::string s;
        // Each list element carries its statement in operand 1. A bare library call is written as
        // name/argument count, an assignment from a library call as "=name", one from a temporary
        // as "=t", and the rest by their kind name. For example, a merged sine pair reads
        // "_tk_sinsin/4 =t =t".
        for (ILNode* h = IL_ListFirst(block(b)->Stmt); h; h = IL_NextElement(h)) {
            const ILNode* st = IL_Op(h, 1);
            std::string one;
            if (IL_Kind(st) == IL_LIB_CALL)
                one = routine(st) + "/" + std::to_string(IL_ListLength(IL_Op(st, 1)));
            else if (IL_Kind(st) == IL_ASSIGN && IL_Kind(IL_Op(st, 2)) == IL_LIB_CALL)
                one = "=" + routine(IL_Op(st, 2));
            else if (IL_Kind(st) == IL_ASSIGN && IL_Kind(IL_Op(st, 2)) == IL_OPT_TEMP)
                one = "=t";
            else
                one = IL_KindName(IL_Kind(st));
            s += (s.empty() ? "" : " ") + one;
        }
        return s;
    }
};

} // namespace

TEST_F(LibCalls, TwoSinesOfOneBlockBecomeOneSinsinCall)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, dvar('y'), lib("_tk_sin", dvar('a'))));
    statement_tree('A', binary(IL_ASSIGN, dvar('z'), lib("_tk_sin", dvar('b'))));
    analyse();
    Combine_LIB_CALL();
    // Four arguments are two inputs and two results. Both original assignments remain but now read
    // temporaries, and the call comes before them because it produces those values.
    EXPECT_EQ(stmts('A'), "_tk_sinsin/4 =t =t");
    const ILNode* both = IL_Op(IL_ListFirst(block('A')->Stmt), 1);
    /* the two arguments, then the two results */
    /* value arguments a and b, then the two results, which y and z read */
    std::vector<const Object*> objects;
    std::string flags;
    for (const ILNode* a = IL_ListFirst(IL_Op(both, 1)); a; a = IL_NextElement(a)) {
        flags += (IL_Word(a, 3) & 2) ? "V" : (IL_Word(a, 3) & 4) ? "O" : "?";
        objects.push_back(Get_Object_Of_Node(IL_Op(a, 1)));
    }
    EXPECT_EQ(flags, "VVOO");
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0], obj('a'));
    EXPECT_EQ(objects[1], obj('b'));
    const ILNode* second = IL_NextElement(IL_ListFirst(block('A')->Stmt));
    // The statement after the call is the one for y and must read the first result, sin(a); the
    // next, for z, reads the second, sin(b). A swap would leave the statement text unchanged, so
    // it is the Objects that are compared.
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(IL_Op(second, 1), 2)), objects[2]);
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(IL_Op(IL_NextElement(second), 1), 2)), objects[3]);
    EXPECT_NE(objects[2], objects[3]);
}

TEST_F(LibCalls, CallsThatMustNotCombineStayApart)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        int32_t code;
        bool other_call_between;
        bool redefine_argument;
    };
    // The first two rows fail on the calls themselves: different routines, or single instead of
    // double precision. The last two use one routine twice in double precision, so what stands
    // between the calls is what keeps them apart.
    const Case cases[] = {
        {"sine and cosine", "_tk_sin", "_tk_cos", ATTR_FLOAT_8, false, false},
        {"single precision", "_tk_sin", "_tk_sin", ATTR_FLOAT_4, false, false},
        {"an unmarked library call between", "_tk_exp", "_tk_exp", ATTR_FLOAT_8, true, false},
        {"the second argument assigned between", "_tk_log", "_tk_log", ATTR_FLOAT_8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp, so each row tears down first and builds a fresh
        // graph. named is cleared by hand between the two steps.
        TearDown();
        named.clear();
        SetUp();
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, dvar('y', c.code), lib(c.first, dvar('a', c.code), c.code)));
        if (c.other_call_between)
            statement_tree('A', binary(IL_ASSIGN, dvar('w'), lib("_tk_atan", dvar('a'), ATTR_FLOAT_8, false)));
        // Assigning b after the first call means that its value at the second call is not yet
        // available where the first one stands, so one early call could not serve both.
        if (c.redefine_argument)
            statement_tree('A', binary(IL_ASSIGN, dvar('b', c.code), dvar('a', c.code)));
        statement_tree('A', binary(IL_ASSIGN, dvar('z', c.code), lib(c.second, dvar('b', c.code), c.code)));
        analyse();
        Combine_LIB_CALL();
        // stmts() writes "/4" only for a bare library call with four arguments, which is the form
        // a merged pair takes.
        EXPECT_EQ(stmts('A').find("/4"), std::string::npos) << stmts('A');
    }
}

TEST_F(LibCalls, ThreeSinesCombineTheFirstTwo)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, dvar('y'), lib("_tk_sin", dvar('a'))));
    statement_tree('A', binary(IL_ASSIGN, dvar('z'), lib("_tk_sin", dvar('b'))));
    statement_tree('A', binary(IL_ASSIGN, dvar('w'), lib("_tk_sin", dvar('c'))));
    analyse();
    Combine_LIB_CALL();
    // Pairing goes in statement order: the calls for y and z merge, and the one for w has no
    // partner left and keeps its own call.
    EXPECT_EQ(stmts('A'), "_tk_sinsin/4 =t =t =_tk_sin");
}

TEST_F(LibCalls, SineAndCosineOfOneVariableBecomeOneSncsCall)
{
    // The combination depends on this option; the first row of the test for calls that stay apart
    // shows the same two statements left alone without it.
    opt_mopt_libsncs = 1;
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, dvar('y'), lib("_tk_sin", dvar('a'))));
    statement_tree('A', binary(IL_ASSIGN, dvar('z'), lib("_tk_cos", dvar('a'))));
    analyse();
    ApplyAlgebraToStmt(block('A'));
    // Sine and cosine share the one input a, so the call has three arguments, one value and two
    // results, against four for a sinsin pair.
    EXPECT_EQ(stmts('A'), "_tk_sncs/3 =t =t");
}

TEST_F(LibCalls, SineAndCosineApartStayApart)
{
    struct Case {
        const char* name;
        bool libsncs;
        bool redefine;
        bool call_between;
        char second_argument;
    };
    // The first row differs from the successful case only in the option. The others have it on and
    // break one condition each: a changes between the calls, a call statement stands between them,
    // or the cosine takes b.
    const Case cases[] = {
        {"without libsncs", false, false, false, 'a'},
        {"the argument assigned between", true, true, false, 'a'},
        {"a call statement between", true, false, true, 'a'},
        {"different arguments", true, false, false, 'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        opt_mopt_libsncs = c.libsncs;
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, dvar('y'), lib("_tk_sin", dvar('a'))));
        // After a = c the cosine reads another value than the sine did, although both name the
        // same variable.
        if (c.redefine)
            statement_tree('A', binary(IL_ASSIGN, dvar('a'), dvar('c')));
        if (c.call_between)
            statement_tree('A', call('F'));
        statement_tree('A', binary(IL_ASSIGN, dvar('z'), lib("_tk_cos", dvar(c.second_argument))));
        analyse();
        ApplyAlgebraToStmt(block('A'));
        // The check looks for the routine's name and not for a full statement list, since the rows
        // differ in what stands between the two calls.
        EXPECT_EQ(stmts('A').find("_tk_sncs"), std::string::npos) << stmts('A');
    }
}

TEST_F(LibCalls, SineAndCosineInOneStatementCombineAtOnce)
{
    opt_mopt_libsncs = 1;
    graph("A>X");
    ILNode* sum = binary(IL_ADD, lib("_tk_sin", dvar('a')), lib("_tk_cos", dvar('a')));
    set_type(sum, ATTR_FLOAT_8);
    statement_tree('A', binary(IL_ASSIGN, dvar('y'), sum));
    analyse();
    ApplyAlgebraToStmt(block('A'));
    // Both calls sit inside one sum, so the merged call is placed before the statement. The right
    // side is still an addition, neither a call nor a lone temporary, so stmts() falls back to the
    // kind name ASSIGN.
    EXPECT_EQ(stmts('A'), "_tk_sncs/3 ASSIGN");
}
