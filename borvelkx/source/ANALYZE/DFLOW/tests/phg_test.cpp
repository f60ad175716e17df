/* The inclusion query of the predicate hierarchy graph, the query through
 * the options, and the node and relation dumps. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ANALYZE/DFLOW/phg.h"
#include "Option/kx_option.h"

namespace {

/* ROOT R; q under R; a condition c under q with the two arms p1 and p2,
 * joined again in j; the conditions d1 and d2 under R with the predicates
 * x1 and x2, joined in k; a condition g under R guarded by q with pg. */
struct PhgFixture : testing::Test {
    // Own every node and list cell a test makes; the graph itself holds plain pointers, and
    // TearDown frees through these two vectors.
    std::vector<PHGNode*> nodes;
    std::vector<PHGNodeList*> cells;
    PHGNode *R, *q, *c, *p1, *p2, *j, *d1, *d2, *x1, *x2, *k, *g, *pg;

    // Number and index are both the count of nodes made before this one, and Next links the nodes
    // in creation order. The dumps below expect these numbers, so a node added in the middle of
    // SetUp shifts all the later ones.
    PHGNode* node(int32_t type)
    {
        auto* n = new PHGNode{};
        n->Type = type;
        n->NodeNo = (int32_t)nodes.size();
        n->PredIndex = (int32_t)nodes.size();
        if (!nodes.empty())
            nodes.back()->Next = n;
        nodes.push_back(n);
        return n;
    }
    PHGNodeList* list(std::initializer_list<PHGNode*> of)
    {
        PHGNodeList* head = nullptr;
        // Building from the back keeps the order of the initializer: {p1, p2} becomes a list with
        // p1 at its head.
        for (auto it = std::rbegin(of); it != std::rend(of); ++it) {
            cells.push_back(new PHGNodeList{head, *it});
            head = cells.back();
        }
        return head;
    }
    // A predicate takes a list of parents because it can be a join; a condition has a single
    // Parent.
    PHGNode* pred(std::initializer_list<PHGNode*> parents)
    {
        PHGNode* n = node(PHG_PRED);
        n->Parents = list(parents);
        return n;
    }
    PHGNode* cond(PHGNode* parent)
    {
        PHGNode* n = node(PHG_COND);
        n->Parent = parent;
        return n;
    }
    void SetUp() override
    {
        R = node(PHG_ROOT);
        q = pred({R});
        c = cond(q);
        p1 = pred({c});
        p2 = pred({c});
        j = pred({p1, p2});
        d1 = cond(R);
        d2 = cond(R);
        x1 = pred({d1});
        x2 = pred({d2});
        k = pred({x1, x2});
        g = cond(R);
        // The guard is a second way up: g hangs directly under R, so only this link leads from pg
        // to q.
        g->Predicate = q;
        pg = pred({g});
        R->Children = list({q});
        // Counted after the last node is made, which gives 13 (numbers 0 to 12).
        R->NumOfNodes = (int32_t)nodes.size();
        c->Child = p1;
        PHG_FunctionNodes = R;
        PHG_CurrentRoot = R;
    }
    void TearDown() override
    {
        // The globals are cleared first so that they do not point at freed nodes.
        PHG_FunctionNodes = PHG_CurrentRoot = nullptr;
        for (PHGNode* n : nodes)
            delete n;
        for (PHGNodeList* l : cells)
            delete l;
    }
    // The text and size of a memory stream are dependable only after a flush or close, so the
    // string is made after fclose. The buffer is malloc'd and belongs to the caller.
    static std::string captured(void (*dump)(FILE*, const PHGNode*), const PHGNode* n)
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&text, &size);
        dump(f, n);
        std::fclose(f);
        std::string s(text, size);
        std::free(text);
        return s;
    }
};

} // namespace

// PHG(a, b) asks whether a is included in b. Both parents of j hang under c, so the step up from j
// is c and q follows; the parents of k hang under d1 and d2, so k has no single step up, yet it is
// still in the root.
TEST_F(PhgFixture, Inclusion)
{
    const struct {
        const char* what;
        PHGNode* PhgFixture::*a;
        PHGNode* PhgFixture::*b;
        int expected;
    } cases[] = {
        {"a predicate in itself", &PhgFixture::q, &PhgFixture::q, 1},
        {"every node in the root", &PhgFixture::q, &PhgFixture::R, 1},
        {"the root in itself", &PhgFixture::R, &PhgFixture::R, 1},
        {"an arm in the predicate above its condition", &PhgFixture::p1, &PhgFixture::q, 1},
        {"never upwards the other way", &PhgFixture::q, &PhgFixture::p1, 0},
        {"two arms joined: in their condition", &PhgFixture::j, &PhgFixture::c, 1},
        {"two arms joined: in what is above", &PhgFixture::j, &PhgFixture::q, 1},
        {"two arms joined: not in one arm", &PhgFixture::j, &PhgFixture::p1, 0},
        {"under two conditions: in itself", &PhgFixture::k, &PhgFixture::k, 1},
        {"under two conditions: in the root", &PhgFixture::k, &PhgFixture::R, 1},
        {"under two conditions: not in a parent", &PhgFixture::k, &PhgFixture::x1, 0},
        {"under two conditions: not in a condition", &PhgFixture::k, &PhgFixture::d1, 0},
        {"through the guard of a condition", &PhgFixture::pg, &PhgFixture::q, 1},
        {"not through an unrelated guard", &PhgFixture::pg, &PhgFixture::p1, 0},
    };
    for (const auto& t : cases)
        EXPECT_EQ(PHG(this->*t.a, this->*t.b), t.expected) << t.what;
    EXPECT_EQ(PHG_Up(k), nullptr);
    EXPECT_EQ(PHG_Up(j), c);
    // A node type that the lookup of a single parent does not accept stops the program; TearDown
    // frees this extra node with the others.
    node(7);
    PHGNode* parent = nullptr;
    EXPECT_DEATH(PHG_SingleParent(nodes.back(), &parent), "");
}

/* The query answers only under dflow,predicate (and predicate_exclusion,
 * on by default), and writes each answer to PredRelation when asked. */
TEST_F(PhgFixture, IncludedPredicateThroughTheOptions)
{
    // Relies on dflow,predicate being off at the start: the same pair gives 1 once it is on.
    EXPECT_EQ(Is_Included_Predicate(p1, q), 0);
    opt_dflow_predicate = 1;
    EXPECT_DEATH(Is_Included_Predicate(p1, nullptr), "");
    char dir[] = "/tmp/phg_relationXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    char* here = getcwd(nullptr, 0);
    // PredRelation is opened by a relative name, so the test works in a fresh directory of its own
    // and returns to the old one at the end.
    ASSERT_EQ(chdir(dir), 0);
    opt_dflow_dump_predicate_relation = 1;
    EXPECT_EQ(Is_Included_Predicate(p1, q), 1);
    EXPECT_EQ(Is_Included_Predicate(q, p1), 0);
    // The dump is still on here, but a query stopped by this option writes no line: three queries
    // are made with the dump on and two lines are expected.
    opt_dflow_predicate_exclusion = 0;
    EXPECT_EQ(Is_Included_Predicate(p1, q), 0);
    opt_dflow_predicate_exclusion = 1;
    opt_dflow_dump_predicate_relation = 0;
    opt_dflow_predicate = 0;
    // The answers may still sit in the stream's buffer; without the flush the read below could
    // miss them.
    std::fflush(PHG_OpenRelationFile());
    std::ifstream in("PredRelation");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file has to go before rmdir, which removes only an empty directory.
    std::remove("PredRelation");
    ASSERT_EQ(chdir(here), 0);
    std::free(here);
    rmdir(dir);
    // [3] is p1 and [1] is q, so the second line is the same pair asked the other way round.
    EXPECT_EQ(text, "Predicate Relation: INCLUSION\t() [3]\t() [1]\tTRUE\n"
                    "Predicate Relation: INCLUSION\t() [1]\t() [3]\tFALSE\n");
}

TEST_F(PhgFixture, NodeDumps)
{
    EXPECT_EQ(captured(PHG_DumpNode, R), "(0) ROOT\n  NumOfNodes: 13\tNumOfPreds: 0\n  Child:(1)    \n");
    // Set only for this dump, to bring out the negation mark and the complement, node 10.
    j->Negated = 1;
    j->Complement = k;
    EXPECT_EQ(captured(PHG_DumpNode, j), "(5) PRED [5]\n  Object: (!) [5]\n  DefPoint: 0x0\tComplement: (10) [10]\n"
                                         "  Parent:(3)    (4)    \tChild:\n");
    EXPECT_EQ(captured(PHG_DumpNode, g), "(11) COND\n  CondExp: NULL\tCompCond: \n  Predicate:(1) () [1]"
                                         "\tParent: (0)\tChild: (0)\n");
    // A null predicate is printed as NULL, while the inclusion query above dies on one.
    EXPECT_EQ(captured(PHG_DumpPredicate, nullptr), "NULL");
}
