/* Deletion of a call-nesting temporary on MIL built by hand: t = f(); g(t)
 * with t a double made for call nesting becomes g(f()); other types, a
 * temporary not made for call nesting and one read twice stay. */
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Dict/attr_mgr.h"
#include "MDUMP/il_field_table.h"
#include "MOPT/moptcom.h"

namespace {

// Checks when a temporary that carries one call's result into another call's argument is dropped
// and the inner call moved there. Each row puts t = F(); G(t) into one block, runs analyse(), sets
// the call-nesting flag of the assigned temporary by hand and then calls DeleteUnnecessaryStmt.
// stmts() turns the block into a short string, so the outcome is compared as text: "ASSIGN
// CALL:OPT_TEMP" for an untouched pair, "CALL:CALL" when the assignment is gone.
struct CallNest : DflowFixture {
    static ILNode* typed_var(char c, int32_t code)
    {
        ILNode* v = var(c);
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
        IL_SetNodeType(v, t.Attribute, t.TypeCode);
        return v;
    }
    /* g(v) */
    ILNode* call_with(char g, ILNode* v)
    {
        ILNode* c = call(g);
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        ILNode* arg = IL_NewNode(IL_ARG);
        const TypePair t = IL_GetNodeType(v);
        IL_SetNodeType(arg, t.Attribute, t.TypeCode);
        IL_SetOp(arg, 1, v);
        IL_SetParent(v, arg);
        IL_ListAppend(list, arg);
        IL_SetOp(c, 1, list);
        IL_SetParent(list, c);
        return c;
    }
    /* the kinds of the block's statements, a call's argument kind after a colon */
    std::string stmts(char b)
    {
        std::string s;
        for (ILNode* h = IL_ListFirst(block(b)->Stmt); h; h = IL_NextElement(h)) {
            const ILNode* st = IL_Op(h, 1);
            std::string one = IL_KindName(IL_Kind(st));
            // The operand is tested first because a call without arguments, such as F(), has no
            // list to look into.
            if (IL_Kind(st) == IL_CALL && IL_Op(st, 1))
                one += std::string(":") + IL_KindName(IL_Kind(IL_Op(IL_ListFirst(IL_Op(st, 1)), 1)));
            s += (s.empty() ? "" : " ") + one;
        }
        return s;
    }
};

} // namespace

TEST_F(CallNest, WideTemporariesOfCallNestingGoBackIntoTheArgument)
{
    struct Case {
        const char* name;
        int32_t code;
        bool for_call_nest;
        bool read_twice;
        const char* after;
    };
    const Case cases[] = {
        {"a double", ATTR_FLOAT_8, true, false, "CALL:CALL"},
        {"a long long", ATTR_SIGNED_INT_8, true, false, "CALL:CALL"},
        {"an int", ATTR_SIGNED_INT_4, true, false, "ASSIGN CALL:OPT_TEMP"},
        {"a float", ATTR_FLOAT_4, true, false, "ASSIGN CALL:OPT_TEMP"},
        {"not made for call nesting", ATTR_FLOAT_8, false, false, "ASSIGN CALL:OPT_TEMP"},
        {"read twice", ATTR_FLOAT_8, true, true, "ASSIGN CALL:OPT_TEMP CALL:OPT_TEMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest sets the fixture up once per test, so each row rebuilds it by hand; named is
        // cleared too so that no name carries over from the row before.
        TearDown();
        named.clear();
        SetUp();
        graph("A>X");
        ILNode* inner = call('F');
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, c.code);
        IL_SetNodeType(inner, t.Attribute, t.TypeCode);
        statement_tree('A', binary(IL_ASSIGN, typed_var('t', c.code), inner));
        statement_tree('A', call_with('G', typed_var('t', c.code)));
        if (c.read_twice)
            statement_tree('A', call_with('G', typed_var('t', c.code)));
        analyse();
        // The flag is set after analyse() on the node found in the block, and the kind is asserted
        // first because the field belongs to OPT_TEMP nodes. It is set through the defining
        // occurrence, not through the reads.
        ILNode* target = IL_Op(IL_Op(IL_ListFirst(block('A')->Stmt), 1), 1);
        ASSERT_EQ(IL_Kind(target), IL_OPT_TEMP);
        ILField_Set(target, FLD_OptTempIsForCallNest, c.for_call_nest ? 1 : 0);
        DeleteUnnecessaryStmt();
        EXPECT_EQ(stmts('A'), c.after);
    }
}
