/*
 * Checks the CIL node manager against real memory sections: block reuse, list edits, swaps, serial
 * numbers, type packing, deep copies and the children-first walk. The fixture gives each test new
 * sections, empty free lists and a serial counter at zero, so exact serials and block addresses
 * can be expected. Small lists of numbered leaves serve as trees, and the number in a leaf shows
 * its place after a copy.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CIL_Tree/cil_mgr.h"

namespace {

struct CilTest : ::testing::Test {
    void SetUp() override
    {
        CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
        CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
        // The free lists are global and outlive a test, so they must not keep blocks of a section
        // already deleted.
        CIL_ClearNodeFreeLists();
        CIL_SerialCounter = 0;
    }
    void TearDown() override
    {
        CIL_ClearNodeFreeLists();
        DeleteMemSection(CIL_TreeMemSection);
        DeleteMemSection(CIL_StaticInitTreeMemSection);
    }
    /* a function-definition list with n entry-point leaves */
    static CILNode* list_of(int n, std::vector<CILNode*>* out)
    {
        CILNode* l = CIL_NewNode(CILC_FNCDF);
        for (int i = 0; i < n; ++i) {
            CILNode* e = CIL_NewNode(CILC_ENTRYP);
            // Word 2 carries the leaf's index, which the walk test reads back.
            CIL_SetWord(e, 2, (uintptr_t)i);
            CIL_ListAppend(l, e);
            out->push_back(e);
        }
        return l;
    }
    static std::vector<CILNode*> elements(const CILNode* l)
    {
        // Follows the next links only, from the first element.
        std::vector<CILNode*> v;
        for (CILNode* e = CIL_ListFirst(l); e; e = CIL_Next(e))
            v.push_back(e);
        return v;
    }
};

TEST_F(CilTest, SizesCoverEveryCodeAndFreedBlocksComeBackLastFirst)
{
    int largest = 0;
    for (int c = 0; c < CIL_CODE_COUNT; ++c) {
        const int cls = (CIL_BlockBytes(c) + 7) / 8;
        // The class indexes CIL_NodeFreeLists, so a node code with a larger block would reach past
        // the array.
        ASSERT_LT(cls, CIL_SIZE_CLASS_COUNT);
        largest = std::max(largest, cls);
    }
    EXPECT_EQ(CIL_ArityTable[CILC_BREAK], CIL_LEAF);
    EXPECT_EQ(CIL_ArityTable[CILC_ENTRYP], CIL_LEAF);
    EXPECT_EQ(CIL_PayloadSizeTable[CILC_ENTRYP], 8);
    EXPECT_EQ(CIL_PayloadSizeTable[CILC_FUNC], 32);
    CILNode* a = CIL_NewNode(CILC_ENTRYP);
    CILNode* b = CIL_NewNode(CILC_ENTRYP);
    CIL_SetWord(a, 2, 99);
    CIL_FreeNode(a);
    CIL_FreeNode(b);
    // Freed blocks are pushed at the head of their chain, so b, freed last, returns first.
    EXPECT_EQ(CIL_NewNode(CILC_ENTRYP), b);
    CILNode* again = CIL_NewNode(CILC_ENTRYP);
    EXPECT_EQ(again, a);
    // The 99 stored before the free must be gone from the reused block.
    EXPECT_EQ(CIL_Word(again, 2), 0u);
}

TEST_F(CilTest, ListReplaceAndSwap)
{
    std::vector<CILNode*> e;
    CILNode* l = list_of(1, &e);
    CILNode* n = CIL_NewNode(CILC_ENTRYP);
    CIL_ReplaceNode(e[0], n);
    CIL_SetParent(n, l); /* replacing leaves the parent field to the caller */
    EXPECT_EQ(CIL_ListFirst(l), n);
    EXPECT_EQ(CIL_ListLast(l), n);
    // Finds the list through the parent set above; without it the call would do nothing.
    CIL_ReplaceNode(n, nullptr);
    EXPECT_EQ(CIL_ListFirst(l), nullptr);
    EXPECT_EQ(CIL_ListLast(l), nullptr);

    e.clear();
    CILNode* l3 = list_of(3, &e);
    // Both nodes share a parent, so this takes the placeholder path, and it moves both ends of the
    // list.
    CIL_SwapNodes(e[0], e[2]);
    EXPECT_EQ(elements(l3), (std::vector<CILNode*>{e[2], e[1], e[0]}));
    EXPECT_EQ(CIL_Parent(e[0]), l3);

    CILNode* p = CIL_NewNode(CILC_LOOPH); /* two operands */
    CILNode* q = CIL_NewNode(CILC_LOOPH);
    CILNode* x = CIL_NewNode(CILC_ENTRYP);
    CILNode* y = CIL_NewNode(CILC_ENTRYP);
    CIL_SetOp(p, 1, x); CIL_SetParent(x, p);
    CIL_SetOp(q, 2, y); CIL_SetParent(y, q);
    // Different parents and different operand positions: each node must land in the other's place.
    CIL_SwapNodes(x, y);
    EXPECT_EQ(CIL_Op(p, 1), y);
    EXPECT_EQ(CIL_Op(q, 2), x);
    EXPECT_EQ(CIL_Parent(y), p);
    CILNode* d = CIL_NewNode(CILC_ENTRYP);
    // d has no parent, so it takes y's place and y ends up with none.
    CIL_SwapNodes(y, d);
    EXPECT_EQ(CIL_Op(p, 1), d);
    EXPECT_EQ(CIL_Parent(y), nullptr);
}

TEST_F(CilTest, SerialsAndTypes)
{
    CILNode* s = CIL_NewNode(CIL_SERIAL_CODE);
    EXPECT_EQ(CIL_Word(s, 4), 1u);
    CILNode* c = CIL_CopyNode(s);
    EXPECT_EQ(CIL_Word(c, 4), 1u);
    // The copy shares serial 1 and uses up no number, so the next new node gets 2.
    EXPECT_EQ(CIL_SerialCounter, 1);
    EXPECT_EQ(CIL_Word(CIL_NewNode(CIL_SERIAL_CODE), 4), 2u);
    CILNode* t = CIL_NewNode(CILC_STMTH);
    CIL_SetNodeType(t, {0x1234, (uint32_t)ATTR_KIND_FLOAT | TYPECODE_IS_POINTER | TYPECODE_IS_CIRCULAR});
    TypePair got = CIL_GetNodeType(t);
    EXPECT_EQ(got.Attribute, 0x1234u);
    EXPECT_EQ(got.TypeCode, (uint32_t)((uint32_t)ATTR_KIND_FLOAT | TYPECODE_IS_POINTER | TYPECODE_IS_CIRCULAR));
    // The type code shares the first header word with the node code, which must survive the
    // packing.
    EXPECT_EQ(CIL_Code(t), CILC_STMTH);
}

std::vector<uintptr_t> g_seen;
// Leaves record their index and other nodes 1000, which no index here reaches.
void seen(CILNode* n) { g_seen.push_back(CIL_Code(n) == CILC_ENTRYP ? CIL_Word(n, 2) : 1000); }

TEST_F(CilTest, DeepCopyAndWalk)
{
    std::vector<CILNode*> e;
    CILNode* l = list_of(3, &e);
    CILNode* c = CIL_CopyTree(l);
    EXPECT_EQ(CIL_Parent(c), nullptr);
    g_seen.clear();
    CIL_WalkTreePostOrder(c, seen);
    // The elements come in list order and the list node after them.
    EXPECT_EQ(g_seen, (std::vector<uintptr_t>{0, 1, 2, 1000}));
    CIL_WalkTreePostOrder(c, CIL_FreeNode);
    // Each round makes and frees four nodes. Without reuse the leaves alone would take 200000 * 3
    // * 48 bytes, about 29 million, so the 64 KB limit holds only if freed blocks are taken again.
    for (int round = 0; round < 200000; ++round) {
        CILNode* k = CIL_CopyTree(l);
        CIL_WalkTreePostOrder(k, CIL_FreeNode);
    }
    EXPECT_LT(GetMemSectionSize(CIL_TreeMemSection), 64 * 1024);
}

} // namespace
