/* The Object-alias operations of the flow-sensitive level on Objects made
 * by hand: which pairs may become aliases, the static aliases an added alias
 * brings with it, and the removal of level-0 aliases that the generated
 * relation does not hold between settled Objects. */
#include "ANALYZE/DFLOW/alias_level3.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Dict/dict_mgr.h"

namespace {

struct GenerateFixture : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a");
        analyse();
        al3_Init();
        al3_BeginGeneration();
    }
    void TearDown() override
    {
        al3_EndGeneration();
        al3_Term();
        DflowFixture::TearDown();
    }
    static Object* object(int32_t kind = OBJ_SCALAR, uint32_t location_flags = OLF_HasFixedLocation)
    {
        Object* o = New_Object();
        o->Kind = kind;
        o->ObjectSize = 4;
        o->CompilerGenNo = -1;
        o->LocationFlags |= location_flags;
        Link_Object(o);
        return o;
    }
    static bool aliases(const Object* a, const Object* b)
    {
        for (const AliasEntry* e = a->AliasObjects; e; e = e->Next)
            if (e->Object == b)
                return true;
        return false;
    }
};

} // namespace

TEST_F(GenerateFixture, WhichPairsMayAlias)
{
    DictSymbol member{};
    member.TypeInfo = TI_IS_STRUCT_MEMBER;
    Object* fixed_a = object();
    Object* fixed_b = object();
    Object* through = object(OBJ_INDIRECT, 0);
    Object* constant = object(OBJ_INDIRECT, 0);
    constant->RefFlags |= ORF_IsConst;
    Object* at8 = object(OBJ_INDIRECT, 0);
    at8->Symbol = &member;
    at8->Offset = 8;
    Object* below = object(); /* offset 0, size 4: ends before 8 */
    Object* across = object();
    across->ObjectSize = 12;
    struct Case {
        const char* name;
        Object *a, *b;
        int expected;
    } cases[] = {
        {"no Object", through, nullptr, 0},
        {"two fixed places", fixed_a, fixed_b, 0},
        {"a fixed place and an access", fixed_a, through, 1},
        {"a constant", fixed_a, constant, 0},
        {"a member after the other's end", at8, below, 0},
        {"the same the other way", below, at8, 0},
        {"a member inside the other", at8, across, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(al3_AliasAllowed(c.a, c.b), c.expected) << c.name;
}

/* An alias with an Object brings that Object's static aliases along, both
 * ways; a second insertion adds nothing. */
TEST_F(GenerateFixture, StaticAliasesComeAlong)
{
    DictSymbol a{}, b{}, c{};
    Object* whole = object();
    Object* part = object();
    whole->Symbol = &a;
    part->Symbol = &b;
    Object* access = object(OBJ_INDIRECT, 0);
    al3_AddObjectAlias(whole, part, AL3_ALIAS_STATIC);
    al3_AddObjectAlias(part, whole, AL3_ALIAS_STATIC);
    al3_MayAlias(access, whole);
    al3_MayAlias(access, whole);
    EXPECT_TRUE(Obj_Is(access, OF_HasAlias));
    /* the relation is the generation's own: the Objects' lists are level 0's */
    EXPECT_FALSE(aliases(access, whole));
    Object* keep = object(OBJ_INDIRECT, 0);
    Add_Alias_Of_Object(access, part, 1);
    Add_Alias_Of_Object(access, keep, 1);
    points_to::AccessTargets targets((size_t)Dflow_NumOfObjects + 1);
    targets[(size_t)access->ObjectNo] = {whole};
    /* part came with whole: kept; keep is an access with unknown targets:
     * kept; other is a settled variable the generation does not relate:
     * removed */
    Object* other = object();
    other->Symbol = &c;
    Add_Alias_Of_Object(access, other, 1);
    al3_ApplyGeneratedAliases(targets);
    EXPECT_TRUE(aliases(access, part));
    EXPECT_TRUE(aliases(access, keep));
    EXPECT_FALSE(aliases(access, other));
    EXPECT_FALSE(aliases(other, access));
}
