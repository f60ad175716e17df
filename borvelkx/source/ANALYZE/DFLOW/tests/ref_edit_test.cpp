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
