// The merge across units: an aggregate literal copied into the caller's
// unit belongs to the copy of the symbol it belongs to (a local's initial
// value), when that symbol has one, other constants are left; an address
// constant is carried only for a global the caller's unit can be given.
#include <gtest/gtest.h>

#include "BBlock/tests/ir_fixture.h"
#include "BackMain/hash_mgr.h"
#include "MilInline/inline_graph.h"
#include "MilInline/inline_main.h"
#include "MilInline/inline_map.h"

namespace {

using MergeUnitsTest = IrFixture;

void set_kind(Csym* c, int kind) { c->TypeWord = (uint32_t)kind << 5; }

/* A call of the fixture's function from a function of another unit. */
struct CallFromAnotherUnit {
    InlineUnit caller_unit{}, callee_unit{};
    FuncListEntry caller_entry{}, callee_entry{};
    CallGraphNode caller{}, callee{};
    CallGraphEdge edge{};
    explicit CallFromAnotherUnit(FunctionRecord* callee_function)
    {
        callee_entry.function = callee_function;
        callee_entry.unit = &callee_unit;
        caller_entry.unit = &caller_unit;
        caller.entry = &caller_entry;
        callee.entry = &callee_entry;
        edge.caller = &caller;
        edge.callee = &callee;
    }
};

TEST_F(MergeUnitsTest, LiteralOfALocalBelongsToTheLocalsCopy)
{
    /* the callee's body names three constants: a literal of the local t, a
     * literal of a symbol that has no copy, and a value of t */
    DictSymbol t{}, t_copy{}, unmapped{};
    Csym of_t{}, of_t_copy{}, of_other{}, of_other_copy{}, value{}, value_copy{};
    set_kind(&of_t, CSYM_AGGREGATE_LITERAL);
    set_kind(&of_t_copy, CSYM_AGGREGATE_LITERAL);
    set_kind(&of_other, CSYM_AGGREGATE_LITERAL);
    set_kind(&of_other_copy, CSYM_AGGREGATE_LITERAL);
    set_kind(&value, CSYM_CONST_VALUE);
    set_kind(&value_copy, CSYM_CONST_VALUE);
    of_t.BaseSymbol = &t;
    of_other.BaseSymbol = &unmapped;
    value.BaseSymbol = &t;
    for (Csym* c : {&of_t, &of_other, &value}) {
        ILNode* k = leaf(IL_CONST);
        IL_SetWordPtr(k, IL_WORD_SYMBOL, c);
        ILNode* head = IL_NewNode(IL_STMT_HEAD);
        ILNode* address = unary(IL_ADDRESS, k);
        IL_SetOp(head, 1, address);
        IL_SetParent(address, head);
        BBlock_InsertStmt(nullptr, head, pro, 0);
    }
    CallFromAnotherUnit call(&func);
    HashTable* map = HashCreate(50, BackMainMemSection);
    InlineMapRegister(map, &t, &t_copy);
    InlineMapRegister(map, &of_t, &of_t_copy);
    InlineMapRegister(map, &of_other, &of_other_copy);
    InlineMapRegister(map, &value, &value_copy);
    Inline_TieLiteralsToSymbols(&call.edge, map);
    EXPECT_EQ(of_t_copy.BaseSymbol, &t_copy);
    EXPECT_EQ(of_other_copy.BaseSymbol, nullptr) << "a symbol without a copy is not the caller's";
    EXPECT_EQ(value_copy.BaseSymbol, nullptr) << "only aggregate literals";
    EXPECT_EQ(of_t.BaseSymbol, &t) << "the callee's own literal stays its own";
}

/* A body returning an address constant (a symbol's address plus 12) may be
 * inlined from another unit when its symbol is a global the caller's unit
 * can be given: an external one of a name the caller's unit does not have.
 * Nothing else is: a local's, a member's, or a static's while statics stay. */
TEST_F(MergeUnitsTest, AnAddressConstantNeedsAGlobalTheCallerCanBeGiven)
{
    FunctionRecord caller_root{};
    FunctionRecord* saved_root = unit_root;
    unit_root = &caller_root;
    const int32_t saved_statics = opt_inline_not_inline_func_with_static_variables;
    opt_inline_not_inline_func_with_static_variables = 1;
    CallFromAnotherUnit call(&func);
    ILNode* k = leaf(IL_CONST);
    ILNode* head = IL_NewNode(IL_STMT_HEAD);
    IL_SetOp(head, 1, k);
    IL_SetParent(k, head);
    BBlock_InsertStmt(nullptr, head, pro, 0);

    struct Case {
        const char* what;
        int32_t cls;
        bool member;
        bool inlinable;
    };
    const Case cases[] = {
        {"an external global", CLASS_EXTERN_DEF, false, true},
        {"a static", CLASS_STATIC, false, false},
        {"a local", CLASS_AUTO, false, false},
        {"a member of an external global", CLASS_EXTERN_DEF, true, false},
    };
    for (const Case& c : cases) {
        DictSymbol outer{}, base{};
        for (DictSymbol* s : {&outer, &base}) {
            Sym_SetKind(s, KIND_OBJECT);
            Sym_SetClass(s, c.cls);
            s->Ident = Dict_NewIdent("table");
        }
        if (c.member)
            base.Parent = &outer;
        Csym* address = Dict_NewCsym(ATTR_UNSIGNED_INT_4, 4);
        address->BaseSymbol = &base;
        address->ConstValue[0] = 12;
        IL_SetWordPtr(k, IL_WORD_SYMBOL, address);
        EXPECT_EQ(Inline_CanMergeAcrossUnits(&call.edge), c.inlinable) << c.what;
    }
    opt_inline_not_inline_func_with_static_variables = saved_statics;
    unit_root = saved_root;
}

} // namespace

#include "IP_FRAME/fw_common.h"

namespace {

using SymbolClassTest = IrFixture;

/* s { a; t { b; c; } } and a plain v: the class reaches every member of an
 * aggregate, nested ones included, and nothing beside it. */
TEST_F(SymbolClassTest, AnAggregatesMembersTakeItsClass)
{
    DictSymbol s{}, a{}, t{}, b{}, c{}, v{}, beside{};
    s.TypeInfo |= TI_IS_STRUCT;
    t.TypeInfo |= TI_IS_UNION;
    s.MemberList = &a;
    a.Next = &t;
    t.MemberList = &b;
    b.Next = &c;
    s.Next = &beside;
    for (DictSymbol* x : {&s, &a, &t, &b, &c, &v, &beside}) Sym_SetClass(x, CLASS_STATIC);
    Sym_SetClassDeep(&s, CLASS_FORMAL_EXTERN);
    Sym_SetClassDeep(&v, CLASS_EXTERN_DECL);
    struct Case {
        const char* name;
        DictSymbol* symbol;
        int32_t storage_class;
    };
    const Case cases[] = {
        {"s", &s, CLASS_FORMAL_EXTERN}, {"a", &a, CLASS_FORMAL_EXTERN}, {"t", &t, CLASS_FORMAL_EXTERN},
        {"b", &b, CLASS_FORMAL_EXTERN}, {"c", &c, CLASS_FORMAL_EXTERN}, {"v", &v, CLASS_EXTERN_DECL},
        {"the symbol after s", &beside, CLASS_STATIC},
    };
    for (const Case& k : cases) EXPECT_EQ(Sym_Class(k.symbol), k.storage_class) << k.name;
}

/* A cloned function's static structure becomes an external one, its
 * members with it, under the origin's externalized name. */
TEST_F(SymbolClassTest, AStaticStructureOfACloneIsExternalWithItsMembers)
{
    DictSymbol s{}, m{}, n{};
    s.TypeInfo |= TI_IS_STRUCT;
    s.Ident = Dict_NewIdent("st");
    s.MemberList = &m;
    m.Next = &n;
    for (DictSymbol* x : {&s, &m, &n}) Sym_SetClass(x, CLASS_STATIC);
    FunctionRecord f{};
    f.StaticSymbolList = &s;
    CG_Node origin{}, clone{};
    char origin_name[] = "f", clone_name[] = "Clone1_22_f";
    origin.name = origin_name;
    clone.name = clone_name;
    clone.func = &f;
    FW_Externalize_Statics(&clone, &origin);
    EXPECT_STREQ(s.Ident->text, "_EXTERNALIZED_$f$st");
    for (DictSymbol* x : {&s, &m, &n}) EXPECT_EQ(Sym_Class(x), CLASS_FORMAL_EXTERN);
}

} // namespace
