// The key-ordered paged table: records in key order whatever the order of
// insertion, equal keys after each other, the floor lookup, and the shape of
// the tree after overflows (redistribution before splitting); positions, their
// walks and look-ups, and the three insertions, against a sorted-array model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "DW/dw_pgtbl.h"

namespace {
using Leaf = CMPagedTable::Leaf;
using Node = CMPagedTable::Node;

std::vector<uint32_t> keys(const CMPagedTable& t) {
    std::vector<uint32_t> out;
    for (Leaf* l = t.first(); l; l = t.next(l)) out.push_back(l->m_key);
    return out;
}

// Every inner node carries the smallest key below it and is the parent of its
// children; every leaf stands at the same depth.
void checkShape(const void* n, const Node* parent, int depth, int& leafDepth, uint32_t maxChildren) {
    if (CMPagedTable::isLeaf(n)) {
        const Leaf* l = static_cast<const Leaf*>(n);
        EXPECT_EQ(l->m_parent, parent);
        if (leafDepth < 0) leafDepth = depth;
        EXPECT_EQ(leafDepth, depth);
        return;
    }
    const Node* inner = static_cast<const Node*>(n);
    EXPECT_EQ(inner->m_parent, parent);
    ASSERT_GE(inner->m_childCount, 1u);
    EXPECT_LE(inner->m_childCount, maxChildren);
    const void* firstChild = inner->m_children[0];
    uint32_t minimum = CMPagedTable::isLeaf(firstChild) ? static_cast<const Leaf*>(firstChild)->m_key
                                                        : static_cast<const Node*>(firstChild)->m_key;
    EXPECT_EQ(inner->m_key, minimum);
    for (uint32_t i = 0; i < inner->m_childCount; ++i)
        checkShape(inner->m_children[i], inner, depth + 1, leafDepth, maxChildren);
}

TEST(CMPagedTableTest, FirstRecordsAndRoot) {
    CMPagedTable t;
    EXPECT_EQ(t.findFloor(5), nullptr);
    Leaf* a = t.insert(20, 1, 2, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(t.root(), a);
    EXPECT_EQ(a->m_data[0], 1u);
    EXPECT_EQ(a->m_data[2], 3u);
    Leaf* b = t.insert(30);
    EXPECT_FALSE(CMPagedTable::isLeaf(t.root()));
    EXPECT_EQ(keys(t), (std::vector<uint32_t>{20, 30}));
    // Below every key: the first leaf, and the root's minimum follows.
    Leaf* c = t.insert(10);
    EXPECT_EQ(t.first(), c);
    EXPECT_EQ(static_cast<const Node*>(t.root())->m_key, 10u);
    EXPECT_EQ(t.findFloor(9), nullptr);
    EXPECT_EQ(t.findFloor(10), c);
    EXPECT_EQ(t.findFloor(29), a);
    EXPECT_EQ(t.findFloor(0xFFFFFFFFu), b);
    EXPECT_EQ(t.getCount(), 3u);
}

TEST(CMPagedTableTest, EqualKeysFollowEachOther) {
    CMPagedTable t;
    t.insert(5, 1);
    t.insert(5, 2);
    t.insert(5, 3);
    t.insert(4, 0);
    std::vector<uintptr_t> order;
    for (Leaf* l = t.first(); l; l = t.next(l)) order.push_back(l->m_data[0]);
    EXPECT_EQ(order, (std::vector<uintptr_t>{0, 1, 2, 3}));
    EXPECT_EQ(t.findFloor(5)->m_data[0], 3u);
}

TEST(CMPagedTableTest, OverflowRedistributesBeforeSplitting) {
    CMPagedTable t;
    for (uint32_t k = 1; k <= 9; ++k) t.insert(k);
    // Nine children under the root: split into five and four under a new root.
    const Node* root = static_cast<const Node*>(t.root());
    ASSERT_EQ(root->m_childCount, 2u);
    EXPECT_EQ(static_cast<const Node*>(root->m_children[0])->m_childCount, 5u);
    EXPECT_EQ(static_cast<const Node*>(root->m_children[1])->m_childCount, 4u);
    for (uint32_t k = 10; k <= 14; ++k) t.insert(k);
    // The right node reached nine beside a left one of five: moved, not split.
    root = static_cast<const Node*>(t.root());
    ASSERT_EQ(root->m_childCount, 2u);
    EXPECT_EQ(static_cast<const Node*>(root->m_children[0])->m_childCount, 7u);
    EXPECT_EQ(static_cast<const Node*>(root->m_children[1])->m_childCount, 7u);
    EXPECT_EQ(static_cast<const Node*>(root->m_children[1])->m_key, 8u);
    int depth = -1;
    checkShape(t.root(), nullptr, 0, depth, t.maxChildren());
}

TEST(CMPagedTableTest, ManyRandomInsertions) {
    for (unsigned seed : {1u, 7u}) {
        CMPagedTable t;
        std::mt19937 random(seed);
        std::vector<uint32_t> inserted;
        for (int i = 0; i < 10000; ++i) {
            uint32_t k = random() % 5000;  // duplicates included
            ASSERT_NE(t.insert(k, static_cast<uintptr_t>(i)), nullptr);
            inserted.push_back(k);
        }
        std::vector<uint32_t> sorted = inserted;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(keys(t), sorted) << "seed " << seed;
        int depth = -1;
        checkShape(t.root(), nullptr, 0, depth, t.maxChildren());
        // The floor of a key is the greatest key not above it, the last inserted.
        for (uint32_t probe : {0u, 1u, 2500u, 4999u, 6000u}) {
            auto it = std::upper_bound(sorted.begin(), sorted.end(), probe);
            Leaf* l = t.findFloor(probe);
            if (it == sorted.begin()) {
                EXPECT_EQ(l, nullptr);
                continue;
            }
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->m_key, *(it - 1));
            uintptr_t last = 0;
            for (size_t i = 0; i < inserted.size(); ++i)
                if (inserted[i] == l->m_key) last = i;
            EXPECT_EQ(l->m_data[0], last);
        }
        t.freePages();
        EXPECT_EQ(t.getCount(), 0u);
        EXPECT_EQ(t.first(), nullptr);
    }
}

using Pos = CMPagedTable::CMPosition;

// A 64-byte record, as the optimizer's offset records are: an id and a filler
// that must survive the copy.
struct Rec {
    uint32_t id;
    uint32_t words[15];
};
static_assert(sizeof(Rec) == 64);

Rec rec(uint32_t id) {
    Rec r;
    r.id = id;
    for (uint32_t i = 0; i < 15; ++i) r.words[i] = id * 31 + i;
    return r;
}

std::vector<uint32_t> forwardIds(const CMPagedTable& t) {
    std::vector<uint32_t> out;
    for (Pos p = t.getHeadPosition(); p;) out.push_back(t.postIncrement(p).as<Rec>()->id);
    return out;
}

std::vector<uint32_t> backwardIds(const CMPagedTable& t) {
    std::vector<uint32_t> out;
    for (Pos p = t.getTailPosition(); p;) out.push_back(t.postDecrement(p).as<Rec>()->id);
    return out;
}

TEST(CMPagedTablePositions, EdgeCases) {
    CMPagedTable t(50, 8, sizeof(Rec));
    EXPECT_TRUE(t.getHeadPosition().isNull());
    EXPECT_TRUE(t.getTailPosition().isNull());
    EXPECT_TRUE(t.findPosition(5).isNull());
    EXPECT_TRUE(t.findFloorPosition(5).isNull());
    EXPECT_TRUE(t.getNextPosition(Pos()).isNull());
    EXPECT_TRUE(t.getPrevPosition(Pos()).isNull());

    // Key 5 into an empty table: the entry is the root; 4 is not found.
    Pos five;
    Rec r5 = rec(1);
    t.insert(five, &r5, 5);
    ASSERT_FALSE(five.isNull());
    EXPECT_EQ(t.root(), CMPagedTable::leafOf(five));
    EXPECT_EQ(t.findPosition(5), five);
    EXPECT_TRUE(t.findPosition(4).isNull());
    EXPECT_EQ(0, memcmp(five.record(), &r5, sizeof r5));

    // Key 7 twice: the newer one first.
    Pos a, b;
    Rec r2 = rec(2), r3 = rec(3);
    t.insert(a, &r2, 7);
    t.insert(b, &r3, 7);
    EXPECT_FALSE(CMPagedTable::isLeaf(t.root()));
    EXPECT_EQ(forwardIds(t), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(t.findPosition(7), b);
    EXPECT_EQ(t.findFloorPosition(7), a);

    // Grow to three levels, then a key below all: every node on the left edge
    // takes it as its smallest key.
    for (uint32_t k = 100; k < 200; ++k) {
        Pos p;
        Rec r = rec(k);
        t.insertSorted(p, &r, k);
    }
    Pos head;
    Rec r0 = rec(0);
    t.insertAtHead(head, &r0, 1);
    EXPECT_EQ(t.getHeadPosition(), head);
    int levels = 0;
    for (const void* n = t.root(); !CMPagedTable::isLeaf(n); n = static_cast<const Node*>(n)->m_children[0]) {
        EXPECT_EQ(static_cast<const Node*>(n)->m_key, 1u) << "level " << levels;
        ++levels;
    }
    EXPECT_GE(levels, 3);
    int depth = -1;
    checkShape(t.root(), nullptr, 0, depth, t.maxChildren());
    EXPECT_TRUE(t.findFloorPosition(0).isNull());
    EXPECT_EQ(t.findFloorPosition(0xFFFFFFFFu), t.getTailPosition());
    EXPECT_EQ(CMPagedTable::keyAt(t.getTailPosition()), 199u);
    EXPECT_EQ(t.getCount(), 104u);
}

TEST(CMPagedTablePositions, ConstructorDefaults) {
    struct Case {
        uint32_t pages, order, wantOrder;
    } cases[] = {{0, 0, 8}, {0, 1, 8}, {10, 2, 2}, {50, 5, 5}};
    for (const Case& c : cases) {
        CMPagedTable t(c.pages, c.order, 4);
        EXPECT_EQ(t.maxChildren(), c.wantOrder) << c.order;
        for (uint32_t k = 0; k < 300; ++k) {
            Pos p;
            ASSERT_TRUE(t.insert(p, &k, k % 37));
        }
        int depth = -1;
        checkShape(t.root(), nullptr, 0, depth, t.maxChildren());
        EXPECT_EQ(forwardIds(t).size(), 300u) << c.order;
    }
}

// Random keys through the three insertions against a sorted array of (key, id):
// the order both ways, exact and floor look-ups, and that every position
// handed out still names its own record after all the rebalancing.
TEST(CMPagedTablePositions, MatchesSortedArrayModel) {
    for (unsigned seed : {3u, 11u, 29u}) {
        for (uint32_t order : {3u, 8u}) {
            CMPagedTable t(7, order, sizeof(Rec));
            std::mt19937 random(seed);
            std::vector<std::pair<uint32_t, uint32_t>> model;  // key, id
            std::vector<Pos> given;
            for (uint32_t id = 0; id < 3000; ++id) {
                uint32_t key = random() % 700;
                Rec r = rec(id);
                Pos p;
                auto byKey = [](const std::pair<uint32_t, uint32_t>& e, uint32_t k) { return e.first < k; };
                uint32_t how = random() % 3;
                if (how == 2 && (model.empty() || key < model.front().first)) {
                    t.insertAtHead(p, &r, key);
                    model.insert(model.begin(), {key, id});
                } else if (how == 1 && std::none_of(model.begin(), model.end(), [&](auto& e) { return e.first == key; })) {
                    t.insertSorted(p, &r, key);
                    auto it = std::upper_bound(model.begin(), model.end(), key,
                                               [](uint32_t k, const std::pair<uint32_t, uint32_t>& e) { return k < e.first; });
                    model.insert(it, {key, id});
                } else {
                    t.insert(p, &r, key);
                    model.insert(std::lower_bound(model.begin(), model.end(), key, byKey), {key, id});
                }
                ASSERT_FALSE(p.isNull());
                given.push_back(p);
            }
            std::vector<uint32_t> want;
            for (auto& e : model) want.push_back(e.second);
            ASSERT_EQ(forwardIds(t), want) << "seed " << seed << " order " << order;
            std::reverse(want.begin(), want.end());
            ASSERT_EQ(backwardIds(t), want) << "seed " << seed << " order " << order;
            for (uint32_t id = 0; id < given.size(); ++id) {
                Rec r = rec(id);
                ASSERT_EQ(0, memcmp(given[id].record(), &r, sizeof r)) << "id " << id;
            }
            for (uint32_t probe = 0; probe < 720; ++probe) {
                auto lo = std::lower_bound(model.begin(), model.end(), probe,
                                           [](const std::pair<uint32_t, uint32_t>& e, uint32_t k) { return e.first < k; });
                Pos exact = t.findPosition(probe);
                if (lo == model.end() || lo->first != probe) EXPECT_TRUE(exact.isNull()) << probe;
                else EXPECT_EQ(exact.as<Rec>()->id, lo->second) << probe;
                auto hi = std::upper_bound(model.begin(), model.end(), probe,
                                           [](uint32_t k, const std::pair<uint32_t, uint32_t>& e) { return k < e.first; });
                Pos floor = t.findFloorPosition(probe);
                if (hi == model.begin()) EXPECT_TRUE(floor.isNull()) << probe;
                else EXPECT_EQ(floor.as<Rec>()->id, (hi - 1)->second) << probe;
            }
            int depth = -1;
            checkShape(t.root(), nullptr, 0, depth, t.maxChildren());
            EXPECT_EQ(t.getCount(), model.size());
        }
    }
}
}  // namespace
