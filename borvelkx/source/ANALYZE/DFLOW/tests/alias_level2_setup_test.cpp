/* Level 2 on MIL built by hand, through the whole alias analysis of the
 * function set-up: the direct target a pointer gets, the storage of *&x,
 * the array handed to _tk_asyn, and the aliases of directive identifiers
 * with their array descriptors. */
#include "ANALYZE/DFLOW/alias_level2_classes.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

struct Level2Setup : DflowFixture {
    int32_t saved_level = 0;
    void SetUp() override
    {
        DflowFixture::SetUp();
        saved_level = opt_dflow_pointer_analysis;
    }
    /* a case of a table starts over */
    void restart()
    {
        TearDown();
        named.clear();
        symbols.clear();
        SetUp();
    }
    void TearDown() override
    {
        opt_dflow_pointer_analysis = saved_level;
        DflowFixture::TearDown();
    }
    static ILNode* typed(ILNode* n, int32_t code, uint32_t extra = 0)
    {
        uint32_t a = 0;
        const uint32_t tc = (uint32_t)Attr_FromAttrCode(&a, code);
        IL_SetNodeType(n, a, tc | extra);
        return n;
    }
    static ILNode* ptr(char c) { return typed(var(c), ATTR_POINTER, TYPECODE_IS_POINTER); }
    static ILNode* int4(ILNode* n) { return typed(n, ATTR_SIGNED_INT_4); }
    /* p->m, m a member at the outermost level at the given offset */
    ILNode* member_of(ILNode* p, char m, int32_t offset)
    {
        DictSymbol* s = symbol(m, KIND_TYPE_MEMBER);
        s->TypeInfo |= TI_IS_STRUCT_MEMBER;
        s->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        s->StructNestLevel = 1;
        s->Location = offset;
        return int4(binary(IL_INDIRECT, p, id(m, KIND_TYPE_MEMBER)));
    }
    static ILNode* element_of(ILNode* p, ILNode* index) { return int4(binary(IL_SUBSCRIPT_INDEX, p, index)); }
    ILNode* lib_call(const char* name, ILNode* argument)
    {
        DictSymbol templ{};
        DictSymbol* f = Dict_NewSymbol(&templ);
        f->Ident = Dict_NewIdent(name);
        Sym_SetKind(f, KIND_FUNCTION);
        ILNode* callee = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee, IL_WORD_SYMBOL, f);
        ILNode* arg = IL_NewNode(IL_ARG);
        IL_SetOp(arg, 1, argument);
        IL_SetParent(argument, arg);
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        IL_ListAppend(list, arg);
        ILNode* c = IL_NewNode(IL_LIB_CALL);
        IL_SetOp(c, 1, list);
        IL_SetParent(list, c);
        IL_SetOp(c, 2, callee);
        IL_SetParent(callee, c);
        return c;
    }
    /* q := the pointer parameter Q: q may point to any global */
    void parameter_pointer(char q, char Q)
    {
        ILNode* parameter = typed(id(Q, KIND_PARAMETER), ATTR_POINTER, TYPECODE_IS_POINTER);
        statement_tree('A', binary(IL_ASSIGN, ptr(q), parameter));
        Sym_SetDeclaredType(symbol(Q), DT_POINTER);
        symbol(Q)->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
        symbol(Q)->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
    }
    void analyse_at(int32_t level)
    {
        opt_dflow_pointer_analysis = level;
        analyse();
    }
    static Object* of_kind_through(int32_t kind, char p)
    {
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind == kind && o->PointedBy == obj(p))
                return o;
        return nullptr;
    }
    static bool aliased(const Object* a, const Object* b)
    {
        const AliasEntry* e = Find_Alias_Entry(a, b);
        return e && (e->AliasFlags & ALIAS_MAY);
    }
};

} // namespace

/* A pointer takes the member at offset 0 of its pointee or an element
 * reached through it; without one (nothing read through it, or a member
 * elsewhere) a new INDIRECT Object, which gets level 0's aliases for the
 * classes to narrow. */
TEST_F(Level2Setup, DirectTargetOfAPointer)
{
    enum Reached { NOTHING, MEMBER_AT_4, MEMBER_AT_0, ELEMENT };
    const struct {
        Reached reached;
        int32_t kind; /* of the direct target */
        bool made;
    } cases[] = {
        {NOTHING, OBJ_INDIRECT, true},
        {MEMBER_AT_4, OBJ_INDIRECT, true},
        {MEMBER_AT_0, OBJ_MEMBER, false},
        {ELEMENT, OBJ_ARRAY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reached);
        restart();
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        if (c.reached == MEMBER_AT_4 || c.reached == MEMBER_AT_0)
            statement_tree('A', binary(IL_ASSIGN, int4(var('x')), member_of(ptr('p'), 'm', c.reached == MEMBER_AT_0 ? 0 : 4)));
        if (c.reached == ELEMENT)
            statement_tree('A', binary(IL_ASSIGN, int4(var('x')), element_of(ptr('p'), var('i'))));
        analyse_at(2);
        Object* p = obj('p');
        ASSERT_NE(p, nullptr);
        Object* t = p->PointTo;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Kind, c.kind);
        EXPECT_EQ(t->PointedBy, p);
        EXPECT_EQ(Attr_CodeOfType(t->Type) == ATTR_VOID, c.made); /* a made one has no access of its own */
        if (c.made) { /* level 0's aliases, narrowed by the classes: p reaches C, not G */
            EXPECT_TRUE(aliased(t, named_obj('C')));
            EXPECT_FALSE(aliased(t, named_obj('G')));
        }
        if (c.reached == MEMBER_AT_4) { /* the member joins the made target's class */
            EXPECT_NE(of_kind_through(OBJ_MEMBER, 'p'), t);
        }
    }
}

/* Below level 2 a pointer keeps its empty direct target. */
TEST_F(Level2Setup, NoDirectTargetMadeAtLevel0)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
    analyse_at(0);
    EXPECT_EQ(obj('p')->PointTo, nullptr);
}

/* *&D is D: it shares D's storage and place, so an access through a
 * pointer that reaches only C is no alias of it, unless the pointer may
 * also hold D's address. */
TEST_F(Level2Setup, IndirectOfAnAddressIsTheVariable)
{
    for (bool also_d : {false, true}) {
        SCOPED_TRACE(also_d);
        restart();
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
        if (also_d)
            statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('D'))));
        statement_tree('A', binary(IL_ASSIGN, int4(indirect(ptr('p'))), var('a')));
        ILNode* star_and_d = int4(indirect(typed(unary(IL_ADDRESS, id('D')), ATTR_POINTER, TYPECODE_IS_POINTER)));
        statement_tree('A', binary(IL_ASSIGN, star_and_d, var('b')));
        statement_tree('A', binary(IL_ASSIGN, id('D'), var('c')));
        analyse_at(2);
        Object* star_p = of_kind_through(OBJ_INDIRECT, 'p');
        Object* d = named_obj('D');
        Object* o = nullptr;
        for (Object* x = Dflow_FirstObject(); x; x = x->Next)
            if (x->Kind == OBJ_INDIRECT && !x->PointedBy && x->ObjectName && IL_Kind(IL_Op(x->ObjectName, 1)) == IL_ADDRESS)
                o = x;
        ASSERT_TRUE(star_p && d && o);
        const AliasEntry* e = Find_Alias_Entry(o, d);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->AliasFlags & ALIAS_STATIC, 0u);
        EXPECT_NE(o->LocationFlags & OLF_HasFixedLocation, 0u);
        EXPECT_EQ(o->LocationFlags & OLF_IsAliasWithAny, 0u);
        EXPECT_EQ(aliased(star_p, o), also_d);
        EXPECT_TRUE(aliased(star_p, named_obj('C')));
    }
}

/* The array handed to _tk_asyn is global: an access through a pointer that
 * may point to any global keeps it.  Another routine's argument leaves the
 * array the function's own. */
TEST_F(Level2Setup, ArrayOfAnAsynchronousTransferIsGlobal)
{
    for (const char* routine : {"_tk_asyn", "_tk_other"}) {
        SCOPED_TRACE(routine);
        restart();
        graph("A>X");
        parameter_pointer('q', 'Q');
        statement_tree('A', binary(IL_ASSIGN, int4(indirect(ptr('q'))), var('b')));
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, symbol('A'));
        statement_tree('A', lib_call(routine, int4(binary(IL_SUBSCRIPT_INDEX, base, var('i')))));
        statement_tree('A', binary(IL_ASSIGN, id('A'), var('c')));
        analyse_at(2);
        Object* star_q = of_kind_through(OBJ_INDIRECT, 'q');
        ASSERT_TRUE(star_q && named_obj('A'));
        EXPECT_EQ(aliased(star_q, named_obj('A')), std::string(routine) == "_tk_asyn");
    }
}

/* A PRAGMA statement's directive identifier with an array descriptor
 * relates its variable to the descriptor's symbols, the upper bound
 * included, as implicit aliases; one without a descriptor adds nothing. */
TEST_F(Level2Setup, DirectiveIdentifierWithADescriptor)
{
    graph("A>X");
    for (char c : {'V', 'W', 'S', 'U', 'L'})
        statement_tree('A', binary(IL_ASSIGN, id(c), var((char)(c - 'A' + 'a'))));
    statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
    ArrayDict descriptor{};
    descriptor.ArrayDescriptorSymbol = symbol('S');
    descriptor.NumOfDims = 1;
    descriptor.Dims[0].Flags = 2 | 4; /* upper and lower bound symbols */
    descriptor.Dims[0].UpperBound = reinterpret_cast<intptr_t>(symbol('U'));
    descriptor.Dims[0].LowerBound = reinterpret_cast<intptr_t>(symbol('L'));
    ILNode* pragma = IL_NewNode(IL_PRAGMA);
    for (char c : {'V', 'W'}) {
        ILNode* d = IL_NewNode(IL_DIRECTIVE_ID);
        IL_SetWordPtr(d, 2, symbol(c));
        if (c == 'V')
            IL_SetWordPtr(d, 3, &descriptor);
        IL_ListAppend(pragma, d);
    }
    statement_tree('A', pragma);
    opt_dflow_add_alias_for_upper_symbol = 0;
    analyse_at(2);
    for (char c : {'S', 'U', 'L'}) {
        SCOPED_TRACE(c);
        const AliasEntry* e = Find_Alias_Entry(named_obj('V'), named_obj(c));
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->AliasFlags2 & ALIAS_IMPLICIT, 0u);
    }
    EXPECT_EQ(Find_Alias_Entry(named_obj('W'), named_obj('U')), nullptr);
    EXPECT_EQ(opt_dflow_add_alias_for_upper_symbol, 0);
}

/* With the calls' effects left to the interprocedural results, a library
 * call with side effects is recorded, which contradicts library calls
 * without side effects (dflow,no_side_effect_at_libcall): the compile ends.
 * One marked free of side effects, or the other setting, compiles. */
TEST_F(Level2Setup, LibraryCallUnderInterproceduralResults)
{
    const struct {
        uint32_t call_flags;
        int32_t no_side_effect_at_libcall;
        bool ends;
    } cases[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call_flags * 10 + c.no_side_effect_at_libcall);
        restart();
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
        ILNode* call = lib_call("memset", var('i'));
        IL_SetWord32(call, 3, (int32_t)c.call_flags);
        statement_tree('A', call);
        opt_dflow_interproc_info = 1;
        opt_ip_dflow_alias_analysis = 2;
        opt_dflow_no_side_effect_at_libcall = c.no_side_effect_at_libcall;
        if (c.ends)
            EXPECT_DEATH(analyse_at(2), "LIB_CALL");
        else
            analyse_at(2);
    }
}
