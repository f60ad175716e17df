/* The engine's expression table, subexpression numbers and the block and
 * statement records: which expressions share a number, and what the local
 * properties and the placement inside a block come to, on records built by
 * hand. */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "MD/md_lil_fields.h"
#include "MOPT/ENGINE/engine_list.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"

namespace {

// Gives each test a freshly opened engine: storage, carriers, expression table, numbers and kill
// records are new, so the first expression a test enters gets number 0. The tests rely on this
// when they compare exact numbers. The shared head statement lets occurrences be entered without
// building a real block.
struct EngineTableTest : IrFixture {
    ILNode* head = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        // The storage is opened before the managers and closed after them; the rest of the
        // teardown also runs in the reverse order of this setup.
        MoptEngine::initialMemoryBlock();
        newStaticInfoCarry();
        newAddManager();
        newSubexpressionID();
        newKillManager();
        head = IL_NewNode(IL_STMT_HEAD);
    }
    // Kept apart from TearDown so that a test can close the engine half way. Such a test has to
    // open all five parts again, since TearDown closes them once more.
    void TearDownEngine()
    {
        freeKillManager();
        freeSubexpressionID();
        freeAddManager();
        freeStaticInfoCarry();
        MoptEngine::deleteMemoryBlock();
    }
    void TearDown() override
    {
        TearDownEngine();
        IrFixture::TearDown();
    }
    // Each call makes a new node, so two calls with one value give different pointers. A match
    // between them shows that operands are compared by value.
    static ILNode* imm(int64_t v)
    {
        ILNode* n = IL_NewNode(IL_IMMEDIATE);
        Lil_SetImmediateValue(n, v);
        return n;
    }
    /* Enters an occurrence of kind over the operands with the pattern; the
     * result of putSubexpToTable, the number in *number. */
    int32_t enter(int32_t kind, ILNode* a, ILNode* b, int32_t pattern, int32_t* number, uint8_t* minus = nullptr,
                  ILNode* node = nullptr)
    {
        // A carrier is borrowed and has to be given back: only two can be out at once, and a third
        // pop ends the run.
        InfoCarry* c = popStaticInfoCarry();
        c->kind = kind;
        // A new node per call makes each call a separate occurrence. Passing the same node again
        // is how a test enters a duplicate.
        c->node = node ? node : IL_NewNode(kind);
        c->stmtHead = head;
        // Block number and head statement are the same for all calls, so a different number can
        // only come from the kind, the operands or the pattern.
        c->dfn = 3;
        c->pattern = pattern;
        c->ilManager = c->node;
        writeArray(c->operands, 0, a);
        if (b)
            writeArray(c->operands, 1, b);
        // The result is 1 when the expression gets a new number and 0 when an existing one is
        // found.
        const int32_t r = putSubexpToTable(c, number);
        // Read before the carrier goes back, as it may then be handed to another user.
        if (minus)
            *minus = c->minus;
        pushStaticInfoCarry(c);
        return r;
    }
};

TEST_F(EngineTableTest, SumsMatchTheirNegationAndProductsKeepDivisionsApart)
{
    ILNode* a = imm(1000);
    ILNode* b = imm(2000);
    int32_t n = -1;
    // 9 is neither answer the flag can give here, so the checks also prove that it was written.
    uint8_t minus = 9;
    /* a+b is new; b+a (canonical operand order) and -a-b find it, the
     * last one as its minus */
    EXPECT_EQ(enter(IL_ADD, a, b, 0, &n, &minus), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(minus, 0);
    EXPECT_EQ(enter(IL_ADD, imm(1000), imm(2000), 0, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(enter(IL_SUB, imm(1000), imm(2000), 3, &n, &minus), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(minus, 1);
    // The three are the two entries with pattern 0 and the one with pattern 3; only the last
    // counts as a minus.
    EXPECT_EQ(zz_subexpressionIDtoBB(0)->occurrenceCount, 3);
    EXPECT_EQ(zz_subexpressionIDtoBB(0)->minusCount, 1);
    /* a-b and -a+b are one subexpression */
    EXPECT_EQ(enter(IL_SUB, a, b, 1, &n), 1);
    EXPECT_EQ(n, 1);
    // In a sum, bit 0 of the pattern negates the second operand and bit 1 the first. Stored 1
    // (a-b) against asked 2 (-a+b) differs in both bits, so one is the negation of the other.
    EXPECT_EQ(enter(IL_SUB, a, b, 2, &n, &minus), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(minus, 1);
    /* a/b and (1/a)*b are not; a*b and (1/a)(1/b) are */
    EXPECT_EQ(enter(IL_DIV, a, b, 1, &n), 1);
    EXPECT_EQ(n, 2);
    // In a product the bits mark divisors instead. Patterns 1 and 2 are a/b and b/a, which no
    // change of sign turns into each other, so this gets its own number.
    EXPECT_EQ(enter(IL_MUL, a, b, 2, &n), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(enter(IL_MUL, a, b, 0, &n), 1);
    EXPECT_EQ(n, 4);
    // A division finds a number that was entered as a multiplication: within products the pattern
    // decides, not the exact kind.
    EXPECT_EQ(enter(IL_DIV, a, b, 3, &n), 0);
    EXPECT_EQ(n, 4);
    /* a sum and a product of the same operands, or another operand, differ */
    EXPECT_EQ(enter(IL_ADD, a, imm(2001), 0, &n), 1);
    EXPECT_EQ(n, 5);
}

TEST_F(EngineTableTest, PatternCompatibility)
{
    struct {
        // Class 0 follows the rules of sums, where 1 and 2 match as negations. Class 1 follows
        // products, where 0 and 3 match but 1 and 2 do not.
        int32_t op_class, stored, asked;
        bool match;
    } cases[] = {{0, 0, 3, true}, {0, 3, 0, true}, {0, 1, 2, true}, {0, 0, 1, false}, {0, 2, 3, false},
                 {1, 0, 3, true}, {1, 1, 2, false}, {1, 2, 1, false}, {1, 2, 2, true}, {2, 0, 0, true}};
    for (auto c : cases)
        EXPECT_EQ(opPatternMatch(c.op_class, c.stored, c.asked), c.match)
            << "class " << c.op_class << " stored " << c.stored << " asked " << c.asked;
}

TEST_F(EngineTableTest, OperationsNeedTheSameKindAndOperands)
{
    int32_t n = -1;
    // These one-operand operations carry pattern 4, outside the 0 to 3 used for sums and products.
    // opPatternMatch ends the run when it is given 4 for class 0.
    EXPECT_EQ(enter(IL_LOAD_CONSTANT, imm(128), nullptr, 4, &n), 1);
    EXPECT_EQ(enter(IL_LOAD_CONSTANT, imm(128), nullptr, 4, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(enter(IL_LOAD_CONSTANT, imm(129), nullptr, 4, &n), 1);
    EXPECT_EQ(n, 1);
    // The operand has the value of number 0, so only the kind sets this one apart.
    EXPECT_EQ(enter(IL_NOT, imm(128), nullptr, 4, &n), 1);
    EXPECT_EQ(n, 2);
    /* one occurrence entered twice is counted once; removed, its key stays */
    ILNode* m = IL_NewNode(IL_NOT);
    EXPECT_EQ(enter(IL_NOT, imm(7), nullptr, 4, &n, nullptr, m), 1);
    const int32_t seven = n;
    // Built by hand with the node, head and block number that enter used, so that it stands for
    // the very same occurrence.
    InfoCarry* c = popStaticInfoCarry();
    c->kind = IL_NOT;
    c->node = m;
    c->stmtHead = head;
    c->dfn = 3;
    c->ilManager = m;
    writeArray(c->operands, 0, imm(7));
    EXPECT_FALSE(addBBmanager(zz_subexpressionIDtoBB(seven), c));
    deleteSubexpFromTable(c, seven);
    pushStaticInfoCarry(c);
    EXPECT_EQ(zz_subexpressionIDtoBB(seven)->occurrenceCount, 0);
    EXPECT_EQ(zz_subexpressionIDtoBB(seven)->blocks->head, nullptr);
    // The emptied expression is found again under its old number, so a number is not given to
    // another expression after its last occurrence goes.
    EXPECT_EQ(enter(IL_NOT, imm(7), nullptr, 4, &n), 0);
    EXPECT_EQ(n, seven);
}

TEST_F(EngineTableTest, ManyOperationsOfOneBucketKeepTheirNumbers)
{
    /* far more operations than the table has buckets, entered again in the
     * other order, the operand in either place, and under another kind */
    constexpr int32_t kCount = 600;
    // One number per value for each of the two kinds, 1200 in all.
    std::vector<int32_t> first(kCount), second(kCount);
    int32_t n = -1;
    for (int32_t v = 0; v < kCount; ++v) {
        ASSERT_EQ(enter(IL_NOT, imm(v * 47), nullptr, 4, &n), 1) << v;
        first[(size_t)v] = n;
        ASSERT_EQ(enter(IL_LOAD_CONSTANT, imm(v * 47), nullptr, 4, &n), 1) << v;
        second[(size_t)v] = n;
    }
    for (int32_t v = kCount - 1; v >= 0; --v) {
        ASSERT_EQ(enter(IL_NOT, imm(v * 47), nullptr, 4, &n), 0) << v;
        EXPECT_EQ(n, first[(size_t)v]) << v;
        ASSERT_EQ(enter(IL_LOAD_CONSTANT, imm(v * 47), nullptr, 4, &n), 0) << v;
        EXPECT_EQ(n, second[(size_t)v]) << v;
    }
}

/* --- local properties and the placement inside a block -------------------- */

struct BlockCase {
    const char* name;
    std::vector<std::pair<int32_t, bool>> stmts; /* occurrences, kill */
    // Set on the block before placement. del lets the occurrence at the block's start read the
    // temporary; save asks for the value to be in the temporary at the block's end.
    bool del, save;
    // Expected local properties. A kill makes transp 0; comp needs an occurrence after the last
    // kill, antloc one before the first. A statement reads before it kills, so x = x + y has
    // antloc 1 but comp 0.
    int transp, comp, antloc;
    // Needs one pair per statement when the marks are compared, as the loop indexes it by
    // statement.
    std::vector<std::pair<int, int>> marks; /* del, save per statement */
};

// Builds a block record directly, without the table. The storage is the engine's and is not freed
// singly.
BBinformation* block_of(const BlockCase& c)
{
    auto* b = (BBinformation*)MoptEngine::calloc(1, sizeof(BBinformation));
    b->statements = newLinkManager(pointerMatchFunc);
    for (auto s : c.stmts) {
        auto* si = (stmtInformation*)MoptEngine::calloc(1, sizeof(stmtInformation));
        si->expNum = s.first;
        si->kill = s.second;
        // Left empty: in these tests the number of occurrences comes from expNum alone.
        si->occurrences = newLinkManager(pointerMatchFunc);
        zz_addLink(b->statements, si);
    }
    b->del = c.del;
    b->save = c.save;
    return b;
}

TEST_F(EngineTableTest, LocalPropertiesAndPlacementInABlock)
{
    // In the third case the first statement computes and saves (1,1) and the second reads the
    // temporary (1,0). The last stands alone after the kill with no save asked, so it stays as it
    // is (0,0).
    const BlockCase cases[] = {
        {"x = x + y", {{1, true}}, false, false, 0, 0, 1, {{0, 0}}},
        {"only a kill", {{0, true}}, false, false, 0, 0, 0, {{0, 0}}},
        {"occurrence, occurrence, kill, occurrence",
         {{1, false}, {1, false}, {0, true}, {1, false}},
         false,
         false,
         0,
         1,
         1,
         {{1, 1}, {1, 0}, {0, 0}, {0, 0}}},
        {"one occurrence read from the temporary", {{1, false}}, true, false, 1, 1, 1, {{1, 0}}},
        {"one occurrence left alone", {{1, false}}, false, false, 1, 1, 1, {{0, 0}}},
        {"saved, alone after a kill", {{1, false}, {0, true}, {1, false}}, false, true, 0, 1, 1,
         {{0, 0}, {0, 0}, {1, 1}}},
        {"two in one statement", {{2, false}}, false, false, 1, 1, 1, {{1, 1}}},
    };
    for (const BlockCase& c : cases) {
        BBinformation* b = block_of(c);
        calculateLocal(b);
        EXPECT_EQ(b->transp, c.transp) << c.name;
        EXPECT_EQ(b->comp, c.comp) << c.name;
        EXPECT_EQ(b->antloc, c.antloc) << c.name;
        calculateDeleteInBB(b);
        size_t i = 0;
        for (LinkElement* e = b->statements->head; e; e = e->next, ++i) {
            const auto* s = (const stmtInformation*)e->object;
            EXPECT_EQ(s->del, c.marks[i].first) << c.name << ", statement " << i;
            EXPECT_EQ(s->save, c.marks[i].second) << c.name << ", statement " << i;
        }
    }
}

TEST_F(EngineTableTest, WeightCountsTheComputationsRemoved)
{
    BlockCase three{"three", {{1, false}, {1, false}, {1, false}}, false, false, 1, 1, 1, {}};
    BBmanager* r = newBBmanager();
    BBinformation* b = block_of(three);
    zz_addLink(r->blocks, b);
    r->occurrenceCount = 3;
    calculateDeleteInBB(b);
    calculateWeightBBmanager(r);
    // Three occurrences less the one computation that fills the temporary leave 2. With the count
    // set to 1 below, the same block gives 0.
    EXPECT_EQ(r->weight, 2);
    r->occurrenceCount = 1;
    calculateWeightBBmanager(r);
    EXPECT_EQ(r->weight, 0);
}

TEST_F(EngineTableTest, BlockRecordsAreFoundByNumberAsTheListHoldsThem)
{
    /* records of many blocks (numbers far apart and close), some emptied
     * again and some added anew: each search answers as a walk of the list
     * would, and leaves the list's cursor on what it found */
    BBmanager* r = newBBmanager();
    std::vector<ILNode*> nodes;
    // Adds or removes one occurrence and returns whether the record changed. It sets the fields
    // itself, so the answer does not rest on what the carrier held before.
    const auto tag = [&](int32_t dfn, ILNode* node, bool add) {
        InfoCarry* c = popStaticInfoCarry();
        c->dfn = dfn;
        c->stmtHead = head;
        c->node = node;
        c->ilManager = nullptr;
        c->minus = 0;
        c->kill = 0;
        const bool done = add ? addBBmanager(r, c) : subBBmanager(r, c);
        pushStaticInfoCarry(c);
        return done;
    };
    // The plain search to compare with. It uses its own pointer and leaves the list's cursor
    // alone, which check reads afterwards.
    const auto walk = [&](int32_t dfn) -> BBinformation* {
        for (LinkElement* e = r->blocks->head; e; e = e->next)
            if (((BBinformation*)e->object)->dfn == dfn)
                return (BBinformation*)e->object;
        return nullptr;
    };
    const auto check = [&](const char* when) {
        for (int32_t d = 0; d < 3000; ++d) {
            BBinformation* b = findBBinformation(r, d);
            ASSERT_EQ(b, walk(d)) << when << ", block " << d;
            if (b) {
                ASSERT_EQ(currentLinkObject(r->blocks), b) << when << ", block " << d;
            }
        }
    };
    // Numbers 1 to 600 without gaps, then every 37th up to 2968: 664 records.
    for (int32_t d = 1; d < 3000; d += d < 600 ? 1 : 37) {
        nodes.push_back(IL_NewNode(IL_ADD));
        EXPECT_TRUE(tag(d, nodes.back(), true)) << d;
        EXPECT_FALSE(tag(d, nodes.back(), true)) << d; /* the same occurrence again */
    }
    check("added");
    size_t i = 0;
    // Has to step exactly as the loop that filled nodes, or nodes[i] would not be the occurrence
    // of block d.
    for (int32_t d = 1; d < 3000; d += d < 600 ? 1 : 37, ++i)
        if (d % 3 == 0) {
            EXPECT_TRUE(tag(d, nodes[i], false)) << d;
        }
    EXPECT_FALSE(tag(4000, nodes[0], false));
    check("emptied");
    // 3, 12, 21 and so on are all multiples of 3, so each of these blocks was emptied above.
    for (int32_t d = 3; d < 600; d += 9)
        EXPECT_TRUE(tag(d, IL_NewNode(IL_ADD), true)) << d;
    check("added again");
    EXPECT_EQ(r->blockCount, sizeOfLink(r->blocks));
    // 2999 is not among the numbers added (the last is 2968), so the search has to find a record
    // that came in by this other way.
    BBinformation* dummy = addDummyBBinformation(r, 2999);
    EXPECT_EQ(findBBinformation(r, 2999), dummy);
}

TEST_F(EngineTableTest, BlocksByNumberAnswerAsTheChainAfterEachKindOfChange)
{
    /* a scope's chain of numbered blocks by hand; after each change that the
     * chain can see (numbers swapped, a block unlinked, one appended with a
     * number a block before it already has, another scope, another opening)
     * every number is answered as the walk of the chain answers */
    Scope scope{}, other{};
    // Sized once and not grown, because the blocks keep pointers into it.
    std::vector<ExtendedBBlock> ext(12);
    std::vector<BBlock*> blocks;
    for (size_t i = 0; i < ext.size(); ++i) {
        BBlock* b = BBlock_New();
        b->Ext = &ext[i];
        ext[i].BelongingScope = &scope;
        blocks.push_back(b);
    }
    // Links the blocks in the given order and numbers them from 1. The order must not be empty;
    // blocks left out keep their old links and numbers.
    const auto chain = [&](std::vector<size_t> order) {
        scope.DFN_FirstBB = scope.DFN_LastBB = nullptr;
        for (size_t k = 0; k < order.size(); ++k) {
            ExtendedBBlock* x = blocks[order[k]]->Ext;
            x->DFN_No = (int32_t)k + 1;
            x->DFN_Prev = k ? blocks[order[k - 1]] : nullptr;
            x->DFN_Next = k + 1 < order.size() ? blocks[order[k + 1]] : nullptr;
        }
        scope.DFN_FirstBB = blocks[order.front()];
        scope.DFN_LastBB = blocks[order.back()];
    };
    // Where two blocks share a number, the first on the chain is the answer.
    const auto walk = [&](int32_t dfn) -> BBlock* {
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next)
            if (b->Ext->DFN_No == dfn)
                return b;
        return nullptr;
    };
    const auto check = [&](const char* when) {
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next)
            ASSERT_EQ(getBBlockFromDFN(b->Ext->DFN_No), walk(b->Ext->DFN_No)) << when << ", " << b->Ext->DFN_No;
    };
    // The global is put back at the end, since it points to locals of this test in between.
    Scope* saved = current_scope;
    current_scope = &scope;
    chain({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    check("first");
    // Only the numbers change: blocks[2] now has 8 and blocks[7] has 3, while all links stay.
    std::swap(ext[2].DFN_No, ext[7].DFN_No);
    check("numbers swapped");
    /* a block leaves the chain keeping its number, and the last block takes
     * that number */
    ext[3].DFN_Next = blocks[5];
    ext[5].DFN_Prev = blocks[3];
    ext[4].DFN_Prev = ext[4].DFN_Next = nullptr;
    ext[9].DFN_No = 5;
    // blocks[4] still carries 5 but is off the chain, so an answer remembered from before would be
    // wrong here.
    EXPECT_EQ(getBBlockFromDFN(5), blocks[9]);
    check("unlinked");
    /* appended with the number of a block before it */
    ext[9].DFN_Next = blocks[10];
    ext[10].DFN_Prev = blocks[9];
    // blocks[3] already has 4 and comes earlier, so it stays the answer for 4.
    ext[10].DFN_No = 4;
    scope.DFN_LastBB = blocks[10];
    check("appended");
    /* another scope, then the first again with a new order */
    chain({11, 10, 9});
    for (size_t i : {9, 10, 11})
        ext[i].BelongingScope = &other;
    current_scope = &other;
    // The chain was written through scope and is handed over here, together with the blocks'
    // owner.
    other.DFN_FirstBB = scope.DFN_FirstBB;
    other.DFN_LastBB = scope.DFN_LastBB;
    check("other scope");
    for (size_t i : {9, 10, 11})
        ext[i].BelongingScope = &scope;
    current_scope = &scope;
    chain({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11});
    check("renumbered");
    TearDownEngine();
    // The lookup has to work with the engine closed too, so it may not depend on the engine's
    // storage.
    check("closed");
    MoptEngine::initialMemoryBlock();
    newStaticInfoCarry();
    newAddManager();
    newSubexpressionID();
    newKillManager();
    chain({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    check("opened again");
    current_scope = saved;
}

/* --- the kill manager ------------------------------------------------------ */

TEST_F(EngineTableTest, KillsAreTheDefiningStatementsInRefBlockOrder)
{
    /* v defined twice in pro (once by a statement that also uses it), once
     * in epi; a use and an address reference are no kills */
    ExtendedBBlock ext_pro{}, ext_epi{};
    ext_pro.DFN_No = 1;
    ext_epi.DFN_No = 2;
    pro->Ext = &ext_pro;
    epi->Ext = &ext_epi;
    Object o{};
    o.ObjectNo = 7;
    o.AnalysisLevel = FULL_DEPENDENCE;
    // A deque, because push_back leaves its existing elements in place; the nodes and the object
    // hold pointers to them.
    std::deque<RefPoint> points;
    const auto ref = [&](int32_t kind) {
        ILNode* n = IL_NewNode(IL_OPT_TEMP);
        points.push_back(RefPoint{});
        RP_SetKind(&points.back(), kind);
        points.back().Object = &o;
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &points.back());
        return n;
    };
    // Builds target = value as a statement at the given block, with parent links from both
    // operands to the assignment.
    const auto stmt = [&](BBlock* b, ILNode* target, ILNode* value) {
        ILNode* a = IL_NewNode(IL_ASSIGN);
        IL_SetOp(a, 1, target);
        IL_SetParent(target, a);
        IL_SetOp(a, 2, value);
        IL_SetParent(value, a);
        BBlock_InsertStmt(nullptr, a, b, 0);
        return a;
    };
    ILNode* d1 = ref(REF_DEFINE);
    ILNode* use = ref(REF_USE);
    ILNode* s1 = stmt(pro, d1, use);
    ILNode* d2 = ref(REF_DEFINE_AND_USE);
    ILNode* s2 = stmt(pro, d2, imm(1000));
    ILNode* addr = ref(REF_ADDRESS);
    stmt(pro, IL_NewNode(IL_OPT_TEMP), addr);
    ILNode* d3 = ref(REF_DEFINE);
    ILNode* s3 = stmt(epi, d3, imm(2000));
    RP(d1)->NextRef = use;
    RP(use)->NextRef = d2;
    RP(d2)->NextRef = addr;
    RefBlock rb1{}, rb2{}, rb0{};
    // Stands first in the object's list but holds no definition. Walking its references as well
    // would lead from use to d2 a second time.
    RB_SetKind(&rb0, USE_ONLY);
    rb0.FirstRefPoint = use;
    RB_SetKind(&rb1, DEF_THEN_USE);
    rb1.FirstRefPoint = d1;
    RB_SetKind(&rb2, DEF_ONLY);
    rb2.FirstRefPoint = d3;
    o.RefBlocks = &rb0;
    rb0.NextRefBlockOfObject = &rb1;
    rb1.NextRefBlockOfObject = &rb2;

    EXPECT_TRUE(notDefineVar(imm(5)));
    // Asking about any reference of the variable, even a use, gathers the kills of the whole
    // variable into SubexpKills.
    EXPECT_FALSE(notDefineVar(use));
    std::vector<std::pair<int32_t, ILNode*>> kills;
    // After the reset the cursor is before the first kill, so nextKill has to come before each
    // retrieveKill.
    const auto read = [&] {
        kills.clear();
        resetCurrentKill(SubexpKills);
        while (nextKill(SubexpKills)) {
            int32_t dfn = -1;
            ILNode* head = nullptr;
            retrieveKill(SubexpKills, &dfn, &head);
            kills.push_back({dfn, head});
        }
    };
    read();
    ASSERT_EQ(kills.size(), 3u);
    EXPECT_EQ(kills[0], std::make_pair(1, IL_GetStmtHead(s1)));
    EXPECT_EQ(kills[1], std::make_pair(1, IL_GetStmtHead(s2)));
    EXPECT_EQ(kills[2], std::make_pair(2, IL_GetStmtHead(s3)));
    /* asked again, the variable is found, not gathered twice */
    EXPECT_FALSE(notDefineVar(d3));
    read();
    EXPECT_EQ(kills.size(), 3u);
    // pro and epi belong to the fixture and outlive these locals, so the pointers are cleared
    // before the locals go.
    pro->Ext = epi->Ext = nullptr;
}

using EngineTableDeathTest = EngineTableTest;

TEST_F(EngineTableDeathTest, FaultsEndTheRunWithTheEngineText)
{
    // No expression has been entered yet, so even number 0 is invalid.
    EXPECT_DEATH(zz_subexpressionIDtoBB(0), "subexpression elimination error\\. excuse me\\.\\(;_;\\)\n         mopt "
                                            "zz_subexpressionIDtoBB: invalid num\\.");
    EXPECT_DEATH(retrieveAddManager(SubexpTable), "mopt retrieveAddManager : current is NULL\\.");
    EXPECT_DEATH(opPatternMatch(0, 4, 0), "mopt opPatternMatch : pattern invalid\\.3");
    InfoCarry* a = popStaticInfoCarry();
    InfoCarry* b = popStaticInfoCarry();
    // The death check runs in a child process, so the failed pop changes nothing here: a and b are
    // still out and can be given back below.
    EXPECT_DEATH(popStaticInfoCarry(), "mopt popStaticInfoCarry : tag is using\\.");
    pushStaticInfoCarry(a);
    EXPECT_DEATH(pushStaticInfoCarry(a), "mopt pushStaticInfoCarry : tag is not using\\.");
    pushStaticInfoCarry(b);
}

} // namespace
