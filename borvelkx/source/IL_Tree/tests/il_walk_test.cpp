#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"

namespace {

using WalkTest = IrFixture;

std::vector<ILNode*> g_order;
void record(ILNode* n) { g_order.push_back(n); }

/* MINUS(ADD(ID, list(CONST, TEMP, CONV(ID)))) and a ternary beside it, under
 * a list: every shape the walks tell apart. */
ILNode* mixed_tree()
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, IL_NewNode(IL_CONST));
    IL_ListAppend(list, IL_NewNode(IL_TEMP));
    IL_ListAppend(list, IrFixture::unary(IL_CONV, IL_NewNode(IL_ID)));
    ILNode* top = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(top, IrFixture::unary(IL_MINUS, IrFixture::binary(IL_ADD, IL_NewNode(IL_ID), list)));
    ILNode* cond = IL_NewNode(IL_BIT_INDEX);
    for (int i = 1; i <= 3; ++i) {
        ILNode* op = IL_NewNode(IL_TEMP);
        IL_SetOp(cond, i, op);
        IL_SetParent(op, cond);
    }
    IL_ListAppend(top, cond);
    return top;
}

TEST_F(WalkTest, VisitsTheNodesInTheOrderOfTheTreeWalks)
{
    ILNode* t = mixed_tree();
    ASSERT_EQ(IL_Shape(IL_ListFirst(t)), IL_SHAPE_UNARY);
    ASSERT_EQ(IL_Shape(IL_ListLast(t)), IL_SHAPE_TERNARY);
    struct Case {
        const char* name;
        void (*old_walk)(ILNode*, ILVisitor);
        void (*new_walk)(ILNode*, std::vector<ILNode*>*);
    } cases[] = {
        {"pre", IL_WalkTreePreOrder,
         [](ILNode* r, std::vector<ILNode*>* v) { IL_VisitPreOrder(r, [&](ILNode* n) { v->push_back(n); }); }},
        {"post", IL_WalkTreePostOrder,
         [](ILNode* r, std::vector<ILNode*>* v) { IL_VisitPostOrder(r, [&](ILNode* n) { v->push_back(n); }); }},
        {"any", IL_WalkTreePreOrder, [](ILNode* r, std::vector<ILNode*>* v) {
             IL_AnyNode(r, [&](const ILNode* n) {
                 v->push_back(const_cast<ILNode*>(n));
                 return false;
             });
         }},
    };
    for (const Case& c : cases) {
        g_order.clear();
        c.old_walk(t, record);
        std::vector<ILNode*> got;
        c.new_walk(t, &got);
        EXPECT_EQ(got.size(), 13u) << c.name;
        EXPECT_EQ(got, g_order) << c.name;
    }
}

TEST_F(WalkTest, ChildrenAreOperandsOrElementsAndAnyStopsAtTheFirst)
{
    ILNode* t = mixed_tree();
    ILNode* neg = IL_ListFirst(t);
    ILNode* add = IL_Op(neg, 1);
    ILNode* list = IL_Op(add, 2);
    struct Case {
        ILNode* node;
        std::vector<ILNode*> children;
    } cases[] = {
        {neg, {add}},
        {add, {IL_Op(add, 1), list}},
        {list, {IL_ListFirst(list), IL_NextElement(IL_ListFirst(list)), IL_ListLast(list)}},
        {IL_ListLast(t), {IL_Op(IL_ListLast(t), 1), IL_Op(IL_ListLast(t), 2), IL_Op(IL_ListLast(t), 3)}},
        {IL_Op(add, 1), {}},
    };
    for (const Case& c : cases) {
        std::vector<ILNode*> got;
        IL_ForEachChild(c.node, [&](ILNode* n) { got.push_back(n); });
        EXPECT_EQ(got, c.children) << IL_KindName(IL_Kind(c.node));
        std::vector<ILNode*> reversed;
        IL_ForEachChildRightToLeft(c.node, [&](ILNode* n) { reversed.push_back(n); });
        if (IL_Shape(c.node) != IL_SHAPE_LIST) std::reverse(got.begin(), got.end());
        EXPECT_EQ(reversed, got) << IL_KindName(IL_Kind(c.node));
        std::vector<ILNode*> at;
        std::vector<int> operands, numbered;
        IL_ForEachChildAt(c.node, [&](ILNode* n, int operand) {
            at.push_back(n);
            operands.push_back(operand);
        });
        for (size_t i = 0; i < c.children.size(); ++i)
            numbered.push_back(IL_Shape(c.node) == IL_SHAPE_LIST ? 0 : (int)i + 1);
        EXPECT_EQ(at, c.children) << IL_KindName(IL_Kind(c.node));
        EXPECT_EQ(operands, numbered) << IL_KindName(IL_Kind(c.node));
        int asked = 0;
        const bool found = IL_AnyChild(c.node, [&](const ILNode*) { return ++asked == 2; });
        EXPECT_EQ(found, c.children.size() >= 2);
        EXPECT_EQ(asked, c.children.size() >= 2 ? 2 : (int)c.children.size());
    }
    EXPECT_TRUE(IL_AnyNode(t, [](const ILNode* n) { return IL_Kind(n) == IL_CONV; }));
    EXPECT_FALSE(IL_AnyNode(t, [](const ILNode* n) { return IL_Kind(n) == IL_MUL; }));
    EXPECT_FALSE(IL_AnyNode(nullptr, [](const ILNode*) { return true; }));
}

TEST_F(WalkTest, AVisitorMayFreeTheElementItIsGiven)
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    for (int i = 0; i < 3; ++i)
        IL_ListAppend(list, IL_NewNode(IL_TEMP));
    int freed = 0;
    IL_ForEachChild(list, [&](ILNode* e) {
        IL_FreeTree(e);
        ++freed;
    });
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(IL_ListFirst(list), nullptr);
}

TEST_F(WalkTest, PairsWalkTwoTreesSideBySide)
{
    ILNode* a = mixed_tree();
    ILNode* b = mixed_tree();
    ILNode* shorter = mixed_tree();
    IL_FreeTree(IL_ListLast(IL_Op(IL_Op(IL_ListFirst(shorter), 1), 2)));
    const auto same = [](const ILNode* x, const ILNode* y) {
        const auto walk = [](const auto& self, const ILNode* p, const ILNode* q) -> bool {
            if (!p || !q)
                return p == q;
            return IL_Kind(p) == IL_Kind(q) && IL_AllChildPairs(p, q, [&](const ILNode* m, const ILNode* n) {
                       return self(self, m, n);
                   });
        };
        return walk(walk, x, y);
    };
    EXPECT_TRUE(same(a, b));
    /* a list one element short, and a list one element long */
    EXPECT_FALSE(same(a, shorter));
    EXPECT_FALSE(same(shorter, a));
    /* the first differing pair ends the walk */
    int asked = 0;
    EXPECT_FALSE(IL_AllChildPairs(IL_ListLast(a), IL_ListLast(b), [&](const ILNode*, const ILNode*) {
        return ++asked < 2;
    }));
    EXPECT_EQ(asked, 2);
    /* a leaf has no pairs; a pair's visitor may free the second list's element */
    EXPECT_TRUE(IL_AllChildPairs(IL_Op(IL_Op(IL_ListFirst(a), 1), 1), nullptr,
                                 [](const ILNode*, const ILNode*) { return false; }));
    int freed = 0;
    EXPECT_TRUE(IL_AllChildPairs(a, b, [&](ILNode*, ILNode* y) {
        IL_FreeTree(y);
        return ++freed > 0;
    }));
    EXPECT_EQ(freed, 2);
}

/* The other orders, on every shape: a child walk in reverse, right to left
 * with the operand numbers, up to the list's last, and child k by number. */
TEST_F(WalkTest, TheOtherOrdersOfTheChildren)
{
    ILNode* t = mixed_tree();
    ILNode* neg = IL_ListFirst(t);
    ILNode* add = IL_Op(neg, 1);
    ILNode* list = IL_Op(add, 2);
    ILNode* cond = IL_ListLast(t);
    ILNode* e1 = IL_ListFirst(list);
    ILNode* e2 = IL_NextElement(e1);
    ILNode* e3 = IL_ListLast(list);
    ILNode* id = IL_Op(add, 1);
    struct Case {
        const char* name;
        ILNode* node;
        std::vector<ILNode*> reverse;       /* IL_ForEachChildReverse */
        std::vector<int> right_to_left;     /* operand numbers, IL_ForEachChildAtRightToLeft */
        std::vector<ILNode*> nth;           /* IL_NthChild 1, 2, 3, 4 */
    } cases[] = {
        {"unary", neg, {add}, {1}, {add, nullptr, nullptr, nullptr}},
        {"binary", add, {list, id}, {2, 1}, {id, list, nullptr, nullptr}},
        {"ternary", cond, {IL_Op(cond, 3), IL_Op(cond, 2), IL_Op(cond, 1)}, {3, 2, 1},
         {IL_Op(cond, 1), IL_Op(cond, 2), IL_Op(cond, 3), nullptr}},
        {"list", list, {e3, e2, e1}, {0, 0, 0}, {e1, e2, e3, nullptr}},
        {"leaf", id, {}, {}, {nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        std::vector<ILNode*> got;
        IL_ForEachChildReverse(c.node, [&](ILNode* n) { got.push_back(n); });
        EXPECT_EQ(got, c.reverse) << c.name;
        std::vector<ILNode*> children;
        std::vector<int> operands;
        IL_ForEachChildAtRightToLeft(c.node, [&](ILNode* n, int operand) {
            children.push_back(n);
            operands.push_back(operand);
        });
        EXPECT_EQ(operands, c.right_to_left) << c.name;
        if (!IL_IsList(c.node)) {
            EXPECT_EQ(children, c.reverse) << c.name;
        }
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(IL_NthChild(c.node, k), c.nth[k - 1]) << c.name << " child " << k;
        EXPECT_EQ(IL_NthChild(c.node, 0), nullptr) << c.name;
        got.clear();
        IL_ForEachChildToLast(c.node, [&](ILNode* n) { got.push_back(n); });
        std::vector<ILNode*> forward(c.reverse.rbegin(), c.reverse.rend());
        EXPECT_EQ(got, forward) << c.name;
    }
    EXPECT_EQ(IL_NthChild(nullptr, 1), nullptr);

    /* a list that names its second element as its last: the walk to the last
     * stops there, the guarded walk too, and a visitor that says stop ends it */
    IL_SetListLast(list, e2);
    std::vector<ILNode*> got;
    IL_ForEachChildToLast(list, [&](ILNode* n) { got.push_back(n); });
    EXPECT_EQ(got, (std::vector<ILNode*>{e1, e2}));
    got.clear();
    EXPECT_TRUE(IL_ForEachElementGuarded(list, [&](const ILNode* n) {
        got.push_back(const_cast<ILNode*>(n));
        return true;
    }));
    EXPECT_EQ(got, (std::vector<ILNode*>{e1, e2}));
    got.clear();
    EXPECT_TRUE(IL_ForEachElementGuarded(list, [&](const ILNode* n) {
        got.push_back(const_cast<ILNode*>(n));
        return false;
    }));
    EXPECT_EQ(got, (std::vector<ILNode*>{e1}));
    IL_SetListLast(list, e3);
}

TEST_F(WalkTest, TheGuardedElementWalkEndsAChainThatRunsInACircle)
{
    /* lists of one to six elements whose last link leads back to element
     * `back`: every element is seen at least once, none more than three
     * times, and the walk says the chain is broken */
    for (int n = 1; n <= 6; ++n)
        for (int back = 0; back < n; ++back) {
            ILNode* list = IL_NewNode(IL_ARG_LIST);
            std::vector<ILNode*> e;
            for (int i = 0; i < n; ++i) {
                e.push_back(IL_NewNode(IL_TEMP));
                IL_ListAppend(list, e.back());
            }
            IL_SetListLast(list, nullptr); /* the chain never reaches the list's last */
            IL_SetLinkNext(IL_LinkOf(e[n - 1]), IL_LinkOf(e[back]));
            std::vector<int> seen(n, 0);
            int steps = 0;
            const bool whole = IL_ForEachElementGuarded(list, [&](const ILNode* x) {
                ++steps;
                for (int i = 0; i < n; ++i)
                    if (e[i] == x)
                        ++seen[i];
                return steps < 100;
            });
            IL_SetLinkNext(IL_LinkOf(e[n - 1]), nullptr);
            IL_SetListLast(list, e[n - 1]);
            EXPECT_FALSE(whole) << n << " back to " << back;
            for (int i = 0; i < n; ++i) {
                EXPECT_GE(seen[i], 1) << n << " back to " << back << " element " << i;
                EXPECT_LE(seen[i], 3) << n << " back to " << back << " element " << i;
            }
        }
}

TEST_F(WalkTest, PairsRightToLeftNumberTheOperandsAndAskNothingOfListsThatCannotPair)
{
    ILNode* a = mixed_tree();
    ILNode* b = mixed_tree();
    ILNode* shorter = mixed_tree();
    IL_FreeTree(IL_ListLast(IL_Op(IL_Op(IL_ListFirst(shorter), 1), 2)));
    const auto add_of = [](ILNode* t) { return IL_Op(IL_ListFirst(t), 1); };
    struct Pair {
        const ILNode* x;
        const ILNode* y;
        int operand;
    };
    struct Case {
        const char* name;
        const ILNode* a;
        const ILNode* b;
        bool result;
        std::vector<Pair> pairs;
    } cases[] = {
        {"binary", add_of(a), add_of(b), true,
         {{IL_Op(add_of(a), 2), IL_Op(add_of(b), 2), 2}, {IL_Op(add_of(a), 1), IL_Op(add_of(b), 1), 1}}},
        {"ternary", IL_ListLast(a), IL_ListLast(b), true,
         {{IL_Op(IL_ListLast(a), 3), IL_Op(IL_ListLast(b), 3), 3},
          {IL_Op(IL_ListLast(a), 2), IL_Op(IL_ListLast(b), 2), 2},
          {IL_Op(IL_ListLast(a), 1), IL_Op(IL_ListLast(b), 1), 1}}},
        {"lists in step", a, b, true,
         {{IL_ListFirst(a), IL_ListFirst(b), 0}, {IL_ListLast(a), IL_ListLast(b), 0}}},
        {"a list one short", IL_Op(add_of(a), 2), IL_Op(add_of(shorter), 2), false, {}},
        {"a list one long", IL_Op(add_of(shorter), 2), IL_Op(add_of(a), 2), false, {}},
        /* the shape is a's: a binary node beside a ternary pairs two operands */
        {"binary beside ternary", add_of(a), IL_ListLast(b), true,
         {{IL_Op(add_of(a), 2), IL_Op(IL_ListLast(b), 2), 2}, {IL_Op(add_of(a), 1), IL_Op(IL_ListLast(b), 1), 1}}},
        {"leaf", IL_Op(add_of(a), 1), IL_Op(add_of(b), 1), true, {}},
    };
    for (const Case& c : cases) {
        std::vector<Pair> got;
        EXPECT_EQ(IL_AllChildPairsRightToLeft(c.a, c.b,
                                              [&](const ILNode* x, const ILNode* y, int operand) {
                                                  got.push_back({x, y, operand});
                                                  return true;
                                              }),
                  c.result)
            << c.name;
        ASSERT_EQ(got.size(), c.pairs.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.pairs[i].x) << c.name << " pair " << i;
            EXPECT_EQ(got[i].y, c.pairs[i].y) << c.name << " pair " << i;
            EXPECT_EQ(got[i].operand, c.pairs[i].operand) << c.name << " pair " << i;
        }
        /* the first pair that does not hold ends the walk */
        int asked = 0;
        const bool all = IL_AllChildPairsRightToLeft(c.a, c.b, [&](const ILNode*, const ILNode*, int) {
            ++asked;
            return false;
        });
        EXPECT_EQ(all, c.pairs.empty() && c.result) << c.name;
        EXPECT_EQ(asked, c.pairs.empty() ? 0 : 1) << c.name;
    }
}

/* The kinds of a tree in pre-order, with 0 for an empty operand. */
std::vector<int32_t> kinds_of(const ILNode* root)
{
    std::vector<int32_t> k;
    const auto walk = [&](const auto& self, const ILNode* n) -> void {
        k.push_back(n ? IL_Kind(n) : 0);
        if (n)
            IL_ForEachChild(n, [&](const ILNode* c) { self(self, c); });
    };
    walk(walk, root);
    return k;
}

TEST_F(WalkTest, CopyChildrenHangsEachCopyAndLeavesOutWhatGivesNone)
{
    ILNode* t = mixed_tree();
    IL_SetOp(IL_ListLast(t), 2, nullptr); /* an empty operand: not asked of copy */
    struct Case {
        const char* name;
        bool (*left_out)(const ILNode* child, int operand);
        std::vector<int32_t> kinds;
    } cases[] = {
        {"all", [](const ILNode*, int) { return false; },
         {IL_ARG_LIST, IL_MINUS, IL_ADD, IL_ID, IL_ARG_LIST, IL_CONST, IL_TEMP, IL_CONV, IL_ID, IL_BIT_INDEX, IL_TEMP, 0,
          IL_TEMP}},
        {"no constant element", [](const ILNode* c, int operand) { return operand == 0 && IL_Kind(c) == IL_CONST; },
         {IL_ARG_LIST, IL_MINUS, IL_ADD, IL_ID, IL_ARG_LIST, IL_TEMP, IL_CONV, IL_ID, IL_BIT_INDEX, IL_TEMP, 0, IL_TEMP}},
        {"no third operand", [](const ILNode*, int operand) { return operand == 3; },
         {IL_ARG_LIST, IL_MINUS, IL_ADD, IL_ID, IL_ARG_LIST, IL_CONST, IL_TEMP, IL_CONV, IL_ID, IL_BIT_INDEX, IL_TEMP, 0,
          0}},
    };
    for (const Case& c : cases) {
        std::vector<const ILNode*> asked;
        const auto copy = [&](const auto& self, const ILNode* n) -> ILNode* {
            ILNode* to = IL_NewNode(IL_Kind(n));
            IL_CopyChildren(n, to, [&](const ILNode* child, int operand) -> ILNode* {
                asked.push_back(child);
                return c.left_out(child, operand) ? nullptr : self(self, child);
            });
            return to;
        };
        ILNode* got = copy(copy, t);
        EXPECT_EQ(kinds_of(got), c.kinds) << c.name;
        EXPECT_EQ(std::count(asked.begin(), asked.end(), nullptr), 0) << c.name;
        /* every copy hangs under the node it was made for */
        IL_VisitPreOrder(got, [&](ILNode* n) {
            IL_ForEachChild(n, [&](ILNode* child) {
                if (child) {
                    EXPECT_EQ(IL_ParentThroughLinks(child), n) << c.name;
                }
            });
        });
    }
    EXPECT_EQ(kinds_of(IL_CopyTree(t)), cases[0].kinds);
}

TEST_F(WalkTest, PreOrderTakesALongChainOfLastOperandsWithoutDeepRecursion)
{
    /* MINUS(MINUS(... ID)) 300,000 deep: a call per level would overflow the stack */
    ILNode* t = IL_NewNode(IL_ID);
    const int depth = 300000;
    for (int i = 0; i < depth; ++i)
        t = unary(IL_MINUS, t);
    int visited = 0;
    const ILNode* last = nullptr;
    IL_VisitPreOrder(static_cast<const ILNode*>(t), [&](const ILNode* n) {
        ++visited;
        last = n;
    });
    EXPECT_EQ(visited, depth + 1);
    EXPECT_EQ(IL_Kind(last), IL_ID);
}

TEST_F(WalkTest, RangesFollowTheChains)
{
    std::vector<int> got;
    for (BBlock* b : IL_SequenceBlocks(&func))
        got.push_back(b->Number);
    EXPECT_EQ(got, chain());
    /* depth-first order is not the sequence: END before the prologue */
    ExtendedBBlock ext[3]{};
    BBlock* dfn[3] = {start, end, pro};
    for (int i = 0; i < 3; ++i) {
        dfn[i]->Ext = &ext[i];
        ext[i].DFN_Next = i < 2 ? dfn[i + 1] : nullptr;
    }
    Scope scope{};
    scope.DFN_FirstBB = start;
    got.clear();
    for (BBlock* b : IL_DfnBlocks(&scope))
        got.push_back(b->Number);
    EXPECT_EQ(got, (std::vector<int>{start->Number, end->Number, pro->Number}));
    for (BBlock* b : dfn)
        b->Ext = nullptr;
    ILNode* s1 = binary(IL_ASSIGN, leaf(IL_ID), leaf(IL_TEMP));
    ILNode* s2 = binary(IL_ASSIGN, leaf(IL_ID), leaf(IL_TEMP));
    BBlock_InsertStmt(nullptr, s1, pro, 0);
    BBlock_InsertStmt(nullptr, s2, pro, 0);
    ILNode* h1 = IL_GetStmtHead(s1);
    ILNode* h2 = IL_GetStmtHead(s2);
    std::vector<ILNode*> stmts;
    for (ILNode* h : IL_Stmts(pro))
        stmts.push_back(h);
    EXPECT_EQ(stmts, (std::vector<ILNode*>{h1, h2}));
    int none = 0;
    for (ILNode* e : IL_Elements(nullptr)) {
        (void)e;
        ++none;
    }
    EXPECT_EQ(none, 0);
}

TEST_F(WalkTest, RewriteBuildsAnOperationOfTheTypeAndTakesThePlace)
{
    /* MINUS(ADD(a, b)) becomes MINUS(SUB(b, a)) with ADD's type */
    ILNode* a = leaf(IL_TEMP);
    ILNode* b = leaf(IL_TEMP);
    ILNode* add = binary(IL_ADD, a, b);
    IL_SetNodeType(add, 0x400005u, (uint32_t)ATTR_KIND_INTEGER);
    ILNode* neg = unary(IL_MINUS, add);
    ILNode* sub = IL_NewOperationLike(IL_SUB, add, b, a);
    EXPECT_EQ(IL_Op(add, 1), nullptr);
    EXPECT_EQ(IL_Op(sub, 1), b);
    EXPECT_EQ(IL_Op(sub, 2), a);
    EXPECT_EQ(IL_Parent(a), sub);
    EXPECT_EQ(IL_GetNodeType(sub).Attribute, 0x400005u);
    EXPECT_EQ(IL_ReplaceNode(add, sub), sub);
    EXPECT_EQ(IL_Op(neg, 1), sub);
    EXPECT_EQ(IL_Parent(sub), neg);
    /* a node gives way to its own operand */
    EXPECT_EQ(IL_ReplaceNode(sub, b), b);
    EXPECT_EQ(IL_Op(neg, 1), b);
    EXPECT_EQ(IL_Parent(b), neg);
}

} // namespace
