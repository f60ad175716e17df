/* The model of the flow-sensitive alias level built by hand: the overlap of
 * locations, the stride kept by a lookup, set equality, the depth-first
 * numbering of the statement graph, pairs and their strong removal, the
 * targets a dereference reaches, the EXTERNAL marking of what a global
 * pointer reaches, and the cell pools the records come from. */
#include "ANALYZE/DFLOW/alias_level3.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "platform/mbcs.h"
#include <gmock/gmock.h>

namespace {

struct Level3Fixture : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>X");
        code('A', "x=a");
        analyse();
        al3_Init();
    }
    void TearDown() override
    {
        al3_Term();
        DflowFixture::TearDown();
    }
    static Object* object(uint32_t flags = 0, uint32_t location_flags = OLF_HasFixedLocation)
    {
        Object* o = New_Object();
        o->Kind = OBJ_SCALAR;
        o->ObjectSize = 4;
        o->CompilerGenNo = -1;
        o->ObjectFlags |= flags;
        o->LocationFlags |= location_flags;
        Link_Object(o);
        return o;
    }
};

} // namespace

/* The overlap rule: ranges first, then equal strides keep different offsets
 * apart; an indeterminate size reaches everything. */
TEST_F(Level3Fixture, OverlapOfLocations)
{
    struct Case {
        int64_t offset_a, stride_a, size_a, offset_b, stride_b, size_b;
        int expected;
    } cases[] = {
        {0, 0, 4, 4, 0, 4, 0},
        {0, 0, AL3_ALL, 4, 0, AL3_ALL, 1},
        {0, 0, 4, 2, 0, 4, 1},
        {0, 1, 4, 8, 0, 4, 1},
        {8, 0, 4, 0, 0, 4, 0},
        {0, 0, 4, 8, 0, AL3_ALL, 1},
        {0, 1, 4, 8, 1, 4, 0},
        {4, 0, 4, 4, 0, 2, 1},
    };
    for (const Case& c : cases) {
        Al3Block* b = al3_NewBlock(AL3_LOCAL, nullptr, 0);
        Al3Location* x = al3_NewLocation(b, c.offset_a, c.stride_a, c.size_a, nullptr, nullptr);
        Al3Location* y = al3_NewLocation(b, c.offset_b, c.stride_b, c.size_b, nullptr, nullptr);
        EXPECT_EQ(al3_Overlap(x, y), c.expected) << c.offset_a << "/" << c.size_a << " " << c.offset_b << "/" << c.size_b;
        EXPECT_EQ(al3_Overlap(y, x), c.expected);
        EXPECT_EQ(al3_Overlap(x, x), 1);
    }
    Al3Block* other = al3_NewBlock(AL3_LOCAL, nullptr, 0);
    Al3Location* z = al3_NewLocation(other, 0, 0, 4, nullptr, nullptr);
    Al3Location* w = al3_NewLocation(al3_NewBlock(AL3_LOCAL, nullptr, 0), 0, 0, 4, nullptr, nullptr);
    EXPECT_DEATH(al3_Overlap(z, w), "");
    EXPECT_DEATH(al3_Overlap(al3_Model->Unknown, al3_Model->Null), "");
    EXPECT_EQ(al3_IsExactLocation(z), 1);
    EXPECT_EQ(al3_IsExactLocation(al3_Model->Null), 0);
}

/* A lookup of an existing offset and size lowers the stride only to a
 * smaller one, or from 0; it takes an Object when the location had none. */
TEST_F(Level3Fixture, LookupKeepsTheSmallerStride)
{
    Al3Block* b = al3_NewBlock(AL3_LOCAL, nullptr, 0);
    Al3Location* l = al3_GetLocation(b, 4, 0, 4, nullptr, nullptr);
    EXPECT_EQ(al3_GetLocation(b, 4, 8, 4, nullptr, nullptr), l);
    EXPECT_EQ(l->Stride, 8);
    al3_GetLocation(b, 4, 16, 4, nullptr, nullptr);
    EXPECT_EQ(l->Stride, 8);
    al3_GetLocation(b, 4, 2, 4, nullptr, nullptr);
    EXPECT_EQ(l->Stride, 2);
    EXPECT_NE(al3_GetLocation(b, 4, 2, 8, nullptr, nullptr), l);
    Object* o = object(OF_IsPointer);
    al3_GetLocation(b, 4, 2, 4, nullptr, o);
    EXPECT_EQ(l->Object_, o);
    EXPECT_TRUE(al3_SetContains(b->Vars, o));
    /* a new location for a pointer Object takes its pointer word */
    EXPECT_EQ(al3_NewLocation(b, 12, 0, 4, nullptr, o)->Ext.IsPointer, 1);
}

/* Pairs are equal by source, target and certainty: an equal pair is present
 * and leaves one cell; evaluated locations by location and level. */
TEST_F(Level3Fixture, SetEquality)
{
    Al3Block* b = al3_NewBlock(AL3_LOCAL, nullptr, 0);
    Al3Location* p = al3_NewLocation(b, 0, 0, 4, nullptr, nullptr);
    Al3Location* q = al3_NewLocation(b, 4, 0, 4, nullptr, nullptr);
    Al3Set* pairs = al3_NewSet(AL3_ALIAS);
    Al3Alias* first = al3_NewAlias(p, q, 1);
    EXPECT_EQ(al3_SetAdd(pairs, first), 1);
    EXPECT_EQ(al3_SetAdd(pairs, first), 2);
    EXPECT_EQ(al3_SetAdd(pairs, al3_NewAlias(p, q, 1)), 2);
    EXPECT_EQ(al3_SetAdd(pairs, al3_NewAlias(p, q, 0)), 1);
    EXPECT_EQ(al3_SetAdd(pairs, nullptr), 0);
    EXPECT_EQ(pairs->Count(), 2);
    EXPECT_EQ(first->RefCount, 2);
    Al3Set* copy = al3_SetCopy(pairs);
    EXPECT_EQ(al3_SetUnion(copy, pairs), 0);
    Al3Set* ex = al3_NewSet(AL3_LOCATION_SET_EX);
    EXPECT_EQ(al3_SetAdd(ex, al3_NewLocationEx(p, 0, nullptr)), 1);
    EXPECT_EQ(al3_SetAdd(ex, al3_NewLocationEx(p, 0, nullptr)), 2);
    EXPECT_EQ(al3_SetAdd(ex, al3_NewLocationEx(p, -1, nullptr)), 1);
    EXPECT_EQ(al3_NewLocationEx(p, -2, nullptr), nullptr);
    /* graph nodes have no equality: an edge may be recorded twice */
    Al3Set* nodes = al3_NewSet(AL3_GRAPH_NODE);
    Al3GraphNode* n = al3_NewGraphNode(nullptr, nullptr);
    EXPECT_EQ(al3_SetAdd(nodes, n), 1);
    EXPECT_EQ(al3_SetAdd(nodes, n), 1);
    EXPECT_DEATH(al3_NewSet(12), "");
}

/* Reverse post-order from the entry; a node the entry does not reach is an
 * internal error; a numbered graph is left as it is. */
TEST_F(Level3Fixture, DepthFirstNumbering)
{
    Al3Graph* g = al3_NewGraph(AL3_CFG_NODE);
    Al3GraphNode* a = al3_NewGraphNode(nullptr, g);
    Al3GraphNode* b = al3_NewGraphNode(nullptr, g);
    Al3GraphNode* c = al3_NewGraphNode(nullptr, g);
    Al3GraphNode* d = al3_NewGraphNode(nullptr, g);
    al3_AddEdge(a, b);
    al3_AddEdge(a, c);
    al3_AddEdge(b, d);
    al3_AddEdge(c, d);
    al3_AddEdge(d, a);
    EXPECT_EQ(al3_AddEdge(a, nullptr), -1);
    al3_NumberDepthFirst(g);
    EXPECT_EQ(a->Dfn, 1);
    EXPECT_EQ(c->Dfn, 2);
    EXPECT_EQ(b->Dfn, 3);
    EXPECT_EQ(d->Dfn, 4);
    EXPECT_EQ(a->NextDfn, c);
    EXPECT_EQ(d->NextDfn, nullptr);
    g->First = b; /* numbered: nothing changes */
    al3_NumberDepthFirst(g);
    EXPECT_EQ(a->Dfn, 1);
    g->First = a;
    Al3Graph* h = al3_NewGraph(AL3_CFG_NODE);
    Al3GraphNode* entry = al3_NewGraphNode(nullptr, h);
    al3_NewGraphNode(nullptr, h);
    (void)entry;
    EXPECT_DEATH(al3_NumberDepthFirst(h), "");
    EXPECT_DEATH(al3_NewGraph(-1), "");
}

/* A strong removal takes the certain pairs of one source and keeps those
 * to storage outside the function. */
TEST_F(Level3Fixture, KillKeepsVirtualTargets)
{
    Al3Block* b = al3_NewBlock(AL3_LOCAL, nullptr, 0);
    Al3Location* p = al3_NewLocation(b, 0, 0, 4, nullptr, nullptr);
    Al3Location* q = al3_NewLocation(b, 4, 0, 4, nullptr, nullptr);
    Al3Location* x = al3_NewLocation(al3_NewBlock(AL3_LOCAL, nullptr, 0), 0, 0, 4, nullptr, nullptr);
    Al3Location* v = al3_NewLocation(al3_NewBlock(AL3_VIRTUAL, nullptr, 1), 0, 0, AL3_ALL, nullptr, nullptr);
    Al3Set* pairs = al3_NewSet(AL3_ALIAS);
    al3_AddAlias(pairs, p, x, 1);
    al3_AddAlias(pairs, p, v, 1);
    al3_AddAlias(pairs, q, x, 1);
    al3_AddAlias(pairs, al3_Model->Unknown, x, 1); /* a special source adds nothing */
    EXPECT_EQ(pairs->Count(), 3);
    EXPECT_EQ(p->VirtualTarget, v);
    al3_KillAlias(pairs, p);
    ASSERT_EQ(pairs->Count(), 2);
    EXPECT_EQ(static_cast<Al3Alias*>(pairs->First->Element)->Target, v);
    EXPECT_EQ(static_cast<Al3Alias*>(pairs->First->Next->Element)->Source, q);
    EXPECT_EQ(pairs->Last, pairs->First->Next);
    EXPECT_EQ(pairs->Last->Prev, pairs->First);
}

/* A dereference follows the pairs of every overlapping location; without a
 * pair a global gets a virtual target, a local reaches "undefined"; the
 * null location reaches nothing. */
TEST_F(Level3Fixture, TargetsOfDereferences)
{
    Object* gp = object(OF_IsPointer | OF_IsGlobalObject, OLF_HasFixedLocation | OLF_IsExternal);
    Al3Block* g = al3_BlockOfObject(gp);
    EXPECT_EQ(g->Kind, AL3_GLOBAL);
    EXPECT_EQ(al3_BlockOfObject(gp), g);
    Al3Location* gl = al3_GetLocation(g, 0, 0, 4, nullptr, gp);
    Al3Set* pairs = al3_NewSet(AL3_ALIAS);
    Al3Set* t = al3_Targets(pairs, gl, 1, 1);
    ASSERT_EQ(t->Count(), 1);
    Al3Location* v = static_cast<Al3Location*>(al3_SetFirst(t));
    EXPECT_EQ(v->Block->Kind, AL3_VIRTUAL);
    EXPECT_EQ(gl->VirtualTarget, v);
    EXPECT_EQ(pairs->Count(), 1);
    /* asked again, the same virtual target */
    EXPECT_EQ(al3_SetFirst(al3_Targets(pairs, gl, 1, 1)), v);

    Object* local = object();
    Al3Location* ll = al3_GetLocation(al3_BlockOfObject(local), 0, 0, 4, nullptr, local);
    EXPECT_EQ(al3_BlockOfObject(local)->Kind, AL3_LOCAL);
    Al3Set* u = al3_Targets(pairs, ll, 1, 1);
    ASSERT_EQ(u->Count(), 1);
    EXPECT_EQ(al3_SetFirst(u), al3_Model->Undefined);
    EXPECT_EQ(al3_Targets(pairs, ll, 1, 0)->Count(), 0);
    EXPECT_EQ(al3_Targets(pairs, al3_Model->Null, 1, 1)->Count(), 0);
    EXPECT_EQ(al3_SetFirst(al3_Targets(pairs, al3_Model->Unknown, 2, 1)), al3_Model->Unknown);

    /* a pair from a whole structure is found from each of its members */
    Object* s = object();
    s->ObjectSize = 8;
    Al3Block* sb = al3_BlockOfObject(s);
    Al3Location* whole = al3_GetLocation(sb, 0, 0, 8, nullptr, s);
    Al3Location* member = al3_GetLocation(sb, 4, 0, 4, nullptr, nullptr);
    al3_AddAlias(pairs, whole, ll, 1);
    Al3Set* m = al3_Targets(pairs, member, 1, 0);
    ASSERT_EQ(m->Count(), 1);
    EXPECT_EQ(al3_SetFirst(m), ll);
    EXPECT_EQ(al3_SetFirst(al3_Targets(pairs, member, 0, 0)), member);
}

/* A global pointer given a local's address lets the local out: its block
 * joins EXTERNAL, and so does every local reached from it. */
TEST_F(Level3Fixture, GlobalPointerMakesTargetsExternal)
{
    Object* gp = object(OF_IsPointer | OF_IsGlobalObject, OLF_HasFixedLocation | OLF_IsExternal);
    Al3Location* gl = al3_GetLocation(al3_BlockOfObject(gp), 0, 0, 4, nullptr, gp);
    Object* a = object(OF_IsPointer);
    Object* b = object();
    Al3Location* al = al3_GetLocation(al3_BlockOfObject(a), 0, 0, 4, nullptr, a);
    Al3Location* bl = al3_GetLocation(al3_BlockOfObject(b), 0, 0, 4, nullptr, b);
    Al3Set* pairs = al3_NewSet(AL3_ALIAS);
    al3_AddAlias(pairs, al, bl, 1);
    EXPECT_EQ(al3_Model->ExternalBlocks->Count(), 0);
    al3_AddAlias(pairs, gl, al, 1);
    EXPECT_TRUE(al3_SetContains(al3_Model->ExternalBlocks, al->Block));
    EXPECT_TRUE(al3_SetContains(al3_Model->ExternalBlocks, bl->Block));
    Al3Set* r = al3_Reachable(pairs, gl);
    EXPECT_EQ(r->Count(), 2);
    /* a heap block's first pair names it after the pointer */
    Al3Block* heap = al3_NewBlock(AL3_HEAP, nullptr, 1);
    al3_AddAlias(pairs, al, al3_GetLocation(heap, 0, 0, AL3_ALL, nullptr, nullptr), 1);
    EXPECT_EQ(heap->Name, a);
    EXPECT_TRUE(al3_SetContains(al3_Model->HeapBlocks, heap));
}

/* An empty pool takes twenty zeroed cells at once; a freed cell comes back
 * cleared and is the next one handed out. */
TEST_F(Level3Fixture, CellPoolsRefillAndReuse)
{
    const int32_t spare = al3_FreeCellCount(AL3_INDIRECT_PAIR);
    for (int32_t i = 0; i < spare; ++i)
        al3_NewCell(AL3_INDIRECT_PAIR);
    ASSERT_EQ(al3_FreeCellCount(AL3_INDIRECT_PAIR), 0);
    auto* first = static_cast<Al3IndirectPair*>(al3_NewCell(AL3_INDIRECT_PAIR));
    EXPECT_EQ(al3_FreeCellCount(AL3_INDIRECT_PAIR), 19);
    EXPECT_EQ(first->Indirect, nullptr);
    EXPECT_EQ(first->Location, nullptr);
    for (int32_t i = 0; i < 19; ++i)
        al3_NewCell(AL3_INDIRECT_PAIR);
    EXPECT_EQ(al3_FreeCellCount(AL3_INDIRECT_PAIR), 0);
    al3_NewCell(AL3_INDIRECT_PAIR);
    EXPECT_EQ(al3_FreeCellCount(AL3_INDIRECT_PAIR), 19);
    /* the other kinds' pools are their own */
    const int32_t locations = al3_FreeCellCount(AL3_LOCATION_SET);

    Object* o = object();
    Al3Location* l = al3_NewLocation(al3_NewBlock(AL3_LOCAL, nullptr, 0), 0, 0, 4, nullptr, nullptr);
    Al3IndirectPair* pair = al3_NewIndirectPair(o, l);
    al3_FreeCell(AL3_INDIRECT_PAIR, pair);
    EXPECT_EQ(pair->Location, nullptr); /* the first word links the free list */
    EXPECT_EQ(al3_FreeCellCount(AL3_INDIRECT_PAIR), 19);
    EXPECT_EQ(al3_NewCell(AL3_INDIRECT_PAIR), pair);
    EXPECT_EQ(pair->Indirect, nullptr);
    EXPECT_EQ(pair->Location, nullptr);
    EXPECT_LE(al3_FreeCellCount(AL3_LOCATION_SET), locations + 20);

    /* a freed set gives back its cells; a pair goes when its last set lets
     * it go, an evaluated location with its set */
    Al3Set* a = al3_NewSet(AL3_ALIAS);
    Al3Set* b = al3_NewSet(AL3_ALIAS);
    Al3Alias* p = al3_NewAlias(l, l, 1);
    al3_SetAdd(a, p);
    al3_SetAdd(b, p);
    --p->RefCount; /* the maker's reference */
    const int32_t cells = al3_FreeCellCount(AL3_SET_CELL);
    al3_FreeSet(a);
    EXPECT_EQ(al3_FreeCellCount(AL3_SET_CELL), cells + 1);
    EXPECT_EQ(p->RefCount, 1);
    EXPECT_EQ(p->Source, l);
    al3_SetRemove(b, p);
    EXPECT_EQ(b->Count(), 0);
    EXPECT_EQ(b->First, nullptr);
    EXPECT_EQ(p->Source, nullptr);
    Al3Set* ex = al3_NewSet(AL3_LOCATION_SET_EX);
    al3_SetAdd(ex, al3_NewLocationEx(l, 0, nullptr));
    const int32_t exs = al3_FreeCellCount(AL3_LOCATION_SET_EX);
    al3_SetClear(ex);
    EXPECT_EQ(al3_FreeCellCount(AL3_LOCATION_SET_EX), exs + 1);
    EXPECT_EQ(al3_SetFirst(ex), nullptr);
}

/* Misuse of the pools is an internal error. */
TEST_F(Level3Fixture, CellPoolMisuse)
{
    struct Case {
        const char* name;
        void (*misuse)();
        const char* message;
    } cases[] = {
        {"kind above the last", [] { al3_NewCell(AL3_CELL_KINDS); }, "不正なセルの型が指定された"},
        {"negative kind", [] { al3_NewCell(-1); }, "不正なセルの型が指定された"},
        {"no cell freed", [] { al3_FreeCell(AL3_ALIAS, nullptr); }, "NULLポインタの指示先セルを解放しようとした"},
        {"no memory section", [] {
             al3_Term();
             al3_NewCell(AL3_SET);
         }, "メモリが確保できなかった"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.misuse(), ::testing::HasSubstr(Plat_ToShiftJis(c.message))) << c.name;
    /* the last kind is valid */
    EXPECT_NE(al3_NewCell(AL3_BBLOCK), nullptr);
}
