/* The Object of an IL node: which nodes name storage, which accesses share an
 * Object through their standard form, and the dummy references a barrier gets. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "MilGen/bit_region.h"
#include "Option/kx_option.h"

namespace {

struct ObjectNodeFixture : TypedDflowFixture {
    void start()
    {
        graph("A>X");
        code('A', "x=a");
        analyse();
    }
    ILNode* deref(ILNode* p, TypePair t) { return typed(indirect(p), t); }
    ILNode* member(ILNode* base, char m)
    {
        ILNode* n = binary(IL_MEMBER, base, id(m, KIND_TYPE_MEMBER));
        return typed(n, int4);
    }
    ILNode* array_base(char c)
    {
        ILNode* n = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, symbol(c));
        return n;
    }
    ILNode* subscript(ILNode* base, ILNode* index)
    {
        ILNode* n = IL_NewNode(IL_SUBSCRIPT_INDEX);
        IL_SetOp(n, 1, base);
        IL_SetParent(base, n);
        IL_SetOp(n, 2, index);
        IL_SetParent(index, n);
        return typed(n, int4);
    }
    ILNode* array_cast(ILNode* p, char array)
    {
        ILNode* n = binary(IL_ARRAY_CAST, p, id(array));
        return typed(n, int4, TYPECODE_IS_POINTER);
    }
    ILNode* constant(TypePair t, uintptr_t value, int32_t kind = IL_CONST)
    {
        ILNode* n = typed(IL_NewNode(kind), t);
        IL_SetWord(n, IL_WORD_SYMBOL, value);
        return n;
    }
    /* the Objects of a barrier's chain of dummy references, with their kinds */
    static std::string barrier_refs(const ILNode* barrier)
    {
        std::string s;
        const ILNode* first = IL_Op(barrier, 1);
        if (!first)
            return "none";
        for (const ILNode* d = RP(first)->AliasChain; d; d = RP(d)->AliasChain) {
            const Object* o = RP(d)->Object;
            s += (s.empty() ? "" : " ") + std::string(o->Symbol ? o->Symbol->Ident->text : "t") + ":" +
                 (RP_Kind(RP(d)) == REF_DEFINE_AND_USE ? "DU" : RP_Kind(RP(d)) == REF_USE ? "U" : "?");
            EXPECT_EQ(RP_Type(RP(d)), DUMMY_REF);
            EXPECT_EQ(RP(d)->TrueRefPoint, first);
        }
        return s;
    }
};

} // namespace

/* Nodes that name no storage, and those that name their operand's. */
TEST_F(ObjectNodeFixture, NodesWithoutAndThroughOperands)
{
    start();
    Object* a = Get_Object_Of_Symbol(symbol('A'));
    ASSERT_NE(a, nullptr);
    ILNode* call_node = call('F');
    ILNode* sum = binary(IL_ADD, id('A'), id('A'));
    ILNode* address = unary(IL_ADDRESS, id('A'));
    ILNode* casts = unary(IL_TYPE_CAST, unary(IL_TYPE_CAST, id('A')));
    const struct {
        const char* title;
        ILNode* node;
        Object* expected;
    } cases[] = {
        {"none", nullptr, nullptr},
        {"label reference", leaf(IL_LABEL_REF), nullptr},
        {"addition", sum, nullptr},
        {"call", call_node, nullptr},
        {"function name", IL_Op(call_node, 2), nullptr},
        {"address of a variable", address, a},
        {"cast of a cast", casts, a},
        {"register while not tracked", leaf(IL_REG), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Get_Object_Of_Node(c.node), c.expected);
    }
    /* a function's name makes no Object either */
    EXPECT_EQ(Create_Object_Of_Node(IL_Op(call_node, 2)), nullptr);
}

/* Accesses with equal standard forms name one Object: *p and *(p + 4) of one
 * type, s.m twice, p[i] and p[j] through one cast; the whole array for an
 * element of a named array. */
TEST_F(ObjectNodeFixture, AccessesShareObjectsByStandardForm)
{
    start();
    Object* star_p = Create_Object_Of_Node(deref(pointer('P'), int4));
    ASSERT_NE(star_p, nullptr);
    EXPECT_EQ(star_p->Kind, OBJ_INDIRECT);
    EXPECT_EQ(star_p->PointedBy, named_obj('P'));
    ILNode* plus = typed(binary(IL_ADD, pointer('P'), constant(int4, 4)), int4, TYPECODE_IS_POINTER);
    EXPECT_EQ(Get_Object_Of_Node(deref(plus, int4)), star_p);
    /* another access type is another Object */
    Object* as_float = Create_Object_Of_Node(deref(pointer('P'), float8));
    EXPECT_NE(as_float, star_p);
    EXPECT_EQ(Get_Object_Of_Node(deref(pointer('Q'), int4)), nullptr);

    Object* s_m = Create_Object_Of_Node(member(id('S'), 'm'));
    ASSERT_NE(s_m, nullptr);
    EXPECT_EQ(s_m->Kind, OBJ_MEMBER);
    EXPECT_EQ(s_m->Parent, named_obj('S'));
    EXPECT_EQ(Get_Object_Of_Node(member(id('S'), 'm')), s_m);
    EXPECT_EQ(Get_Object_Of_Node(member(id('S'), 'n')), nullptr);

    Object* pi = Create_Object_Of_Node(subscript(array_cast(pointer('P'), 'R'), var('i')));
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->Kind, OBJ_ARRAY);
    EXPECT_EQ(Get_Object_Of_Node(subscript(array_cast(pointer('P'), 'R'), var('j'))), pi);

    DictSymbol* array = symbol('V');
    array->TypeInfo |= TI_IS_ARRAY;
    Object* whole = Create_Object_Of_Node(subscript(array_base('V'), var('i')));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole, named_obj('V'));
    EXPECT_EQ(whole->Kind, OBJ_ARRAY);
    EXPECT_EQ(Get_Object_Of_Node(subscript(array_base('V'), var('k'))), whole);
}

/* A chain of accesses, each through the pointer the one below it loads (a
 * member of *P, then of what that member points to, and so on, with plain
 * dereferences between), has an Object per depth: each depth's name finds
 * its own Object and no other, however many deeper or shallower ones there
 * are, and a pointer the chain does not start from finds none. */
TEST_F(ObjectNodeFixture, AccessChainsFindTheirObjectAtEachDepth)
{
    start();
    /* the access of the given depth: odd levels a member, even a dereference */
    auto chain = [&](char root, int depth) {
        ILNode* n = pointer(root);
        for (int level = 1; level <= depth; ++level) {
            n = level % 2 ? member(deref(n, int4), 'm') : deref(n, int4);
            if (level < depth)
                typed(n, int4, TYPECODE_IS_POINTER);
        }
        return n;
    };
    constexpr int kDepth = 9;
    std::vector<Object*> made;
    for (int depth = 1; depth <= kDepth; ++depth) {
        Object* o = Create_Object_Of_Node(chain('P', depth));
        ASSERT_NE(o, nullptr) << "depth " << depth;
        made.push_back(o);
    }
    for (int depth = 1; depth <= kDepth; ++depth) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(Get_Object_Of_Node(chain('P', depth)), made[(size_t)depth - 1]);
        for (int other = 1; other < depth; ++other)
            EXPECT_NE(made[(size_t)other - 1], made[(size_t)depth - 1]);
        EXPECT_EQ(Get_Object_Of_Node(chain('Q', depth)), nullptr);
    }
}

/* The standard form drops indexes, pointer arithmetic and the reference node
 * of a pointer; a value computed from a pointer has none. */
TEST_F(ObjectNodeFixture, StandardForms)
{
    start();
    ILNode* ref = Make_Ref_Node_Of_Object(Get_Object_Of_Symbol(symbol('P')), REF_USE);
    typed(ref, int4, TYPECODE_IS_POINTER);
    ILNode* through_ref = deref(ref, int4);
    ILNode* plain = deref(pointer('P'), int4);
    ILNode* f = Make_Standard_Form(through_ref);
    ILNode* g = Make_Standard_Form(plain);
    ASSERT_TRUE(f && g);
    EXPECT_EQ(IL_Kind(IL_Op(f, 1)), IL_ID);
    EXPECT_TRUE(Is_Same_Standard_Form(f, g));
    ILNode* value = typed(unary(IL_MINUS, pointer('P')), int4, TYPECODE_IS_POINTER);
    EXPECT_EQ(Make_Standard_Form(value), nullptr);
    ILNode* other = Make_Standard_Form(deref(pointer('Q'), int4));
    EXPECT_FALSE(Is_Same_Standard_Form(f, other));
    EXPECT_DEATH(Is_Same_Standard_Form(binary(IL_ASSIGN, id('A'), id('B')), f), "");
    for (ILNode* n : {f, g, other})
        IL_FreeTree(n);
}

/* A union member without an Object takes the Object of an earlier member at
 * its place with its type; an earlier member does not look at later ones. */
TEST_F(ObjectNodeFixture, UnionMembersShareEarlierObject)
{
    start();
    DictSymbol* u = symbol('U');
    DictSymbol* first = symbol('f');
    DictSymbol* second = symbol('g');
    u->MemberList = first;
    first->Next = second;
    for (DictSymbol* m : {first, second}) {
        m->TypeInfo |= TI_IS_UNION_MEMBER;
        m->Parent = u;
        m->Location = 0;
    }
    first->Attribute = second->Attribute = 0;
    ILNode* of_first = id('f');
    ILNode* of_second = id('g');
    EXPECT_EQ(Get_Object_Of_Node(of_first), nullptr);
    EXPECT_EQ(Get_Object_Of_Node(of_second), nullptr);
    first->OptInfo = Get_Object_Of_Symbol(symbol('A'));
    EXPECT_EQ(Get_Object_Of_Node(of_second), first->OptInfo);
    second->Location = 4;
    EXPECT_EQ(Get_Object_Of_Node(of_second), nullptr);
    first->OptInfo = nullptr;
}

/* Constants too wide for an immediate live in memory and have one Object per
 * constant; integers that fit a register are value leaves. */
TEST_F(ObjectNodeFixture, MemoryConstants)
{
    start();
    ILNode* wide = constant(float8, 77);
    ILNode* small = constant(int4, 5);
    EXPECT_TRUE(Is_Memory_Constant(wide));
    EXPECT_FALSE(Is_Memory_Constant(small));
    /* any constant whose address is taken */
    EXPECT_TRUE(Is_Memory_Constant(IL_Op(unary(IL_ADDRESS, constant(int4, 6)), 1)));
    Object* c = Create_Object_Of_Node(wide);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Kind, OBJ_SCALAR);
    EXPECT_TRUE(Obj_Ref(c, ORF_IsConst));
    EXPECT_EQ(Get_Object_Of_Node(constant(float8, 77)), c);
    EXPECT_EQ(Get_Object_Of_Node(constant(float8, 78)), nullptr);
    /* a LIL constant finds the same Object and gets its reference */
    ILNode* r = Make_Ref_Node_Of_LIL_Const(constant(float8, 77, IL_LIL_CONST));
    EXPECT_EQ(RP(r)->Object, c);
    EXPECT_DEATH(Is_Memory_Constant(id('A')), "");
}

/* A barrier gives a DEFINE_AND_USE to each variable whose definition reaches
 * it; a variable defined nowhere gets none.  A definition in the barrier's own
 * block that also has a dependence from outside gives two. */
TEST_F(ObjectNodeFixture, BarrierDummyReferences)
{
    graph("A>B B>X");
    statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
    statement_tree('B', binary(IL_ASSIGN, id('H'), var('b')));
    ILNode* x = IL_NewNode(IL_BARRIER);
    statement_tree('B', x);
    statement_tree('B', binary(IL_ASSIGN, var('y'), id('L')));
    analyse();
    Make_Dummy_Refs_Of_Barrier(x);
    EXPECT_EQ(barrier_refs(x), "t:DU H:DU G:DU");
    EXPECT_TRUE(Obj_Ref(named_obj('G'), ORF_HasDummyRef));
    ASSERT_NE(named_obj('L'), nullptr);
    EXPECT_FALSE(Obj_Ref(named_obj('L'), ORF_HasDummyRef));
    /* the definition of G in A now flows into the barrier */
    Reanalyze_Registered_Objects();
    const RefBlock* at_barrier = Get_RefBlock_In_BBlock(block('B'), named_obj('G'));
    ASSERT_NE(at_barrier, nullptr);
    EXPECT_NE(RB_Kind(at_barrier), DUMMY_REFBLOCK);
    /* no DUMMY_REFBLOCK is left behind in the block */
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        const RefBlock* rb = o->Kind != OBJ_DUMMY ? Get_RefBlock_In_BBlock(block('B'), o) : nullptr;
        if (rb) {
            EXPECT_NE(RB_Kind(rb), DUMMY_REFBLOCK) << Dflow_ObjectName(o);
        }
    }
}

/* A MEM_DIRECT node may touch every memory variable of the function: it gets
 * dummies of the address-taken named variables, none of temporaries, of local
 * scalars whose address is not taken, or of what it references itself. */
TEST_F(ObjectNodeFixture, MachineNodesTouchMemoryVariables)
{
    graph("A>B B>X");
    statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
    statement_tree('A', binary(IL_ASSIGN, id('L'), var('b')));
    analyse();
    symbol('L')->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
    ILNode* u = Make_Ref_Node_Of_Object(Dflow_SideEffectObject(), REF_DEFINE_AND_USE);
    RP_SetType(RP(u), DUMMY_REF);
    ILNode* m = IL_NewNode(IL_MEM_DIRECT);
    IL_SetOp(m, 1, var('p'));
    IL_SetParent(IL_Op(m, 1), m);
    IL_SetOp(m, 3, u);
    IL_SetParent(u, m);
    statement_tree('B', m);
    Register_RefPoints_Of_Tree(m);
    ASSERT_NE(RP(u)->RefBlock, nullptr);
    Make_Side_Effects_Of_Machine_Nodes();
    std::string touched;
    for (const ILNode* d = RP(u)->AliasChain; d; d = RP(d)->AliasChain) {
        const Object* o = RP(d)->Object;
        touched += o->Symbol ? o->Symbol->Ident->text : "t";
        EXPECT_EQ(RP_Kind(RP(d)), REF_DEFINE_AND_USE);
        EXPECT_EQ(RP(d)->TrueRefPoint, u);
        EXPECT_NE(RP(d)->RefBlock, nullptr);
    }
    EXPECT_EQ(touched, "G");
}

namespace {

struct BitRegionFixture : ObjectNodeFixture {
    DictSymbol* owner = nullptr;
    /* a bit field of struct S at byte `location`, bit `bit` of an int */
    DictSymbol* field(char c, int32_t location, int32_t bit)
    {
        if (!owner) {
            owner = symbol('S');
            owner->TypeInfo |= TI_IS_STRUCT;
            owner->ByteOrBitSize = 16;
        }
        DictSymbol* m = symbol(c);
        m->TypeInfo |= TI_IS_BIT_FIELD | TI_IS_STRUCT_MEMBER;
        m->Attribute = int4.Attribute;
        Sym_SetType(m, (int32_t)(int4.TypeCode & TYPECODE_KIND_MASK));
        m->Parent = owner;
        m->Location = location;
        m->BitOffset = (uint8_t)bit;
        m->ByteOrBitSize = 3;
        return m;
    }
    /* a BITFIELD region of `size` bytes over the access */
    static ILNode* region(ILNode* access, int32_t size)
    {
        ILNode* bf = unary(IL_BITFIELD, access);
        IL_SetWord32(bf, 3, 1 | (size << 1));
        return bf;
    }
};

} // namespace

/* A bit-field region is an Object of its own, a piece of the variable placed
 * and sized by the storage unit, shared by every access of that unit. */
TEST_F(BitRegionFixture, RegionsOfMembersAreOwnPieces)
{
    start();
    field('b', 4, 3);
    field('c', 4, 12);
    field('d', 4, 7);
    ILNode* b = IL_Op(region(id('b'), 1), 1);
    Object* rb = Create_Object_Of_Node(b);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(Obj_Is(rb, OF_IsBitRegion));
    EXPECT_EQ(rb->Offset, 4);
    EXPECT_EQ(rb->ObjectSize, 1);
    EXPECT_EQ(rb->Kind, OBJ_MEMBER);
    EXPECT_EQ(rb->Parent, named_obj('S'));
    EXPECT_EQ(symbol('b')->OptInfo, nullptr) << "the member symbol keeps no link to its unit";
    EXPECT_NE(Find_Alias_Entry(rb, named_obj('S')), nullptr);
    /* the unit is found again from another access of the same bits */
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(region(id('b'), 1), 1)), rb);
    const struct {
        const char* title;
        char member;
        int32_t size, offset;
    } others[] = {
        {"bits 12-14: the next byte", 'c', 1, 5},
        {"bits 7-9: a two-byte unit", 'd', 2, 4},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.title);
        ILNode* n = IL_Op(region(id(c.member), c.size), 1);
        EXPECT_EQ(Get_Object_Of_Node(n), nullptr);
        Object* o = Create_Object_Of_Node(n);
        ASSERT_NE(o, nullptr);
        EXPECT_NE(o, rb);
        EXPECT_EQ(o->Offset, c.offset);
        EXPECT_EQ(o->ObjectSize, c.size);
        EXPECT_EQ(Get_Object_Of_Node(n), o);
    }
    /* a unit is storage: another field's access of the same two bytes shares it */
    Object* wide = Get_Object_Of_Node(IL_Op(region(id('b'), 2), 1));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->Offset, 4);
    EXPECT_EQ(wide->ObjectSize, 2);
    EXPECT_EQ(wide->Symbol, symbol('d'));
    /* outside a region the member is its own symbol's Object */
    Object* plain = Create_Object_Of_Node(id('b'));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(Obj_Is(plain, OF_IsBitRegion));
    EXPECT_EQ(symbol('b')->OptInfo, plain);
    EXPECT_TRUE(Is_Overlap_Object(rb, plain, 0));
}

/* Through a pointer the unit is a member Object named by the access; the
 * search of the plain accesses passes the units over. */
TEST_F(BitRegionFixture, RegionsThroughPointers)
{
    start();
    field('b', 0, 9);
    auto access = [&] { return typed(binary(IL_INDIRECT, pointer('P'), id('b')), int4); };
    ILNode* first = IL_Op(region(access(), 2), 1);
    Object* unit = Create_Object_Of_Node(first);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(Obj_Is(unit, OF_IsBitRegion));
    EXPECT_EQ(unit->Offset, 0);
    EXPECT_EQ(unit->ObjectSize, 2);
    EXPECT_EQ(Get_Object_Of_Node(IL_Op(region(access(), 2), 1)), unit);
    EXPECT_EQ(Get_Object_Of_Node(access()), nullptr);
    Object* whole = Create_Object_Of_Node(access());
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(whole, unit);
    EXPECT_FALSE(Obj_Is(whole, OF_IsBitRegion));
    EXPECT_EQ(Get_Object_Of_Node(access()), whole);
}

/* Malformed regions are internal errors; a node that is no region is none. */
TEST_F(BitRegionFixture, MalformedRegions)
{
    start();
    field('b', 0, 0);
    ILNode* unmarked = unary(IL_BITFIELD, id('b'));
    EXPECT_EQ(Get_Object_Of_Bitfield(symbol('b'), unmarked), nullptr);
    EXPECT_EQ(Get_Object_Of_Bitfield(symbol('b'), id('b')), nullptr);
    ILNode* empty = leaf(IL_BITFIELD);
    IL_SetWord32(empty, 3, 1 | (1 << 1));
    EXPECT_DEATH(Get_Object_Of_Bitfield(symbol('b'), empty), "");
    ILNode* bad_size = region(id('b'), 3);
    EXPECT_DEATH(GetBitRegionSize(bad_size), "");
    /* s.m of a plain variable is an ID; a MEMBER under a region must be an element's */
    ILNode* member_access = typed(binary(IL_MEMBER, id('S'), id('b')), int4);
    EXPECT_DEATH(Get_Object_Of_Node(IL_Op(region(member_access, 1), 1)), "");
    /* the member of an access through a pointer must be a variable's member */
    DictSymbol* t = symbol('t', KIND_TYPE_MEMBER);
    t->Attribute = int4.Attribute;
    t->TypeInfo |= TI_IS_BIT_FIELD;
    ILNode* typed_member = typed(binary(IL_INDIRECT, pointer('P'), id('t', KIND_TYPE_MEMBER)), int4);
    EXPECT_DEATH(Create_Object_Of_Node(IL_Op(region(typed_member, 1), 1)), "");
}

/* A piece of an array that its accesses cut out (an array pseudo member)
 * stands for the whole array when the other Object lies outside that array
 * (dflow,use_parent_for_array_pseudo_member, on by default): the piece at
 * bytes 0-3 then overlaps a member at bytes 4-7 of the enclosing record; two
 * pieces of one array still compare as themselves. */
TEST_F(ObjectNodeFixture, ArrayPseudoMemberStandsForItsArray)
{
    auto made = [](int32_t kind, int32_t offset, int32_t size, Object* parent, bool pseudo) {
        Object* o = New_Object();
        o->Kind = kind;
        o->Offset = offset;
        o->ObjectSize = size;
        o->Parent = parent;
        if (pseudo)
            o->ObjectFlags |= OF_IsPseudoMember;
        return o;
    };
    Object* array = made(OBJ_ARRAY, 0, 40, nullptr, false);
    Object* first = made(OBJ_ARRAY, 0, 4, array, true);
    Object* third = made(OBJ_ARRAY, 8, 4, array, true);
    Object* member = made(OBJ_MEMBER, 4, 4, nullptr, false);
    const int32_t keep = opt_dflow_use_parent_for_array_pseudo_member;
    const struct {
        const char* what;
        int32_t option;
        const Object *a, *b;
        bool overlap;
    } cases[] = {
        {"piece and member", 1, first, member, true},  {"piece and member", 0, first, member, false},
        {"member and piece", 1, member, first, true},  {"two pieces", 1, first, third, false},
        {"two pieces", 0, first, third, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " option " << c.option);
        opt_dflow_use_parent_for_array_pseudo_member = c.option;
        EXPECT_EQ(Is_Overlap_Object(c.a, c.b, 0) != 0, c.overlap);
    }
    opt_dflow_use_parent_for_array_pseudo_member = keep;
}

/* An Object whose analysis level was never decided stops the compilation when
 * its symbol asks for it: every later query would read the level as no
 * dependence at all. */
TEST_F(ObjectNodeFixture, SymbolObjectWithoutLevelStops)
{
    start();
    Object* a = Get_Object_Of_Symbol(symbol('A'));
    ASSERT_NE(a->AnalysisLevel, NO_DEPENDENCE);
    a->AnalysisLevel = NO_DEPENDENCE;
    EXPECT_DEATH(Get_Object_Of_Symbol(symbol('A')), "");
}
