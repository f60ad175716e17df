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

/* The effects of a pointer assignment, read from its right side after the
 * analysis has given its left side an Object (levels 1 and 2 share them):
 * the address of a literal, which the IL holds without Object, gives an
 * untraced effect; a right side or
 * left side that names nothing the effects can read ends the compile.
 * (The texts are written in Shift-JIS.) */
TEST_F(Level2Setup, PointerAssignmentEffectsCheckTheirSides)
{
    graph("A>X");
    ILNode* s = binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C')));
    statement_tree('A', s);
    analyse_at(2);
    ILNode* p = IL_Op(s, 1);
    ASSERT_NE(Get_Object_Of_Ref_Or_Name(p), nullptr);
    auto assign = [](ILNode* left, ILNode* right) {
        ILNode* a = IL_NewNode(IL_ASSIGN);
        IL_SetOp(a, 1, left);
        IL_SetOp(a, 2, right);
        return a;
    };
    const std::vector<PointGen> literal = Point_Gens_Of_Assign(assign(p, unary(IL_ADDRESS, IL_NewNode(IL_CONST))));
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_EQ(literal[0].kinds, 2u); /* unknown */
    EXPECT_EQ(literal[0].gen, PG_OTHER_DEF);
    const struct {
        const char* what;
        ILNode* left;
        ILNode* right;
        const char* message;
    } cases[] = {
        {"no right side", p, nullptr,
         "\x83\x8b\x81\\[\x83v\x93\xe0\x82\xc5\x83\x8a\x83\\^\x81\\[\x83\x93\x82\xb5\x82\xc4\x82\xc8\x82\xa2"},
        {"the address of a value", p, unary(IL_ADDRESS, int4(binary(IL_ADD, var('i'), var('j')))),
         "unrecognizable object"},
        {"a variable's name on the right", p, typed(id('V'), ATTR_POINTER, TYPECODE_IS_POINTER), "unexpected ID node"},
        {"a pointer made by a product", p, typed(binary(IL_MUL, var('i'), var('j')), ATTR_POINTER, TYPECODE_IS_POINTER),
         "unknown pointer type exp\\."},
        {"a left side without Object", typed(binary(IL_ADD, var('i'), var('j')), ATTR_POINTER, TYPECODE_IS_POINTER),
         unary(IL_ADDRESS, id('C')), "\x83\\|\x83" "C\x83\x93\x83\\^\x82\xaa\x82\xed\x82\xa9\x82\xe7\x82\xc8\x82\xa2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ILNode* a = assign(c.left, c.right);
        EXPECT_DEATH(Point_Gens_Of_Assign(a), c.message);
    }
}

/* The iteration's entry points refuse what no effect can give them: a
 * target for no pointer, or neither an Object nor a kind; an effect with an
 * Object outside the object bit; an effect without pointer; a recorded
 * statement that sets no pointer, or a call recorded without the
 * interprocedural results. */
TEST_F(Level2Setup, IterationEntryPointsCheckWhatTheyAreGiven)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
    analyse_at(2);
    Object* p = obj('p');
    ASSERT_NE(p, nullptr);
    const char* bad_target = "set_Target_Of_Pointer\\(\\)\x82\xcc\x88\xf8\x90\x94\x82\xaa\x95s\x90\xb3";
    EXPECT_DEATH(level2::set_Target_Of_Pointer(nullptr, p, 1u), bad_target);
    EXPECT_DEATH(level2::set_Target_Of_Pointer(p, nullptr, 0u), bad_target);
    EXPECT_DEATH(level2::apply_Point_Gen(PointGen{p, p, 2u, PG_POINTER_ASSIGN}),
                 "point_gen->object\x82\xc9\x83S\x83~\x82\xaa\x93\xfc\x82\xc1\x82\xc4\x82\xa2\x82\xe9");
    std::vector<PointGen> gens;
    EXPECT_DEATH(new_Point_Gen(gens, p, 2u, p, PG_ADDRESS_ASSIGN),
                 "^[^\n]*: object\x82\xc9\x83S\x83~\x82\xaa\x93\xfc\x82\xc1\x82\xc4\x82\xa2\x82\xe9");
    EXPECT_DEATH(new_Point_Gen(gens, nullptr, 2u, nullptr, PG_ADDRESS_ASSIGN), "\x83\\|\x83" "C\x83\x93\x83\\^\x82\xaaNULL");
    new_Point_Gen(gens, p, 2u, nullptr, PG_ADDRESS_ASSIGN);
    EXPECT_EQ(gens.size(), 1u);
    ILNode* ret = IL_NewNode(IL_RETURN);
    EXPECT_DEATH(level2::make_Point_Gen(ret), "\x83\\|\x83" "C\x83\x93\x83\\^\x92\xe8\x8b`\x8e\xae\x82\xc5\x82\xc8\x82\xa2");
    opt_dflow_interproc_info = 0;
    EXPECT_DEATH(level2::make_Point_Gen(call('F')), "\x8e\xe8\x91\xb1\x82\xab\x8a\xd4\x8f\xee\x95\xf1\x82\xaa\x82\xc8\x82\xa2"
                                                   "\x82\xcc\x82\xc9" "CALL\x82\xf0\x93o\x98\\^\x82\xb5\x82\xbd");
}

/* An address that leaves the function must be of storage an Object names:
 * levels 1 and 2 end the compile at the address of a value stored in an
 * integer, and pass over a literal's address. */
TEST_F(Level2Setup, EscapingAddressOfAValue)
{
    for (int32_t level : {1, 2}) {
        SCOPED_TRACE(level);
        restart();
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
        statement_tree('A', binary(IL_ASSIGN, int4(var('i')), unary(IL_ADDRESS, IL_NewNode(IL_CONST))));
        analyse_at(level);
        restart();
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
        statement_tree('A', binary(IL_ASSIGN, int4(var('i')), unary(IL_ADDRESS, int4(binary(IL_ADD, var('j'), var('k'))))));
        EXPECT_DEATH(analyse_at(level), "\x83" "A\x83h\x83\x8c\x83X\x82\xcc\x82P\x8eq\x82\xcc\x95\xcf\x90\x94\x82\xaa\x89\xbd"
                                        "\x82\xa9\x82\xed\x82\xa9\x82\xe7\x82\xc8\x82\xa2");
    }
}

/* Level 1 records the calls under the interprocedural alias results as
 * level 2 does: a library call with side effects ends the compile while
 * library calls are taken as free of them, before the interprocedural
 * information ends level 1's set-up. */
TEST_F(Level2Setup, LevelOneRecordsLibraryCallsUnderInterproceduralResults)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
    statement_tree('A', lib_call("memset", var('i')));
    opt_dflow_interproc_info = 1;
    opt_ip_dflow_alias_analysis = 2;
    opt_dflow_no_side_effect_at_libcall = 1;
    EXPECT_DEATH(analyse_at(1), "LIB_CALL");
    opt_dflow_no_side_effect_at_libcall = 0;
    EXPECT_DEATH(analyse_at(1), "\x8e\xe8\x91\xb1\x82\xab\x8a\xd4\x8f\xee\x95\xf1\x82\xcd");
}
