/* The decisions of level 1's fixed point over Objects made by hand: which
 * pair of pointers shares targets, what a pointer that may point to anything
 * or to any global is widened to, what pairing a target with a dereference
 * Object adds, and when the passes stop. */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/alias_level1.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IL_Tree/il_rewrite.h"

namespace {

using namespace level1;

/* A new Object of the kind, numbered by its place in the store. */
Object* new_object(std::vector<std::unique_ptr<Object>>& store, int32_t kind)
{
    store.push_back(std::make_unique<Object>());
    Object* o = store.back().get();
    o->Kind = kind;
    o->ObjectNo = (int32_t)store.size() - 1;
    o->CompilerGenNo = -1;
    return o;
}

/* Pointers p0..p(n-1), each with its dereference Object d0.., and plain
 * targets t0..; Object numbers follow that order. */
struct Level1Fixture : ::testing::Test {
    std::vector<std::unique_ptr<Object>> store;
    std::vector<Object*> pointers, derefs, targets;
    State s;

    Object* make(int32_t kind) { return new_object(store, kind); }
    void build(int pointer_count, int target_count)
    {
        for (int i = 0; i < pointer_count; ++i) {
            Object* p = make(OBJ_SCALAR);
            p->ObjectFlags |= OF_IsPointer | OF_IsTemp;
            Object* d = make(OBJ_INDIRECT);
            p->PointTo = d;
            d->PointedBy = p;
            pointers.push_back(p);
            derefs.push_back(d);
        }
        for (int i = 0; i < target_count; ++i)
            targets.push_back(make(OBJ_SCALAR));
        std::vector<Object*> all;
        for (auto& o : store)
            all.push_back(o.get());
        al1_Init(s, all);
    }
    void TearDown() override { al1_Done(s); }
    PointerRecord& rec(int i) { return *al1_Record(s, pointers[(size_t)i]); }
    bool points(int i, const Object* o) { return al1_In(rec(i).point_to, o); }
    void gen(Object* p, uint32_t kinds, Object* object, int32_t kind)
    {
        ModEntry e;
        e.gens.push_back(PointGen{p, object, kinds, kind});
        s.mods.insert(s.mods.begin(), e);
    }
};

TEST_F(Level1Fixture, CommonTargetsPairTheDereferenceObjects)
{
    struct Case {
        const char* name;
        uint32_t kinds0, kinds1;
        int shared;            /* a target both point to: -1 none */
        int mirror;            /* 0: p0 already points to d1; 1: p1 to d0; -1 neither */
        bool gains0, gains1;   /* p0 gains d1, p1 gains d0 */
        bool changed;
    };
    const Case cases[] = {
        {"disjoint, no kinds", 0, 0, -1, -1, false, false, false},
        {"one target in common", 0, 0, 0, -1, true, true, true},
        {"the first already reaches the second's object", 0, 0, -1, 0, true, true, false},
        {"the second already reaches the first's object", 0, 0, -1, 1, true, true, false},
        {"the first unknown", K_UNKNOWN, 0, -1, -1, true, false, true},
        {"the second unknown", 0, K_UNKNOWN, -1, -1, true, false, true},
        {"both any global", K_ANY_GLOBAL, K_ANY_GLOBAL, -1, -1, true, false, true},
        {"only one any global", K_ANY_GLOBAL, 0, -1, -1, false, false, false},
        {"both constant addresses", K_CONST, K_CONST, -1, -1, true, true, true},
        {"both functions", K_FUNCTION, K_FUNCTION, -1, -1, true, true, true},
        {"a constant and a function", K_CONST, K_FUNCTION, -1, -1, false, false, false},
        {"both heap", K_HEAP, K_HEAP, -1, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        al1_Done(s);
        s = State();
        store.clear();
        pointers.clear();
        derefs.clear();
        targets.clear();
        build(2, 1);
        rec(0).kinds |= c.kinds0;
        rec(1).kinds |= c.kinds1;
        if (c.shared >= 0) {
            al1_Add(rec(0).point_to, targets[0]);
            al1_Add(rec(1).point_to, targets[0]);
        }
        if (c.mirror >= 0)
            al1_Add(rec(c.mirror).point_to, derefs[(size_t)(1 - c.mirror)]);
        s.changed = false;
        find_Common_Target(s);
        EXPECT_EQ(points(0, derefs[1]), c.gains0);
        EXPECT_EQ(points(1, derefs[0]), c.gains1);
        EXPECT_EQ(s.changed, c.changed);
    }
}

TEST_F(Level1Fixture, ExpandWidensUnknownAndAnyGlobal)
{
    build(3, 3);
    /* t0 is a global target, t1 a local one, p2 itself a global target */
    al1_Add(s.GlobalTarget, targets[0]);
    al1_Add(s.GlobalTarget, pointers[2]);
    rec(0).kinds |= K_UNKNOWN;
    rec(1).kinds |= K_ANY_GLOBAL;
    s.changed = false;
    expand_Dummy_Object(s);
    EXPECT_TRUE(s.changed);
    /* unknown: every target; expanded once and for all */
    EXPECT_TRUE(points(0, targets[0]) && points(0, targets[1]) && points(0, targets[2]));
    EXPECT_TRUE(rec(0).expanded);
    /* any global: the global targets only, and it is widened again later */
    EXPECT_TRUE(points(1, targets[0]));
    EXPECT_FALSE(points(1, targets[1]));
    EXPECT_FALSE(rec(1).expanded);
    /* a pointer that is a global target may point to any global */
    EXPECT_TRUE(rec(2).kinds & K_ANY_GLOBAL);
    EXPECT_TRUE(points(2, targets[0]));
    /* what such pointers point to is global */
    EXPECT_TRUE(al1_In(s.Global, derefs[0]) && al1_In(s.Global, derefs[1]) && al1_In(s.Global, derefs[2]));
    EXPECT_TRUE(al1_In(s.GlobalTarget, derefs[0]));

    /* nothing new: no pass is owed; an expanded record is left alone */
    al1_Add(s.Target, targets[2]);
    s.changed = false;
    expand_Dummy_Object(s);
    EXPECT_FALSE(s.changed);
}

TEST_F(Level1Fixture, PairingATargetWithADereferenceObject)
{
    build(2, 1);
    /* without a partner the target (a pointer) may point to anything */
    s.changed = false;
    add_Alias_Between_Pointer(s, pointers[1], nullptr);
    EXPECT_TRUE(rec(1).kinds & K_UNKNOWN);
    EXPECT_TRUE(s.changed);
    s.changed = false;
    add_Alias_Between_Pointer(s, pointers[1], nullptr);
    EXPECT_FALSE(s.changed);

    /* p1 is a target of p0: p1 and *p0 are aliases, and a global *p0
     * makes p1 global */
    al1_Add(s.Global, derefs[0]);
    s.changed = false;
    add_Alias_Between_Pointer(s, pointers[1], derefs[0]);
    EXPECT_TRUE(s.changed);
    EXPECT_TRUE(al1_In(s.alias[(size_t)pointers[1]->ObjectNo], derefs[0]));
    EXPECT_TRUE(al1_In(s.alias[(size_t)derefs[0]->ObjectNo], pointers[1]));
    EXPECT_TRUE(al1_In(s.Global, pointers[1]));
    EXPECT_TRUE(al1_In(s.GlobalTarget, pointers[1]));
    s.changed = false;
    add_Alias_Between_Pointer(s, pointers[1], derefs[0]);
    EXPECT_FALSE(s.changed);

    /* a plain target that is not global stays so beside a local object */
    add_Alias_Between_Pointer(s, targets[0], derefs[1]);
    EXPECT_FALSE(al1_In(s.Global, targets[0]));
    EXPECT_TRUE(al1_In(s.alias[(size_t)targets[0]->ObjectNo], derefs[1]));
}

/* A pointer assignment's effect must name its source, or say by its kinds
 * what it gives: one without either, or one whose source has no
 * dereference Object while it reaches storage that is no pointer, ends
 * the compile.  A kinds-only effect on a pointer adds its kinds. */
TEST_F(Level1Fixture, PointerAssignmentsNameTheirSource)
{
    build(2, 1);
    gen(pointers[1], K_OBJECT | K_HEAP, nullptr, PG_POINTER_ASSIGN);
    al1_ApplyPointGens(s);
    EXPECT_TRUE(rec(1).kinds & K_HEAP);
    const struct {
        const char* what;
        int target; /* the Object assigned: a target, else pointer 1 */
        bool source, source_deref;
        const char* message;
    } cases[] = {
        {"a pointer given nothing", -1, false, false, "\x89" "E\x95\xd3\x82\xcc\x8f\xee\x95\xf1\x82\xaa\x82\xc8\x82\xa2"},
        {"storage given no source", 0, false, false, "unrecognizable assignment"},
        {"storage given a pointer without its object", 0, true, false,
         "\x8ew\x8e\xa6\x90\xe6\x95\xcf\x90\x94\x82\xaa\x82\xc8\x82\xa2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.mods.clear();
        Object* x = c.target < 0 ? pointers[1] : targets[(size_t)c.target];
        Object* saved = pointers[0]->PointTo;
        if (!c.source_deref)
            pointers[0]->PointTo = nullptr;
        gen(x, K_OBJECT, c.source ? pointers[0] : nullptr, PG_POINTER_ASSIGN);
        EXPECT_DEATH(al1_ApplyPointGens(s), c.message);
        pointers[0]->PointTo = saved;
    }
}

TEST_F(Level1Fixture, PassesRunUntilOneChangesNothing)
{
    /* p0 = &t0; p1 = p0; p2 = p1: the address reaches p2, and *p2 aliases t0 */
    build(3, 2);
    gen(pointers[0], K_OBJECT, targets[0], PG_ADDRESS_ASSIGN);
    gen(pointers[1], K_OBJECT, pointers[0], PG_POINTER_ASSIGN);
    gen(pointers[2], K_OBJECT, pointers[1], PG_POINTER_ASSIGN);
    const int32_t passes = al1_ComputePointTo(s);
    EXPECT_TRUE(points(2, targets[0]));
    EXPECT_FALSE(points(2, targets[1]));
    /* a copied pointer points to the object of the one it was copied into */
    EXPECT_TRUE(points(0, derefs[1]));
    EXPECT_GE(passes, 2);
    /* the last pass changed nothing: one more changes nothing either */
    s.changed = false;
    expand_Dummy_Object(s);
    al1_UpdateAliases(s);
    al1_ApplyPointGens(s);
    find_Common_Target(s);
    EXPECT_FALSE(s.changed);
    al1_StaticTargets(s);
    EXPECT_TRUE(al1_In(s.alias[(size_t)derefs[2]->ObjectNo], targets[0]));
    EXPECT_FALSE(al1_In(s.alias[(size_t)derefs[2]->ObjectNo], targets[1]));

    /* an unknown source makes the copy unknown, and widens it to every
     * target */
    State t;
    std::vector<Object*> all;
    for (auto& o : store)
        all.push_back(o.get());
    al1_Init(t, all);
    t.mods.push_back(ModEntry{nullptr, {PointGen{pointers[0], nullptr, K_UNKNOWN, PG_OTHER_DEF}}});
    t.mods.push_back(ModEntry{nullptr, {PointGen{pointers[1], pointers[0], K_OBJECT, PG_POINTER_ASSIGN}}});
    al1_ComputePointTo(t);
    EXPECT_TRUE(al1_Record(t, pointers[1])->kinds & K_UNKNOWN);
    EXPECT_TRUE(al1_In(al1_Record(t, pointers[1])->point_to, targets[1]));
    EXPECT_FALSE(al1_Record(t, pointers[2])->kinds & K_UNKNOWN);
    al1_Done(t);
}

/* The static targets: a pointer that may reach another's dereference Object
 * takes that Object's static set, and the other takes the first's; a set
 * taken earlier may bring in an Object that admits a later pair. */
TEST_F(Level1Fixture, StaticTargetsTakeEachOthersStaticSets)
{
    build(4, 3);
    const auto statics = [&](int d, std::vector<Object*> members) {
        BitSet* set = BitSet_New((uint32_t)s.by_number.size(), s.section);
        al1_Add(set, derefs[(size_t)d]);
        for (Object* o : members)
            al1_Add(set, o);
        s.static_alias[(size_t)derefs[(size_t)d]->ObjectNo] = set;
    };
    statics(0, {targets[0], derefs[1]});
    statics(1, {targets[1]});
    statics(3, {targets[2]});
    al1_Add(rec(2).point_to, derefs[0]);
    al1_Add(rec(3).point_to, derefs[0]);
    al1_StaticTargets(s);
    /* p2 reaches d0: it takes t0 and d1, and through d1 then t1 */
    EXPECT_TRUE(points(2, targets[0]));
    EXPECT_TRUE(points(2, derefs[1]));
    EXPECT_TRUE(points(2, targets[1]));
    /* p3 reaches d0, so p0 takes d3's set */
    EXPECT_TRUE(points(3, targets[0]));
    EXPECT_TRUE(points(0, targets[2]));
    EXPECT_TRUE(points(0, derefs[3]));
    /* no pair admits p1 or gives p0 what d1 holds */
    EXPECT_FALSE(points(1, targets[0]));
    EXPECT_FALSE(points(0, targets[1]));
}

/* The element Objects the tree keeps after the scalars, named by hand: an
 * element through an array cast of pointer P, a member of an element, a
 * whole array (no name), the sentinel, and one more element past it. */
struct Level1Elements : DflowFixture {
    std::vector<std::unique_ptr<Object>> store;
    State s;
    Object *p = nullptr, *d = nullptr, *other = nullptr, *element = nullptr, *member = nullptr, *past = nullptr;

    Object* make(int32_t kind)
    {
        Object* o = new_object(store, kind);
        if (store.size() > 1)
            store[store.size() - 2]->Next = o;
        return o;
    }
    static ILNode* node(int32_t kind, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetOperand(n, 1, a);
        IL_SetOperand(n, 2, b);
        return n;
    }
    ILNode* element_of(char pointer) { return node(IL_SUBSCRIPT_INDEX, node(IL_ARRAY_CAST, id(pointer))); }
    Object* pointer(char c)
    {
        Object* q = make(OBJ_SCALAR);
        q->ObjectFlags |= OF_IsPointer;
        Object* t = make(OBJ_INDIRECT);
        q->PointTo = t;
        t->PointedBy = q;
        symbol(c)->OptInfo = q;
        return q;
    }
    void build()
    {
        p = pointer('P');
        d = p->PointTo;
        other = pointer('Q');
        element = make(OBJ_ARRAY);
        element->ObjectName = element_of('P');
        member = make(OBJ_ARRAY);
        member->Symbol = symbol('M');
        member->ObjectName = node(IL_MEMBER, element_of('P'), id('M'));
        make(OBJ_ARRAY)->Symbol = symbol('A');
        make(OBJ_DUMMY);
        past = make(OBJ_ARRAY);
        past->ObjectName = element_of('Q');
        std::vector<Object*> all;
        for (auto& o : store)
            all.push_back(o.get());
        al1_Init(s, all);
    }
    void TearDown() override
    {
        al1_Done(s);
        DflowFixture::TearDown();
    }
};

TEST_F(Level1Elements, AnElementThroughACastJoinsItsPointer)
{
    build();
    al1_ElementObjects(s, element);
    EXPECT_TRUE(al1_In(s.Deref, element));
    EXPECT_TRUE(al1_In(al1_Record(s, p)->point_to, element));
    EXPECT_TRUE(al1_In(s.alias[(size_t)element->ObjectNo], d));
    EXPECT_TRUE(al1_In(s.alias[(size_t)d->ObjectNo], element));
    /* its Pointed-by stays the tree's: other pointers may reach it too */
    EXPECT_EQ(element->PointedBy, nullptr);
    EXPECT_FALSE(al1_In(s.Deref, member));
    /* the walk ends at the sentinel */
    EXPECT_FALSE(al1_In(s.Deref, past));
    EXPECT_FALSE(al1_In(al1_Record(s, other)->point_to, past));
}

TEST_F(Level1Elements, BadElementRecordsAreInternalErrors)
{
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        /* (the text is written in Shift-JIS; "|", "^" and "\\" are some of
         * its bytes) */
        {"an element bound to another pointer than the one in its name",
         "\x83\\|\x83\x43\x83\x93\x83\\^\x82\xaa\x88\xe1\x82\xa4"},
        {"a member of an element not named by an ID", "not ID"},
        {"an element named by neither a subscript nor an access",
         "\x94z\x97\xf1\x97v\x91" "f\x8eQ\x8f\xc6\x82\xcc\x83I\x83u\x83W\x83" "F\x83N\x83g\x96\xbc\x82\xaa\x97\\\\"
         "\x91z\x8a" "O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            al1_Done(s);
            s = State{};
            store.clear();
        }
        build();
        if (c.message == cases[0].message)
            element->PointedBy = other;
        else if (c.message == cases[1].message)
            IL_SetOp(member->ObjectName, 2, IL_NewNode(IL_CONST));
        else
            element->ObjectName = node(IL_ADD, id('P'), id('Q'));
        EXPECT_DEATH(al1_ElementObjects(s, element), c.message);
    }
}

} // namespace
