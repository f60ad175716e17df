// The key-ordered paged table: records in key order whatever the order of
// insertion, equal keys after each other, the floor lookup, and the shape of
// the tree after overflows (redistribution before splitting).
#include <gtest/gtest.h>

#include <algorithm>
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
}  // namespace
