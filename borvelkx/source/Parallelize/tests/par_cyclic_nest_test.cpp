// The parallel function of a nest whose innermost iterations are dealt out
// in turn, generated from a loop nest of MIL and run for every processor:
// each innermost iteration runs once, on the processor its count in the
// serial order gives modulo the processor count; the last processor is the
// one that ran the last iteration, and it alone stores the final value of a
// variable the nest leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "IL_Tree/il_walk.h"
#include "Parallelize/par_fold.h"
#include "Parallelize/tests/par_function_fixture.h"
#include "Parallelize/tests/par_gen_machine.h"

namespace {

/* One loop of a nest: for (v = first; v code limit; v += step), the limit
 * a constant, or the next outer loop's index plus the constant. */
struct NestLoop {
    int64_t first;
    int32_t code; /* 0 >, 1 <, 4 >=, 5 <= */
    int64_t limit;
    int64_t step;
    bool limit_from_outer = false;
};

struct ParCyclicNest : ParFunctionFixture {
    static constexpr char index_names[] = {'i', 'j', 'k'};
    std::vector<Loop*> loops;
    int32_t division = PAR_DIVISION_COALESCED_CYCLIC;
    /* how many loops from the outermost the nest deals out; the rest run
     * whole inside its innermost body (0: all) */
    size_t parallel_depth = 0;
    /* a statement of its own before the second loop */
    bool code_between = false;

    /* Each case's nest in a function of its own: the first case builds in
     * the one SetUp made, every later one in a fresh one. */
    bool function_used = false;
    void fresh_function()
    {
        if (function_used) {
            TearDown();
            named.clear();
            SetUp();
        }
        function_used = true;
    }

    static char init_block(size_t level) { return (char)('A' + 3 * level); }
    static char test_block(size_t level) { return (char)('B' + 3 * level); }
    static char step_block(size_t level) { return (char)('C' + 3 * level); }
    static constexpr char body_block = 'J';

    /* The iteration's name, the indices from the outermost with two decimal
     * digits each. */
    ILNode* iteration_name(size_t depth)
    {
        ILNode* n = t(index_names[0]);
        for (size_t lv = 1; lv < depth; ++lv)
            n = op(IL_ADD, op(IL_MUL, n, k(100)), t(index_names[lv]));
        return n;
    }

    /* The nest, for (i ...) for (j ...) ... s = iteration's name, its
     * outer loop dealt out in turn over the innermost iterations; s needs
     * its final value. */
    void build(const std::vector<NestLoop>& nest)
    {
        const size_t d = nest.size();
        std::string edges;
        auto edge = [&](char a, char b) { edges += std::string(1, a) + ">" + std::string(1, b) + " "; };
        for (size_t lv = 0; lv < d; ++lv) {
            edge(init_block(lv), test_block(lv));
            edge(test_block(lv), lv + 1 < d ? init_block(lv + 1) : body_block);
            edge(test_block(lv), lv == 0 ? 'X' : step_block(lv - 1));
            if (lv + 1 < d)
                edge(step_block(lv), test_block(lv));
        }
        edge(body_block, test_block(d - 1));
        graph(edges);
        for (size_t lv = 0; lv < d; ++lv) {
            const NestLoop& n = nest[lv];
            const char v = index_names[lv];
            statement_tree(init_block(lv), set(v, k(n.first)));
            ILNode* limit = n.limit_from_outer ? op(IL_ADD, t(index_names[lv - 1]), k(n.limit)) : k(n.limit);
            statement_tree(test_block(lv), test(t(v), n.code, limit));
        }
        if (code_between)
            statement_tree(init_block(1), set('u', k(1)));
        statement_tree(body_block, set('s', iteration_name(d)));
        for (size_t lv = d; lv-- > 0;) {
            const char v = index_names[lv];
            statement_tree(lv + 1 == d ? body_block : step_block(lv), set(v, op(IL_ADD, t(v), k(nest[lv].step))));
        }
        analyse();
        /* the front end's layout: each loop's blocks in the order of the
         * source, the outer loops' steps after the inner loops */
        std::vector<char> order;
        for (size_t lv = 0; lv < d; ++lv) {
            order.push_back(init_block(lv));
            order.push_back(test_block(lv));
        }
        order.push_back(body_block);
        for (size_t lv = d - 1; lv-- > 0;)
            order.push_back(step_block(lv));
        for (size_t n = 1; n < order.size(); ++n)
            lay_after(block(order[n - 1]), block(order[n]));

        loops.clear();
        for (Loop* l = current_scope->RootLoop->FirstChildLoop; l; l = l->FirstChildLoop)
            loops.push_back(l);
        ASSERT_EQ(loops.size(), d);
        Loop* outer = loops[0];
        IntraParLoopInfo* li = Par_LoopInfo(outer);
        li->division_type = division;
        for (size_t lv = 0; lv < d; ++lv)
            if (!parallel_depth || lv < parallel_depth)
                Par_LoopInfo(loops[lv])->flags |= IntraParLoopInfo::is_parallel;
        for (size_t lv = 0; lv < d; ++lv)
            Par_NewVarInfo(obj(index_names[lv]), outer)->var_type = PRIVATE;
        ParVarInfo* s = Par_NewVarInfo(obj('s'), outer);
        s->var_type = PRIVATE;
        s->flags = ParVarInfo::need_final_value;
        make_region(outer, block(test_block(0)), block(d > 1 ? step_block(0) : body_block));
    }

    /* The names of the innermost iterations in the serial order, each with
     * the count of the iteration of the deepest loop dealt out that runs it. */
    static std::vector<std::pair<int64_t, int64_t>> serial_order(const std::vector<NestLoop>& nest, size_t dealt)
    {
        std::vector<std::pair<int64_t, int64_t>> names;
        std::vector<int64_t> at(nest.size(), 0);
        int64_t count = -1;
        auto holds = [](int64_t v, int32_t code, int64_t limit) {
            switch (code) {
            case 0: return v > limit;
            case 1: return v < limit;
            case 4: return v >= limit;
            default: return v <= limit;
            }
        };
        auto walk = [&](auto& self, size_t lv) -> void {
            if (lv == dealt)
                ++count;
            if (lv == nest.size()) {
                int64_t n = at[0];
                for (size_t i = 1; i < nest.size(); ++i)
                    n = n * 100 + at[i];
                names.emplace_back(n, count);
                return;
            }
            const NestLoop& l = nest[lv];
            const int64_t limit = l.limit + (l.limit_from_outer ? at[lv - 1] : 0);
            for (int64_t v = l.first; holds(v, l.code, limit); v += l.step) {
                at[lv] = v;
                self(self, lv + 1);
            }
        };
        walk(walk, 0);
        return names;
    }

    /* Each assignment of the generated function. */
    template <typename F> static void each_statement(FunctionRecord* f, F&& visit)
    {
        for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
            for (ILNode* h : IL_Stmts(b))
                if (const ILNode* s = IL_Op(h, 1))
                    visit(s);
    }
};

TEST_F(ParCyclicNest, EachInnermostIterationRunsOnceOnTheProcessorOfItsCount)
{
    const struct Case {
        const char* what;
        int32_t procs;
        std::vector<NestLoop> nest;
        int64_t final_proc;
        size_t dealt = 0;
        /* the count the runtime gives, the tables sized for 8 */
        bool run_time_count = false;
    } cases[] = {
        {"7 innermost iterations on 3 processors: the 7th, count 6, went to 0", 3, {{0, 1, 1, 1}, {0, 1, 7, 1}}, 0},
        {"7 outer iterations of one inner one each on 3", 3, {{0, 1, 7, 1}, {5, 5, 5, 1}}, 0},
        {"2 by 3 on 4", 4, {{0, 1, 2, 1}, {0, 1, 3, 1}}, 1},
        {"three deep, 2 by 2 by 3 on 3", 3, {{0, 1, 2, 1}, {0, 1, 2, 1}, {0, 1, 3, 1}}, 2},
        {"an inner loop down by 2 and an outer loop up by 3 from 2", 4, {{2, 1, 9, 3}, {9, 0, 4, -2}}, 0},
        {"an inner loop up to the outer index: 1 + 2 + 3 + 4 iterations", 4,
         {{0, 1, 4, 1}, {0, 5, 0, 1, true}}, 1},
        {"fewer innermost iterations than processors", 4, {{0, 1, 1, 1}, {0, 1, 2, 1}}, 1},
        {"a serial loop inside the innermost one dealt out: 2 by 3 iterations of 2 on 4", 4,
         {{0, 1, 2, 1}, {0, 1, 3, 1}, {0, 1, 2, 1}}, 1, 2},
        {"7 innermost iterations on 3 processors the runtime counts", 3, {{0, 1, 1, 1}, {0, 1, 7, 1}}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_function();
        opt_par_proc_num = c.run_time_count ? 8 : c.procs;
        opt_par_dynamic_proc_num = c.run_time_count;
        parallel_depth = c.dealt;
        build(c.nest);
        ASSERT_EQ(loops.size(), c.nest.size());
        const char* why = Par_RegionRefusal(&region);
        ASSERT_EQ(why, nullptr) << why;
        FunctionRecord* f = Par_MakeParallelFunction(&region, false);
        ASSERT_NE(f, nullptr);

        /* the process number, the store of s's final value from its copy,
         * and the last processor's TEMP that guards it */
        const DictSymbol* proc_no = nullptr;
        const DictSymbol* total = nullptr;
        const ILNode* publish = nullptr;
        int publishes = 0;
        int32_t final_proc = -1;
        each_statement(f, [&](const ILNode* s) {
            IL_VisitPostOrder(const_cast<ILNode*>(s), [&](ILNode* n) {
                if (IL_Kind(n) == IL_ID) {
                    const DictSymbol* y = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
                    const std::string name = y->Ident ? std::string(y->Ident->text, (size_t)y->Ident->length) : "";
                    if (name == "_tk_process_no")
                        proc_no = y;
                    if (name == "_tk_total_process_num")
                        total = y;
                }
            });
            if (IL_Kind(s) == IL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_ID) {
                publish = s;
                ++publishes;
            }
            if (IL_Kind(s) == IL_IF && IL_Kind(IL_Op(IL_Op(s, 1), 1)) == IL_ID &&
                IL_Kind(IL_Op(IL_Op(s, 1), 2)) == IL_TEMP)
                final_proc = ParGenMachine::temp_no(IL_Op(IL_Op(s, 1), 2));
        });
        ASSERT_NE(proc_no, nullptr);
        ASSERT_EQ(total != nullptr, c.run_time_count) << "the count the runtime gives read";
        ASSERT_EQ(publishes, 1) << "one store of the final value";
        ASSERT_EQ(IL_Kind(IL_Op(publish, 2)), IL_TEMP) << "from the processor's copy";
        ASSERT_NE(final_proc, -1) << "a test of the last processor";
        const DictSymbol* shared = IL_WordPtr<DictSymbol>(IL_Op(publish, 1), IL_WORD_SYMBOL);

        const auto serial = serial_order(c.nest, c.dealt ? c.dealt : c.nest.size());
        ASSERT_FALSE(serial.empty());
        int stored = 0;
        for (int32_t p = 0; p < c.procs; ++p) {
            ParGenMachine m{proc_no, p, {}};
            m.watched = ParGenMachine::temp_no(IL_Op(publish, 2));
            m.step_limit = 100000;
            if (total)
                m.vars[total] = c.procs;
            m.run(f->FirstBBlock, f->LastBBlock);
            std::vector<int64_t> expected, ran;
            for (const auto& [name, count] : serial)
                if (count % c.procs == p)
                    expected.push_back(name);
            for (const auto& e : m.events)
                ran.push_back(e.value);
            EXPECT_EQ(ran, expected) << "processor " << p;
            EXPECT_EQ(m.temps[final_proc], c.final_proc) << "the last processor, as processor " << p << " has it";
            for (const auto& [y, v] : m.stores) {
                EXPECT_EQ(y, shared);
                EXPECT_EQ(p, c.final_proc) << "processor " << p << " stores the final value";
                EXPECT_EQ(v, serial.back().first) << "the last iteration's";
                ++stored;
            }
        }
        EXPECT_EQ(stored, 1) << "the final value stored once";
    }
    opt_par_dynamic_proc_num = 0;
}

/* What keeps a nest dealt out in turn serial: the shape rebuilds the loops
 * around the innermost body alone, every processor walking all of them. */
TEST_F(ParCyclicNest, WhatKeepsANestDealtOutInTurnSerial)
{
    const struct Case {
        const char* what;
        void (*change)(ParCyclicNest&);
        const char* refusal;
    } cases[] = {
        {"the nest as built", [](ParCyclicNest&) {}, nullptr},
        {"the inner index read after the nest",
         [](ParCyclicNest& f) { Par_FindVarInfo(obj('j'), f.loops[0])->flags |= ParVarInfo::need_final_value; },
         "an inner index of a nest dealt out in turn read after it"},
        {"the inner index shared",
         [](ParCyclicNest& f) { Par_FindVarInfo(obj('j'), f.loops[0])->var_type = SHARED; },
         "an inner index of a nest dealt out in turn read after it"},
        {"an induction",
         [](ParCyclicNest& f) { Par_NewVarInfo(obj('n'), f.loops[0])->var_type = INDUCTION; },
         "a nest dealt out in turn whose variables need the order of the iterations"},
        {"the position of a maximum",
         [](ParCyclicNest& f) { Par_NewVarInfo(obj('m'), f.loops[0])->var_type = REDUCTION_MAX_MIN_LOC; },
         "a nest dealt out in turn whose variables need the order of the iterations"},
        {"a value assigned in some iterations only",
         [](ParCyclicNest& f) {
             Par_FindVarInfo(obj('s'), f.loops[0])->flags |= ParVarInfo::need_conditional_final_value;
         },
         "a nest dealt out in turn whose variables need the order of the iterations"},
        {"no inner loop marked parallel",
         [](ParCyclicNest& f) { Par_LoopInfo(f.loops[1])->flags &= ~IntraParLoopInfo::is_parallel; },
         "a nest dealt out in turn without its inner loop"},
        {"a statement before the inner loop", [](ParCyclicNest&) {},
         "a nest dealt out in turn with code between its loops"},
        {"the innermost loop parallel too: a nest of three",
         [](ParCyclicNest& f) { Par_LoopInfo(f.loops[2])->flags |= IntraParLoopInfo::is_parallel; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_function();
        code_between = c.refusal && std::string(c.refusal).find("code between") != std::string::npos;
        build({{0, 1, 2, 1}, {0, 1, 3, 1}, {0, 1, 2, 1}});
        ASSERT_EQ(loops.size(), 3u);
        /* the innermost loop parallel but the middle one: the nest stops
         * at the middle loop, the innermost runs inside its body */
        Par_LoopInfo(loops[2])->flags &= ~IntraParLoopInfo::is_parallel;
        c.change(*this);
        const char* why = Par_RegionRefusal(&region);
        if (!c.refusal)
            EXPECT_EQ(why, nullptr) << why;
        else
            EXPECT_STREQ(why ? why : "(none)", c.refusal);
    }
}

/* The same expression, each copy of a constant having a symbol of its own. */
bool same_tree(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return a == b;
    if (IL_Kind(a) == IL_CONST && IL_Kind(b) == IL_CONST)
        return Hopt_NodeAttrCode(a) == Hopt_NodeAttrCode(b) &&
               Csym_Low(IL_WordPtr<Csym>(a, IL_WORD_SYMBOL)) == Csym_Low(IL_WordPtr<Csym>(b, IL_WORD_SYMBOL));
    return Hopt_IsSameNode(a, b) && IL_AllChildPairs(a, b, same_tree);
}

/* Whether the tree, folded as the generator folds the statements of its
 * loops, is the expression. */
bool folds_to(const ILNode* tree, const ILNode* expression)
{
    ILNode* folded = Par_FoldExp(IL_CopyTree(tree));
    const bool same = same_tree(expression, folded);
    IL_FreeTree(folded);
    return same;
}

/* Each loop the parallel function builds carries the DO-loop trees of its
 * own test, initialisation and update on its test block: the control
 * variable, the initial value, the limit and the step (no trip count).  A
 * loop rebuilt for a loop of the source takes the source's statement number
 * but not its trees: a loop over a processor's share, or over one block of
 * a cyclic division, has bounds of its own.  The loops that stand for none
 * (the stride loop over a processor's blocks) take no statement number. */
TEST_F(ParCyclicNest, RebuiltLoopsCarryTheirOwnBounds)
{
    const struct Case {
        const char* what;
        int32_t division;
        std::vector<NestLoop> nest;
        /* the loops that stand for loops of the nest, and the loops whose
         * limit is computed at run time (a processor's share or block) */
        size_t registered;
        int computed_limits;
    } cases[] = {
        {"the loop over the processor's share, which stands for no loop", PAR_DIVISION_BLOCK, {{0, 1, 10, 1}}, 0, 1},
        {"blocks of 2 dealt out in turn: the loop over one block and the stride loop", PAR_DIVISION_CYCLIC,
         {{0, 1, 10, 1}}, 1, 2},
        {"a nest of two dealt out in turn", PAR_DIVISION_COALESCED_CYCLIC, {{0, 1, 2, 1}, {0, 1, 3, 1}}, 2, 0},
        {"a nest of three dealt out in turn", PAR_DIVISION_COALESCED_CYCLIC,
         {{0, 1, 2, 1}, {0, 1, 2, 1}, {0, 1, 3, 1}}, 3, 0},
    };
    const int32_t saved_block = opt_par_cyclic_block_size;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_function();
        opt_par_cyclic_block_size = 2;
        division = c.division;
        build(c.nest);
        ASSERT_EQ(loops.size(), c.nest.size());
        /* loop n of the nest, from the outermost, is statement 101 + n, its
         * DO-loop trees led by that number */
        std::vector<std::vector<ILNode*>> trees(loops.size());
        for (size_t n = 0; n < loops.size(); ++n) {
            loops[n]->StatementNum = 101 + (int32_t)n;
            trees[n].assign(HOPT_DO_LOOP_INFO_TREES, nullptr);
            trees[n][0] = k(101 + (int64_t)n);
            loops[n]->DoLoop = trees[n].data();
        }
        const char* why = Par_RegionRefusal(&region);
        ASSERT_EQ(why, nullptr) << why;
        FunctionRecord* f = Par_MakeParallelFunction(&region, false);
        ASSERT_NE(f, nullptr);

        std::map<int32_t, BBlock*> headers;
        int computed_limits = 0;
        for (BBlock* b = f->FirstBBlock; b; b = b->Sequence) {
            if (b->Kind == BB_LOOP_HEAD) {
                ASSERT_NE(b->DoLoop, nullptr) << "block " << b->Number;
            }
            if (!b->DoLoop)
                continue;
            const auto* own = static_cast<ILNode* const*>(b->DoLoop);
            for (const auto& source : trees)
                EXPECT_NE(b->DoLoop, (const void*)source.data()) << "block " << b->Number;
            ASSERT_NE(own[0], nullptr) << "block " << b->Number << ": no control variable";
            EXPECT_EQ(own[HOPT_DO_LOOP_TRIP_COUNT], nullptr) << "block " << b->Number << ": a trip count";
            /* the test: IF (COMP (v, limit)) */
            const ILNode* test = last_statement(b);
            ASSERT_TRUE(test && IL_Kind(test) == IL_IF) << "block " << b->Number;
            const ILNode* cmp = IL_Op(test, 1);
            EXPECT_TRUE(same_tree(IL_Op(cmp, 1), own[0])) << "block " << b->Number << ": the tested variable";
            EXPECT_TRUE(folds_to(own[2], IL_Op(cmp, 2))) << "block " << b->Number << ": the limit";
            /* the two ways in: v := init and v := v + step */
            ASSERT_NE(own[3], nullptr) << "block " << b->Number << ": no step";
            bool initialised = false, updated = false;
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
                const ILNode* s = last_statement(e->BBlock_);
                if (!s || IL_Kind(s) != IL_ASSIGN || !same_tree(IL_Op(s, 1), own[0]))
                    continue;
                if (folds_to(own[1], IL_Op(s, 2)))
                    initialised = true;
                const ILNode* add = IL_Op(s, 2);
                if (IL_Kind(add) == IL_ADD && same_tree(IL_Op(add, 1), own[0]) && folds_to(own[3], IL_Op(add, 2)))
                    updated = true;
            }
            EXPECT_TRUE(initialised) << "block " << b->Number << ": the initial value";
            EXPECT_TRUE(updated) << "block " << b->Number << ": the step";
            if (IL_Kind(own[2]) != IL_CONST)
                ++computed_limits;
            if (b->Kind != BB_LOOP_HEAD)
                continue;
            Loop read{};
            CflowReadLoopOptions(&read, b, nullptr);
            const int32_t n = read.StatementNum - 101;
            ASSERT_TRUE(n >= 0 && n < (int32_t)loops.size()) << "statement " << read.StatementNum;
            EXPECT_EQ(headers.count(read.StatementNum), 0u) << "statement " << read.StatementNum << " twice";
            headers[read.StatementNum] = b;
            /* the loop over a processor's share or one block of it, unlike
             * a loop run whole on every processor, has bounds that are no
             * constants */
            const bool divided = n == 0 && c.division != PAR_DIVISION_COALESCED_CYCLIC;
            ParGenMachine none{nullptr, 0};
            if (divided) {
                EXPECT_NE(IL_Kind(own[2]), IL_CONST) << "statement " << read.StatementNum << ": the source's limit";
            } else {
                const NestLoop& l = c.nest[(size_t)n];
                EXPECT_EQ(none.value(own[1]), l.first) << "statement " << read.StatementNum;
                EXPECT_EQ(none.value(own[2]), l.limit - 1) << "statement " << read.StatementNum;
                EXPECT_EQ(none.value(own[3]), l.step) << "statement " << read.StatementNum;
            }
            /* the test block of a rebuilt loop: its exit leads back to it
             * only from inside another loop */
            BBlock* exit = nullptr;
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                if (e->Kind == EDGE_NOT_TAKEN)
                    exit = e->BBlock_;
            ASSERT_NE(exit, nullptr) << "statement " << read.StatementNum << " heads no test";
            const bool inner = reaches(exit, b) || exit == b;
            const bool expected_inner = n > 0 || c.division == PAR_DIVISION_CYCLIC;
            EXPECT_EQ(inner, expected_inner) << "statement " << read.StatementNum;
        }
        EXPECT_EQ(headers.size(), c.registered) << "each loop of the nest once";
        EXPECT_GE(computed_limits, c.computed_limits) << "loops over a processor's share or block";
        for (Loop* l : loops)
            l->DoLoop = nullptr;
    }
    opt_par_cyclic_block_size = saved_block;
}

} // namespace
