// Lists, pooled lists, growable arrays and range intersection.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CM/cm_list.h"
#include "CM/tests/rb_test_util.h"

// Runs both list kinds, the growable arrays and the range intersection through small fixed cases.
// Most list tests store integers in the pointer slots, so contents can be compared by value and no
// element needs freeing; P and V convert between the two forms, and values() walks a list from
// head to tail. The last test stores real heap objects instead, because there the clearing call
// must also release what the list points to.
class CMListTest : public RBTest {};

namespace {
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t V(void* p) { return reinterpret_cast<intptr_t>(p); }
std::vector<intptr_t> values(CMListBase& l) {
    std::vector<intptr_t> out;
    // getNext returns the data at p and moves p on, to null after the tail. The loop tests the
    // position and not the data, so a stored null does not end it early.
    for (CMPosition p = l.getHeadPosition(); p;) out.push_back(V(l.getNext(p)));
    return out;
}
// Compares instead of subtracting, since a difference of two intptr_t values need not fit the int
// result.
int compareInts(const void* a, const void* b) {
    return V(const_cast<void*>(a)) < V(const_cast<void*>(b)) ? -1 : (V(const_cast<void*>(a)) > V(const_cast<void*>(b)) ? 1 : 0);
}
}  // namespace

TEST_F(CMListTest, AddInsertRemove) {
    CMList l;
    CMPosition first = l.addTail(P(1));
    EXPECT_EQ(l.getHeadPosition(), first);
    EXPECT_EQ(l.getTailPosition(), first);
    l.insertAfter(first, P(2));  // one-node list: appends
    l.addTail(nullptr);          // null data is a normal element
    // Indexes count from 0: in 1, 2, null the index 1 is the 2, so the 5 lands before it.
    l.insertBefore(l.findIndex(1), P(5));
    EXPECT_EQ(values(l), (std::vector<intptr_t>{1, 5, 2, 0}));
    EXPECT_EQ(l.getCount(), 4u);
    l.removeAt(l.find(P(5)));
    EXPECT_EQ(V(l.removeHead()), 1);
    EXPECT_EQ(V(l.removeTail()), 0);
    EXPECT_EQ(values(l), (std::vector<intptr_t>{2}));
    l.removeAll();
    EXPECT_TRUE(l.isEmpty());
    // An empty list answers null, just as a stored null element would; only isEmpty or the count
    // tells them apart.
    EXPECT_EQ(l.removeHead(), nullptr);
}

TEST_F(CMListTest, GetNextPastTheEndGivesZeroCell) {
    CMList l;
    l.addTail(P(7));
    CMPosition p = l.getHeadPosition();
    EXPECT_EQ(V(l.getNext(p)), 7);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(l.getNext(p), nullptr);
    EXPECT_EQ(p, nullptr);
}

TEST_F(CMListTest, SortOrdersBothListKinds) {
    // The 3 occurs twice and must survive twice; the 0 is a null data pointer and must be sorted
    // like the rest.
    const intptr_t input[] = {5, 3, 9, 1, 7, 3, 8, 2, 6, 4, 0};
    CMList l;
    CMPoolList pl;
    for (intptr_t v : input) { l.addTail(P(v)); pl.addTail(P(v)); }
    l.sort(compareInts);
    pl.sort(compareInts);
    std::vector<intptr_t> expected = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(values(l), expected);
    EXPECT_EQ(values(pl), expected);
    EXPECT_EQ(l.getCount(), 11u);
}

TEST_F(CMListTest, PoolListUsesBlocksOfFifty) {
    CMPoolList l;
    for (int i = 0; i < 120; ++i) l.addTail(P(i));
    EXPECT_EQ(l.getBlockCount(), 3u);
    EXPECT_EQ(l.getCount(), 120u);
    // Nodes of a fresh block are handed out in address order.
    CMPosition a = l.getHeadPosition();
    EXPECT_LT(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(a->m_next));
    l.removeAll();
    EXPECT_EQ(l.getBlockCount(), 0u);
    EXPECT_TRUE(l.isEmpty());
}

TEST_F(CMListTest, ByteArrayGrowth) {
    CMByteArray a;
    EXPECT_EQ(a.growToIndex(0), 2u);
    CMByteArray b;
    // The result is the new size, not the index: index 5 needs at least 6 bytes, and the step from
    // 4 lands on 7.
    EXPECT_EQ(b.growToIndex(5), 7u);  // 1 -> 2 -> 4 -> 7
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(b.getData()[i], 0);
    const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    b.assign(src, 10);  // only size bytes are copied
    EXPECT_EQ(b.getData()[6], 7);
    // A shorter source also clears the remainder: byte 3 held 4 from the assignment before and
    // must now be 0.
    b.assign(src, 3);
    EXPECT_EQ(b.getData()[2], 3);
    EXPECT_EQ(b.getData()[3], 0);
    b.setSize(3);
    b.setSize(5);
    EXPECT_EQ(b.getData()[4], 0);
    EXPECT_EQ(b.getData()[0], 1);
    CMRecordArray r;
    r.setSize(4);
    r.getData()[2].m_word[1] = 9;
    // The 5 reaches past the four records, yet record 2 must still be cleared.
    r.clearRecords(2, 5);
    EXPECT_EQ(r.getData()[2].m_word[1], 0u);
}

TEST_F(CMListTest, IntersectRange) {
    uint32_t s, e, n;
    // Both ends are inclusive, so the overlap 0x180 to 0x1FF has 0x1FF - 0x180 + 1 = 0x80 bytes.
    EXPECT_EQ(cm_intersectRange(0x100, 0x1FF, 0x180, 0x27F, s, e, n), 0);
    EXPECT_EQ(s, 0x180u);
    EXPECT_EQ(e, 0x1FFu);
    EXPECT_EQ(n, 0x80u);
    // Result 1 means the first range lies above the second, 2 that it lies below, and 3 here comes
    // from a first range whose start exceeds its end.
    EXPECT_EQ(cm_intersectRange(0x300, 0x3FF, 0x100, 0x1FF, s, e, n), 1);
    EXPECT_EQ(cm_intersectRange(0x100, 0x1FF, 0x300, 0x3FF, s, e, n), 2);
    EXPECT_EQ(cm_intersectRange(0x200, 0x100, 0, 1, s, e, n), 3);
    EXPECT_EQ(s | e | n, 0u);
}

namespace {
struct Counted {
    explicit Counted(int* dead) : m_dead(dead) {}
    virtual ~Counted() { ++*m_dead; }
    int* m_dead;
};
struct DerivedCounted : Counted {
    DerivedCounted(int* dead, int* derivedDead) : Counted(dead), m_derivedDead(derivedDead) {}
    ~DerivedCounted() override { ++*m_derivedDead; }
    int* m_derivedDead;
};
}  // namespace

// Both clearing forms release every element once, leave the list empty and
// without blocks, and the list takes new elements afterwards.
TEST_F(CMListTest, PoolListClearsOwnedElements) {
    int dead = 0, derivedDead = 0;
    CMPoolList objects;
    // Sixty elements spill into a second block, and the odd indexes give thirty derived objects.
    // The conditional turns both pointers into Counted* before they are stored, which matches the
    // type named in deleteAllObjects.
    for (int i = 0; i < 60; ++i)
        objects.addTail(i % 2 ? new DerivedCounted(&dead, &derivedDead) : new Counted(&dead));
    objects.deleteAllObjects<Counted>();
    EXPECT_EQ(dead, 60);
    EXPECT_EQ(derivedDead, 30);  // through the virtual destructor
    EXPECT_TRUE(objects.isEmpty());
    EXPECT_EQ(objects.getBlockCount(), 0u);
    for (int i = 0; i < 51; ++i) objects.addTail(P(i));
    EXPECT_EQ(objects.getBlockCount(), 2u);  // still blocks of fifty
    // These elements are integers and not allocations, so the list is cleared without releasing
    // them.
    objects.removeAll();

    CMPoolList blocks;
    for (int i = 0; i < 70; ++i) blocks.addTail(malloc(16));
    blocks.freeAll();  // the leak checker of the sanitizer build sees a miss
    EXPECT_TRUE(blocks.isEmpty());
    EXPECT_EQ(blocks.getBlockCount(), 0u);
    EXPECT_EQ(blocks.getHeadPosition(), nullptr);
}
