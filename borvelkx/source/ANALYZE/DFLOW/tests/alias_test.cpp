/* Alias lists in both directions, the attribute and type tests that rule an
 * alias out, and the alias closure of a set of Objects. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

struct AliasFixture : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        Dflow_CloseAliasDumpFile();
        graph("A>X");
        code('A', "x=a");
        analyse();
        /* the tests build the function's lists by hand, not a scope's */
        Dflow_Restore_Object_Lists();
    }
    Object* variable(char c) { return Get_Object_Of_Symbol(symbol(c)); }
    /* a reference node in a tree, as every true reference is */
    static ILNode* rooted(ILNode* r)
    {
        ILNode* p = IL_NewNode(IL_ASSIGN);
        IL_SetOp(p, 2, r);
        IL_SetParent(r, p);
        return r;
    }
    ILNode* ref_of(Object* o, int32_t kind) { return rooted(Make_Ref_Node_Of_Object(o, kind)); }
    /* an Object the scope reads: a RefBlock and the mark of its summary */
    void read_in_scope(Object* o)
    {
        Get_RefBlock_Of_Object(o, block('A'));
        o->RefFlags |= ORF_HasUseAtEntry;
    }
    static std::string list_of(const Object* o)
    {
        std::string s;
        for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
            s += (s.empty() ? "" : " ") + std::string(e->Object->Symbol->Ident->text) +
                 ((e->AliasFlags & ALIAS_MAY) ? "m" : "") + ((e->AliasFlags & ALIAS_MUST) ? "M" : "") +
                 ((e->AliasFlags & ALIAS_STATIC) ? "s" : "") + ((e->AliasFlags2 & ALIAS_IMPLICIT) ? "i" : "");
        return s;
    }
    static Object* typed_object(TypePair t, uint32_t extra = 0)
    {
        Object* o = New_Object();
        o->Kind = OBJ_INDIRECT;
        o->Type = TypePair{t.Attribute, t.TypeCode | extra};
        o->ObjectSize = 4;
        o->CompilerGenNo = -1;
        Link_Object(o);
        return o;
    }
};

TypePair type_of(int32_t code)
{
    uint32_t a = 0;
    const uint32_t tc = (uint32_t)Attr_FromAttrCode(&a, code);
    return TypePair{a, tc};
}

} // namespace

/* Kept symmetric, in descending ObjectNo; a second kind adds its flag to the
 * one entry; removing leaves static aliases. */
TEST_F(AliasFixture, ListsInBothDirections)
{
    Object* a = variable('A');
    Object* b = variable('B');
    Object* c = variable('C');
    Object* d = variable('D');
    Add_Alias_Of_Object(a, a, 1);
    EXPECT_EQ(a->AliasObjects, nullptr);
    Add_Alias_Of_Object(a, c, 1);
    Add_Alias_Of_Object(a, b, 1);
    Add_Alias_Of_Object(a, d, 3);
    Add_Alias_Of_Object(a, b, 2);
    EXPECT_EQ(list_of(a), "Di Cm BmM");
    EXPECT_EQ(list_of(b), "AmM");
    EXPECT_FALSE(Obj_Ref(a, ORF_IsAliasFree) || Obj_Ref(b, ORF_IsAliasFree));
    Add_Alias_Of_Object(c, d, 0);
    EXPECT_TRUE(Obj_Is(c, OF_HasStaticAlias) && Obj_Is(d, OF_HasStaticAlias));
    EXPECT_EQ(list_of(d), "CMs Ai");
    EXPECT_TRUE(Remove_Alias_Of_Object(a, b));
    EXPECT_EQ(list_of(a), "Di Cm");
    EXPECT_EQ(b->AliasObjects, nullptr);
    EXPECT_FALSE(Remove_Alias_Of_Object(c, d)); /* static */
    EXPECT_EQ(list_of(c), "DMs Am");
    EXPECT_DEATH(Add_Alias_Of_Object(a, b, 4), "");
}

/* Copying gives the target may aliases to the source's aliases and its any
 * marks; propagating passes on the may aliases only. */
TEST_F(AliasFixture, CopyAndPropagate)
{
    Object* a = variable('A');
    Object* b = variable('B');
    Object* c = variable('C');
    Object* t = variable('T');
    Object* n = variable('N');
    Add_Alias_Of_Object(a, b, 2);
    Add_Alias_Of_Object(a, c, 1);
    a->LocationFlags |= OLF_IsAliasWithGlobal;
    Copy_Alias_Info_Of_Object(a, t);
    EXPECT_EQ(list_of(t), "Cm Bm");
    EXPECT_TRUE(t->LocationFlags & OLF_IsAliasWithGlobal);
    Propagate_May_Alias(a, n);
    EXPECT_EQ(list_of(n), "Cm");
}

/* The type levels: 1 keeps X and Y memory apart, 2 compares types of
 * storage reached through pointers, a char being compatible with all and
 * the signed and unsigned integer of one width with each other. */
TEST_F(AliasFixture, TypeCompatibilityLevels)
{
    Object* i = typed_object(type_of(ATTR_SIGNED_INT_4));
    Object* f = typed_object(type_of(ATTR_FLOAT_4));
    Object* c = typed_object(type_of(ATTR_SIGNED_INT_1));
    Object* x = typed_object(type_of(ATTR_SIGNED_INT_4), TYPECODE_IS_XMEMORY);
    Object* y = typed_object(type_of(ATTR_SIGNED_INT_4), TYPECODE_IS_YMEMORY);
    Object* u = typed_object(type_of(ATTR_UNSIGNED_INT_4));
    Object* h = typed_object(type_of(ATTR_SIGNED_INT_2));
    Object* uh = typed_object(type_of(ATTR_UNSIGNED_INT_2));
    const struct {
        int32_t level;
        const Object *a, *b;
        int expected;
    } cases[] = {
        {0, x, y, 1}, {1, x, y, 0}, {1, i, f, 1}, {2, i, f, 0}, {2, i, c, 1},
        {2, f, c, 1}, {2, i, i, 1}, {4, i, f, 1}, /* neither has a fixed place */
        {2, i, u, 1}, {3, i, u, 1}, {2, h, uh, 1}, {2, i, h, 0}, {2, u, uh, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.level);
        opt_dflow_analyze_type_compatibility = k.level;
        EXPECT_EQ(Is_Compatible_Type(k.a, k.b), k.expected);
        EXPECT_EQ(Is_Compatible_Type(k.b, k.a), k.expected);
    }
    /* the table test: a fixed int against a pointer-typed access */
    opt_dflow_analyze_type_compatibility = 4;
    Object* p = typed_object(type_of(ATTR_SIGNED_INT_4), TYPECODE_IS_POINTER);
    i->LocationFlags |= OLF_HasFixedLocation;
    EXPECT_EQ(Is_Compatible_Type(i, p), 0);
    i->LocationFlags &= ~OLF_HasFixedLocation; /* no access through a pointer has one */
    opt_dflow_analyze_type_compatibility = 0;
    /* two named storages never overlap; parameters only when told so */
    Object* a = variable('A');
    Object* b = variable('B');
    EXPECT_FALSE(May_Alias_By_Attributes(a, b));
    Object* pa = typed_object(type_of(ATTR_SIGNED_INT_4));
    Object* pb = typed_object(type_of(ATTR_SIGNED_INT_4));
    pa->ObjectFlags |= OF_IsParameter;
    pb->ObjectFlags |= OF_IsParameter;
    EXPECT_TRUE(May_Alias_By_Attributes(pa, pb));
    opt_dflow_no_params_overlap = 1;
    Analyze_Alias(current_function);
    EXPECT_FALSE(May_Alias_By_Attributes(pa, pb));
    opt_dflow_no_params_overlap = 0;
}

/* The closure of a set adds its Objects' aliases and the any-list its marks
 * name. */
TEST_F(AliasFixture, AliasClosureOfASet)
{
    Object* a = variable('A');
    Object* b = variable('B');
    Object* g = variable('G');
    Add_Alias_Of_Object(a, b, 1);
    AliasEntry* any = New_Alias_Entry();
    any->Object = g;
    Dflow_AnyGlobalList = any;
    a->LocationFlags |= OLF_IsAliasWithGlobal;
    BitSet* set = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForScope);
    BitSet_Add(set, (uint32_t)a->ObjectNo);
    Add_Aliases_To_Object_Set(set);
    EXPECT_TRUE(BitSet_Contains(set, (uint32_t)b->ObjectNo));
    EXPECT_TRUE(BitSet_Contains(set, (uint32_t)g->ObjectNo));
    EXPECT_FALSE(BitSet_Contains(set, (uint32_t)obj('x')->ObjectNo));
    Dflow_AnyGlobalList = nullptr;
    a->LocationFlags &= ~OLF_IsAliasWithGlobal;
}

/* A piece made below an Object takes what the Object may alias, its place on
 * the any-lists and a storage alias to the Object itself; both are marked for
 * re-analysis. */
TEST_F(AliasFixture, NewObjectBelowInheritsAliases)
{
    Object* e = variable('E');
    Object* x = variable('X');
    Object* d = variable('D');
    Object* n = variable('N');
    Add_Alias_Of_Object(e, x, 1);
    Add_Alias_Of_Object(e, d, 3);
    AliasEntry* any = New_Alias_Entry();
    any->Object = e;
    Dflow_AnyGlobalList = any;
    e->LocationFlags |= OLF_IsAliasWithIndirect;
    Dflow_IsMilLevel = 0; /* in LIL a descriptor's implicit alias is not passed on */
    Inherit_Alias_Of_Object(e, n);
    Dflow_IsMilLevel = 1;
    EXPECT_EQ(list_of(n), "Xm EMs");
    EXPECT_EQ(list_of(x), "Nm Em");
    EXPECT_EQ(Find_Alias_Entry(d, n), nullptr);
    EXPECT_TRUE(n->LocationFlags & OLF_IsAliasWithIndirect);
    EXPECT_TRUE(Is_In_Object_List(n, Dflow_AnyGlobalList));
    EXPECT_TRUE(Obj_Is(e, OF_IsInvalid) && Obj_Is(n, OF_IsInvalid) && Obj_Is(x, OF_IsInvalid));
    Dflow_AnyGlobalList = nullptr;
    e->LocationFlags &= ~OLF_IsAliasWithIndirect;
}

/* Level 0 takes an access to a member through a pointer (q->x, q->a[i],
 * q->in.y: the member's symbol, but no fixed place) as storage reached
 * through a pointer: it may be a global structure's member or what another
 * pointer reaches.  A member of a local structure whose address is never
 * taken has a fixed place and no global mark, and stays alias-free. */
TEST_F(AliasFixture, MembersReachedThroughPointers)
{
    auto member = [](int32_t kind, bool fixed, uint32_t flags) {
        Object* o = New_Object();
        o->Kind = kind;
        o->ObjectSize = 4;
        o->CompilerGenNo = -1;
        o->ObjectFlags |= flags;
        if (fixed)
            o->LocationFlags |= OLF_HasFixedLocation;
        Link_Object(o);
        return o;
    };
    Object* global = member(OBJ_MEMBER, true, OF_IsGlobalObject);                  /* st.x */
    Object* local = member(OBJ_MEMBER, true, 0);                                   /* l.x */
    Link_Child_Object(member(OBJ_SCALAR, true, 0), local);                          /* of l */
    Object* arrow = member(OBJ_MEMBER, false, OF_IsGlobalObject | OF_IsParameter); /* q->x */
    Object* element = member(OBJ_ARRAY, false, OF_IsParameter);                    /* q->a[i] */
    element->Symbol = symbol('M');
    Object* outer = member(OBJ_MEMBER, false, OF_IsParameter); /* r->in */
    Object* inner = member(OBJ_MEMBER, false, 0);              /* r->in.y */
    Link_Child_Object(outer, inner);
    Analyze_Alias(current_function);
    const struct {
        const char* pair;
        const Object *a, *b;
        bool alias;
    } cases[] = {
        {"q->x st.x", arrow, global, true},        {"q->a[i] st.x", element, global, true},
        {"r->in.y st.x", inner, global, true},     {"q->x q->a[i]", arrow, element, true},
        {"q->x r->in.y", arrow, inner, true},      {"q->x l.x", arrow, local, false},
        {"r->in.y l.x", inner, local, false},      {"st.x l.x", global, local, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pair);
        EXPECT_EQ(Find_Alias_Entry(k.a, k.b) != nullptr, k.alias);
        EXPECT_EQ(Find_Alias_Entry(k.b, k.a) != nullptr, k.alias);
    }
}

/* Level 4 runs level 3 while the function is within its limits; when it
 * declines the function (more weighted pointer assignments than
 * dflow,max_pointer_assignment), level 2 runs for the rest of the run.
 * Out-of-range levels are internal errors. */
TEST_F(AliasFixture, LevelFourFallsBackToLevelTwo)
{
    opt_dflow_pointer_analysis = 4;
    Analyze_Alias(current_function);
    EXPECT_EQ(opt_dflow_pointer_analysis, 4);
    const int32_t limit = opt_dflow_max_pointer_assignment;
    opt_dflow_max_pointer_assignment = -1;
    Analyze_Alias(current_function);
    opt_dflow_max_pointer_assignment = limit;
    /* for the rest of the run; the option stays as it was read */
    EXPECT_EQ(Dflow_PointerAnalysis(), 2);
    EXPECT_EQ(opt_dflow_pointer_analysis, 4);
    opt_dflow_pointer_analysis = 5;
    EXPECT_DEATH(Analyze_Alias(current_function), "");
    opt_dflow_pointer_analysis = 0;
    Dflow_ResetAliasLevel();
    opt_dflow_pointer_analysis = 4;
    EXPECT_EQ(Dflow_PointerAnalysis(), 4);
    opt_dflow_pointer_analysis = 0;
}

/* dflow,memory reports the two sections and the Object count around the
 * analysis; dflow,alias_dump writes the settings and traces every type
 * comparison with its reason into alias_dump_file. */
TEST_F(AliasFixture, MemoryLinesAndAliasDump)
{
    const std::string name = Dflow_Name_Of_Symbol(current_function);
    opt_dflow_memory = 1;
    testing::internal::CaptureStdout();
    Analyze_Alias(current_function);
    const std::string memory = testing::internal::GetCapturedStdout();
    opt_dflow_memory = 0;
    EXPECT_NE(memory.find("BeforeAlias (" + name + ") DflowMemSectionForObject "), std::string::npos);
    EXPECT_NE(memory.find("AfterAlias (" + name + ") NumOfObjects: " + std::to_string(Dflow_NumOfObjects) + "\n"),
              std::string::npos);

    char dir[] = "/tmp/alias_dumpXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir), 0);
    opt_dflow_alias_dump = 1;
    testing::internal::CaptureStdout();
    Analyze_Alias(current_function);
    const std::string banner = testing::internal::GetCapturedStdout();
    opt_dflow_analyze_type_compatibility = 4;
    Is_Compatible_Type(variable('A'), variable('B'));
    opt_dflow_analyze_type_compatibility = 0;
    std::fflush(Dflow_AliasDumpFile());
    opt_dflow_alias_dump = 0;
    std::ifstream in("alias_dump_file");
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove("alias_dump_file");
    ASSERT_EQ(chdir(here), 0);
    std::free(here);
    rmdir(dir);
    EXPECT_EQ(banner, "\nAlias Analysis Level 0 for [" + name + "] Start!!!\n\n");
    EXPECT_EQ(dump.find("\n[ALIAS ANALYSIS DUMP FILE: "), 0u);
    EXPECT_NE(dump.find("\n[Function: " + name + "]\n\nAnalysisLevel: 0\nSafe Analysis: TRUE\nANSI Alias: FALSE\n"
                        "No_Param_Overlap: FALSE\nNo_Shared_Common_Params: FALSE\n"),
              std::string::npos);
    const size_t call = dump.find("\nIs_Compatible_Type(\n    ");
    ASSERT_NE(call, std::string::npos);
    EXPECT_NE(dump.find("  [compatible] not fixed location\n", call), std::string::npos) << dump;
}

namespace {

struct AliasDriverFixture : DflowFixture {
    static ILNode* typed(ILNode* n, int32_t code)
    {
        uint32_t a = 0;
        const uint32_t tc = (uint32_t)Attr_FromAttrCode(&a, code);
        IL_SetNodeType(n, a, tc);
        return n;
    }
    static int32_t globals()
    {
        int32_t n = 0;
        for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
            n += o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsGlobalObject);
        return n;
    }
};

} // namespace

/* The blocks' reference counts are taken after the alias analysis: a 64-bit
 * value weighs two, a call the globals it may touch. */
TEST_F(AliasDriverFixture, ReferenceCountsOfBlocks)
{
    graph("A>B B>X");
    code('A', "x=a y=b");
    statement_tree('B', binary(IL_ASSIGN, typed(var('w'), ATTR_SIGNED_INT_8), typed(var('v'), ATTR_SIGNED_INT_8)));
    statement_tree('B', binary(IL_ASSIGN, id('G'), call('F')));
    analyse();
    EXPECT_EQ(block('A')->Ext->NumOfRefs, 4);
    EXPECT_EQ(block('A')->Ext->NumOfRefsWithAlias, 0);
    EXPECT_EQ(block('B')->Ext->NumOfRefs, 2 + 2 + 1);
    ASSERT_GT(globals(), 0);
    EXPECT_EQ(block('B')->Ext->NumOfRefsWithAlias, globals());
}

/* After the middle-level optimizer a named scalar whose address is no longer
 * taken loses its aliases and its global mark; one whose address is still
 * taken keeps them.  Without dflow,reanalyze_alias nothing is done. */
TEST_F(AliasDriverFixture, ReanalysisDropsAliasesOfScalarsNoLongerAddressed)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, id('A'), var('a')));
    statement_tree('A', binary(IL_ASSIGN, var('p'), unary(IL_ADDRESS, id('C'))));
    statement_tree('A', binary(IL_ASSIGN, var('q'), unary(IL_ADDRESS, id('D'))));
    statement_tree('A', binary(IL_ASSIGN, id('B'), var('b')));
    analyse();
    Object* a = named_obj('A');
    Object* b = named_obj('B');
    Object* c = named_obj('C');
    Object* d = named_obj('D');
    ASSERT_TRUE(a && b && c && d);
    Add_Alias_Of_Object(a, b, 1);
    Add_Alias_Of_Object(c, d, 1);
    a->ObjectFlags |= OF_IsGlobalObject;
    EXPECT_EQ(Reanalyze_Alias(), -1);
    EXPECT_NE(a->AliasObjects, nullptr);
    opt_dflow_reanalyze_alias = 1;
    EXPECT_EQ(Reanalyze_Alias(), 0);
    opt_dflow_reanalyze_alias = 0;
    EXPECT_EQ(a->AliasObjects, nullptr);
    EXPECT_FALSE(Obj_Is(a, OF_HasAlias) || Obj_Is(a, OF_IsGlobalObject));
    EXPECT_NE(Find_Alias_Entry(c, d), nullptr);
    EXPECT_EQ(Find_Alias_Entry(b, a), nullptr);
    EXPECT_TRUE(Obj_Is(a, OF_IsInvalid));
}

/* A new piece of a structure must alias whatever aliases the later pieces it
 * overlaps, unless that Object has a fixed place, is unreferenced or is
 * covered by an any-list. */
TEST_F(AliasDriverFixture, InheritedAliasCheck)
{
    graph("A>X");
    code('A', "x=a");
    analyse();
    auto piece = [](int32_t offset, int32_t size) {
        Object* o = New_Object();
        o->Kind = OBJ_MEMBER;
        o->Offset = offset;
        o->ObjectSize = size;
        o->CompilerGenNo = -1;
        Link_Object(o);
        return o;
    };
    Object* e = piece(0, 8);
    Object* c = piece(4, 4);
    Object* n = piece(4, 4);
    Object* y = piece(0, 4);
    y->Kind = OBJ_INDIRECT;
    e->SameStructChain = c;
    Add_Alias_Of_Object(c, y, 1);
    EXPECT_EQ(Check_Inherited_Alias(e, n), 1); /* y is not referenced */
    ILNode* use = Make_Ref_Node_Of_Object(y, REF_USE);
    ASSERT_NE(y->DanglingRefPoints, nullptr);
    EXPECT_EQ(Check_Inherited_Alias(e, n), 0);
    y->LocationFlags |= OLF_IsAliasWithAny;
    EXPECT_EQ(Check_Inherited_Alias(e, n), 1);
    y->LocationFlags &= ~OLF_IsAliasWithAny;
    Add_Alias_Of_Object(n, y, 1);
    EXPECT_EQ(Check_Inherited_Alias(e, n), 1);
    Remove_Alias_Of_Object(n, y);
    n->Offset = 0;
    EXPECT_EQ(Check_Inherited_Alias(e, n), 1); /* no overlap with c */
    Remove_Dangling_RefPoint(use);
    Free_RefPoint_Record(use);
}

/* A variable and the symbols of its adjustable length and array bounds are
 * related by implicit aliases; the upper bound only when asked for. */
TEST_F(AliasDriverFixture, DescriptorAliases)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, id('V'), var('a')));
    statement_tree('A', binary(IL_ASSIGN, id('L'), id('M')));
    statement_tree('A', binary(IL_ASSIGN, id('U'), id('S')));
    DictSymbol* v = symbol('V');
    v->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    v->SymbolForTotalSize = symbol('S');
    v->TypeInfo |= TI_IS_ARRAY;
    auto* dims = static_cast<ArrayDict*>(AllocSectionMem(DictMemSection, (int32_t)sizeof(ArrayDict)));
    *dims = ArrayDict{};
    dims->NumOfDims = 1;
    dims->Dims[0].Flags = 1 | 2 | 4;
    dims->Dims[0].Multiplier = reinterpret_cast<intptr_t>(symbol('M'));
    dims->Dims[0].LowerBound = reinterpret_cast<intptr_t>(symbol('L'));
    dims->Dims[0].ExtentSize = reinterpret_cast<intptr_t>(symbol('L'));
    dims->Dims[0].UpperBound = reinterpret_cast<intptr_t>(symbol('U'));
    v->Array = dims;
    analyse();
    Object* o = named_obj('V');
    ASSERT_NE(o, nullptr);
    std::string list;
    for (const AliasEntry* x = o->AliasObjects; x; x = x->Next)
        list += std::string(x->Object->Symbol->Ident->text) + ((x->AliasFlags2 & ALIAS_IMPLICIT) ? "i " : " ");
    EXPECT_NE(list.find("Si"), std::string::npos) << list;
    EXPECT_NE(list.find("Mi"), std::string::npos) << list;
    EXPECT_NE(list.find("Li"), std::string::npos) << list;
    EXPECT_EQ(list.find("U"), std::string::npos) << list;
    opt_dflow_add_alias_for_upper_symbol = 1;
    Prepare_Alias_Analysis(o, 0);
    opt_dflow_add_alias_for_upper_symbol = 0;
    const AliasEntry* u = Find_Alias_Entry(o, named_obj('U'));
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE((u->AliasFlags & ALIAS_MAY) && !(u->AliasFlags2 & ALIAS_IMPLICIT));
    v->Array = nullptr;
    EXPECT_DEATH(Prepare_Alias_Analysis(o, 1), "");
    v->TypeInfo &= ~TI_IS_ARRAY;
}

/* The compiler's own Objects are prepared by every points-to-free level and
 * by level 2 while dflow,optimize_comp_gen holds, and then wait (pending) for
 * the first scope on LIL to settle which of them cannot be optimized. */
TEST_F(AliasFixture, CompilerGeneratedAliasesArePendingAfterTheLevels)
{
    const struct {
        int32_t level, comp_gen, pending;
    } cases[] = {{0, 1, 1}, {0, 0, 0}, {2, 1, 1}, {2, 0, 0}, {1, 1, 1}};
    const int32_t keep = opt_dflow_optimize_comp_gen;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " optimize_comp_gen " << c.comp_gen);
        opt_dflow_pointer_analysis = c.level;
        opt_dflow_optimize_comp_gen = c.comp_gen;
        Dflow_CompilerGenAliasPending = 0;
        Analyze_Alias(current_function);
        EXPECT_EQ(Dflow_CompilerGenAliasPending, c.pending);
    }
    opt_dflow_optimize_comp_gen = keep;
    opt_dflow_pointer_analysis = 0;
    Dflow_CompilerGenAliasPending = 0;
}

/* A definition's alias references of const variables, by
 * dflow,create_alias_refpoint_with_const_obj: all of them with 1, none with
 * 2, with 3 none of a plain scalar but those of an aggregate; a use always
 * gets them all, and any other value is an internal error. */
TEST_F(AliasFixture, ConstAliasesOfADefinitionByOption)
{
    Object* a = variable('A');
    Object* c = variable('C');
    Object* s = variable('S');
    symbol('C')->TypeInfo |= TI_IS_CONST_QUALIFIED;
    symbol('S')->TypeInfo |= TI_IS_CONST_QUALIFIED | TI_IS_STRUCT;
    Add_Alias_Of_Object(a, c, 1);
    Add_Alias_Of_Object(a, s, 1);
    read_in_scope(c);
    read_in_scope(s);
    const struct {
        int32_t mode, kind;
        const char* names;
    } cases[] = {
        {1, REF_DEFINE, "C S"}, {2, REF_DEFINE, ""}, {3, REF_DEFINE, "S"}, {2, REF_USE, "C S"}, {3, REF_USE, "C S"},
    };
    const int32_t keep = opt_dflow_create_alias_refpoint_with_const_obj;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " kind " << k.kind);
        opt_dflow_create_alias_refpoint_with_const_obj = k.mode;
        ILNode* r = ref_of(a, k.kind);
        Make_Alias_RefPoints(r, nullptr);
        std::vector<std::string> names;
        for (ILNode* x = RP(r)->AliasChain; x; x = RP(x)->AliasChain)
            names.push_back(RP(x)->Object->Symbol->Ident->text);
        std::sort(names.begin(), names.end());
        std::string got;
        for (const std::string& n : names)
            got += (got.empty() ? "" : " ") + n;
        EXPECT_EQ(got, k.names);
    }
    opt_dflow_create_alias_refpoint_with_const_obj = 4;
    EXPECT_DEATH(Make_Alias_RefPoints(ref_of(a, REF_DEFINE), nullptr), "");
    opt_dflow_create_alias_refpoint_with_const_obj = keep;
}

/* A true reference gets one alias reference per alias Object, as many as
 * its Object has (fewer and more than the count from which they are looked
 * up in a set) and however many its chain already names. */
TEST_F(AliasFixture, AliasReferencesNameEachAliasOnce)
{
    const struct {
        int aliases, already;
    } cases[] = {{3, 0}, {3, 2}, {15, 7}, {16, 0}, {16, 9}, {20, 5}, {20, 20}};
    char owner = 'a';
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aliases << " aliases, " << c.already << " in the chain");
        Object* a = variable(owner++);
        std::vector<Object*> others;
        for (int i = 0; i < c.aliases; ++i) {
            others.push_back(variable((char)('B' + i)));
            Add_Alias_Of_Object(a, others.back(), 1);
            read_in_scope(others.back());
        }
        ILNode* r = ref_of(a, REF_USE);
        for (int i = 0; i < c.already; ++i)
            Set_Alias_RefPoint(r, Make_Ref_Node_Of_Object(others[(size_t)i], REF_USE), 1);
        Make_Alias_RefPoints(r, nullptr);
        std::map<const Object*, int> named;
        for (ILNode* x = RP(r)->AliasChain; x; x = RP(x)->AliasChain)
            ++named[RP(x)->Object];
        EXPECT_EQ(named.size(), (size_t)c.aliases);
        for (const Object* o : others)
            EXPECT_EQ(named[o], 1) << o->Symbol->Ident->text;
    }
}

/* A symbol defined as another lies in that symbol's storage: level 0 makes
 * the two Objects static aliases that share being global and being written,
 * when the function names both; a copy whose original the function never
 * names has nothing to pair with. */
TEST_F(AliasFixture, ADefinedSymbolAndItsOriginalAreStaticAliases)
{
    DictSymbol* d = symbol('D', KIND_DEFINED);
    DictSymbol* e = symbol('E', KIND_DEFINED);
    d->DefinedSymbol = symbol('P', KIND_PARAMETER);
    e->DefinedSymbol = symbol('Q', KIND_PARAMETER);
    d->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
    Object* p = variable('P');
    Object* copy = variable('D');
    Object* lone = variable('E');
    p->ObjectFlags |= OF_IsGlobalObject;
    p->ObjectFlags &= ~OF_NoDefsInFunc; /* the parameter is written, its copy not */
    ASSERT_FALSE(Obj_Is(copy, OF_IsGlobalObject));
    opt_dflow_pointer_analysis = 0;
    Analyze_Alias(current_function);
    EXPECT_EQ(list_of(copy), "PMs");
    EXPECT_EQ(list_of(p), "DMs");
    EXPECT_EQ(list_of(lone), "");
    EXPECT_TRUE(Obj_Is(copy, OF_HasStaticAlias) && Obj_Is(p, OF_HasStaticAlias));
    EXPECT_TRUE(Obj_Is(copy, OF_IsGlobalObject));
    EXPECT_FALSE(Obj_Is(copy, OF_NoDefsInFunc));
    EXPECT_FALSE(Obj_Is(lone, OF_HasStaticAlias));
}

/* The alias references of one true reference, by the kind of its alias
 * entry, the reference's kind and type, the level and the pending mark of
 * the compiler's own aliases: each as "<alias>:<A|D><m|M|i>.<kind>" on the
 * chain, in the order made, and the marks the true reference gets.  No
 * alias of the table is defined or read in the scope: a later reference of
 * it would ask for these. */
TEST_F(AliasFixture, AliasReferencesByEntry)
{
    enum { STATIC = 0, MAY = 1, MUST = 2, IMPLICIT = 3, ANY_LIST = 4 };
    const struct {
        const char* what;
        int entry, kind, type;
        bool mil, pending, unoptimizable;
        const char* chain;
        bool has_alias, has_may;
    } cases[] = {
        {"may", MAY, REF_USE, TRUE_REF, true, false, false, "B:Am.2", true, true},
        {"must", MUST, REF_DEFINE, TRUE_REF, true, false, false, "B:AM.1", true, false},
        {"static", STATIC, REF_USE, PARTIAL_REF, false, false, false, "B:AM.2", true, false},
        {"alias out of optimization", MAY, REF_USE, TRUE_REF, true, false, true, "", false, false},
        {"implicit, nothing pending", IMPLICIT, REF_DEFINE, TRUE_REF, true, false, false, "", false, false},
        {"implicit while pending", IMPLICIT, REF_DEFINE, TRUE_REF, true, true, false, "B:Ai.2", true, false},
        {"implicit at an address", IMPLICIT, REF_ADDRESS, TRUE_REF, true, false, false, "B:Ai.2", true, false},
        {"implicit on LIL", IMPLICIT, REF_DEFINE, TRUE_REF, false, true, false, "", false, false},
        {"under a dummy", MAY, REF_DEFINE_AND_USE, DUMMY_REF, false, false, false, "B:Dm.3", false, true},
        {"any-list member", ANY_LIST, REF_DEFINE, TRUE_REF, false, false, false, "B:Am.1", true, true},
    };
    const int32_t mil = Dflow_IsMilLevel, pending = Dflow_CompilerGenAliasPending;
    char letter = 'C';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Object* o = variable(letter++);
        Object* b = variable(letter++);
        /* named B in the chain whatever its letter */
        b->Symbol->Ident = Dict_NewIdent("B");
        if (c.entry == ANY_LIST) {
            o->LocationFlags |= OLF_IsAliasWithAny;
            Dflow_AnyObjectList = New_Alias_Entry();
            *Dflow_AnyObjectList = AliasEntry{nullptr, ALIAS_MAY, b, 0};
        } else {
            Add_Alias_Of_Object(o, b, c.entry);
        }
        if (c.unoptimizable)
            b->AnalysisLevel = UNOPTIMIZABLE;
        Dflow_IsMilLevel = c.mil;
        Dflow_CompilerGenAliasPending = c.pending;
        ILNode* t = ref_of(o, c.kind);
        RP_SetType(RP(t), c.type);
        Make_Alias_RefPoints(t, nullptr);
        std::string got;
        ILNode* prev = t;
        for (ILNode* x = RP(t)->AliasChain; x; prev = x, x = RP(x)->AliasChain) {
            const RefPoint* a = RP(x);
            EXPECT_EQ(a->TrueRefPoint, t);
            EXPECT_EQ(a->PrevAlias, prev);
            got += std::string(a->Object->Symbol->Ident->text) + ":" + (RP_Type(a) == DUMMY_REF ? "D" : "A") +
                   (RP_Is(a, RF_IsMayAlias) ? "m" : "") + (RP_Is(a, RF_IsMustAlias) ? "M" : "") +
                   (RP_Is(a, RF_IsImplicitRef) ? "i" : "") + "." + std::to_string(RP_Kind(a));
        }
        EXPECT_EQ(got, c.chain);
        EXPECT_EQ(RP_Is(RP(t), RF_HasAlias), c.has_alias);
        EXPECT_EQ(RP_Is(RP(t), RF_HasMayAlias), c.has_may);
        Dflow_AnyObjectList = nullptr;
    }
    Dflow_IsMilLevel = mil;
    Dflow_CompilerGenAliasPending = pending;

    /* behind the aliases already on the chain, in the order of the list,
     * each Object once */
    Object* o = variable('p');
    Object* q = variable('q');
    Object* r = variable('r');
    Object* s = variable('s');
    for (Object* a : {q, r, s})
        Add_Alias_Of_Object(o, a, MAY);
    ILNode* t = ref_of(o, REF_USE);
    Set_Alias_RefPoint(t, Make_Ref_Node_Of_Object(r, REF_USE), 1);
    Make_Alias_RefPoints(t, nullptr);
    std::string order;
    for (ILNode* x = RP(t)->AliasChain; x; x = RP(x)->AliasChain)
        order += RP(x)->Object->Symbol->Ident->text;
    std::string listed = "r";
    for (const AliasEntry* e = o->AliasObjects; e; e = e->Next)
        if (e->Object != r)
            listed += e->Object->Symbol->Ident->text;
    EXPECT_EQ(order, listed);

    /* what cannot be: an entry of no kind, a reference of no kind or in no tree */
    Object* n = variable('n');
    Object* m = variable('m');
    Add_Alias_Of_Object(n, m, IMPLICIT);
    Find_Alias_Entry(n, m)->AliasFlags2 = 0;
    EXPECT_DEATH(Make_Alias_RefPoints(ref_of(n, REF_USE), nullptr), "");
    ILNode* unknown = ref_of(o, REF_USE);
    RP_SetKind(RP(unknown), REF_UNKNOWN);
    EXPECT_DEATH(Make_Alias_RefPoints(unknown, nullptr), "");
    EXPECT_DEATH(Make_Alias_RefPoints(Make_Ref_Node_Of_Object(o, REF_USE), nullptr), "");
    /* a scope's set-up knows the alias levels 0 to 4 only */
    const int32_t level = opt_dflow_pointer_analysis;
    opt_dflow_pointer_analysis = 5;
    EXPECT_DEATH(Make_Alias_RefPoints_Of_Scope_On_Middle(), "");
    EXPECT_DEATH(Make_Alias_RefPoints_Of_Scope_On_Low(), "");
    opt_dflow_pointer_analysis = level;
}
