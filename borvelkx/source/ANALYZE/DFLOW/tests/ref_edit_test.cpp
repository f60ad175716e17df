/* Temporaries and reference-node editing: the references the optimizers ask
 * for (of a symbol, of a piece of a wider reference, of another symbol in a
 * variable's place, in LIL form), checked field by field. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

struct RefEditFixture : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a");
        analyse();
    }
    /* a named variable of `size` bytes with its Object */
    Object* variable(char c, int32_t size)
    {
        DictSymbol* s = symbol(c);
        s->ByteOrBitSize = size;
        return Get_Object_Of_Symbol(s);
    }
    static int32_t aliases(const ILNode* ref)
    {
        int32_t n = 0;
        for (const ILNode* a = RP(ref)->AliasChain; a; a = RP(a)->AliasChain) {
            EXPECT_EQ(RP(a)->TrueRefPoint, ref);
            ++n;
        }
        return n;
    }
    static bool dangling(const ILNode* ref)
    {
        for (const ILNode* n = RP(ref)->Object->DanglingRefPoints; n; n = RP(n)->NextRef)
            if (n == ref)
                return true;
        return false;
    }
};

} // namespace

TEST_F(RefEditFixture, TemporariesAreNewNumberedObjects)
{
    uint32_t attribute = 0;
    const TypePair type{attribute, (uint32_t)Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4)};
    const TypePair typed{attribute, type.TypeCode};
    for (int32_t no_alias : {0, 1}) {
        SCOPED_TRACE(no_alias);
        Object* a = Create_Temp_Object(typed, no_alias);
        Object* b = Create_Temp_Object(typed, no_alias);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a->TempNo, b->TempNo);
        EXPECT_EQ(Get_Object_Of_Temp(a->TempNo), a);
        EXPECT_EQ(a->Kind, OBJ_TEMPORARY);
        EXPECT_TRUE(Obj_Is(a, OF_TempMark) && Obj_Is(a, OF_IsTemp));
        EXPECT_EQ(a->Type.Attribute, typed.Attribute);
        EXPECT_EQ(a->ObjectSize, 4);
        EXPECT_EQ(Obj_Is(a, OF_HasNoAlias), no_alias == 1);
        EXPECT_EQ(Obj_Ref(a, ORF_IsAliasFree), no_alias == 1);
        /* a reference of it is an OPT_TEMP of its number */
        ILNode* r = Make_Ref_Node_Of_Object(a, REF_DEFINE);
        EXPECT_EQ(IL_Kind(r), IL_OPT_TEMP);
        EXPECT_EQ((int32_t)RP(r)->SymbolWord, a->TempNo);
        EXPECT_FALSE(Obj_Is(a, OF_NoDefsInFunc));
        IL_FreeNode(r);
    }
}

/* Definition flag and whether aliases are made decide kind and alias chain. */
TEST_F(RefEditFixture, DefOrUseNodeOfSymbol)
{
    Object* a = variable('A', 4);
    Object* b = variable('B', 4);
    Add_Alias_Of_Object(a, b, 1);
    const struct {
        int32_t aliases_made, define, kind, alias_count;
    } cases[] = {{0, 1, REF_DEFINE, 0}, {0, 0, REF_USE, 0}, {1, 1, REF_DEFINE, 1}, {1, 0, REF_USE, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aliases_made * 10 + c.define);
        Dflow_AliasesMade = c.aliases_made;
        ILNode* r = Make_Def_Or_Use_Node(symbol('A'), c.define);
        EXPECT_EQ(IL_Kind(r), IL_OPT_ID);
        EXPECT_EQ(RP_Kind(RP(r)), c.kind);
        EXPECT_EQ(RP(r)->Object, a);
        EXPECT_TRUE(dangling(r));
        EXPECT_EQ(aliases(r), c.alias_count);
        if (c.alias_count) {
            const RefPoint* ar = RP(RP(r)->AliasChain);
            EXPECT_EQ(ar->Object, b);
            EXPECT_EQ(RP_Type(ar), ALIAS_REF);
            EXPECT_EQ(RP_Kind(ar), c.kind);
            EXPECT_TRUE(RP_Is(ar, RF_IsMayAlias));
        }
        IL_FreeNode(r);
        EXPECT_EQ(a->DanglingRefPoints, nullptr);
        EXPECT_EQ(b->DanglingRefPoints, nullptr);
    }
}

/* An element split names the piece at the Object's offset plus index times
 * size; the same piece is made once; a whole split marks the Object. */
TEST_F(RefEditFixture, SplitByElement)
{
    Object* o = variable('C', 16);
    o->Offset = 4;
    ILNode* r = Make_Ref_Node_Of_Object(o, REF_DEFINE);
    RP(r)->AccessMethod = 3;
    ILNode* p1 = Split_RefPoint(r, 8, 1, ATTR_FLOAT_8);
    Object* piece = RP(p1)->Object;
    EXPECT_TRUE(Obj_Is(piece, OF_IsPseudoMember));
    EXPECT_EQ(piece->Parent, o);
    EXPECT_EQ(piece->Offset, 12);
    EXPECT_EQ(piece->ObjectSize, 8);
    EXPECT_EQ(RP_Kind(RP(p1)), REF_DEFINE);
    EXPECT_EQ(RP_Type(RP(p1)), TRUE_REF);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(p1)), ATTR_FLOAT_8);
    EXPECT_EQ(RP(p1)->AccessMethod, 3u);
    EXPECT_TRUE(Obj_Is(o, OF_IsPartitioned));
    EXPECT_EQ(o->PartitionedSize, 8);
    ILNode* again = Split_RefPoint(r, 8, 1, ATTR_FLOAT_8);
    EXPECT_EQ(RP(again)->Object, piece);
    ILNode* p0 = Split_RefPoint(r, 8, 0, ATTR_FLOAT_8);
    EXPECT_EQ(RP(p0)->Object->Offset, 4);
    EXPECT_NE(RP(p0)->Object, piece);

    /* whole-object split: a PARTIAL_REF copy; the first partition size stays */
    ILNode* w = Split_RefPoint(r, 4, -1, ATTR_SIGNED_INT_4);
    EXPECT_EQ(RP(w)->Object, o);
    EXPECT_EQ(RP_Type(RP(w)), PARTIAL_REF);
    EXPECT_EQ(o->PartitionedSize, 8);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(w)), ATTR_SIGNED_INT_4);
    /* the source is untouched */
    EXPECT_EQ(RP_Type(RP(r)), TRUE_REF);
    EXPECT_EQ(RP(r)->Object, o);
    for (ILNode* n : {p1, again, p0, w, r})
        IL_FreeNode(n);
}

TEST_F(RefEditFixture, SplitAtOffset)
{
    Object* o = variable('C', 16);
    o->Offset = 8;
    ILNode* r = Make_Ref_Node_Of_Object(o, REF_USE);
    ILNode* p = Split_RefPoint_At_Offset(r, 2, 6, ATTR_SIGNED_INT_2);
    EXPECT_EQ(RP(p)->Object->Offset, 14);
    EXPECT_EQ(RP(p)->Object->ObjectSize, 2);
    EXPECT_EQ(RP_Kind(RP(p)), REF_USE);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(p)), ATTR_SIGNED_INT_2);
    IL_FreeNode(p);
    IL_FreeNode(r);
}

/* At the LIL level a split of a MIL reference comes back as a LIL reference. */
TEST_F(RefEditFixture, SplitAtLilLevelLowersTheResult)
{
    Object* o = variable('C', 16);
    ILNode* r = Make_Ref_Node_Of_Object(o, REF_USE);
    Dflow_IsMilLevel = 0;
    ILNode* w = Split_RefPoint(r, 8, -1, ATTR_FLOAT_8);
    ILNode* e = Split_RefPoint(r, 8, 1, ATTR_FLOAT_8);
    Dflow_IsMilLevel = 1;
    EXPECT_EQ(IL_Kind(w), IL_LIL_OPT_ID);
    EXPECT_EQ(IL_Kind(e), IL_LIL_OPT_ID);
    EXPECT_EQ(RP(w)->LilSymbol, reinterpret_cast<uintptr_t>(symbol('C')));
    EXPECT_TRUE(dangling(w));
    for (ILNode* n : {w, e, r})
        IL_FreeNode(n);
}

TEST_F(RefEditFixture, SplitErrors)
{
    Object* o = variable('C', 16);
    ILNode* r = Make_Ref_Node_Of_Object(o, REF_USE);
    EXPECT_DEATH(Split_RefPoint(r, 0, 1, ATTR_FLOAT_8), "");
    ILNode* s = Make_Ref_Node_Of_Object(Dflow_SideEffectObject(), REF_USE);
    EXPECT_DEATH(Split_RefPoint(s, 4, 0, ATTR_SIGNED_INT_4), "");
    RP_SetType(RP(s), DUMMY_REF);
    IL_FreeNode(s);
    IL_FreeNode(r);
}

/* A variable's reference is replaced by one of another symbol: same kind and
 * type, outside marks kept, dependences marked as not known. */
TEST_F(RefEditFixture, ReferenceOfOtherSymbol)
{
    Object* a = variable('A', 8);
    Object* b = variable('B', 4);
    b->RefFlags |= ORF_IsAliasFree;
    ILNode* r = Make_Ref_Node_Of_Object(a, REF_DEFINE);
    RP_SetType(RP(r), PARTIAL_REF);
    RP(r)->RefFlagWord |= RF_HasDependenceToOutside;
    RP(r)->AccessLength = 7;
    ILNode* n = Make_Ref_Of_Other_Symbol(r, symbol('B'));
    EXPECT_EQ(IL_Kind(n), IL_OPT_ID);
    EXPECT_EQ(RP(n)->Object, b);
    EXPECT_EQ(RP_Kind(RP(n)), REF_DEFINE);
    EXPECT_EQ(RP_Type(RP(n)), PARTIAL_REF);
    EXPECT_TRUE(RP_Is(RP(n), RF_HasDependenceToOutside));
    EXPECT_FALSE(RP_Is(RP(n), RF_HasDependenceFromOutside));
    EXPECT_TRUE(RP_Is(RP(n), RF_PartOfDependenceIsOmitted));
    EXPECT_EQ(RP(n)->AccessLength, 7);
    EXPECT_FALSE(Obj_Ref(b, ORF_IsAliasFree));
    EXPECT_TRUE(b->LocationFlags & OLF_IsOnReanalyzeChain);
    IL_FreeNode(n);
    /* only an OPT_ID of a true or partial reference can be replaced */
    ILNode* t = Make_Ref_Node_Of_Object(Create_Temp_Object(TypePair{}, 0), REF_USE);
    EXPECT_DEATH(Make_Ref_Of_Other_Symbol(t, symbol('B')), "");
    RP_SetType(RP(r), ALIAS_REF);
    EXPECT_DEATH(Make_Ref_Of_Other_Symbol(r, symbol('B')), "");
    RP_SetType(RP(r), TRUE_REF);
    IL_FreeNode(t);
    IL_FreeNode(r);
}

TEST_F(RefEditFixture, RefPointNodeOfExpression)
{
    ILNode* ref = Make_Ref_Node_Of_Object(variable('A', 4), REF_USE);
    ILNode* cast = unary(IL_TYPE_CAST, unary(IL_TYPE_CAST, ref));
    ILNode* access = indirect(leaf(IL_TEMP));
    ILNode* carried = Make_Ref_Node_Of_Object(variable('B', 4), REF_USE);
    IL_SetOp(access, 3, carried);
    IL_SetParent(carried, access);
    ILNode* bare = indirect(leaf(IL_TEMP));
    ILNode* sum = binary(IL_ADD, leaf(IL_TEMP), leaf(IL_TEMP));
    const struct {
        ILNode* expression;
        ILNode* expected;
    } cases[] = {{nullptr, nullptr}, {ref, ref}, {cast, ref}, {access, carried}, {bare, nullptr}, {sum, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(Get_RefPoint_Node_Of_Exp(c.expression), c.expected);
    for (ILNode* t : {cast, access, bare, sum})
        IL_FreeTree(t);
}

/* Lowering moves the RefPoint to a LIL node with a fresh register word; the
 * aliases follow in the same chain order. */
TEST_F(RefEditFixture, ConvertToLilMovesTheRecord)
{
    Object* t = Create_Temp_Object(TypePair{}, 0);
    Object* a = variable('A', 4);
    Object* b = variable('B', 4);
    ILNode* r = Make_Ref_Node_Of_Object(t, REF_USE);
    Set_Alias_RefPoint(r, Make_Ref_Node_Of_Object(b, REF_USE), 1);
    Set_Alias_RefPoint(r, Make_Ref_Node_Of_Object(a, REF_USE), 1); /* chain: a, b */
    RefPoint* record = RP(r);
    ILNode* l = Convert_Ref_Node_To_LIL(r);
    EXPECT_EQ(RP(r), nullptr);
    EXPECT_EQ(RP(l), record);
    EXPECT_EQ(IL_Kind(l), IL_LIL_OPT_TEMP);
    EXPECT_EQ((int32_t)record->LilSymbol, t->TempNo);
    EXPECT_EQ(record->SymbolWord & 0x3FF, 0u);         /* no register required */
    EXPECT_EQ((record->SymbolWord >> 13) & 0xF, 4u);   /* the whole register */
    EXPECT_EQ((record->SymbolWord >> 10) & 1, 1u);     /* IsGlobalTmp */
    EXPECT_EQ((record->SymbolWord >> 11) & 1, 0u);     /* IsLastRef */
    EXPECT_EQ(t->DanglingRefPoints, l);
    ILNode* first = record->AliasChain;
    ASSERT_NE(first, nullptr);
    ILNode* second = RP(first)->AliasChain;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(IL_Kind(first), IL_LIL_OPT_ID);
    EXPECT_EQ(RP(first)->Object, a);
    EXPECT_EQ(RP(second)->Object, b);
    EXPECT_EQ(RP(first)->PrevAlias, l);
    EXPECT_EQ(RP(second)->PrevAlias, first);
    EXPECT_EQ(aliases(l), 2);
    IL_FreeNode(r);
    IL_FreeNode(l);
    EXPECT_EQ(a->DanglingRefPoints, nullptr);
    EXPECT_EQ(b->DanglingRefPoints, nullptr);
}

/* A copy repeats the record and the alias chain; an argument dummy is not
 * copied at the MIL level. */
TEST_F(RefEditFixture, CopyKeepsAliasOrder)
{
    Object* o = variable('A', 4);
    ILNode* r = Make_Ref_Node_Of_Object(o, REF_DEFINE);
    RP(r)->LineNo = 42;
    ILNode* dummy = Make_Ref_Node_Of_Object(variable('D', 4), REF_USE);
    Set_Alias_RefPoint(r, dummy, 1);
    RP(dummy)->RefFlagWord |= RF_IsDummyForArg;
    Set_Alias_RefPoint(r, Make_Ref_Node_Of_Object(variable('C', 4), REF_DEFINE), 1);
    Set_Alias_RefPoint(r, Make_Ref_Node_Of_Object(variable('B', 4), REF_DEFINE), 2); /* chain: B C D */
    ILNode* c = Copy_Ref_Node(r);
    EXPECT_EQ(RP(c)->Object, o);
    EXPECT_EQ(RP(c)->LineNo, 42);
    EXPECT_EQ(RP_Kind(RP(c)), REF_DEFINE);
    std::string chain;
    for (ILNode* a = RP(c)->AliasChain; a; a = RP(a)->AliasChain)
        chain += Dflow_ObjectName(RP(a)->Object);
    EXPECT_EQ(chain, "BC");
    EXPECT_EQ(aliases(c), 2);
    EXPECT_TRUE(RP_Is(RP(RP(c)->AliasChain), RF_IsMustAlias));
    IL_FreeNode(c);
    IL_FreeNode(r);
    EXPECT_EQ(o->DanglingRefPoints, nullptr);
}

/* A copy goes to the front of its Object's dangling list with a stamp of its
 * own, its aliases to the front of theirs: every dangling list stays in the
 * order of its stamps, the latest first, which the scope's reference set
 * sorts by.  The copy of an older reference (or of an alias) that took its
 * source's stamp would tie with it and sort behind the references between. */
TEST_F(RefEditFixture, CopyIsTheLatestOfItsDanglingList)
{
    Object* o = variable('A', 4);
    Object* b = variable('B', 4);
    ILNode* r = Make_Ref_Node_Of_Object(o, REF_DEFINE);
    Set_Alias_RefPoint(r, Make_Ref_Node_Of_Object(b, REF_DEFINE), 1);
    ILNode* later = Make_Ref_Node_Of_Object(o, REF_USE);
    Make_Ref_Node_Of_Object(b, REF_USE);
    ILNode* c = Copy_Ref_Node(r);
    ILNode* copies[] = {c, RP(c)->AliasChain};
    for (ILNode* copy : copies) {
        const Object* owner = RP(copy)->Object;
        SCOPED_TRACE(Dflow_ObjectName(owner));
        EXPECT_EQ(owner->DanglingRefPoints, copy);
        for (const ILNode* n = owner->DanglingRefPoints; RP(n)->NextRef; n = RP(n)->NextRef)
            EXPECT_GT(RP(n)->Serial, RP(RP(n)->NextRef)->Serial);
    }
    EXPECT_EQ(RP(c)->NextRef, later);
    IL_FreeNode(c);
    IL_FreeNode(later);
    IL_FreeNode(r);
}

/* The alias walk: the own list first (Implicit entries only at the MIL level),
 * then the any-lists the Object's marks ask for, never the Object itself. */
TEST_F(RefEditFixture, AliasWalkOrderAndAnyLists)
{
    Object* a = variable('A', 4);
    Object* b = variable('B', 4);
    Object* c = variable('C', 4);
    Add_Alias_Of_Object(a, b, 1);
    Add_Alias_Of_Object(a, c, 1);
    Find_Alias_Entry(a, c)->AliasFlags2 |= ALIAS_IMPLICIT;
    auto walk = [](const Object* o) {
        std::string s;
        for (Object* x = Get_First_Alias(o); x; x = Get_Next_Alias(x))
            s += Dflow_ObjectName(x);
        return s;
    };
    EXPECT_EQ(walk(a), "CB");
    Dflow_IsMilLevel = 0;
    EXPECT_EQ(walk(a), "B");
    Dflow_IsMilLevel = 1;
    /* an any-object list that holds only the Object itself gives nothing */
    Object* d = variable('D', 4);
    AliasEntry self{nullptr, ALIAS_MAY, d, 0};
    AliasEntry other{nullptr, ALIAS_MAY, b, 0};
    Dflow_AnyObjectList = &self;
    d->LocationFlags |= OLF_IsAliasWithAny;
    EXPECT_EQ(walk(d), "");
    self.Next = &other;
    EXPECT_EQ(walk(d), "B");
    /* after the own list the walk goes on into the marked any-list */
    a->LocationFlags |= OLF_IsAliasWithAny;
    EXPECT_EQ(walk(a), "CBDB");
    a->LocationFlags &= ~OLF_IsAliasWithAny;
    Dflow_AnyObjectList = nullptr;
    /* the walk must be continued from the alias it returned last */
    Get_First_Alias(a);
    EXPECT_DEATH(Get_Next_Alias(d), "");
}

/* Whether an Object is referenced in a tree, directly, through its alias list
 * or, for storage without a fixed place, through any reference. */
TEST_F(RefEditFixture, ReferencedInTree)
{
    Object* a = variable('A', 4);
    Object* b = variable('B', 4);
    ILNode* of_a = unary(IL_TYPE_CAST, Make_Ref_Node_Of_Object(a, REF_USE));
    ILNode* of_b = binary(IL_ADD, leaf(IL_TEMP), Make_Ref_Node_Of_Object(b, REF_USE));
    EXPECT_TRUE(Is_Object_Referenced_In_Subtree(a, of_a));
    EXPECT_FALSE(Is_Object_Referenced_In_Subtree(a, of_b));
    /* in an active scope an Object without RefBlocks is sought only through
     * the Objects it aliases: its own references are not registered there */
    EXPECT_FALSE(Is_Object_Of_Node_Referenced_In_Tree(IL_Op(of_a, 1), of_a));
    Dflow_IsActive = 0;
    EXPECT_TRUE(Is_Object_Of_Node_Referenced_In_Tree(IL_Op(of_a, 1), of_a));
    Dflow_IsActive = 1;
    Add_Alias_Of_Object(a, b, 1);
    EXPECT_TRUE(Is_Object_Referenced_In_Subtree(a, of_b));
    Object* p = variable('P', 4);
    EXPECT_FALSE(Is_Object_Referenced_In_Subtree(p, of_b));
    p->LocationFlags = (p->LocationFlags | OLF_IsAliasWithIndirect) & ~OLF_HasFixedLocation;
    EXPECT_TRUE(Is_Object_Referenced_In_Subtree(p, of_b));
    EXPECT_DEATH(Is_Object_Referenced_In_Tree(p, nullptr), "");
    IL_FreeTree(of_a);
    IL_FreeTree(of_b);
}

/* Live at the scope's exit: by the exit cells' live sets; an Object made after
 * they were computed counts as live exactly when it is global. */
TEST_F(RefEditFixture, LiveAtScopeBoundaryForLateObjects)
{
    ASSERT_NE(current_scope->ExitList, nullptr);
    Object* late_local = Create_Temp_Object(TypePair{}, 0);
    Object* late_global = Create_Temp_Object(TypePair{}, 0);
    late_global->ObjectFlags |= OF_IsGlobalObject;
    EXPECT_FALSE(Is_Object_Live_At_Scope_Exit(late_local));
    EXPECT_TRUE(Is_Object_Live_At_Scope_Exit(late_global));
    EXPECT_FALSE(Is_Object_Live_At_Scope_Exit(obj('a')));
}

TEST_F(RefEditFixture, FrameRegisterAndBitRegionReferences)
{
    uint32_t attribute = 0;
    const TypePair word{attribute, (uint32_t)Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4)};
    const TypePair word4{attribute, word.TypeCode};
    ILNode* s = Make_Ref_Node_Of_Stack_Object(1, 0, 16, word4);
    EXPECT_EQ(RP_Kind(RP(s)), REF_USE);
    EXPECT_EQ(RP_Type(RP(s)), PARTIAL_REF);
    EXPECT_TRUE(Obj_Is(RP(s)->Object, OF_IsOnStack));
    EXPECT_EQ(RP(s)->Object->Offset, 16);
    EXPECT_EQ(RP(s)->Object->ObjectSize, 4);
    EXPECT_DEATH(Make_Ref_Node_Of_Stack_Object(1, 0, 16, TypePair{}), "");
    const struct {
        int32_t use, define, kind;
    } gbr[] = {{1, 1, REF_DEFINE_AND_USE}, {1, 0, REF_USE}, {0, 1, REF_DEFINE}};
    for (const auto& g : gbr) {
        ILNode* n = Make_Ref_Node_Of_Gbr_Object(g.use, g.define, word4);
        EXPECT_EQ(RP_Kind(RP(n)), g.kind);
        EXPECT_TRUE(Obj_Is(RP(n)->Object, OF_IsOnGbr));
        IL_FreeNode(n);
    }
    EXPECT_DEATH(Make_Ref_Node_Of_Gbr_Object(0, 0, word4), "");
    ILNode* r = Make_Ref_Node_Of_Register(1, 5, 4);
    EXPECT_EQ(IL_Kind(r), IL_OPT_REG);
    EXPECT_EQ(RP_Kind(RP(r)), REF_DEFINE);
    EXPECT_EQ(RP(r)->Object, Get_Object_Of_Register(5, 4));
    EXPECT_EQ(RP(r)->SymbolWord, 5u | (4u << 10));
    /* a bit field's region is a piece of the outermost Object */
    Object* o = variable('S', 8);
    ILNode* f = Make_Ref_Node_Of_Object(o, REF_USE);
    ILNode* region = Make_Ref_Node_Of_Bit_Region(f, 4, 2, ATTR_UNSIGNED_INT_2);
    EXPECT_EQ(RP(region)->Object->Parent, o);
    EXPECT_EQ(RP(region)->Object->Offset, 4);
    EXPECT_EQ(RP_Kind(RP(region)), REF_UNKNOWN);
    EXPECT_EQ(RP_Type(RP(region)), TRUE_REF);
    for (ILNode* n : {s, r, f, region})
        IL_FreeNode(n);
}

/* A coalesced pair of doubles splits into the doubles at 0 and 8. */
TEST_F(RefEditFixture, CoalescedReferenceSplitsInTwo)
{
    Object* o = variable('C', 16);
    ILNode* r = Make_Ref_Node_Of_Object(o, REF_USE);
    ILNode *first = nullptr, *second = nullptr;
    Split_Coalesced_RefPoint(r, &first, &second);
    EXPECT_EQ(RP(first)->Object->Offset, 0);
    EXPECT_EQ(RP(second)->Object->Offset, 8);
    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(second)), ATTR_FLOAT_8);
    RP(r)->RefFlagWord |= RF_CoalescingMask;
    EXPECT_DEATH(Split_Coalesced_RefPoint(r, &first, &second), "");
    for (ILNode* n : {first, second, r})
        IL_FreeNode(n);
}

/* A plain leaf takes back the name and register word of its reference; the
 * wrong reference kind is refused. */
TEST_F(RefEditFixture, PlainLeafFromReference)
{
    Object* t = Create_Temp_Object(TypePair{}, 0);
    ILNode* ref = Make_Ref_Node_Of_Object(t, REF_USE);
    ILNode* plain = IL_NewNode(IL_TEMP);
    Copy_RefPoint_Info_Of_Node(plain, ref);
    EXPECT_EQ(IL_Word32(plain, IL_WORD_TEMP), t->TempNo);
    ILNode* id = IL_NewNode(IL_ID);
    EXPECT_DEATH(Copy_RefPoint_Info_Of_Node(id, ref), "");
    ILNode* reg = Make_Ref_Node_Of_Register(0, 7, 1);
    ILNode* leaf_reg = IL_NewNode(IL_REG);
    Copy_RefPoint_Info_Of_Node(leaf_reg, reg);
    EXPECT_EQ((IL_Header(leaf_reg) >> 10) & 0x3FF, 7u);
    EXPECT_EQ((IL_Header(leaf_reg) >> 20) & 0xF, 1u);
    EXPECT_EQ(IL_Kind(leaf_reg), IL_REG);
    EXPECT_DEATH(Copy_RefPoint_Info_Of_Node(IL_NewNode(IL_ADD), ref), "");
    for (ILNode* n : {ref, plain, id, reg, leaf_reg})
        IL_FreeNode(n);
}

/* Freeing a true reference frees its aliases and its argument dummy; freeing
 * an alias leaves the others chained. */
TEST_F(RefEditFixture, FreeingReferencesAndTheirAliases)
{
    Object* a = variable('A', 4);
    Object* b = variable('B', 4);
    Object* c = variable('C', 4);
    ILNode* r = Make_Ref_Node_Of_Object(a, REF_USE);
    ILNode* ab = Make_Ref_Node_Of_Object(b, REF_USE);
    ILNode* ac = Make_Ref_Node_Of_Object(c, REF_USE);
    Set_Alias_RefPoint(r, ac, 1);
    Set_Alias_RefPoint(r, ab, 1); /* chain: b, c */
    IL_FreeNode(ab);
    EXPECT_EQ(RP(r)->AliasChain, ac);
    EXPECT_EQ(RP(ac)->PrevAlias, r);
    EXPECT_EQ(b->DanglingRefPoints, nullptr);
    ILNode* dummy = Make_Ref_Node_Of_Object(variable('D', 4), REF_USE);
    RP_SetType(RP(dummy), DUMMY_REF);
    RP(dummy)->RefFlagWord |= RF_IsDummyForArg;
    RP(r)->ArgToDummyLink = dummy;
    RP(dummy)->DummyToArgLink = r;
    IL_FreeNode(r);
    EXPECT_EQ(a->DanglingRefPoints, nullptr);
    EXPECT_EQ(c->DanglingRefPoints, nullptr);
    EXPECT_EQ(named_obj('D')->DanglingRefPoints, nullptr);
    /* a node outside every statement has no statement number */
    ILNode* loose = Make_Ref_Node_Of_Object(a, REF_USE);
    EXPECT_EQ(Get_StmtNo_Of_Node(loose), -1);
    EXPECT_EQ(Get_StmtNo_Of_Node(nullptr), -1);
    IL_FreeNode(loose);
}

/* An Object made for a node in another's place gets that Object and its
 * aliases as may aliases, once. */
TEST_F(RefEditFixture, ObjectWithAliasesOfAnother)
{
    Object* o = variable('A', 4);
    Object* b = variable('B', 4);
    Add_Alias_Of_Object(o, b, 2);
    ILNode* leaf = IL_NewNode(IL_TEMP);
    Object* p = Make_Object_With_Aliases_Of(leaf, o);
    std::string aliases;
    for (Object* a = Get_First_Alias(p); a; a = Get_Next_Alias(a))
        aliases += Dflow_ObjectName(a);
    EXPECT_EQ(aliases, "BA");
    EXPECT_TRUE(Find_Alias_Entry(p, b)->AliasFlags & ALIAS_MAY);
    EXPECT_EQ(Make_Object_With_Aliases_Of(leaf, variable('C', 4)), p);
    EXPECT_EQ(Find_Alias_Entry(p, named_obj('C')), nullptr);
    IL_FreeNode(leaf);
}
