/* Local variables that may be read before they are defined: message 11 with
 * its insertion text, once per function, for hand-built functions of one or
 * more scopes. */
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "cmn/cominf.h"
#include "cmn/message.h"

namespace {

struct UndefinedFixture : DflowFixture {
    COMINF* record = nullptr;
    std::string msg_file = ::testing::TempDir() + "undefined_test.msg";
    DictSymbol* function_symbol = nullptr;

    void SetUp() override
    {
        DflowFixture::SetUp();
        std::remove(msg_file.c_str());
        record = Cominf_New(); /* and current */
        record->message_file_name = Cominf_StrDup(msg_file.c_str());
        record->filename = Cominf_StrDup("u.c");
        record->information = 1;
        DictSymbol templ{};
        function_symbol = Dict_NewSymbol(&templ);
        function_symbol->Ident = Dict_NewIdent("f");
        Sym_SetKind(function_symbol, KIND_FUNCTION);
        func.Symbol = function_symbol;
        func.SourceLine = 7;
    }
    void TearDown() override
    {
        DflowFixture::TearDown();
        Cominf_SetCurrent(nullptr);
        Cominf_Free(record);
        std::remove(msg_file.c_str());
    }

    /* A local variable with a symbol of the given class and type flags. */
    ILNode* local(char c, int32_t cls = CLASS_AUTO, uint32_t flags = 0)
    {
        DictSymbol*& s = symbols[c];
        if (!s) {
            DictSymbol templ{};
            s = Dict_NewSymbol(&templ);
            s->Ident = Dict_NewIdent(std::string(1, c).c_str());
            Sym_SetKind(s, KIND_OBJECT);
            Sym_SetClass(s, cls);
            s->TypeInfo |= flags;
            s->ByteOrBitSize = 4;
        }
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    /* "x=y", "x=y+z" over locals; '&' before the right side takes its address */
    void locals(char b, const std::string& stmts)
    {
        std::istringstream in(stmts);
        std::string s;
        while (in >> s) {
            ILNode* value;
            if (s[2] == '&') {
                value = IL_NewNode(IL_ADDRESS);
                ILNode* operand = local(s[3]);
                IL_SetOp(value, 1, operand);
                IL_SetParent(operand, value);
            } else {
                value = local(s[2]);
                if (s.size() > 4)
                    value = binary(IL_ADD, value, local(s[4]));
            }
            statement_tree(b, binary(IL_ASSIGN, local(s[0]), value));
        }
    }
    int scope_count = 0;
    /* Function set-up, every scope set up and torn down, function tear-down. */
    void run_function()
    {
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        scope_count = CflowNumOfScopesOfFunction(&func);
        for (Scope* s = func.FirstScope; s; s = s->NextScope) {
            current_scope = s;
            current_scope_no = s->ScopeNumber;
            Analyze_RefPointsActive = current_scope_no;
            InitAnalyzeForMiddle();
            TerminateAnalyzeForMiddle();
        }
        current_scope = nullptr;
        current_scope_no = 0;
        Analyze_RefPointsActive = 0;
        TerminateAnalyzeForFunction();
        function_analysis_active = 0;
    }
    /* "number line text" of every message written */
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        FILE* f = std::fopen(msg_file.c_str(), "rb");
        if (!f)
            return out;
        MessageRecord r;
        while (Msg_ReadRecord(f, &r) == 1)
            out.push_back(std::to_string(r.number) + " " + std::to_string(r.line) + " " + r.text.c_str());
        std::fclose(f);
        return out;
    }
};

struct UndefinedCase {
    const char* title;
    const char* edges;
    std::vector<std::pair<char, const char*>> code;
    std::vector<std::string> messages;
};

const UndefinedCase kUndefinedCases[] = {
    {"read before any assignment", "A>B B>X", {{'A', "y=x"}, {'B', "x=a"}}, {"11 7 x\" in \"f", "11 7 a\" in \"f"}},
    {"assigned first", "A>B B>X", {{'A', "x=b"}, {'B', "y=x"}}, {"11 7 b\" in \"f"}},
    {"increment of an unset variable", "A>X", {{'A', "x=x+b b=c"}},
     {"11 7 x\" in \"f", "11 7 b\" in \"f", "11 7 c\" in \"f"}},
    {"address taken before the read", "A>X", {{'A', "p=&x y=x"}}, {}},
    /* B assigns x, C does not: the read in D is reachable without a definition */
    {"assigned on one path only", "A>B A>C B>D C>D D>X", {{'A', "c=d"}, {'B', "x=c"}, {'D', "y=x"}},
     {"11 7 x\" in \"f", "11 7 d\" in \"f"}},
    {"assigned on both paths", "A>B A>C B>D C>D D>X", {{'B', "x=b"}, {'C', "x=b"}, {'D', "y=x"}},
     {"11 7 b\" in \"f"}},
    /* the use at the loop head is reached from the entry before the body's store */
    {"defined late in a loop", "A>B B>C B>D C>B D>X", {{'A', "s=b"}, {'B', "y=s+i"}, {'C', "i=s"}},
     {"11 7 b\" in \"f", "11 7 i\" in \"f"}},
};

} // namespace

TEST_F(UndefinedFixture, ReportTable)
{
    for (const UndefinedCase& c : kUndefinedCases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        symbols.clear();
        SetUp();
        graph(c.edges);
        for (const auto& [b, s] : c.code)
            locals(b, s);
        run_function();
        std::vector<std::string> got = messages(), want = c.messages;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    named.clear();
    symbols.clear();
}

/* Statics, externals, structures, members and arrays are never reported; an
 * automatic variable beside them is. */
TEST_F(UndefinedFixture, OnlyPlainLocalsAreReported)
{
    graph("A>X");
    const std::pair<int32_t, uint32_t> kinds[] = {
        {CLASS_STATIC, 0}, {CLASS_EXTERN_DEF, 0}, {CLASS_EXTERN_DECL, 0}, {CLASS_FORMAL_EXTERN, 0},
        {CLASS_AUTO, TI_IS_STRUCT}, {CLASS_AUTO, TI_IS_UNION}, {CLASS_AUTO, TI_IS_STRUCT_MEMBER},
        {CLASS_AUTO, TI_IS_UNION_MEMBER}, {CLASS_AUTO, TI_IS_ARRAY}};
    char name = 'k';
    for (const auto& [cls, flags] : kinds) {
        local(name, cls, flags);
        statement_tree('A', binary(IL_ASSIGN, local('y'), local(name)));
        ++name;
    }
    locals('A', "y=x");
    run_function();
    EXPECT_EQ(messages(), std::vector<std::string>{"11 7 x\" in \"f"});
}

/* Divided into scopes of one statement each: x is read first in the first
 * scope but assigned in the second, so it is referenced in another scope and
 * not reported; a, read in the second scope only, is. */
TEST_F(UndefinedFixture, ReferenceInAnotherScopeIsNotReported)
{
    graph("A>B B>X");
    locals('A', "y=x");
    locals('B', "x=a");
    opt_cflow_maxrefs = 2;
    run_function();
    EXPECT_EQ(scope_count, 2);
    EXPECT_EQ(messages(), std::vector<std::string>{"11 7 a\" in \"f"});
}

/* With dflow,disp_undefined_objs_with_obj_number the text carries the Object
 * number, and no quote after the name. */
TEST_F(UndefinedFixture, ObjectNumberInText)
{
    opt_dflow_disp_undefined_objs_with_obj_number = 1;
    graph("A>X");
    locals('A', "y=x");
    function_analysis_active = 1;
    function_analysis_ended = 0;
    InitAnalyzeForFunction();
    const int32_t number = static_cast<Object*>(symbols['x']->OptInfo)->ObjectNo;
    current_scope = func.FirstScope;
    current_scope_no = current_scope->ScopeNumber;
    Analyze_RefPointsActive = current_scope_no;
    InitAnalyzeForMiddle();
    TerminateAnalyzeForMiddle();
    current_scope = nullptr;
    current_scope_no = 0;
    Analyze_RefPointsActive = 0;
    TerminateAnalyzeForFunction();
    function_analysis_active = 0;
    EXPECT_EQ(messages(), std::vector<std::string>{"11 7 x (" + std::to_string(number) + ") in \"f"});
    opt_dflow_disp_undefined_objs_with_obj_number = 0;
}

/* A function without a name reports nothing. */
TEST_F(UndefinedFixture, NamelessFunctionReportsNothing)
{
    func.Symbol = nullptr;
    graph("A>X");
    locals('A', "y=x");
    run_function();
    EXPECT_TRUE(messages().empty());
}
