/* The IL walk and the candidates of a chain on statements built by hand:
 * how sums are flattened and which pairs of their leaves are offered. */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "MOPT/engine_ilmanager.h"
#include "MOPT/engine_memory.h"
#include "MOPT/engine_table.h"
#include "Option/kx_option.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"

namespace {

struct EngineWalkTest : IrFixture {
    std::deque<RefPoint> points;
    std::deque<Object> objects;
    int32_t saved_level = 0;

    void SetUp() override
    {
        IrFixture::SetUp();
        MoptEngine::initialMemoryBlock();
        newStaticArray();
        ILmanagerList = newLinkManager(pointerMatchFunc);
        ILwalkManagerCount = 0;
        saved_level = opt_mopt_permutation_level;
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
        while ((int)objects.size() <= number) {
            objects.push_back(Object{});
            objects.back().AnalysisLevel = FULL_DEPENDENCE;
            objects.back().ObjectNo = (int32_t)objects.size() - 1;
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
    EXPECT_EQ(sizeOfLink(ILmanagerList), 1);
}

TEST_F(EngineWalkTest, ADifferenceOfADifferenceChangesSides)
{
    /* x = t1 - (t2 - t3) */
    ILwalk(assign(op(IL_SUB, v(1), op(IL_SUB, v(2), v(3)))), nullptr);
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
        clearLink(ILmanagerList);
        ILNode* value = std::string(c.name).rfind("t3 +", 0) == 0 ? op(IL_ADD, v(3), op(IL_ADD, v(2), v(1)))
                                                                   : op(c.kind_outer, op(c.kind_inner, v(1), v(2)), v(3));
        ILwalk(assign(value), nullptr);
        ChainBody* chain = root_chain();
        ArrayManager* plain = collectLeafOperands(chain->plain);
        ArrayManager* inverse = collectLeafOperands(chain->inverse);
        ArrayManager* cands = makePairCandidates(IL_TYPE_SUM, plain, inverse);
        ASSERT_NE(cands, nullptr) << c.name;
        std::string got;
        for (int32_t i = 0; i <= cands->last; ++i)
            got += (i ? " " : "") + text((const Candidate*)retrieveArray(cands, i));
        EXPECT_EQ(got, c.candidates) << c.name;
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
    /* x = (1000 + 2000 + 3000) * (2000 + 1000): the product has no leaf
     * terms, its two sums four pairs, one of them twice */
    ILNode* first = assign(op(IL_MUL, op(IL_ADD, op(IL_ADD, k(1000), k(2000)), k(3000)), op(IL_ADD, k(2000), k(1000))));
    BBlock_InsertStmt(nullptr, first, pro, 0);
    ILwalk(first, nullptr);
    ArrayManager* found = newArray(1000);
    scanILmanager(makeAnalyzeILlist(), found);
    ASSERT_EQ(found->last, 2); /* {1000,2000}, {1000,3000}, {2000,3000} */
    EXPECT_EQ(zz_subexpressionIDtoBB(0)->occurrenceCount, 2);
    EXPECT_EQ(zz_subexpressionIDtoBB(1)->occurrenceCount, 1);
    EXPECT_EQ(zz_subexpressionIDtoBB(2)->occurrenceCount, 1);
    /* a rescan of an unchanged chain enters nothing again */
    ArrayManager* again = newArray(1000);
    scanILmanager(makeAnalyzeILlist(), again);
    EXPECT_EQ(again->last, -1);
    EXPECT_EQ(zz_subexpressionIDtoBB(0)->occurrenceCount, 2);
    freeKillManager();
    freeSubexpressionID();
    freeAddManager();
    freeStaticInfoCarry();
}

using EngineWalkDeathTest = EngineWalkTest;

TEST_F(EngineWalkDeathTest, StaticArrayPool)
{
    EXPECT_DEATH(popStaticArray(16), "mopt popStaticArray : invalid size\\.");
    ArrayManager* a = popStaticArray(15);
    ArrayManager* b = popStaticArray(15);
    EXPECT_NE(a, b);
    EXPECT_DEATH(popStaticArray(15), "mopt popStaticArray : array is using\\.");
    pushStaticArray(a);
    pushStaticArray(b);
    EXPECT_DEATH(pushStaticArray(b), "mopt pushStaticArray : array is not using\\.");
}

} // namespace
