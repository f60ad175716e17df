/*
 * Exercises the IL node manager: nodes of nearly all kinds are made, copied, walked, swapped,
 * typed and freed, lists are edited at several places, and block lookups are compared with a memo.
 * The cases share process-wide state, namely the temporary counter, the free lists by block size
 * and the memory section whose size several cases compare before and after a batch. Walks report
 * through a callback that appends to one global vector, so a case clears it before a walk whose
 * result it reads. Several expectations rest on exact counts worked out from the trees built, so
 * changing a builder means changing the number it feeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "IL_Tree/NodeHeaders/node_entry.h"
#include "IL_Tree/block_memo.h"

namespace {

using NodeTest = IrFixture;

// Holds the kinds in the order a walk reached them. record only appends, so kinds from an earlier
// walk would stay in front unless the vector is cleared.
std::vector<int> g_visits;
void record(ILNode* n) { g_visits.push_back(IL_Kind(n)); }

TEST_F(NodeTest, EveryKindCanBeMadeCopiedWalkedAndFreed)
{
    for (int k = 1; k < IL_KIND_COUNT; ++k) {
        if (k == IL_MAX_MIL_PRINCIPLE_CODE || k == IL_LINK_VARIABLE_CHILD)
            continue;
        ILNode* n = IL_NewNode(k);
        ASSERT_EQ(IL_Kind(n), k);
        // A fixed shape is one more than its operand count: a kind of shape 3 gets operands 1 and
        // 2. The operand and the parent link are set by separate calls, and both are needed for a
        // tree that can be followed in either direction.
        const int shape = IL_Shape(n);
        if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY)
            for (int i = 1; i < shape; ++i) {
                ILNode* op = IL_NewNode(IL_ID);
                IL_SetOp(n, i, op);
                IL_SetParent(op, n);
            }
        if (shape == IL_SHAPE_LIST)
            for (int i = 0; i < 3; ++i)
                IL_ListAppend(n, IL_NewNode(IL_ID));
        // The kind code is mixed into the attribute, so kind 5 gets 0x400005 and a type left over
        // from a block recycled from another kind would not match.
        if (IL_KindTable[k].typed)
            IL_SetNodeType(n, 0x400000u | k, (uint32_t)ATTR_KIND_INTEGER | TYPECODE_IS_VOLATILE | TYPECODE_IS_SATURATE);
        ILNode* c = IL_CopyTree(n);
        EXPECT_EQ(IL_Parent(c), nullptr);
        EXPECT_EQ(IL_Kind(c), k);
        if (IL_KindTable[k].typed) {
            TypePair t = IL_GetNodeType(c);
            EXPECT_EQ(t.Attribute, 0x400000u | k);
            EXPECT_EQ(t.TypeCode, (uint32_t)((uint32_t)ATTR_KIND_INTEGER | TYPECODE_IS_VOLATILE | TYPECODE_IS_SATURATE));
        }
        g_visits.clear();
        IL_WalkTreePostOrder(c, record);
        // A list counts itself and its three elements, 4 in all, so the links between them must
        // not be reported. A fixed shape counts the node plus shape - 1 operands, which is shape
        // again, and a leaf counts 1.
        const size_t expected = shape == IL_SHAPE_LIST ? 4 : (shape >= 2 && shape <= 4 ? shape : 1);
        EXPECT_EQ(g_visits.size(), expected) << IL_KindName(k);
        EXPECT_EQ(g_visits.back(), k);
        g_visits.clear();
        IL_WalkTreePreOrder(c, record);
        EXPECT_EQ(g_visits.front(), k);
        // Both trees are freed whole, so the copy must have operands of its own; a shared one
        // would be freed twice.
        IL_FreeTree(c);
        IL_FreeTree(n);
    }
}

TEST_F(NodeTest, TemporariesAreNumberedAndCopiesKeepTheirNumber)
{
    ILNode* t = IL_NewNode(IL_TEMP);
    // The two temporary kinds draw from one counter: the first node gets 2 and the next, of the
    // other kind, gets 3. Copies repeat the number without drawing a new one, which is why the
    // counter still reads 3 after both copies.
    EXPECT_EQ(IL_Word32(t, IL_WORD_TEMP), 2);
    ILNode* l = IL_NewNode(IL_LIL_TEMP);
    EXPECT_EQ(IL_Word32(l, IL_WORD_LIL_TEMP), 3);
    ILNode* c = IL_CopyNode(t);
    EXPECT_EQ(IL_Word32(c, IL_WORD_TEMP), 2);
    ILNode* s = IL_CopyNodeToStatic(l);
    EXPECT_EQ(IL_Word32(s, IL_WORD_LIL_TEMP), 3);
    EXPECT_EQ(IL_TempCounter, 3);
    ILNode* o = IL_NewNode(IL_OPT_TEMP);
    // A static copy of this kind changes kind and comes out as a plain IL_TEMP.
    EXPECT_EQ(IL_Kind(IL_CopyNodeToStatic(o)), IL_TEMP);
    // This is the largest signed 32-bit value, so there is no next number and the process must end
    // with code 9. EXPECT_EXIT runs the call in a child process, so the test itself goes on.
    IL_TempCounter = 2147483647;
    EXPECT_EXIT(IL_NewNode(IL_TEMP), ::testing::ExitedWithCode(9), "");
}

TEST_F(NodeTest, SwapsWithinAndAcrossParents)
{
    ILNode* a = leaf(IL_ID);
    ILNode* b = leaf(IL_CONST);
    ILNode* add = binary(IL_ADD, a, b);
    // Siblings trade slots under one parent, so both parent links must still name add afterwards.
    IL_SwapNodes(a, b);
    EXPECT_EQ(IL_Op(add, 1), b);
    EXPECT_EQ(IL_Op(add, 2), a);
    EXPECT_EQ(IL_Parent(a), add);

    ILNode* list = IL_NewNode(IL_ARG_LIST);
    ILNode* e[3] = {leaf(IL_ID), leaf(IL_TEMP), leaf(IL_CONST)};
    for (ILNode* x : e)
        IL_ListAppend(list, x);
    // Swapping the ends gives e2, e1, e0, so the list's record of its last element has to move
    // along with the nodes.
    IL_SwapNodes(e[0], e[2]);
    EXPECT_EQ(IL_GetOperand(list, 1), e[2]);
    EXPECT_EQ(IL_GetOperand(list, 2), e[1]);
    EXPECT_EQ(IL_GetOperand(list, 3), e[0]);
    EXPECT_EQ(IL_ListLast(list), e[0]);
    // The list goes from e2, e1, e0 to e2, e0, e1. The backward step is checked too, as neighbours
    // refer to each other.
    IL_SwapNodes(e[0], e[1]); /* neighbours */
    EXPECT_EQ(IL_GetOperand(list, 2), e[0]);
    EXPECT_EQ(IL_GetOperand(list, 3), e[1]);
    EXPECT_EQ(IL_PrevElement(e[1]), e[0]);

    ILNode* fresh = leaf(IL_ID);
    // After the first swap b sits in slot 1, so fresh takes that slot and b takes over the missing
    // parent of fresh.
    IL_SwapNodes(b, fresh); /* replacement by a detached node */
    EXPECT_EQ(IL_Op(add, 1), fresh);
    EXPECT_EQ(IL_Parent(b), nullptr);
    ILNode* x = leaf(IL_ID);
    ILNode* y = leaf(IL_ID);
    IL_SwapNodes(x, y);
    EXPECT_EQ(IL_Parent(x), nullptr);
    EXPECT_EQ(IL_Parent(y), nullptr);
}

TEST_F(NodeTest, InsertionsAtEveryPlaceKeepBothDirectionsOfTheList)
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    ILNode* e[6] = {leaf(IL_ID), leaf(IL_TEMP), leaf(IL_CONST), leaf(IL_ID), leaf(IL_TEMP), leaf(IL_CONST)};
    // The list grows as e2; e0 e2; e0 e1 e2; e0 e1 e2 e4; e0 to e4; and with the append e0 to e5.
    // The array order is therefore the expected list order.
    IL_ListPrepend(list, e[2]);      /* into the empty list */
    IL_ListPrepend(list, e[0]);      /* before the first */
    IL_ListInsertAfter(e[0], e[1]);  /* between two */
    IL_ListInsertAfter(e[2], e[4]);  /* after the last */
    IL_ListInsertBefore(e[4], e[3]); /* between two */
    IL_ListAppend(list, e[5]);
    ASSERT_EQ(IL_ListLength(list), 6);
    EXPECT_EQ(IL_ListFirst(list), e[0]);
    EXPECT_EQ(IL_ListLast(list), e[5]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(IL_GetOperand(list, i + 1), e[i]);
        EXPECT_EQ(IL_PrevElement(e[i]), i > 0 ? e[i - 1] : nullptr);
        EXPECT_EQ(IL_NextElement(e[i]), i < 5 ? e[i + 1] : nullptr);
        // Elements hang from link nodes, so reaching the list takes the lookup that passes over
        // them.
        EXPECT_EQ(IL_ParentThroughLinks(e[i]), list);
    }
    ILNode* head = leaf(IL_ID);
    // The call names an element and not the list, so the insertion has to find the list itself to
    // update its first element.
    IL_ListInsertBefore(e[0], head); /* before the first, through a position */
    EXPECT_EQ(IL_ListFirst(list), head);
    EXPECT_EQ(IL_PrevElement(e[0]), head);
    EXPECT_EQ(IL_PrevElement(head), nullptr);
}

/* Detaching a list's only element empties the list and gives its link back:
 * ten thousand rounds of appending and detaching take no more memory than
 * the first.  Links given back serve nodes of their size whose own free list
 * is empty, and those start without operands. */
TEST_F(NodeTest, DetachingTheOnlyElementEmptiesTheListAndFreesItsLink)
{
    const int count = 10000;
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    const auto round = [&] {
        ILNode* e = leaf();
        IL_ListAppend(list, e);
        IL_DetachNode(e);
        IL_FreeNode(e);
    };
    // One round before measuring puts an element block and a link block into circulation; later
    // rounds should need no others.
    round();
    const int32_t size = GetMemSectionSize(IL_TreeMemSection);
    for (int i = 0; i < count; ++i) {
        round();
        ASSERT_EQ(IL_ListFirst(list), nullptr);
        ASSERT_EQ(IL_ListLast(list), nullptr);
    }
    EXPECT_EQ(GetMemSectionSize(IL_TreeMemSection), size);

    // The second half depends on this equality: a freed link can serve as an IL_ADD node only if
    // both have the same block size.
    EXPECT_EQ(IL_BlockBytes(IL_ADD), IL_BlockBytes(IL_LINK_VARIABLE_CHILD));
    std::vector<ILNode*> elements;
    for (int i = 0; i < count; ++i) {
        elements.push_back(leaf());
        IL_ListAppend(list, elements.back());
    }
    // The elements are detached but not freed, so it is their 10000 links that become available.
    for (ILNode* e : elements)
        IL_DetachNode(e);
    EXPECT_EQ(IL_ListFirst(list), nullptr);
    const int32_t full = GetMemSectionSize(IL_TreeMemSection);
    for (int i = 0; i < count; ++i) {
        // As many nodes are made as links were given back. Each block last held link pointers, so
        // operands that were not cleared would show up as non-null.
        ILNode* add = IL_NewNode(IL_ADD);
        ASSERT_TRUE(IL_Op(add, 1) == nullptr && IL_Op(add, 2) == nullptr);
    }
    EXPECT_EQ(GetMemSectionSize(IL_TreeMemSection), full);
}

TEST_F(NodeTest, OperandAccessAndAssertions)
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, leaf());
    // Operands count from 1, so 0 and anything beyond the last give null, as does any position in
    // a leaf.
    EXPECT_EQ(IL_GetOperand(list, 0), nullptr);
    EXPECT_EQ(IL_GetOperand(list, 2), nullptr);
    EXPECT_EQ(IL_GetOperand(leaf(), 1), nullptr);
    ILNode* add = binary(IL_ADD, leaf(), leaf());
    EXPECT_EQ(IL_GetOperand(add, 3), nullptr);
    IL_AssertBinary(add);
    // A binary node also passes the unary assertion: having more operands than asked for is
    // accepted, having fewer ends the process with code 11.
    IL_AssertUnary(add);
    IL_AssertList(list);
    EXPECT_EXIT(IL_AssertTernary(add), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IL_AssertList(add), ::testing::ExitedWithCode(11), "");
}

TEST_F(NodeTest, MovingOperandsOntoSmallerAndListNodes)
{
    ILNode* a = leaf(IL_ID);
    ILNode* b = leaf(IL_CONST);
    ILNode* add = binary(IL_ADD, a, b);
    ILNode* root = unary(IL_RETURN, add);
    ILNode* neg = IL_NewNode(IL_MINUS);
    // The unary node takes add's place under root and its first operand; it has no slot for b.
    IL_MoveOperandsAndReplace(add, neg);
    EXPECT_EQ(IL_Op(root, 1), neg);
    EXPECT_EQ(IL_Op(neg, 1), a);
    EXPECT_EQ(IL_Parent(a), neg);

    ILNode* old_list = IL_NewNode(IL_ARG_LIST);
    ILNode* call = IL_NewNode(IL_CALL);
    IL_SetOp(call, 2, old_list);
    IL_SetParent(old_list, call);
    ILNode* e1 = leaf();
    ILNode* e2 = leaf();
    IL_ListAppend(old_list, e1);
    IL_ListAppend(old_list, e2);
    ILNode* new_list = IL_NewNode(IL_ARG_LIST);
    IL_MoveOperandsAndReplace(old_list, new_list);
    EXPECT_EQ(IL_Op(call, 2), new_list);
    EXPECT_EQ(IL_GetOperand(new_list, 1), e1);
    EXPECT_EQ(IL_GetOperand(new_list, 2), e2);
}

/* Freed nodes serve the next nodes of their size, so freeing and making as
 * many again takes no memory; a saved state keeps the free lists: with them
 * cleared new nodes take new memory, and once the state is restored the
 * freed blocks serve again. */
TEST_F(NodeTest, StateSaveRestoreAndFreeListReuse)
{
    const int count = 10000;
    std::vector<ILNode*> nodes;
    for (int i = 0; i < count; ++i)
        nodes.push_back(leaf(IL_ID));
    for (ILNode* n : nodes)
        IL_FreeNode(n);
    const int32_t made = GetMemSectionSize(IL_TreeMemSection);
    for (ILNode*& n : nodes)
        n = leaf(IL_ID);
    EXPECT_EQ(GetMemSectionSize(IL_TreeMemSection), made);
    for (ILNode* n : nodes)
        IL_FreeNode(n);

    IL_NodeState st;
    IL_SaveNodeState(&st);
    // Clearing comes after saving, as the saved state is then the sole record of the 10000 freed
    // blocks.
    IL_ClearNodeFreeLists();
    for (int i = 0; i < count; ++i)
        leaf(IL_ID);
    const int32_t cleared = GetMemSectionSize(IL_TreeMemSection);
    EXPECT_GT(cleared, made);
    IL_RestoreNodeState(&st);
    // The restored lists hold 10000 blocks and 10000 nodes are made, so the section must not grow.
    for (int i = 0; i < count; ++i)
        leaf(IL_ID);
    EXPECT_EQ(GetMemSectionSize(IL_TreeMemSection), cleared);
}

/* The memo answers as the climb for the nodes of deep trees in two blocks and
 * of a detached tree, asked in an order that reaches paths from both ends. */
TEST_F(NodeTest, TheBlockMemoAnswersAsTheClimb)
{
    BBlock* a = BBlock_New();
    BBlock* b = BBlock_New();
    std::vector<ILNode*> nodes;
    // A chain records its first leaf and two nodes per level, 1 + 2 * depth in all.
    auto chain = [&](int depth) {
        ILNode* t = leaf(IL_ID);
        nodes.push_back(t);
        for (int i = 0; i < depth; ++i) {
            ILNode* side = leaf(IL_TEMP);
            nodes.push_back(side);
            t = binary(IL_ADD, t, side);
            nodes.push_back(t);
        }
        return t;
    };
    for (BBlock* blk : {a, b, a})
        BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, leaf(IL_TEMP), chain(40)), blk, 0);
    ILNode* detached = chain(10);
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(nodes.begin(), nodes.end(), rng);
        // A fresh memo per round makes each shuffled order start without remembered answers.
        IL_BlockOfNodeMemo memo;
        int none = 0;
        for (ILNode* n : nodes) {
            EXPECT_EQ(memo.of(n), IL_GetBBlockOfNode(n)) << round;
            // The second question about the same node also checks an answer already remembered.
            none += memo.of(n) == nullptr;
        }
        // The detached chain of depth 10 has 1 + 2 * 10 = 21 nodes, and these alone belong to no
        // block.
        EXPECT_EQ(none, 21) << round;
    }
    IL_FreeTree(detached);
}

/* A kind without an Attribute word takes a type without writing past its
 * block: the node is made in a buffer of the block's size class, and the
 * bytes after the block stay as they were. */
TEST_F(NodeTest, TypingAnUntypedKindStaysInsideTheNode)
{
    int untyped = 0;
    for (int k = 1; k < IL_KIND_COUNT; ++k) {
        if (IL_KindTable[k].typed || k == IL_MAX_MIL_PRINCIPLE_CODE || k == IL_LINK_VARIABLE_CHILD)
            continue;
        ++untyped;
        const int32_t size = IL_BlockBytes(k);
        alignas(8) unsigned char buffer[256];
        // At least 16 bytes must remain after the block, or there would be nothing to watch for
        // stray writes.
        ASSERT_LE(size + 16, (int32_t)sizeof buffer);
        std::memset(buffer, 0xAB, sizeof buffer);
        *reinterpret_cast<void**>(buffer) = nullptr;
        IL_ClearNodeFreeLists();
        // Lists are indexed by size in 8-byte units, rounded up: 20 bytes give (20 + 7) / 8 = 3,
        // as 24 bytes do. The first word of a free block leads to the next one, so the null
        // written there makes the buffer a list of one.
        IL_NodeFreeLists[(size + 7) / 8] = buffer;
        ILNode* n = IL_NewNode(k);
        ASSERT_EQ(IL_Kind(n), k);
        IL_SetNodeType(n, 0xFFFFFFFFu, 0x3u);
        for (int32_t b = size; b < (int32_t)sizeof buffer; ++b)
            ASSERT_EQ(buffer[b], 0xAB) << IL_KindTable[k].name << " byte " << b;
        EXPECT_EQ(IL_GetNodeType(n).Attribute, 0u) << IL_KindTable[k].name;
    }
    // The buffer is gone after the loop, so no free list may still lead into it.
    IL_ClearNodeFreeLists();
    EXPECT_GT(untyped, 0);
}

/* Random trees built, copied, edited and freed in a loop: every allocation is
 * recycled through the free lists, so the sections stay small. */
TEST_F(NodeTest, MillionsOfOperations)
{
    std::mt19937 rng(7);
    const int kinds[] = {IL_ADD, IL_SUB, IL_MINUS, IL_ID, IL_TEMP, IL_CONST, IL_BYTE_INDEX, IL_ARG_LIST, IL_CALL};
    std::function<ILNode*(int)> build = [&](int depth) -> ILNode* {
        // Depth 0 forces a leaf, which ends the recursion. The 9 is the length of kinds and has to
        // follow it.
        const int k = depth == 0 ? IL_ID : kinds[rng() % 9];
        ILNode* n = IL_NewNode(k);
        const int shape = IL_ShapeOfKind(k);
        if (shape >= 2 && shape <= 4)
            for (int i = 1; i < shape; ++i)
                if (rng() % 4) {
                    // About a quarter of the slots stay null, so copying, walking and freeing also
                    // meet missing operands.
                    ILNode* op = build(depth - 1);
                    IL_SetOp(n, i, op);
                    IL_SetParent(op, n);
                }
        if (shape == IL_SHAPE_LIST)
            for (int i = rng() % 4; i > 0; --i)
                IL_ListAppend(n, build(depth - 1));
        return n;
    };
    long ops = 0;
    for (int round = 0; round < 40000; ++round) {
        ILNode* t = build(6);
        ILNode* c = IL_CopyTree(t);
        ILNode* s = IL_NewNode(IL_TEMP);
        ILNode* holder = unary(IL_RETURN, c);
        // The swap puts s under holder and leaves c detached, so holder, c and t are three
        // separate trees and each is freed once.
        IL_SwapNodes(c, s);
        ASSERT_EQ(IL_Op(holder, 1), s);
        g_visits.clear();
        IL_WalkTreePreOrder(t, record);
        ops += (long)g_visits.size() * 4;
        IL_FreeTree(holder);
        IL_FreeTree(c);
        IL_FreeTree(t);
    }
    // Guards against a generator that yields trees too small to put any load on the free lists.
    EXPECT_GT(ops, 1000000);
    EXPECT_LT(GetMemSectionSize(IL_TreeMemSection), 4 * 1024 * 1024);
}

} // namespace
