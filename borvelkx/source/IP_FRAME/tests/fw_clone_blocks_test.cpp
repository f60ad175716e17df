// The block copies of a function clone: one copy per block and per edge
// record, their links pointing at copies, the origin's graph untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IP_FRAME/fw_common.h"

namespace {

// Adds one block, side, to the base fixture's graph, so pro gains a second way to reach epi. Each
// test gets a clone table of its own in map, and asking that table twice for the same block must
// give the same copy.
struct FwCloneBlocks : IrFixture {
    // Stands in as the function being built. Copied blocks are expected to carry its address in
    // Func.
    FunctionRecord copy{};
    CloneMGT* map = nullptr;
    BBlock* side = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        /* a branch out of the prolog into a block of its own and on to the epilog */
        side = BBlock_New();
        side->Kind = BB_OTHER;
        side->TripCount = 2.5f;
        // Sets one bit above the low five, so the test can see it dropped in the copy: 0x3F & 0x1F
        // leaves 0x1F.
        side->Words[0] = 0x3F;
        BBlock_Connect(pro, side, EDGE_TAKEN);
        BBlock_Connect(side, epi, EDGE_UNCOND);
        // The edge to side was connected last, so it is the tail of pro's successor list.
        pro->TailSuccList->BranchProb = 0.25f;
        FW_Initialize();
        map = FW_Create_CloneMGT();
        // Switched only after side is made and connected, so the origin graph is built under the
        // base fixture's function and only the clones are made under copy.
        current_function = &copy;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the table goes before the common section and the FW state. The
        // current function leaves copy before the base fixture tears down its own.
        FW_Delete_CloneMGT(map);
        FW_TermCommonSection();
        FW_Finalize();
        current_function = &func;
        IrFixture::TearDown();
    }
    // Flattens an edge list by following Next, so two lists can be compared by length and
    // position. A null head gives an empty vector.
    static std::vector<const BBlockEdge*> list(const BBlockEdge* head)
    {
        std::vector<const BBlockEdge*> v;
        for (; head; head = head->Next) v.push_back(head);
        return v;
    }
};

TEST_F(FwCloneBlocks, EveryBlockAndEdgeReachedIsCopiedOnceWithItsLinks)
{
    EXPECT_EQ(FW_Clone_BBlock(nullptr, map), nullptr);
    EXPECT_EQ(FW_Clone_BBlockEdge(nullptr, map), nullptr);
    BBlock* c_pro = FW_Clone_BBlock(pro, map);
    ASSERT_NE(c_pro, nullptr);
    EXPECT_EQ(FW_Clone_BBlock(pro, map), c_pro) << "made once";

    // Filled completely before any link is compared, since a Sequence or edge may lead to any of
    // the five blocks. Looking up a missing block with operator[] would add a null entry.
    std::map<const BBlock*, BBlock*> copies;
    for (BBlock* b : {start, pro, side, epi, end}) {
        BBlock* c = FW_Clone_BBlock(b, map);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c, b);
        copies[b] = c;
    }
    std::map<const BBlock*, bool> numbers_seen;
    for (auto [b, c] : copies) {
        SCOPED_TRACE(b->Number);
        EXPECT_EQ(c->Kind, b->Kind);
        EXPECT_EQ(c->Func, &copy) << "owned by the function being made";
        EXPECT_EQ(c->Sequence, b->Sequence ? copies[b->Sequence] : nullptr);
        EXPECT_EQ(c->BackSequence, b->BackSequence ? copies[b->BackSequence] : nullptr);
        EXPECT_EQ(c->TripCount, b->TripCount);
        EXPECT_EQ(c->Words[0], b->Words[0] & 0x1F);
        // Pass 0 compares the predecessor lists, pass 1 the successor lists.
        for (int lists = 0; lists < 2; ++lists) {
            const auto from = list(lists ? b->HeadSuccList : b->HeadPredList);
            const auto to = list(lists ? c->HeadSuccList : c->HeadPredList);
            // Must stop the test on a mismatch, because the loop below indexes to by the length of
            // from.
            ASSERT_EQ(to.size(), from.size());
            for (size_t i = 0; i < from.size(); ++i) {
                EXPECT_NE(to[i], from[i]);
                EXPECT_EQ(to[i]->BBlock_, copies[from[i]->BBlock_]) << "edge " << i;
                EXPECT_EQ(to[i]->Kind, from[i]->Kind);
                EXPECT_EQ(to[i]->BranchProb, from[i]->BranchProb);
                // The vectors were gathered through Next alone, so the backward links need a check
                // of their own. The first edge has none.
                EXPECT_EQ(to[i]->Prev, i ? to[i - 1] : nullptr);
                EXPECT_EQ(FW_Clone_BBlockEdge(const_cast<BBlockEdge*>(from[i]), map), to[i]) << "made once";
            }
            EXPECT_EQ(lists ? c->TailSuccList : c->TailPredList, to.empty() ? nullptr : to.back());
        }
        // operator[] gives false for a copy not met before, so two origin blocks sharing one copy
        // would fail here on the second.
        EXPECT_FALSE(numbers_seen[c]);
        numbers_seen[c] = true;
    }
    /* the origin still leads to its own blocks */
    EXPECT_EQ(pro->TailSuccList->BBlock_, side);
    EXPECT_EQ(pro->Sequence, side);
    EXPECT_EQ(side->HeadPredList->BBlock_, pro);
}

} // namespace

namespace {

/* A copied function's blocks are numbered in the order of its chain, as
 * the origin's are: the n-th block of the copy's chain is the copy of the
 * n-th block of the origin's. */
TEST_F(FwCloneBlocks, AFunctionCopysBlocksAreNumberedAlongItsChain)
{
    // SetUp left copy as the current function. Starting from func lets the test see that the scope
    // copy restores the function it found.
    current_function = &func;
    FunctionRecord* c = FW_Clone_Copy_Scope(&func, map);
    ASSERT_NE(c, nullptr);
    std::vector<BBlock*> from, to;
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence) from.push_back(b);
    for (BBlock* b = c->FirstBBlock; b; b = b->Sequence) to.push_back(b);
    ASSERT_EQ(to.size(), from.size());
    for (size_t i = 0; i < to.size(); ++i) {
        EXPECT_EQ(to[i]->Kind, from[i]->Kind) << i;
        // The table returns the copy already made for an origin block, so equality ties each
        // position of the new chain to its counterpart rather than to a look-alike.
        EXPECT_EQ(to[i], FW_Clone_BBlock(from[i], map)) << i;
        if (i) {
            EXPECT_EQ(to[i]->Number, to[i - 1]->Number + 1) << i;
        }
    }
    EXPECT_EQ(c->LastBBlock, to.back());
    EXPECT_EQ(current_function, &func) << "the current function is given back";
    /* the other record of each edge is the copy of the origin's */
    for (size_t i = 0; i < to.size(); ++i)
        for (BBlockEdge* e = to[i]->HeadSuccList; e; e = e->Next)
            if (e->Mate) {
                // An edge names the block at its far end. For pro to side, the record in pro's
                // successor list names side, and its mate names pro, so the mate must lead back to
                // the block being walked.
                EXPECT_EQ(e->Mate->BBlock_, to[i]) << i;
            }
}

} // namespace

namespace {

// Makes a fresh leaf on every call, so two trees naming the same symbol share no node.
ILNode* id_of(DictSymbol* s)
{
    ILNode* n = IrFixture::leaf(IL_ID);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
    return n;
}

DictSymbol* object(const char* name)
{
    DictSymbol t{};
    t.Ident = Dict_NewIdent(name);
    Sym_SetKind(&t, KIND_OBJECT);
    return Dict_NewSymbol(&t);
}

/* A block's DO-loop record goes with its copy as a record of its own, whose
 * trees name the copies of the origin's variables; a block without one
 * keeps none. */
TEST_F(FwCloneBlocks, ADoLoopRecordIsCopiedWithItsTreesLeadingToTheCopies)
{
    DictSymbol* i = object("i");
    DictSymbol* n = object("n");
    // Both variables are copied first, so the table already pairs i with ci and n with cn when the
    // trees are cloned.
    DictSymbol* ci = FW_Clone_Copy_DictEntry(i, map);
    DictSymbol* cn = FW_Clone_Copy_DictEntry(n, map);
    auto* record = static_cast<DoLoop*>(AllocSectionMemZero(BBlockMemSection, (int32_t)sizeof(DoLoop)));
    // Kept by name so the copied slot can be shown to hold a different node.
    ILNode* one = leaf(IL_CONST);
    *record = DoLoop{ { id_of(i), one, nullptr, binary(IL_ADD, id_of(n), leaf(IL_CONST)), id_of(n) } };
    side->DoLoop = record;

    EXPECT_EQ(FW_Clone_DoLoop(nullptr, map), nullptr);
    BBlock* c_side = FW_Clone_BBlock(side, map);
    BBlock* c_pro = FW_Clone_BBlock(pro, map);
    EXPECT_EQ(c_pro->DoLoop, nullptr) << "a block without a record keeps none";
    auto* c = static_cast<DoLoop*>(c_side->DoLoop);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, record);
    struct Slot {
        int index;
        DictSymbol* expected; /* the symbol of the slot's ID, or of its first operand */
    };
    // Slots 0 and 4 are plain IDs, while slot 3 is an IL_ADD whose first operand is the ID of n.
    // Slots 1 and 2 name no symbol and are checked apart.
    const Slot slots[] = { { 0, ci }, { 3, cn }, { 4, cn } };
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.index);
        ILNode* tree = c->Exprs[s.index];
        ASSERT_NE(tree, nullptr);
        EXPECT_NE(tree, record->Exprs[s.index]) << "a tree of its own";
        // Operands count from 1, so this takes the left side of the addition.
        ILNode* leaf_id = IL_Kind(tree) == IL_ID ? tree : IL_Op(tree, 1);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(leaf_id, IL_WORD_SYMBOL), s.expected);
    }
    EXPECT_EQ(IL_Kind(c->Exprs[1]), IL_CONST);
    EXPECT_NE(c->Exprs[1], one);
    EXPECT_EQ(c->Exprs[2], nullptr) << "an empty slot stays empty";
    /* the origin's record is untouched */
    EXPECT_EQ(IL_WordPtr<DictSymbol>(record->Exprs[0], IL_WORD_SYMBOL), i);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(record->Exprs[3], 1), IL_WORD_SYMBOL), n);
    /* not kept in the table: each call makes a new record */
    DoLoop* again = FW_Clone_DoLoop(record, map);
    EXPECT_NE(again, c);
    // Though the record is new, its symbols still go through the table and reach the same cn.
    EXPECT_EQ(IL_WordPtr<DictSymbol>(again->Exprs[4], IL_WORD_SYMBOL), cn);
}

} // namespace

namespace {

/* A copied constant is a new numbered constant with the original's value
 * and fields, on the unit chain its type and class select; with a table it
 * is made once. */
TEST_F(FwCloneBlocks, AConstantCopyIsNumberedAndEnteredOnTheChainOfItsKind)
{
    struct Case {
        const char* name;
        int32_t kind;
        int32_t cls;
        // A pointer to member picks the chain head within unit, so one loop can test every head.
        Csym* UnitDict::*chain; /* none: on no chain */
    };
    // The class can outrank the type: of the three integer rows, the plain value goes on the
    // integer chain, the all-constant on none and the pool literal on the extra chain.
    const Case cases[] = {
        { "integer", ATTR_KIND_INTEGER, CSYM_CONST_VALUE, &UnitDict::int_csym_chain },
        { "bit string", ATTR_KIND_BIT_STRING, CSYM_CONST_VALUE, &UnitDict::bit_csym_chain },
        { "floating", ATTR_KIND_FLOAT, CSYM_CONST_VALUE, &UnitDict::float_csym_chain },
        { "character", ATTR_KIND_STRING, CSYM_CONST_VALUE, &UnitDict::string_csym_chain },
        { "complex", ATTR_KIND_COMPLEX, CSYM_CONST_VALUE, nullptr },
        { "all-constant", ATTR_KIND_INTEGER, CSYM_ALL_CONST, nullptr },
        { "aggregate", ATTR_KIND_STRING, CSYM_AGGREGATE_LITERAL, &UnitDict::aggregate_csym_chain },
        { "pool literal", ATTR_KIND_INTEGER, CSYM_POOL_LITERAL, &UnitDict::extra_csym_chain },
    };
    EXPECT_EQ(FW_Clone_Const(nullptr, map), nullptr);
    EXPECT_FALSE(FW_Register_Const(nullptr));
    DictSymbol* base = object("base");
    // Gives base a copy in the table, so the checks can tell a field that keeps the original
    // symbol from a tree that is led to the copy.
    DictSymbol* c_base = FW_Clone_Copy_DictEntry(base, map);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Csym* o = Dict_NewCsym(ATTR_SIGNED_INT_4, 6);
        // Overwrites the type given at creation: the kind takes five bits from position 0, the
        // class four from position 5.
        Dict_SetField(&o->TypeWord, 0, 5, (uint32_t)k.kind);
        Dict_SetField(&o->TypeWord, 5, 4, (uint32_t)k.cls);
        std::memcpy(o->ConstValue, "\x01\x02\x03\x04\x05\x06", 6);
        o->Attribute = 0x1234;
        o->Location = 40;
        // All eight bits are set to show which survive: the copy is expected to have 0x3F, without
        // the top two.
        o->CsymFlags = 0xFF;
        o->BaseSymbol = base;
        if (k.cls == CSYM_AGGREGATE_LITERAL)
            o->Init_IL_Tree = unary(IL_INIT, id_of(base));
        // Cleared after the original is made, so a chain head found set below can only come from
        // the clone.
        unit = UnitDict{};
        const int32_t before = Dict_CsymCounter;

        Csym* c = FW_Clone_Const(o, map);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c, o);
        EXPECT_EQ(c->csym_no, before + 1);
        EXPECT_EQ(Dict_LastCsym, c);
        EXPECT_EQ(Csym_Type(c), k.kind);
        EXPECT_EQ(Csym_Kind(c), k.cls);
        EXPECT_EQ(c->ByteSize, 6);
        EXPECT_EQ(std::memcmp(c->ConstValue, o->ConstValue, 6), 0);
        EXPECT_EQ(c->Attribute, 0x1234u);
        EXPECT_EQ(c->Location, 40);
        EXPECT_EQ(c->CsymFlags, 0x3Fu);
        EXPECT_EQ(c->BaseSymbol, base) << "the base symbol is the original's";
        // Exactly the expected head must hold the copy. Where the case names no chain, no head
        // matches and all six must be null.
        for (Csym* UnitDict::*chain : { &UnitDict::int_csym_chain, &UnitDict::float_csym_chain,
                 &UnitDict::string_csym_chain, &UnitDict::bit_csym_chain, &UnitDict::aggregate_csym_chain,
                 &UnitDict::extra_csym_chain })
            EXPECT_EQ(unit.*chain, chain == k.chain ? c : nullptr);
        if (k.cls == CSYM_AGGREGATE_LITERAL) {
            auto* init = static_cast<ILNode*>(c->Init_IL_Tree);
            ASSERT_NE(init, nullptr);
            EXPECT_NE(init, o->Init_IL_Tree);
            EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(init, 1), IL_WORD_SYMBOL), c_base);
        } else {
            EXPECT_EQ(c->Init_IL_Tree, nullptr);
        }
        EXPECT_EQ(FW_Clone_Const(o, map), c) << "made once per table";
        // Checked before the call without a table, which makes one more constant.
        EXPECT_EQ(Dict_CsymCounter, before + 1);
        EXPECT_NE(FW_Clone_Const(o, nullptr), c) << "without a table every copy is new";
    }
    /* registering prepends */
    unit = UnitDict{};
    // With the chains emptied first, registering a and then b must leave b at the head with a
    // behind it.
    Csym* a = Dict_NewCsym(ATTR_SIGNED_INT_4, 4);
    Csym* b = Dict_NewCsym(ATTR_SIGNED_INT_4, 4);
    EXPECT_TRUE(FW_Register_Const(a));
    EXPECT_TRUE(FW_Register_Const(b));
    EXPECT_EQ(unit.int_csym_chain, b);
    EXPECT_EQ(b->Next, a);
}

} // namespace
