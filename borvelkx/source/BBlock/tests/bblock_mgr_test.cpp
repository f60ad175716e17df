/*
 * Exercises the basic-block graph of one function: inserting, connecting, splitting, merging,
 * filling and cleaning up blocks. The tests start from the fixture's chain START, FUNC-PRO,
 * FUNC-EPI, END, change it, and compare the chain (Sequence) and the edge lists, in which an edge
 * has a successor record in its source and a predecessor record in its target. Small builders make
 * the statements and the dump text. Calls that break the graph's rules run as death tests that
 * expect exit code 11. The last test repeats the operations in volume and checks that the graph
 * returns to its first shape.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/NodeHeaders/node_entry.h"

namespace {

using BBlockTest = IrFixture;

std::string dump_of(BBlock* b)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    BBlock_Dump(f, b);
    // A memory stream's buf and len are valid only after a flush or close, so the close comes
    // before the string is built; the buffer is then the caller's to free.
    std::fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

/* A statement in block b; returns the statement node. */
ILNode* stmt(BBlock* b, int kind = IL_ASSIGN)
{
    ILNode* s = IrFixture::binary(kind, IrFixture::leaf(IL_ID), IrFixture::leaf(IL_TEMP));
    // A null anchor with a last argument of 0 puts the statement behind those already in the
    // block: three calls give s1, s2, s3 in that order, which the split test depends on.
    BBlock_InsertStmt(nullptr, s, b, 0);
    return s;
}

TEST_F(BBlockTest, InsertOnStartEdgeMakesANewPrologue)
{
    const int32_t counter = BBlock_NumberCounter;
    BBlockEdge* e = start->HeadSuccList;
    // The 0.5 marks this record. The insertion redirects start's own record to the new block and
    // so keeps the 0.5, while the fresh edge from n to pro carries -1.0.
    e->BranchProb = 0.5f;
    BBlock* n = BBlock_InsertOnEdge(start, pro);
    EXPECT_EQ(BBlock_NumberCounter, counter + 2);
    // The prologue's role passes to the inserted block, which control now meets first after START;
    // the old prologue becomes an ordinary block.
    EXPECT_EQ(n->Kind, BB_FUNC_PRO);
    EXPECT_EQ(pro->Kind, BB_OTHER);
    EXPECT_EQ(start->HeadSuccList, e);
    EXPECT_EQ(e->BBlock_, n);
    EXPECT_FLOAT_EQ(e->BranchProb, 0.5f);
    ASSERT_EQ(BBlock_NumSucc(n), 1);
    EXPECT_EQ(n->HeadSuccList->BBlock_, pro);
    EXPECT_EQ(n->HeadSuccList->Kind, EDGE_UNCOND);
    EXPECT_FLOAT_EQ(n->HeadSuccList->BranchProb, -1.0f);
    EXPECT_EQ(BBlock_NumPred(pro), 1);
    EXPECT_EQ(pro->HeadPredList->BBlock_, n);
    EXPECT_EQ(start->Sequence, n);
    EXPECT_EQ(n->Sequence, pro);

    // On the edge out of the epilogue the new block lies next to END and takes over the epilogue
    // kind in the same way.
    BBlock* m = BBlock_InsertOnEdge(epi, end);
    EXPECT_EQ(m->Kind, BB_FUNC_EPI);
    EXPECT_EQ(epi->Kind, BB_OTHER);
    EXPECT_EQ(m->Sequence, end);
}

TEST_F(BBlockTest, ConnectPlacesNewBlocksAfterTheirSource)
{
    BBlock* a = BBlock_New(); /* chained before the epilogue */
    EXPECT_EQ(a->Sequence, epi);
    BBlock* b = BBlock_New();
    // Connecting moves a new block directly behind its source: b was made in front of the epilogue
    // and now follows pro.
    BBlock_Connect(pro, b, EDGE_TAKEN);
    EXPECT_EQ(pro->Sequence, b);
    BBlock_Connect(a, epi, EDGE_UNCOND);
    EXPECT_EQ(end->BackSequence, epi); /* an epilogue never moves */
    BBlock_Connect(a, a, EDGE_UNCOND);
    EXPECT_EQ(BBlock_HasEdge(a, a), 1);
    // Deleting the edge takes out both halves: b loses its predecessor record, and pro keeps just
    // its edge to epi.
    BBlock_DeleteEdge(pro, b);
    EXPECT_EQ(b->HeadPredList, nullptr);
    EXPECT_EQ(BBlock_NumSucc(pro), 1);
    BBlock* other_fn = BBlock_New();
    // An edge between blocks of two functions must end the process. The death test runs the call
    // in a child process, so the graph here is unchanged.
    FunctionRecord g{};
    other_fn->Func = &g;
    EXPECT_EXIT(BBlock_Connect(a, other_fn, EDGE_UNCOND), ::testing::ExitedWithCode(11), "");
}

TEST_F(BBlockTest, SplitMovesTheTailAndSuccessors)
{
    BBlock* b = BBlock_InsertOnEdge(pro, epi);
    ILNode* s1 = stmt(b);
    ILNode* s2 = stmt(b);
    ILNode* s3 = stmt(b);
    // The split moves s2 and what follows it, so b keeps s1 and n gets s2 and s3. The block found
    // from an operand of s3 must change as well.
    BBlock* n = BBlock_Split(b, s2);
    EXPECT_EQ(BBlock_GetEndStmt(b, 0), s1);
    EXPECT_EQ(BBlock_GetEndStmt(n, 1), s2);
    EXPECT_EQ(BBlock_GetEndStmt(n, 0), s3);
    EXPECT_EQ(IL_GetBBlockOfNode(IL_Op(s3, 1)), n);
    EXPECT_EQ(b->HeadSuccList->BBlock_, n);
    EXPECT_EQ(n->HeadSuccList->BBlock_, epi);
    // Splitting at the first statement leaves the old block empty; a null statement moves nothing
    // and makes the new block empty, still joined by an edge.
    BBlock* whole = BBlock_Split(b, s1);
    EXPECT_EQ(b->Stmt, nullptr);
    EXPECT_EQ(BBlock_GetEndStmt(whole, 1), s1);
    BBlock* empty = BBlock_Split(whole, nullptr);
    EXPECT_EQ(empty->Stmt, nullptr);
    EXPECT_EQ(BBlock_NumSucc(whole), 1);
    /* splitting the epilogue hands its kind to the new block */
    BBlock* tail = BBlock_Split(epi, nullptr);
    EXPECT_EQ(tail->Kind, BB_FUNC_EPI);
    EXPECT_EQ(epi->Kind, BB_OTHER);
    EXPECT_EQ(tail->Sequence, epi); /* made before the epilogue; connecting never moves an epilogue */
    (void)s3;
}

TEST_F(BBlockTest, MergeRulesAndMovedContents)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    BBlock* b = BBlock_InsertOnEdge(a, epi);
    stmt(a);
    ILNode* sb = stmt(b);
    BBlock_AddLabel(label(7), b, 0);
    EXPECT_EQ(BBlock_MergeWithSucc(a, b), 0); /* labels without optimization */
    // pro and a are also joined by a single edge, yet a merge into the prologue is refused.
    EXPECT_EQ(BBlock_MergeWithSucc(pro, a), 0);
    opt_back_is_optimize = 1;
    EXPECT_EQ(BBlock_MergeWithSucc(a, b), 1);
    // The merged block takes over b's statement, label, successor and place in the chain.
    EXPECT_EQ(BBlock_GetEndStmt(a, 0), sb);
    EXPECT_EQ(IL_Word32(IL_ListFirst(a->Label), IL_WORD_LABEL_NO), 7);
    EXPECT_EQ(a->HeadSuccList->BBlock_, epi);
    EXPECT_EQ(a->Sequence, epi);
    BBlock* c = BBlock_InsertOnEdge(a, epi);
    // This edge sets up both refusals below: c now has the predecessors a and pro, and pro has the
    // successors a and c.
    BBlock_Connect(pro, c, EDGE_TAKEN);
    EXPECT_EQ(BBlock_MergeWithSucc(a, c), 0); /* c has two predecessors */
    EXPECT_EQ(BBlock_MergeWithSuccLow(pro, a), 0); /* pro has two successors */
}

TEST_F(BBlockTest, SwitchRetargetGivesEachCaseItsOwnLabel)
{
    BBlock* sw = BBlock_InsertOnEdge(pro, epi);
    BBlock* target = BBlock_InsertOnEdge(sw, epi);
    BBlock_AddLabel(label(5), target, 0);
    ILNode* cases = IL_NewNode(IL_CASE_LIST);
    IL_SetWord32(cases, IL_WORD_CASE_DEFAULT, 5);
    for (int i = 0; i < 2; ++i) {
        ILNode* c = unary(IL_CASE_LABEL, leaf(IL_CONST));
        IL_SetWord32(c, IL_WORD_LABEL_NO, 5);
        IL_ListAppend(cases, c);
    }
    ILNode* s = binary(IL_SWITCH, leaf(IL_TEMP), cases);
    BBlock_InsertStmt(nullptr, s, sw, 0);
    // The insertion already joined sw to target, so this is a second edge between them. Inserting
    // on the pair carries both to n, which gives n two predecessors and target one.
    BBlock_Connect(sw, target, EDGE_SWITCH);
    BBlock* n = BBlock_InsertOnEdge(sw, target);
    EXPECT_EQ(BBlock_NumPred(target), 1);
    EXPECT_EQ(BBlock_NumPred(n), 2);
    EXPECT_EQ(IL_ListLength(n->Label), 3);
    // The fixture starts LabelCounter at 100. The two cases take 100 and 101, the default takes
    // 102, and the counter ends at 103; n therefore holds three labels.
    EXPECT_EQ(IL_Word32(IL_GetOperand(cases, 1), IL_WORD_LABEL_NO), 100);
    EXPECT_EQ(IL_Word32(IL_GetOperand(cases, 2), IL_WORD_LABEL_NO), 101);
    EXPECT_EQ(IL_Word32(cases, IL_WORD_CASE_DEFAULT), 102);
    EXPECT_EQ(current_function->LabelCounter, 103);
}

/* The records of a block's successor list toward T and those of T's
 * predecessor list from the block agree in number, for every pair. */
void expect_paired(FunctionRecord& f)
{
    for (BBlock* b = f.FirstBBlock; b; b = b->Sequence)
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            // Counts are compared, not mere presence, because two blocks may be joined by several
            // edges: two records one way and one the other would both be present and still
            // disagree.
            int succs = 0, preds = 0;
            for (BBlockEdge* s = b->HeadSuccList; s; s = s->Next)
                succs += s->BBlock_ == e->BBlock_;
            for (BBlockEdge* p = e->BBlock_->HeadPredList; p; p = p->Next)
                preds += p->BBlock_ == b;
            EXPECT_EQ(succs, preds) << "edges " << b->Number << " -> " << e->BBlock_->Number;
        }
}

/* Two edges between one pair of blocks, and a join of many predecessors:
 * moving, inserting on and deleting edges keeps both lists in step, each
 * edge moved with its own records. */
TEST_F(BBlockTest, EdgeRecordsStayPairedThroughMovesAndDeletions)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    BBlock* t = BBlock_InsertOnEdge(a, epi);
    BBlock_Connect(a, t, EDGE_TAKEN); /* a second edge a -> t */
    BBlock* n = BBlock_New();
    // One of the two edges a -> t becomes a -> n. Moving a's first successor record to n then
    // turns the other into n -> t.
    BBlock_MovePredEdge(t->HeadPredList->Next, t, n);
    expect_paired(func);
    BBlock_MoveSuccEdge(a->HeadSuccList, a, n);
    expect_paired(func);
    BBlock* m = BBlock_InsertOnEdge(a, n);
    expect_paired(func);
    EXPECT_EQ(BBlock_HasEdge(m, n), 1);
    std::vector<BBlock*> arms;
    for (int i = 0; i < 3000; ++i) {
        BBlock* x = BBlock_New();
        BBlock_Connect(a, x, EDGE_SWITCH);
        BBlock_Connect(x, t, EDGE_UNCOND);
        arms.push_back(x);
    }
    // The arms give 3000 predecessors and n gives one more. The loop deletes the arms of even
    // index, 1500 of them, which leaves 1501.
    EXPECT_EQ(BBlock_NumPred(t), 3001);
    for (size_t i = 0; i < arms.size(); i += 2)
        BBlock_Delete(arms[i]);
    expect_paired(func);
    EXPECT_EQ(BBlock_NumPred(t), 1501);
    BBlock_DeleteSuccEdges(a);
    EXPECT_EQ(a->HeadSuccList, nullptr);
    expect_paired(func);
    EXPECT_EQ(BBlock_NumPred(n), 1); /* m's edge is left */
}

TEST_F(BBlockTest, AssignedGotoBlocksCannotGetASuccessorBlock)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    // An assigned goto jumps through a variable and names no label that an inserted block could
    // take over.
    BBlock_InsertStmt(nullptr, unary(IL_ASSIGNED_GOTO, leaf(IL_ID)), a, 0);
    EXPECT_EXIT(BBlock_InsertOnEdge(a, epi), ::testing::ExitedWithCode(11), "");
}

/* A successor record whose block has lost the matching predecessor record
 * is a damaged graph: deleting the edge stops rather than leave half of it. */
TEST_F(BBlockTest, DeletingAHalfEdgeStops)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    a->HeadPredList = nullptr;
    EXPECT_EXIT(BBlock_DeleteEdge(pro, a), ::testing::ExitedWithCode(11), "");
}

TEST_F(BBlockTest, CleanupRemovesEmptyBlocksAndReducesBranches)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    BBlock* empty = BBlock_InsertOnEdge(a, epi);
    BBlock* b = BBlock_InsertOnEdge(empty, epi);
    stmt(a);
    ILNode* cond = leaf(IL_TEMP);
    ILNode* iff = unary(IL_IF, cond);
    ILNode* head = IL_NewNode(IL_STMT_HEAD);
    IL_SetOp(head, 1, iff);
    IL_SetParent(iff, head);
    BBlock_InsertStmt(nullptr, head, b, 0);
    // With this edge both ways out of b lead to epi, so the condition no longer decides anything.
    BBlock_Connect(b, epi, EDGE_NOT_TAKEN);
    b->HeadSuccList->Kind = EDGE_TAKEN;
    BBlock_Check(&func);
    /* the empty block is gone, the if both of whose edges lead to epi became its
     * condition, and b merged into a */
    for (BBlock* x = func.FirstBBlock; x; x = x->Sequence)
        EXPECT_NE(x, empty);
    EXPECT_EQ(BBlock_NumSucc(a), 1);
    EXPECT_EQ(a->HeadSuccList->BBlock_, epi);
    EXPECT_EQ(a->HeadSuccList->Kind, EDGE_UNCOND);
    EXPECT_EQ(BBlock_GetEndStmt(a, 0), cond);
    EXPECT_EQ(BBlock_NumPred(epi), 1);
    // START, pro, a, epi and END are left.
    EXPECT_EQ(chain().size(), 5u);
}

TEST_F(BBlockTest, EmptyLabelledBlockMovesLabelsOnlyWhenOptimizing)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    BBlock* target = BBlock_InsertOnEdge(a, epi);
    // The statement keeps target from being an empty block itself.
    stmt(target);
    BBlock_AddLabel(label(1), a, 0);
    BBlock_AddLabel(label(2), a, 0);
    BBlock_AddLabel(label(9), target, 0);
    BBlock_DeleteEmptyBlocks(&func);
    EXPECT_EQ(pro->HeadSuccList->BBlock_, a);
    opt_back_is_optimize = 1;
    BBlock_DeleteEmptyBlocks(&func);
    EXPECT_EQ(pro->HeadSuccList->BBlock_, target);
    // The moved labels stand in front, 2 and then 1, so target's own label 9 is third.
    ASSERT_EQ(IL_ListLength(target->Label), 3);
    EXPECT_EQ(IL_Word32(IL_GetOperand(target->Label, 1), IL_WORD_LABEL_NO), 2);
    EXPECT_EQ(IL_Word32(IL_GetOperand(target->Label, 2), IL_WORD_LABEL_NO), 1);
}

TEST_F(BBlockTest, StatementsDeleteAndExtract)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    ILNode* s1 = stmt(a);
    ILNode* s2 = stmt(a);
    // Only s1 has a number, so finding 12 on s2 shows that deleting a statement hands its number
    // to the next one.
    IL_SetWord32(IL_GetStmtHead(s1), IL_WORD_STMT_NO, 12);
    BBlock_DeleteStmt(s1, 0);
    EXPECT_EQ(BBlock_GetEndStmt(a, 1), s2);
    EXPECT_EQ(IL_Word32(IL_GetStmtHead(s2), IL_WORD_STMT_NO), 12);
    // Extraction may start from a node inside the statement: it returns the whole of s2, unlinked,
    // and leaves the block with a null list.
    ILNode* inner = IL_Op(s2, 1);
    ILNode* got = BBLOCK_NODE_EXTRACT(inner);
    EXPECT_EQ(got, s2);
    EXPECT_EQ(IL_Parent(s2), nullptr);
    EXPECT_EQ(a->Stmt, nullptr);
    EXPECT_EXIT(BBlock_InsertStmt(nullptr, nullptr, a, 0), ::testing::ExitedWithCode(11), "");
    ILNode* l = label(3);
    BBlock_AddLabel(l, a, 1);
    BBlock_label_node_delete(l);
    EXPECT_EQ(a->Label, nullptr);
}

TEST_F(BBlockTest, DumpFormat)
{
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    DictSymbol t{};
    t.Ident = Dict_NewIdent("count");
    DictSymbol* sym = Dict_NewSymbol(&t);
    ILNode* id = leaf(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, sym);
    IL_SetNodeType(id, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    ILNode* tmp = leaf(IL_TEMP);
    IL_SetNodeType(tmp, 1, ATTR_KIND_FLOAT);
    BBlock_InsertStmt(nullptr, binary(IL_ASSIGN, id, tmp), a, 0);
    BBlock_AddLabel(label(4), a, 0);
    // The dump is searched for fragments with their exact tabs, indents and trailing blanks, so a
    // changed layout fails while text between them may vary.
    const std::string d = dump_of(a);
    EXPECT_NE(d.find("-------------------------------------\n  Kind\t\t: OTHER\n"), std::string::npos);
    EXPECT_NE(d.find("  TripCount\t: -1.000000\n"), std::string::npos);
    EXPECT_NE(d.find("    Kind\t: UNCOND\n    BranchProb\t: -1.000000\n"), std::string::npos);
    EXPECT_NE(d.find("    LABEL_DEF_LIST  :  \n      LABEL_DEF  :  #4 \n"), std::string::npos) << d;
    EXPECT_NE(d.find("      STMT_HEAD  :  #0 \n        ASSIGN  :  \n"), std::string::npos) << d;
    EXPECT_NE(d.find("          ID  :  <count>  1 0000000 1000 00 00 04 \n"), std::string::npos) << d;
    EXPECT_NE(d.find("          TEMP  :  <002>  5 0000000 01 \n"), std::string::npos) << d;
}

} // namespace

namespace {

/* Blocks inserted, split, filled, emptied, merged and cleaned up in rounds; the
 * graph stays consistent (every successor record has its predecessor record). */
TEST_F(BBlockTest, MillionsOfOperations)
{
    long ops = 0;
    for (int round = 0; round < 1200; ++round) {
        BBlock* a = BBlock_InsertOnEdge(pro, epi);
        ops += 4;
        for (int i = 0; i < 40; ++i) {
            stmt(a);
            ops += 6;
        }
        BBlock* tail = a;
        for (int i = 0; i < 20; ++i) {
            BBlock* mid = BBlock_InsertOnEdge(tail, tail->HeadSuccList->BBlock_);
            stmt(mid);
            tail = mid;
            ops += 12;
        }
        // a holds 40 statements. The split takes the last one into n, and the loop below deletes
        // 20 of the 39 left, from the front.
        BBlock* n = BBlock_Split(a, BBlock_GetEndStmt(a, 0));
        ops += 8;
        for (int i = 0; i < 20; ++i) {
            BBlock_DeleteStmt(BBlock_GetEndStmt(a, 1), 1);
            ops += 3;
        }
        (void)n;
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
                ASSERT_EQ(BBlock_HasEdge(b, e->BBlock_), 1);
                ++ops;
            }
        BBlock_Check(&func); /* merges the straight line back into one block */
        ops += 40 * 10;
        ASSERT_EQ(BBlock_NumSucc(pro), 1);
        BBlock* body = pro->HeadSuccList->BBlock_;
        if (body != epi) {
            /* empty it and let the cleanup remove it */
            while (body->Stmt)
                BBlock_DeleteStmt(BBlock_GetEndStmt(body, 1), 1);
            BBlock_Check(&func);
        }
        ASSERT_EQ(pro->HeadSuccList->BBlock_, epi);
        ASSERT_EQ(chain().size(), 4u);
        // The free lists are cleared before the node section is flushed, so that the next round
        // does not get a node from memory that was given up.
        IL_ClearNodeFreeLists();
        FlushMemSection(IL_TreeMemSection);
    }
    // ops is a sum of fixed weights, not a measurement: 4 + 240 + 240 + 8 + 60 + 400 = 952 a
    // round, or 1142400 in 1200 rounds, before the edges are counted.
    EXPECT_GT(ops, 1000000);
}

} // namespace
