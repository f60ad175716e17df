/* The common-subexpression engine's storage, containers and the
 * Morel-Renvoise equations on small flow graphs whose answers are worked out
 * by hand. */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "MOPT/ENGINE/engine_list.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_morel.h"

namespace {

struct EngineTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        MoptEngine::initialMemoryBlock();
    }
    void TearDown() override
    {
        MoptEngine::deleteMemoryBlock();
        setSubexpLilMode();
        IrFixture::TearDown();
    }
};

using EngineDeathTest = EngineTest;

/* --- allocator ----------------------------------------------------------- */

TEST_F(EngineDeathTest, OpeningTwiceNamesTheFirstVariableStillSet)
{
    EXPECT_DEATH(MoptEngine::initialMemoryBlock(), "mopt initialMemoryBlock : memorySection is not null\\.");
}

TEST_F(EngineTest, RequestsAreRoundedToUnitsWithAHeader)
{
    struct {
        uint32_t bytes, units;
    } cases[] = {{1, 2}, {8, 2}, {9, 3}, {16, 3}, {17, 4}, {24, 4}, {25, 5}, {4000, 501}};
    for (auto c : cases)
        EXPECT_EQ(MoptEngine::BlockUnits(MoptEngine::malloc(c.bytes)), c.units) << c.bytes << " bytes";
}

TEST_F(EngineTest, ThreeUnitBlocksComeBackFromTheirStack)
{
    void* a = MoptEngine::malloc(16);
    MoptEngine::malloc(16);
    MoptEngine::free(a);
    EXPECT_EQ(MoptEngine::malloc(12), a);
}

TEST_F(EngineTest, FirstPageServesFromItsTailAndFreedNeighboursMerge)
{
    /* an 8-byte request on an empty allocator takes the last 2 units of a
     * 256-unit page */
    char* first = (char*)MoptEngine::malloc(8);
    char* second = (char*)MoptEngine::malloc(40); /* 6 units, just below it */
    EXPECT_EQ(second + 6 * 8, first);
    char* third = (char*)MoptEngine::malloc(40);
    EXPECT_EQ(third + 6 * 8, second);
    MoptEngine::free(second);
    MoptEngine::free(third);
    /* the two merged blocks serve 12 units without a new page */
    char* merged = (char*)MoptEngine::malloc(11 * 8);
    EXPECT_EQ(merged, third);
    EXPECT_EQ(MoptEngine::BlockUnits(merged), 12u);
}

TEST_F(EngineTest, FirstFitGoesOnFromWhereTheLastFreeOrRequestEnded)
{
    /* ten 6-unit blocks from the tail of the first page, each below the one
     * before; then three of them freed, the highest last */
    MoptEngine::malloc(8);
    char* x[10];
    for (char*& b : x)
        b = (char*)MoptEngine::malloc(40);
    MoptEngine::free(x[8]);
    MoptEngine::free(x[5]);
    MoptEngine::free(x[2]);
    /* the search starts after x[5], the block before the last one freed: it
     * takes x[2], not the lower x[8] */
    EXPECT_EQ((char*)MoptEngine::malloc(40), x[2]);
    /* now from x[5] on the turn goes past the end to the page's rest, whose
     * tail serves before x[8] (not the best fit) */
    EXPECT_EQ((char*)MoptEngine::malloc(40), x[9] - 6 * 8);
}

TEST_F(EngineTest, LargeRequestGetsAPageOfItsOwnSize)
{
    void* big = MoptEngine::malloc(4000);
    EXPECT_EQ(MoptEngine::BlockUnits(big), 501u);
    void* zeroed = MoptEngine::calloc(10, 7);
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(((unsigned char*)zeroed)[i], 0) << i;
}

TEST_F(EngineDeathTest, FaultsEndTheRunWithTheEngineText)
{
    EXPECT_DEATH(MoptEngine::malloc(0),
                 "subexpression elimination error\\. excuse me\\.\\(;_;\\)\n         mopt malloc :demand memory less than 0\\.");
    void* p = MoptEngine::malloc(40);
    MoptEngine::free(p);
    EXPECT_DEATH(MoptEngine::free(p), "mopt free : irregual block free\\.");
    void* q = MoptEngine::malloc(12);
    MoptEngine::free(q);
    EXPECT_DEATH(MoptEngine::free(q), "irregual block free");
    EXPECT_DEATH(MoptEngine::free(nullptr), "mopt free : pointer is NULL\\.");
    EXPECT_DEATH(MoptEngine::initialMemoryBlock(), "freep");
    EXPECT_DEATH(MoptEngine::linkList(nullptr, nullptr), "mopt linkList : function is not defined\\.");
}

/* --- lists, arrays, hash lists --------------------------------------------- */

std::vector<intptr_t> contents(LinkManager* l)
{
    std::vector<intptr_t> v;
    for (LinkElement* e = l->head; e; e = e->next)
        v.push_back((intptr_t)e->object);
    return v;
}
void* obj(intptr_t i) { return (void*)i; }
int32_t same_value(const void* a, const void* b) { return (intptr_t)a == (intptr_t)b; }
int32_t same_tens(const void* a, const void* b) { return (intptr_t)a / 10 == (intptr_t)b / 10; }
int32_t compare_values(const void* a, const void* b)
{
    const intptr_t x = (intptr_t)a / 10;
    const intptr_t y = (intptr_t)b / 10;
    return x < y ? -1 : x > y ? 1 : 0;
}
std::vector<intptr_t> deleted;
void record_delete(void* o) { deleted.push_back((intptr_t)o); }

TEST_F(EngineTest, DeletingInsideAWalkVisitsEveryElementOnce)
{
    LinkManager* l = newLinkManager(same_value);
    for (intptr_t i = 1; i <= 5; ++i)
        zz_addLink(l, obj(i));
    std::vector<intptr_t> seen;
    l->current = nullptr;
    while (nextLink(l)) {
        intptr_t v = (intptr_t)currentLinkObject(l);
        seen.push_back(v);
        if (v == 1 || v == 3 || v == 5) {
            EXPECT_EQ((intptr_t)deleteLink(l), v);
        }
    }
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(contents(l), (std::vector<intptr_t>{2, 4}));
    l->current = nullptr;
    EXPECT_EQ(deleteLink(l), nullptr);
    EXPECT_EQ(sizeOfLink(l), 2);
}

TEST_F(EngineTest, SearchTriesTheCursorFirstAndInsertsBeforeAMatch)
{
    LinkManager* l = newLinkManager(same_tens);
    zz_addLink(l, obj(11));
    zz_addLink(l, obj(21));
    zz_addLink(l, obj(12));
    /* the cursor is on 12, which matches 1x before 11 does */
    EXPECT_TRUE(findLink(l, obj(13)));
    EXPECT_EQ((intptr_t)currentLinkObject(l), 12);
    EXPECT_FALSE(findLink(l, obj(31)));
    EXPECT_TRUE(currentIsNullLink(l));
    EXPECT_TRUE(findReverseLink(l, obj(14)));
    EXPECT_EQ((intptr_t)currentLinkObject(l), 12);
    EXPECT_TRUE(findInsertLink(l, obj(22)));
    EXPECT_EQ(contents(l), (std::vector<intptr_t>{11, 22, 21, 12}));
    LinkManager* empty = newLinkManager(nullptr);
    EXPECT_FALSE(connectLink(l, empty));
    EXPECT_TRUE(currentIsNullLink(l));
    LinkManager* more = makeCopyLink(l);
    EXPECT_TRUE(connectLink(l, more));
    EXPECT_EQ(sizeOfLink(l), 8);
    EXPECT_TRUE(clearLink(l));
    EXPECT_FALSE(clearLink(l));
}

TEST_F(EngineTest, ArraysOverflowIntoTheirListAndSortUniqueAndDiffer)
{
    ArrayManager* a = newArray(3);
    writeArray(a, 4, obj(40));
    writeArray(a, 9, nullptr);
    EXPECT_EQ(a->last, 9);
    EXPECT_EQ((intptr_t)retrieveArray(a, 4), 40);
    EXPECT_EQ(retrieveArray(a, 7), nullptr);
    clearArray(a);
    EXPECT_EQ(a->last, -1);
    EXPECT_EQ(a->overflow->head, nullptr);

    const intptr_t values[] = {50, 10, 41, 30, 20, 40, 11};
    for (int i = 0; i < 7; ++i)
        writeArray(a, i, obj(values[i]));
    qsortArray(a, 0, 6, compare_values);
    std::vector<intptr_t> tens;
    for (int i = 0; i <= a->last; ++i)
        tens.push_back((intptr_t)retrieveArray(a, i) / 10);
    EXPECT_EQ(tens, (std::vector<intptr_t>{1, 1, 2, 3, 4, 4, 5}));
    deleted.clear();
    EXPECT_TRUE(uniqContentArray(a, same_tens, record_delete));
    EXPECT_EQ(deleted.size(), 2u);

    ArrayManager* x = newArray(3);
    ArrayManager* y = newArray(3);
    writeArray(x, 0, obj(10));
    writeArray(x, 1, obj(20));
    writeArray(x, 2, obj(30));
    writeArray(y, 0, obj(20));
    writeArray(y, 1, obj(40));
    deleted.clear();
    diffContentArray(x, y, compare_values, record_delete);
    EXPECT_EQ(deleted, (std::vector<intptr_t>{20, 20}));
    EXPECT_EQ((intptr_t)retrieveArray(x, 0), 10);
    EXPECT_EQ(retrieveArray(x, 1), nullptr);
    EXPECT_EQ((intptr_t)retrieveArray(x, 2), 30);
    EXPECT_EQ(retrieveArray(y, 0), nullptr);
    EXPECT_EQ((intptr_t)retrieveArray(y, 1), 40);
}

TEST_F(EngineTest, KeyIndexAnswersAsAMapThroughPutsRemovalsAndGrowth)
{
    /* keys that share their low bits, negative keys, keys put again and
     * removed again; after every step each answer is the map's */
    std::vector<int32_t> keys;
    for (int32_t k = 0; k < 400; ++k)
        keys.push_back(k % 2 ? k * 1024 : -k * 3);
    KeyIndex* x = newKeyIndex();
    std::map<int32_t, LinkElement*> want;
    std::vector<LinkElement> elements(64);
    std::mt19937 rnd(7);
    const auto check = [&](int step) {
        EXPECT_EQ(x->live, want.size()) << "step " << step;
        for (int32_t k : keys) {
            const auto it = want.find(k);
            ASSERT_EQ(getKeyIndex(x, k), it == want.end() ? nullptr : it->second) << "step " << step << ", key " << k;
        }
        ASSERT_EQ(getKeyIndex(x, 1), nullptr) << "step " << step;
    };
    EXPECT_EQ(getKeyIndex(x, 5), nullptr);
    EXPECT_FALSE(removeKeyIndex(x, 5));
    for (int step = 0; step < 4000; ++step) {
        const int32_t key = keys[rnd() % (step < 2000 ? keys.size() : 40)];
        if (rnd() % 3 == 0) {
            EXPECT_EQ(removeKeyIndex(x, key), want.erase(key) == 1) << "step " << step;
        } else {
            LinkElement* e = &elements[rnd() % elements.size()];
            putKeyIndex(x, key, e);
            want[key] = e;
        }
        if (step % 250 == 0)
            check(step);
    }
    check(4000);
    EXPECT_LE(x->taken * 2, x->capacity); /* room left for every probe to end */
    clearKeyIndex(x);
    EXPECT_EQ(getKeyIndex(x, keys[1]), nullptr);
    putKeyIndex(x, 1, &elements[0]);
    EXPECT_EQ(getKeyIndex(x, 1), &elements[0]);
}

TEST_F(EngineTest, LargeArraysFindEveryOverflowSubscript)
{
    ArrayManager* a = newArray(10);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 3000; ++i)
        order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (int32_t i : order)
        writeArray(a, i, obj(i + 1));
    writeArray(a, 2500, obj(7)); /* written again */
    for (int32_t i = 0; i < 3000; ++i)
        ASSERT_EQ((intptr_t)retrieveArray(a, i), i == 2500 ? 7 : i + 1) << i;
    EXPECT_EQ(sizeOfLink(a->overflow), 3000 - 11);
    clearArray(a);
    writeArray(a, 40, obj(4));
    EXPECT_EQ((intptr_t)retrieveArray(a, 40), 4);
    EXPECT_EQ(retrieveArray(a, 30), nullptr);
    deleteArray(a);
}

uint32_t tens_bucket(const void* o) { return (uint32_t)((intptr_t)o / 10 % 7); }

TEST_F(EngineTest, EqualObjectsOfAHashListStayTogether)
{
    Hashlist* h = newHashlist(7, tens_bucket, same_tens);
    EXPECT_FALSE(addHash(h, obj(11)));
    EXPECT_FALSE(addHash(h, obj(81))); /* same bucket, another value */
    EXPECT_TRUE(addHash(h, obj(12)));
    EXPECT_EQ(contents(h->current), (std::vector<intptr_t>{12, 11, 81}));
    EXPECT_TRUE(findHash(h, obj(85)));
    EXPECT_EQ((intptr_t)currentHashObject(h), 81);
    EXPECT_FALSE(findHash(h, obj(20)));
}

/* An object here is serial * 100 + class; a class's bucket is class % 5, so
 * that each bucket holds many classes.  Two objects match when their class
 * is the same and the sum of their serials is no multiple of 3: a key does
 * not match every object of its class, so that the cursor can rest on one
 * that is not the first to match the next key. */
uint32_t class_bucket(const void* o) { return (uint32_t)((intptr_t)o % 100 % 5); }
uint32_t class_group(const void* o) { return (uint32_t)((intptr_t)o % 100); }
int32_t same_class(const void* a, const void* b)
{
    return (intptr_t)a % 100 == (intptr_t)b % 100 && ((intptr_t)a / 100 + (intptr_t)b / 100) % 3 != 0;
}

TEST_F(EngineTest, GroupedHashListAnswersAsTheBucketWalk)
{
    /* the same steps on a hash list that walks its buckets and on one that
     * tries the key's group: every answer, the object under the cursor and
     * each bucket's order agree after every step, through finds that take
     * the cursor's object, inserts before an object found and replacements */
    Hashlist* walk = newHashlist(5, class_bucket, same_class);
    Hashlist* grouped = newGroupedHashlist(5, class_bucket, same_class, class_group);
    std::mt19937 rnd(11);
    intptr_t serial = 1;
    const auto same_buckets = [&](int step) {
        for (int32_t i = 0; i < 5; ++i) {
            ASSERT_EQ(!walk->table[i], !grouped->table[i]) << "step " << step << ", bucket " << i;
            if (walk->table[i]) {
                ASSERT_EQ(contents(walk->table[i]), contents(grouped->table[i])) << "step " << step << ", bucket " << i;
            }
        }
    };
    for (int step = 0; step < 6000; ++step) {
        const intptr_t cls = (intptr_t)(rnd() % (step < 3000 ? 60 : 12));
        const uint32_t what = rnd() % 4;
        if (what == 0) {
            const intptr_t o = serial++ * 100 + cls;
            ASSERT_EQ(addHash(walk, obj(o)), addHash(grouped, obj(o))) << "step " << step;
        } else {
            const intptr_t key = (intptr_t)(100000 + rnd() % 6) * 100 + cls;
            const bool found = findHash(walk, obj(key));
            ASSERT_EQ(findHash(grouped, obj(key)), found) << "step " << step;
            if (found && what == 1) {
                /* another object of the class in the found one's place */
                const intptr_t o = serial++ * 100 + cls;
                ASSERT_EQ((intptr_t)replaceHash(walk, obj(o)), (intptr_t)replaceHash(grouped, obj(o))) << "step " << step;
            }
        }
        ASSERT_EQ((intptr_t)currentHashObject(walk), (intptr_t)currentHashObject(grouped)) << "step " << step;
        if (step % 500 == 0)
            same_buckets(step);
    }
    same_buckets(6000);
    freeHashlist(walk);
    freeHashlist(grouped);
}

/* --- bit records ------------------------------------------------------------ */

TEST_F(EngineDeathTest, BitRecordsAndTheirSection)
{
    getBitsetMemory();
    MorelBit* b = newBit(0);
    EXPECT_EQ(BitSet_Size(b->bits), 1u);
    setBit(b, 0, true);
    resetSubexpLilMode();
    setBit(b, 0, false); /* single mode: only the flag */
    EXPECT_EQ(b->flag, 0);
    setSubexpLilMode();
    EXPECT_TRUE(testBit(b, 0));
    EXPECT_DEATH(getBitsetMemory(), "mopt getBitsetMemory : memory section is using\\.");
    EXPECT_DEATH(newBit(-1), "mopt newBit : bit length <0 \\.");
    deleteAllBitset();
    EXPECT_DEATH(deleteAllBitset(), "mopt deleteAllBitset : memory section is empty\\.");
    EXPECT_DEATH(newBit(3), "mopt newBit : memory section is empty\\.");
}

/* --- Morel-Renvoise ---------------------------------------------------------- */

/* A flow graph by dfn: edges, the blocks that compute each subexpression
 * (before any kill, so COMP and ANTLOC) and the blocks that kill it. */
struct FlowCase {
    const char* name;
    int32_t blocks;
    std::vector<std::pair<int, int>> edges;
    std::vector<std::vector<int>> computed; /* per subexpression */
    std::vector<std::vector<int>> killed;
    bool partial;
    /* expected, per subexpression */
    std::vector<std::vector<int>> insert, del, save;
};

std::vector<int> blocks_with(MorelGraph* g, int32_t s, MorelBit* MorelNode::*field)
{
    std::vector<int> v;
    for (LinkElement* e = g->nodes->head; e; e = e->next) {
        auto* n = (MorelNode*)e->object;
        if (testBit(n->*field, s))
            v.push_back(n->dfn);
    }
    return v;
}

MorelGraph* build(const FlowCase& c, int32_t bit_max)
{
    MorelGraph* g = newMorelGraph(bit_max);
    for (int b = 0; b < c.blocks; ++b)
        addMorelnode(g, b);
    for (auto [from, to] : c.edges)
        addEdgeMorel(g, from, to);
    dfnToMorelNode(g, 0)->entry_mark = 1;
    for (int b = 0; b < c.blocks; ++b)
        if (!dfnToMorelNode(g, b)->successors->head)
            dfnToMorelNode(g, b)->exit_mark = 1;
    return g;
}

void set_local(MorelGraph* g, const FlowCase& c, size_t s, int32_t bit)
{
    for (int b : c.computed[s]) {
        MorelNode* n = dfnToMorelNode(g, b);
        setBit(n->COMP, bit, true);
        setBit(n->ANTLOC, bit, true);
        setBit(n->OCCUR, bit, true);
    }
    for (int b : c.killed[s]) {
        MorelNode* n = dfnToMorelNode(g, b);
        setBit(n->TRANSP, bit, false);
        setBit(n->OCCUR, bit, true);
    }
}

const FlowCase flow_cases[] = {
    /* A -> {B1, B2} -> C, s in B1 and C */
    {"diamond PRE", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {{1, 3}}, {{}}, true, {{2}}, {{3}}, {{1}}},
    {"diamond full redundancy only", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {{1, 3}}, {{}}, false, {{}}, {{}}, {{}}},
    /* computed on both arms: the join's computation is fully redundant */
    {"both arms", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {{1, 2, 3}}, {{}}, false, {{}}, {{3}}, {{1, 2}}},
    /* a straight line, computed in 0 and 2, killed in 1 */
    {"killed between", 3, {{0, 1}, {1, 2}}, {{0, 2}}, {{1}}, true, {{}}, {{}}, {{}}},
    {"not killed", 3, {{0, 1}, {1, 2}}, {{0, 2}}, {{}}, true, {{}}, {{2}}, {{0}}},
    /* three subexpressions in one batch: s0 as the diamond; s1 is killed in
     * B2, which changes nothing since the insertion goes at B2's end; s2 is
     * computed in B1 only and not anticipated at the join */
    {"three at once",
     4,
     {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
     {{1, 3}, {1, 3}, {1}},
     {{}, {2}, {}},
     true,
     {{2}, {2}, {}},
     {{3}, {3}, {}},
     {{1}, {1}, {}}},
    /* a loop 1 -> 2 -> 1 whose body computes s: nothing is inserted into the
     * loop and the preheader gets nothing since s is not anticipated there... */
    {"loop body", 4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}}, {{2}}, {{}}, true, {{}}, {{}}, {{}}},
    /* ...but computed in the preheader and the body, the body's copy goes */
    {"loop invariant computed before", 4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}}, {{0, 2}}, {{}}, true, {{}}, {{2}}, {{0}}},
    /* computed in 1 and in 2, which 0 also reaches directly over a critical
     * edge: the computation would have to go on that edge, and 0's end does
     * not anticipate s (its path through 4 does not compute it), so nothing
     * moves and the redundancy along 1 -> 2 stays */
    {"critical edge", 5, {{0, 1}, {0, 2}, {0, 4}, {1, 2}, {2, 3}, {4, 3}}, {{1, 2}}, {{}}, true, {{}}, {{}}, {{}}},
};

TEST_F(EngineTest, MorelRenvoiseOnHandWorkedGraphs)
{
    for (const FlowCase& c : flow_cases) {
        const int32_t n = (int32_t)c.computed.size();
        MorelGraph* g = build(c, n - 1);
        initialMorelGraph(g);
        for (int32_t s = 0; s < n; ++s)
            set_local(g, c, (size_t)s, s);
        if (c.partial)
            computePartialRedundancy(g);
        else
            computeMorelRenvoise(g);
        for (int32_t s = 0; s < n; ++s) {
            EXPECT_EQ(blocks_with(g, s, &MorelNode::INSERT), c.insert[(size_t)s]) << c.name << " INSERT of s" << s;
            EXPECT_EQ(blocks_with(g, s, &MorelNode::DELETE), c.del[(size_t)s]) << c.name << " DELETE of s" << s;
            EXPECT_EQ(blocks_with(g, s, &MorelNode::SAVE), c.save[(size_t)s]) << c.name << " SAVE of s" << s;
        }
        /* single mode gives each subexpression the same answer */
        resetSubexpLilMode();
        for (int32_t s = 0; s < n; ++s) {
            initialMorelGraph(g);
            set_local(g, c, (size_t)s, 0);
            if (c.partial)
                computePartialRedundancy(g);
            else
                computeMorelRenvoise(g);
            EXPECT_EQ(blocks_with(g, 0, &MorelNode::INSERT), c.insert[(size_t)s]) << c.name << " single INSERT s" << s;
            EXPECT_EQ(blocks_with(g, 0, &MorelNode::DELETE), c.del[(size_t)s]) << c.name << " single DELETE s" << s;
            EXPECT_EQ(blocks_with(g, 0, &MorelNode::SAVE), c.save[(size_t)s]) << c.name << " single SAVE s" << s;
        }
        setSubexpLilMode();
        deleteAllBitset();
    }
}

TEST_F(EngineTest, EmptyNeighbourListsMeetAsEmpty)
{
    /* block 1 has no predecessor and no entry mark, block 0 no successor and
     * no exit mark: nothing is available into 1, nothing anticipated out of 0 */
    MorelGraph* g = newMorelGraph(0);
    addMorelnode(g, 0);
    addMorelnode(g, 1);
    initialMorelGraph(g);
    computePartialRedundancy(g);
    EXPECT_FALSE(testBit(dfnToMorelNode(g, 1)->AVIN, 0));
    EXPECT_FALSE(testBit(dfnToMorelNode(g, 1)->PAVIN, 0));
    EXPECT_FALSE(testBit(dfnToMorelNode(g, 0)->ANTOUT, 0));
    EXPECT_FALSE(testBit(dfnToMorelNode(g, 0)->PPOUT, 0));
    EXPECT_FALSE(testBit(dfnToMorelNode(g, 0)->REACHOUT, 0));
    deleteAllBitset();
}

TEST_F(EngineDeathTest, GraphEdgesAndLookups)
{
    MorelGraph* g = newMorelGraph(3);
    addMorelnode(g, 0);
    addMorelnode(g, 700);
    for (int32_t d = 1; d < 5000; d += 7)
        addMorelnode(g, 1000 + d);
    EXPECT_EQ(dfnToMorelNode(g, 700)->dfn, 700);
    for (int32_t d = 1; d < 5000; d += 7) {
        ASSERT_EQ(dfnToMorelNode(g, 1000 + d)->dfn, 1000 + d);
        ASSERT_EQ(currentLinkObject(g->nodes), dfnToMorelNode(g, 1000 + d));
        ASSERT_EQ(dfnToMorelNode(g, 1001 + d), nullptr);
    }
    EXPECT_EQ(dfnToMorelNode(g, 5), nullptr);
    EXPECT_TRUE(addSuccessor(g, dfnToMorelNode(g, 0), 700));
    EXPECT_FALSE(addSuccessor(g, dfnToMorelNode(g, 0), 700));
    EXPECT_EQ(sizeOfLink(dfnToMorelNode(g, 700)->predecessors), 1);
    /* a reverse edge without its forward edge */
    addPredessorListMorel(g, dfnToMorelNode(g, 0), 700);
    EXPECT_DEATH(addSuccessor(g, dfnToMorelNode(g, 700), 0), "func addSuccessor : edge already exist\\.");
    EXPECT_DEATH(addEdgeMorel(g, 0, 9), "mopt addSuccessorMorel:successor not exist\\.");
    EXPECT_DEATH(getMorelProperty(dfnToMorelNode(g, 0), 18), "mopt property : such member not exist\\.");
    EXPECT_DEATH(clearMorelGraph(g, -1), "mopt clearMorelGraph : bit_max is minus\\.");
    clearMorelGraph(g, 40);
    EXPECT_EQ(BitSet_Size(dfnToMorelNode(g, 0)->AVIN->bits), 41u);
    EXPECT_EQ(sizeOfLink(dfnToMorelNode(g, 0)->successors), 1);
    deleteAllBitset();
}

/* A switch block's many successors: each edge once, in the order added,
 * from a short list through a long one, and the cursor on a repeated edge. */
TEST_F(EngineTest, LongNeighbourListsKeepEachEdgeOnce)
{
    MorelGraph* g = newMorelGraph(3);
    for (int32_t d = 0; d <= 40; ++d)
        addMorelnode(g, d);
    MorelNode* head = dfnToMorelNode(g, 0);
    for (int32_t d = 1; d <= 40; ++d) {
        ASSERT_TRUE(addSuccessor(g, head, d)) << d;
        for (int32_t e = 1; e <= d; ++e) {
            ASSERT_FALSE(addSuccessor(g, head, e)) << d << " " << e;
            ASSERT_EQ(currentLinkObject(head->successors), dfnToMorelNode(g, e)) << d << " " << e;
        }
        ASSERT_EQ(sizeOfLink(head->successors), d);
    }
    int32_t expect = 1;
    for (LinkElement* e = head->successors->head; e; e = e->next, ++expect)
        ASSERT_EQ(((MorelNode*)e->object)->dfn, expect);
    /* one node joined by all the others */
    MorelNode* join = dfnToMorelNode(g, 40);
    for (int32_t d = 1; d < 40; ++d) {
        ASSERT_TRUE(addSuccessor(g, dfnToMorelNode(g, d), 40)) << d;
        ASSERT_FALSE(addPredessorListMorel(g, join, d)) << d;
    }
    EXPECT_EQ(sizeOfLink(join->predecessors), 40);
    EXPECT_FALSE(addSuccessor(g, dfnToMorelNode(g, 39), 40));
    deleteAllBitset();
}

} // namespace
