/* The IL walk and the candidates of a chain on statements built by hand:
 * how sums are flattened and which pairs of their leaves are offered. */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_mgr.h"
#include "MOPT/ENGINE/engine_delete.h"
#include "MOPT/ENGINE/engine_ilmanager.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"
#include "Option/kx_option.h"

namespace {

// Checks how expression trees turn into chains of terms, how pairs of those terms become
// candidates for common subexpressions, and how a chosen candidate is computed and the chain put
// together again. ILwalk flattens a statement into managers on ILmanagerList; a chain keeps a
// plain list of terms and an inverse list for those subtracted or divided by. Later tests build
// such chains by hand to reach one step alone. Numbered temporaries from v() are the leaves, and
// terms() and text() print them by number, so results are compared as strings.
struct EngineWalkTest : IrFixture {
    // Nodes, reference points and Objects hold plain pointers to elements of these containers. A
    // deque keeps its elements in place on push_back, where a growing vector would move them and
    // leave the pointers dangling.
    std::deque<RefPoint> points;
    std::deque<Object> objects;
    std::deque<RefBlock> uses; /* one use-only RefBlock per Object: no kills */
    int32_t saved_level = 0;

    void SetUp() override
    {
        IrFixture::SetUp();
        MoptEngine::initialMemoryBlock();
        newStaticArray();
        ILmanagerList = newLinkManager(pointerMatchFunc);
        ILwalkManagerCount = 0;
        saved_level = opt_mopt_permutation_level;
        // Sums are flattened into chains at level 1; at 0 they stay plain operations, and
        // root_chain() would find no sum.
        opt_mopt_permutation_level = 1;
    }
    void TearDown() override
    {
        opt_mopt_permutation_level = saved_level;
        ILmanagerList = nullptr;
        freeStaticArray();
        MoptEngine::deleteMemoryBlock();
        IrFixture::TearDown();
    }
    static ILNode* typed(int kind)
    {
        ILNode* n = IL_NewNode(kind);
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    /* the temporary number, used (or defined) here */
    ILNode* v(int number, int32_t ref = REF_USE)
    {
        ILNode* n = typed(IL_OPT_TEMP);
        // Objects are made up to the number asked for, so index and ObjectNo agree: v(3) on an
        // empty deque makes 0 to 3. A second v(3) gives a new node and RefPoint but the same
        // Object, which makes the two nodes uses of one variable.
        while ((int)objects.size() <= number) {
            objects.push_back(Object{});
            objects.back().AnalysisLevel = FULL_DEPENDENCE;
            objects.back().ObjectNo = (int32_t)objects.size() - 1;
            uses.push_back(RefBlock{});
            RB_SetKind(&uses.back(), USE_ONLY);
            objects.back().RefBlocks = &uses.back();
        }
        points.push_back(RefPoint{});
        RefPoint* r = &points.back();
        r->SymbolWord = (uintptr_t)number;
        r->Object = &objects[number];
        RP_SetKind(r, ref);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, r);
        return n;
    }
    ILNode* op(int kind, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = typed(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    ILNode* assign(ILNode* value)
    {
        ILNode* a = IL_NewNode(IL_ASSIGN);
        // The target is temporary 0 and the tests number their operands from 1, so the assignment
        // does not define one of its own operands.
        ILNode* x = v(0, REF_DEFINE);
        IL_SetOp(a, 1, x);
        IL_SetParent(x, a);
        IL_SetOp(a, 2, value);
        IL_SetParent(value, a);
        return a;
    }
    /* the leaves of a term list as their temporaries' numbers */
    static std::string terms(LinkManager* list)
    {
        std::string s;
        for (LinkElement* e = list->head; e; e = e->next) {
            auto* m = (ILmanager*)e->object;
            s += m->type == IL_TYPE_LEAF ? "t" + std::to_string(Get_Object_Of_Node(getOpNode(m))->ObjectNo) : "?";
            s += e->next ? " " : "";
        }
        return s;
    }
    static std::string text(const Candidate* c)
    {
        const auto name = [](const ILNode* n, uint8_t inv) {
            return std::string(inv ? "-" : "") + "t" + std::to_string(Get_Object_Of_Node(n)->ObjectNo);
        };
        return "{" + name(c->first, c->firstInverse) + (c->second ? "," + name(c->second, c->secondInverse) : "") +
               "}";
    }
    ChainBody* root_chain()
    {
        EXPECT_NE(ILmanagerList->head, nullptr);
        auto* m = (ILmanager*)ILmanagerList->head->object;
        EXPECT_EQ(m->type, IL_TYPE_SUM);
        return (ChainBody*)m->body;
    }
};

TEST_F(EngineWalkTest, NestedSumsBecomeOneChain)
{
    /* x = t1 + (t2 + t3) */
    ILwalk(assign(op(IL_ADD, v(1), op(IL_ADD, v(2), v(3)))), nullptr);
    EXPECT_EQ(terms(root_chain()->plain), "t1 t2 t3");
    EXPECT_EQ(terms(root_chain()->inverse), "");
    /* the chain, its three leaves and the inner sum merged into it */
    EXPECT_EQ(ILwalkManagerCount, 5);
    // The inner sum still counts as a manager but is not listed on its own; its terms are reached
    // through the outer chain.
    EXPECT_EQ(sizeOfLink(ILmanagerList), 1);
}

TEST_F(EngineWalkTest, ADifferenceOfADifferenceChangesSides)
{
    /* x = t1 - (t2 - t3) */
    ILwalk(assign(op(IL_SUB, v(1), op(IL_SUB, v(2), v(3)))), nullptr);
    // t3 is subtracted from something itself subtracted, so two changes of side bring it back to
    // plain: t1 - (t2 - t3) = t1 + t3 - t2.
    EXPECT_EQ(terms(root_chain()->plain), "t1 t3");
    EXPECT_EQ(terms(root_chain()->inverse), "t2");
}

TEST_F(EngineWalkTest, PermutationLevelZeroKeepsOperations)
{
    opt_mopt_permutation_level = 0;
    ILwalk(assign(op(IL_ADD, v(1), op(IL_ADD, v(2), v(3)))), nullptr);
    ASSERT_NE(ILmanagerList->head, nullptr);
    EXPECT_EQ(((ILmanager*)ILmanagerList->head->object)->type, IL_TYPE_OPERATION);
}

TEST_F(EngineWalkTest, PairCandidatesOfAChain)
{
    struct {
        const char* name;
        int kind_outer, kind_inner;
        const char* candidates;
    } cases[] = {
        {"t1 + t2 + t3", IL_ADD, IL_ADD, "{t1,t2} {t1,t3} {t2,t3}"},
        {"t3 + (t2 + t1)", IL_ADD, IL_ADD, "{t1,t2} {t1,t3} {t2,t3}"},
        {"(t1 + t2) - t3", IL_SUB, IL_ADD, "{t1,t2} {t1,-t3} {t2,-t3}"},
    };
    for (auto c : cases) {
        // root_chain() reads the head of the list, which would otherwise still be the chain of the
        // row before.
        clearLink(ILmanagerList);
        // The name picks the tree: only the row beginning with t3 + nests to the right with its
        // terms reversed. It expects the same pairs as the first row, so a pair has one form
        // whatever order the terms were written in.
        ILNode* value = std::string(c.name).rfind("t3 +", 0) == 0 ? op(IL_ADD, v(3), op(IL_ADD, v(2), v(1)))
                                                                   : op(c.kind_outer, op(c.kind_inner, v(1), v(2)), v(3));
        ILwalk(assign(value), nullptr);
        ChainBody* chain = root_chain();
        ArrayManager* plain = collectLeafOperands(chain->plain);
        ArrayManager* inverse = collectLeafOperands(chain->inverse);
        ArrayManager* cands = makePairCandidates(IL_TYPE_SUM, plain, inverse);
        ASSERT_NE(cands, nullptr) << c.name;
        std::string got;
        // last is the index of the final entry, not a length, hence the <=; an empty array has -1.
        for (int32_t i = 0; i <= cands->last; ++i)
            got += (i ? " " : "") + text((const Candidate*)retrieveArray(cands, i));
        EXPECT_EQ(got, c.candidates) << c.name;
        // The arrays are borrowed from a limited pool; without giving them back, later rows could
        // find a size used up.
        pushStaticArray(cands);
        pushStaticArray(plain);
        if (inverse)
            pushStaticArray(inverse);
    }
}

TEST_F(EngineWalkTest, AProductWithOneDivisorOffersItsReciprocal)
{
    opt_mopt_permutation_level = 1;
    /* t1 * t2 / t3 as an integer product chain built by hand */
    ILmanager* m = zz_newILmanager(nullptr, IL_TYPE_PRODUCT);
    auto* chain = (ChainBody*)m->body;
    for (int i = 1; i <= 3; ++i) {
        ILmanager* leaf = zz_newILmanager(m, IL_TYPE_LEAF);
        ((LeafBody*)leaf->body)->node = v(i);
        zz_addLink(i < 3 ? chain->plain : chain->inverse, leaf);
    }
    ArrayManager* plain = collectLeafOperands(chain->plain);
    ArrayManager* inverse = collectLeafOperands(chain->inverse);
    // The single candidate is appended behind the pairs. {t1,-t3} stands for t1 / t3, while {-t3}
    // alone is 1 / t3, which lets t1 * t2 / t3 be computed as a product with the reciprocal.
    ArrayManager* cands = makeInverseCandidates(makePairCandidates(IL_TYPE_PRODUCT, plain, inverse), inverse);
    std::string got;
    for (int32_t i = 0; i <= cands->last; ++i)
        got += (i ? " " : "") + text((const Candidate*)retrieveArray(cands, i));
    EXPECT_EQ(got, "{t1,t2} {t1,-t3} {t2,-t3} {-t3}");
    pushStaticArray(cands);
    pushStaticArray(plain);
    pushStaticArray(inverse);
}

TEST_F(EngineWalkTest, ScanningEntersEachPairOnceAndCountsItsOccurrences)
{
    newStaticInfoCarry();
    newAddManager();
    newSubexpressionID();
    newKillManager();
    const auto k = [](int64_t v) {
        ILNode* n = typed(IL_CONST);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)v, 0));
        return n;
    };
    /* x = (t1 + t2 + t3) * (t2 + t1): the product has no leaf terms, its
     * two sums four pairs, one of them twice; y = 1000 + 2000 offers no
     * pair (constants fold) */
    ILNode* first = assign(op(IL_MUL, op(IL_ADD, op(IL_ADD, v(1), v(2)), v(3)), op(IL_ADD, v(2), v(1))));
    BBlock_InsertStmt(nullptr, first, pro, 0);
    ILwalk(first, nullptr);
    ILNode* second = assign(op(IL_ADD, k(1000), k(2000)));
    BBlock_InsertStmt(nullptr, second, pro, 0);
    ILwalk(second, nullptr);
    ArrayManager* found = newArray(1000);
    scanILmanager(makeAnalyzeILlist(), found);
    // last = 2 means three entries. Numbers are given from 0 in order of entry, so {t1,t2} is
    // number 0; t1 + t2 + t3 and t2 + t1 each count it once, giving 2, though it is entered in
    // found only once.
    ASSERT_EQ(found->last, 2); /* {t1,t2}, {t1,t3}, {t2,t3} */
    EXPECT_EQ(zz_subexpressionIDtoBB(0)->occurrenceCount, 2);
    EXPECT_EQ(zz_subexpressionIDtoBB(1)->occurrenceCount, 1);
    EXPECT_EQ(zz_subexpressionIDtoBB(2)->occurrenceCount, 1);
    /* a rescan of an unchanged chain enters nothing again */
    ArrayManager* again = newArray(1000);
    scanILmanager(makeAnalyzeILlist(), again);
    // An empty result with the count still at 2 shows that the rescan neither enters a pair again
    // nor counts it twice.
    EXPECT_EQ(again->last, -1);
    EXPECT_EQ(zz_subexpressionIDtoBB(0)->occurrenceCount, 2);
    freeKillManager();
    freeSubexpressionID();
    freeAddManager();
    freeStaticInfoCarry();
}


/* t1 + t2 + t3 built by hand, with the leaves in the plain list. */
ILmanager* hand_sum(EngineWalkTest* t, int32_t type = IL_TYPE_SUM, int inverse_from = 4)
{
    ILmanager* m = zz_newILmanager(nullptr, type);
    auto* chain = (ChainBody*)m->body;
    // The leaves made below are new nodes, not those inside this tree; the two sets agree only in
    // their Objects.
    chain->node = t->op(IL_ADD, t->op(IL_ADD, t->v(1), t->v(2)), t->v(3));
    for (int i = 1; i <= 3; ++i) {
        ILmanager* leaf = zz_newILmanager(m, IL_TYPE_LEAF);
        ((LeafBody*)leaf->body)->node = t->v(i);
        // Leaves numbered inverse_from and up go to the inverse list: 4 leaves all three plain, 3
        // makes t1 + t2 - t3, and 1 puts all of them on the inverse side.
        zz_addLink(i < inverse_from ? chain->plain : chain->inverse, leaf);
    }
    return m;
}

TEST_F(EngineWalkTest, TheGreedyChoiceGivesEachLeafToTheHeaviestCandidate)
{
    /* heaviest first: {t1,t2}, {t2,t3}, {t1,t3}; the first takes t1 and t2,
     * the other two need one of them and are rejected; a pair whose leaf is
     * not on its side is rejected too */
    ILmanager* m = hand_sum(this);
    auto* chain = (ChainBody*)m->body;
    ILNode* leaf[4] = {nullptr, getOpNode((ILmanager*)chain->plain->head->object),
                       getOpNode((ILmanager*)chain->plain->head->next->object),
                       getOpNode((ILmanager*)chain->plain->tail->object)};
    struct {
        const char* name;
        std::vector<Candidate*> by_weight;
        std::string rejected, left;
    } cases[] = {
        {"pairs", {newCandidate(leaf[1], leaf[2], 0, 0), newCandidate(leaf[2], leaf[3], 0, 0),
                   newCandidate(leaf[1], leaf[3], 0, 0)}, "{t2,t3} {t1,t3}", "t3"},
        {"disjoint after the first", {newCandidate(leaf[2], leaf[3], 0, 0), newCandidate(leaf[1], leaf[2], 0, 0)},
         "{t1,t2}", "t1"},
        {"a side that has not the leaf", {newCandidate(leaf[1], leaf[2], 0, 1), newCandidate(leaf[1], leaf[3], 0, 0)},
         "{t1,-t2}", "t2"},
    };
    for (auto& c : cases) {
        ArrayManager* a = newArray(99);
        for (size_t i = 0; i < c.by_weight.size(); ++i)
            writeArray(a, (int32_t)i, c.by_weight[i]);
        // The choice takes terms out of the lists it is given, so it works on copies; the chain
        // must keep all three leaves for the next row.
        LinkManager* plain = makeCopyLink(chain->plain);
        LinkManager* inverse = makeCopyLink(chain->inverse);
        // Second row: {t2,t3} takes both its leaves; {t1,t2} then takes t1, fails to find t2 and
        // has to put t1 back, so t1 is left. Third row: {t1,-t2} looks for t2 on the inverse side,
        // fails and returns t1, so that {t1,t3} can still take it and t2 is left.
        pickDuplicateCandidate(a, plain, inverse);
        std::string got;
        // A kept candidate's entry reads as null afterwards, so the entries that can still be
        // printed are the rejected ones.
        for (int32_t i = 0; i <= a->last; ++i)
            if (auto* k = (const Candidate*)retrieveArray(a, i))
                got += (got.empty() ? "" : " ") + text(k);
        EXPECT_EQ(got, c.rejected) << c.name;
        /* the leaves no kept candidate took, a rejected pair's first one
         * given back */
        EXPECT_EQ(terms(plain), c.left) << c.name;
        EXPECT_EQ(sizeOfLink(inverse), 0) << c.name;
    }
}

TEST_F(EngineWalkTest, TheTemporaryHoldsTheFormMostOccurrencesHave)
{
    newSubexpressionID();
    /* three occurrences, of which one (minority) or two (majority) carry
     * the minus */
    BBmanager* few = newBBmanager();
    few->occurrenceCount = 3;
    few->minusCount = 1;
    BBmanager* most = newBBmanager();
    most->occurrenceCount = 3;
    most->minusCount = 2;
    // The number leads back to the counts: 1 minus in 3 occurrences is a minority, 2 in 3 is not.
    const int32_t minority = newSubexpressionNumber(few);
    const int32_t majority = newSubexpressionNumber(most);
    EXPECT_TRUE(minusIsMinority(minority));
    EXPECT_FALSE(minusIsMinority(majority));
    struct {
        int32_t type, pattern, number;
        int kind;             /* of the computation */
        bool first_first;     /* its first operand is the candidate's first */
        bool temporary_plain; /* the temporary joins the plain terms */
    } cases[] = {
        {IL_TYPE_SUM, 0, minority, IL_ADD, true, true},  {IL_TYPE_SUM, 3, minority, IL_ADD, true, false},
        {IL_TYPE_SUM, 1, minority, IL_SUB, true, true},  {IL_TYPE_SUM, 2, minority, IL_SUB, true, false},
        {IL_TYPE_SUM, 1, majority, IL_SUB, false, false}, {IL_TYPE_SUM, 2, majority, IL_SUB, false, true},
        {IL_TYPE_PRODUCT, 0, minority, IL_MUL, true, true}, {IL_TYPE_PRODUCT, 1, minority, IL_DIV, true, true},
        {IL_TYPE_MAX, 0, minority, IL_MAX, true, true},   {IL_TYPE_MIN, 0, minority, IL_MIN, true, true},
    };
    // For a sum, patterns 0 to 3 are a + b, a - b, -a + b and -a - b. The computation and the side
    // its temporary joins must together keep the value. With a = 5 and b = 2, pattern 1 is 3: in
    // the minority case the temporary is 5 - 2 = 3 and is added, in the majority case it is 2 - 5
    // = -3 and is subtracted.
    for (auto c : cases) {
        ILmanager* m = hand_sum(this, c.type);
        ILNode* a = v(7);
        ILNode* b = v(8);
        ILNode* n = makeSubexpression(a, b, c.pattern, m, c.number);
        const std::string name = "type " + std::to_string(c.type) + " pattern " + std::to_string(c.pattern);
        EXPECT_EQ(IL_Kind(n), c.kind) << name;
        EXPECT_EQ(IL_Op(n, 1), c.first_first ? a : b) << name;
        EXPECT_EQ(IL_Op(n, 2), c.first_first ? b : a) << name;
        ILmanager* tmp = zz_newILmanager(m, IL_TYPE_LEAF);
        // Pattern and number have to be the ones given to makeSubexpression; with others the
        // operand order and the side could disagree and turn the sign.
        insertTmpILmanager(m, tmp, c.pattern, c.number);
        auto* chain = (ChainBody*)m->body;
        EXPECT_EQ((c.temporary_plain ? chain->plain : chain->inverse)->tail->object, tmp) << name;
    }
    freeSubexpressionID();
}

TEST_F(EngineWalkTest, AChainIsRebuiltFromItsTermLists)
{
    /* plain terms only: a left-deep sum; plain and inverse: their
     * difference; inverse only: its negation; the operation node becomes
     * the chain's */
    struct {
        int inverse_from;
        const char* shape;
    } cases[] = {{4, "((t1 + t2) + t3)"}, {3, "((t1 + t2) - t3)"}, {1, "-((t1 + t2) + t3)"}};
    for (auto c : cases) {
        ILmanager* m = hand_sum(this, IL_TYPE_SUM, c.inverse_from);
        for (LinkManager* side : {((ChainBody*)m->body)->plain, ((ChainBody*)m->body)->inverse})
            for (LinkElement* e = side->head; e; e = e->next)
                IL_SetParent(getOpNode((ILmanager*)e->object), nullptr);
        ILNode* top = assembleSubexpression(m);
        std::function<std::string(const ILNode*)> show = [&](const ILNode* n) -> std::string {
            switch (IL_Kind(n)) {
            case IL_ADD: return "(" + show(IL_Op(n, 1)) + " + " + show(IL_Op(n, 2)) + ")";
            case IL_SUB: return "(" + show(IL_Op(n, 1)) + " - " + show(IL_Op(n, 2)) + ")";
            case IL_MINUS: return "-" + show(IL_Op(n, 1));
            default: return "t" + std::to_string(Get_Object_Of_Node(n)->ObjectNo);
            }
        };
        EXPECT_EQ(show(top), c.shape);
        // The manager's node has to follow the rebuilt tree, or a later getOpNode would return
        // something other than the chain's current expression.
        EXPECT_EQ(getOpNode(m), top);
    }
}


TEST_F(EngineWalkTest, MoreAssignmentsThanRewrittenOccurrencesTakeCopiesOfTheFirst)
{
    /* two computations detached, four assignments to make: the two come
     * back last first, then fresh copies of the first one pushed */
    SubtreeStack* stack = newSubtreeStack();
    ILNode* first = op(IL_MUL, v(1), v(2));
    ILNode* second = op(IL_MUL, v(1), v(2));
    pushSubtreeStack(stack, first);
    pushSubtreeStack(stack, second);
    EXPECT_EQ(popSubTreeStack(stack), second);
    EXPECT_EQ(popSubTreeStack(stack), first);
    for (int i = 0; i < 2; ++i) {
        // The stack is empty by now, so each further pop must give a whole copy, operands
        // included; an operand node shared with the first would have two parents.
        ILNode* copy = popSubTreeStack(stack);
        EXPECT_NE(copy, first);
        EXPECT_EQ(IL_Kind(copy), IL_MUL);
        EXPECT_NE(IL_Op(copy, 1), IL_Op(first, 1));
        EXPECT_EQ(IL_Kind(IL_Op(copy, 2)), IL_OPT_TEMP);
    }
    /* what is still stacked at the end waits on the delete list */
    deleteILlist = newLinkManager(nullptr);
    ILNode* left = op(IL_ADD, v(1), v(3));
    pushSubtreeStack(stack, left);
    moveSubtreeToDeleteList(stack);
    ASSERT_NE(deleteILlist->head, nullptr);
    EXPECT_EQ(deleteILlist->head->object, left);
    EXPECT_EQ(deleteILlist->head, deleteILlist->tail);
    deleteILlist = nullptr;
}

using EngineWalkDeathTest = EngineWalkTest;

TEST_F(EngineWalkDeathTest, StaticArrayPool)
{
    EXPECT_DEATH(popStaticArray(16), "mopt popStaticArray : invalid size\\.");
    ArrayManager* a = popStaticArray(15);
    ArrayManager* b = popStaticArray(15);
    EXPECT_NE(a, b);
    // Size 15 has two arrays: both can be out at once, and a third request ends the run. The dying
    // call happens in a child process, so the pool here is unchanged by it.
    EXPECT_DEATH(popStaticArray(15), "mopt popStaticArray : array is using\\.");
    pushStaticArray(a);
    pushStaticArray(b);
    EXPECT_DEATH(pushStaticArray(b), "mopt pushStaticArray : array is not using\\.");
}

TEST_F(EngineWalkDeathTest, CandidatesWeighByOccurrencesOrByTheComputationsRemoved)
{
    newSubexpressionID();
    const int32_t saved = opt_mopt_pre_level;
    BBmanager* counted = newBBmanager(); /* no weight yet */
    counted->occurrenceCount = 3;
    BBmanager* weighed = newBBmanager();
    weighed->occurrenceCount = 5;
    weighed->weight = 2;
    Candidate* pair = newCandidate(v(1), v(2), 0, 0);
    // pair and single get different numbers, 0 and 1, for the same BBmanager, so they share its
    // counts and only their form or their number can order them.
    pair->num = newSubexpressionNumber(counted);
    Candidate* single = newCandidate(v(3), nullptr, 1, 0);
    single->num = newSubexpressionNumber(counted);
    Candidate* later = newCandidate(v(1), v(3), 0, 0);
    later->num = newSubexpressionNumber(weighed);
    opt_mopt_pre_level = 1;
    // Level 1 weighs by occurrences, 3 * 100 for a pair; a candidate without a second operand uses
    // opt_mopt_weight_inverse in place of 100, which must not be above 100 for the pair to sort
    // first.
    EXPECT_EQ(getCandidateWeight(pair), 300);
    EXPECT_EQ(getCandidateWeight(single), 3 * opt_mopt_weight_inverse);
    EXPECT_EQ(candidateWeightComp(pair, single), -1); /* heavier first */
    // later already carries a weight, which level 1 does not accept; level 2 is the opposite and
    // needs one, giving 2 * 100 = 200 whatever the 5 occurrences.
    EXPECT_DEATH(getCandidateWeight(later), "mopt getCandidateWeight : inconsistent weight mode\\.");
    opt_mopt_pre_level = 2;
    EXPECT_EQ(getCandidateWeight(later), 200);
    EXPECT_DEATH(getCandidateWeight(pair), "mopt getCandidateWeight: invalid weight data\\.");
    opt_mopt_pre_level = 0;
    EXPECT_EQ(candidateWeightComp(pair, single), -1); /* equal weights: the smaller number */
    EXPECT_EQ(candidateWeightComp(single, pair), 1);
    opt_mopt_pre_level = 3;
    EXPECT_DEATH(getCandidateWeight(pair), "mopt getCandidateWeight : invalid level\\.");
    // This fixture's TearDown restores the permutation level but not this option, so it is put
    // back by hand.
    opt_mopt_pre_level = saved;
    freeSubexpressionID();
}

} // namespace

namespace {

/* A pointer-typed node of the kind (a CONST of the address 0x100 as its
 * dictionary constant). */
ILNode* pointer_node(int kind)
{
    ILNode* n = IL_NewNode(kind);
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_POINTER) | TYPECODE_IS_POINTER;
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    if (kind == IL_CONST)
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_UNSIGNED_INT_4, 0x100, 0));
    return n;
}

} // namespace

/* A pointer constant as the base of an access whose displacement no 16-bit
 * field holds is no leaf of a subexpression under
 * partial_redundancy_prohibit_struct_const_base: an element's displacement,
 * a member's location and displacement; through a pointer conversion too.
 * Within the range, as another operand, or without the option it is one. */
TEST_F(EngineWalkTest, AFarStructureConstantBaseIsNoLeafUnderTheOption)
{
    DictSymbol member{};
    struct Case {
        const char* what;
        int access;
        int32_t location, displacement;
        bool through_conv, as_base;
        int32_t expected;
    } const cases[] = {
        {"element far", IL_BYTE_INDEX, 0, 40000, false, true, IL_TYPE_NONE},
        {"element at the edge", IL_BYTE_INDEX, 0, 32767, false, true, IL_TYPE_LEAF},
        {"element below", IL_BYTE_INDEX, 0, -32769, false, true, IL_TYPE_NONE},
        {"element at the low edge", IL_BYTE_INDEX, 0, -32768, false, true, IL_TYPE_LEAF},
        {"element far through a conversion", IL_BYTE_INDEX, 0, 40000, true, true, IL_TYPE_NONE},
        {"the index, not the base", IL_BYTE_INDEX, 0, 40000, false, false, IL_TYPE_LEAF},
        {"member far", IL_INDIRECT, 32760, 8, false, true, IL_TYPE_NONE},
        {"member near", IL_INDIRECT, 32700, 8, false, true, IL_TYPE_LEAF},
    };
    for (const Case& c : cases) {
        ILNode* k = pointer_node(IL_CONST);
        ILNode* base = k;
        if (c.through_conv) {
            base = pointer_node(IL_CONV);
            IL_SetOp(base, 1, k);
            IL_SetParent(k, base);
        }
        // A member access has its location in the symbol of its second operand, and the limit
        // applies to location plus displacement: 32760 + 8 = 32768 is one past 32767, while 32700
        // + 8 = 32708 fits.
        ILNode* other = c.access == IL_INDIRECT ? IL_NewNode(IL_ID) : v(1);
        if (c.access == IL_INDIRECT) {
            member.Location = c.location;
            IL_SetWordPtr(other, IL_WORD_SYMBOL, &member);
        }
        // op() sets the parent links, and these matter here: getILtype is given k alone and can
        // learn about the access only by going up from it, past the conversion if there is one.
        ILNode* access = c.as_base ? op(c.access, base, other) : op(c.access, other, base);
        IL_SetWord32(access, IL_WORD_BYTE, c.displacement);
        opt_mopt_partial_redundancy_prohibit_struct_const_base = 1;
        // The same tree is asked about twice, so the option alone accounts for the difference.
        EXPECT_EQ(getILtype(k), c.expected) << c.what;
        opt_mopt_partial_redundancy_prohibit_struct_const_base = 0;
        EXPECT_EQ(getILtype(k), IL_TYPE_LEAF) << c.what << ", the option off";
    }
}
