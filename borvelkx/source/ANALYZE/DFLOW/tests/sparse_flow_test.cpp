/* The sparse solutions against the classic one over every block, on generated
 * functions: random flow graphs (chains, forward branches, loops, several
 * exits) whose blocks assign random temporaries, define an address-taken
 * variable and store through a pointer (a definition that kills nothing).
 * The classic solution is computed here, per Object, straight from the
 * RefBlocks; the analysis must agree with it on the reaching definitions of
 * every RefBlock, on the marks of references reached from outside the scope
 * and reaching out of it, and on the temporaries live at the scope's entry,
 * and its dependences must not depend on the window width. */
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ANALYZE/DFLOW/sparse_flow.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"

namespace {

struct SparseFlowFixture : DflowFixture {
    std::mt19937 rng;
    int pick(int n) { return (int)(rng() % (uint32_t)n); }

    /* the name of block i: letters and the characters after them, never X */
    static char block_name(int i) { return (char)('A' + i + (i >= 'X' - 'A')); }

    /* n blocks in a chain to X, with extra forward and backward edges; each
     * block holds up to three statements (at least one when busy) over the
     * variables vars */
    void random_function(int n, const std::string& vars = "abcdef", bool busy = false)
    {
        std::string edges;
        const auto edge = [&edges](int a, int b) {
            edges += std::string(edges.empty() ? "" : " ") + block_name(a) + ">" + (b < 0 ? 'X' : block_name(b));
        };
        for (int i = 0; i < n; ++i) {
            edge(i, i + 1 < n ? i + 1 : -1);
            const int r = pick(6);
            if (r == 0 && i + 2 < n)
                edge(i, i + 2 + pick(n - i - 2));
            else if (r == 1 && i > 0)
                edge(i, pick(i + 1)); /* a loop back to an earlier block or itself */
            else if (r == 2 && i + 1 < n)
                edge(i, -1);
        }
        graph(edges);
        const int m = (int)vars.size();
        for (int i = 0; i < n; ++i) {
            const char b = block_name(i);
            for (int k = busy ? 1 + pick(3) : pick(4); k > 0; --k) {
                const int r = pick(10);
                if (r == 0)
                    statement_tree(b, binary(IL_ASSIGN, id('X'), var(vars[pick(m)])));
                else if (r == 1)
                    statement_tree(b, binary(IL_ASSIGN, var(vars[pick(m)]), id('X')));
                else if (r == 2)
                    statement_tree(b, binary(IL_ASSIGN, indirect(var('p')), var(vars[pick(m)])));
                else
                    assign(b, std::string{vars[pick(m)], '=', vars[pick(m)], '+', vars[pick(m)]});
            }
        }
    }

    static std::vector<BBlock*> scope_blocks()
    {
        std::vector<BBlock*> v;
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next)
            v.push_back(b);
        return v;
    }
    static bool in_scope(const BBlock* b)
    {
        return b && b->Ext && b->Ext->BelongingScope == current_scope && b->Ext->DFN_No > 0;
    }

    /* The classic solution for one Object over every block of the scope:
     * bits are the RefBlocks that count, in chain order; GEN is a block's
     * counted RefBlock, a killing RefBlock lets nothing through; a scope entry
     * (forward) or exit (backward) receives nothing.  Returns the set flowing
     * out of each block (ROUT forward, RIN backward) and into it. */
    struct Classic {
        std::map<const BBlock*, std::vector<bool>> in, out;
        std::vector<const RefBlock*> bits;
    };
    static Classic classic(const Object* o, bool backward, bool (*counts)(const RefBlock*))
    {
        Classic c;
        std::map<const BBlock*, const RefBlock*> at;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            at[rb->BBlock] = rb;
            if (counts(rb))
                c.bits.push_back(rb);
        }
        const std::vector<BBlock*> blocks = scope_blocks();
        const size_t n = c.bits.size();
        for (BBlock* b : blocks)
            c.in[b] = c.out[b] = std::vector<bool>(n, false);
        for (bool changed = true; changed;) {
            changed = false;
            for (BBlock* b : blocks) {
                std::vector<bool> input(n, false);
                const bool boundary = (b->Ext->BlockFlags & (backward ? EXT_BB_SCOPE_EXIT : EXT_BB_SCOPE_ENTRY)) != 0;
                if (!boundary)
                    for (BBlockEdge* e = backward ? b->HeadSuccList : b->HeadPredList; e; e = e->Next)
                        if (in_scope(e->BBlock_))
                            for (size_t i = 0; i < n; ++i)
                                input[i] = input[i] || c.out[e->BBlock_][i];
                std::vector<bool> output = input;
                auto it = at.find(b);
                if (it != at.end()) {
                    if (RB_Is(it->second, RBF_KillOtherRefs))
                        output.assign(n, false);
                    for (size_t i = 0; i < n; ++i)
                        if (c.bits[i] == it->second)
                            output[i] = true;
                }
                c.in[b] = input;
                if (output != c.out[b]) {
                    c.out[b] = output;
                    changed = true;
                }
            }
        }
        return c;
    }
    static bool is_def(const RefBlock* rb) { return RB_IsDefinition(rb); }
    static bool is_use_counted(const RefBlock* rb)
    {
        const int32_t k = RB_Kind(rb);
        return k == USE_ONLY || k == DEF_THEN_USE || k == USE_THEN_DEF;
    }
    static bool live_at(BBlockListNode* cells, const Object* o)
    {
        for (BBlockListNode* c = cells; c; c = c->next)
            if (c->LiveSet && (uint32_t)o->ObjectNo < BitSet_Size(c->LiveSet) &&
                BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
                return true;
        return false;
    }
    /* RefBlocks whose bit the classic solution carries to a scope boundary */
    static std::set<const RefBlock*> reaching_boundary(const Object* o, bool from_outside)
    {
        std::set<const RefBlock*> s;
        BBlockListNode* cells = from_outside ? current_scope->EntryList : current_scope->ExitList;
        if (!live_at(cells, o))
            return s;
        const Classic c = classic(o, from_outside, from_outside ? is_use_counted : is_def);
        for (BBlockListNode* cell = cells; cell; cell = cell->next)
            if (in_scope(cell->block))
                for (size_t i = 0; i < c.bits.size(); ++i)
                    if (c.out.at(cell->block)[i])
                        s.insert(c.bits[i]);
        return s;
    }

    /* every dependence of the function by kind and block names, with the marks */
    std::string fingerprint()
    {
        std::vector<std::string> v;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
                v.push_back(std::to_string(o->ObjectNo) + "@" + name(rb->BBlock) + ":" +
                            std::to_string(rb->RefBlockFlags & (RBF_HasDependenceFromOutside | RBF_HasDependenceToOutside)));
                int i = 0;
                for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef, ++i)
                    for (Dependence* d = RP(n)->DependenceList; d; d = d->Next)
                        v.push_back(std::to_string(Dep_Kind(d)) + " " + name(rb->BBlock) + std::to_string(i) + ">" +
                                    name(RP(d->OppositeSide)->RefBlock->BBlock) +
                                    ((d->DependFlagWord & DF_IsCertain) ? "" : "?"));
            }
        std::sort(v.begin(), v.end());
        std::string s;
        for (auto& x : v)
            s += x + "\n";
        return s;
    }
};

/* Analyses the generated function of each seed with each window width and
 * compares every answer with the classic solution; counts the comparisons
 * made and the most definitions one Object had. */
struct Checked {
    int defs = 0, marks = 0, live = 0;
    size_t widest = 0;
};
void check_against_classic(SparseFlowFixture& f, uint32_t seeds, const std::vector<int>& widths,
                           int (*blocks)(uint32_t seed), const std::string& vars, bool busy, Checked& checked)
{
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        std::string first;
        for (int vl : widths) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", window " + std::to_string(vl));
            f.TearDown();
            f.named.clear();
            f.SetUp();
            f.rng.seed(seed);
            opt_dflow_vector_length = vl;
            opt_dflow_depend = 2;
            f.random_function(blocks(seed), vars, busy);
            f.analyse();
            Analyze_ReachingDefs_For_All_Objects();
            for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
                if (o->Kind == OBJ_DUMMY)
                    continue;
                const SparseFlowFixture::Classic c = f.classic(o, false, SparseFlowFixture::is_def);
                checked.widest = std::max(checked.widest, c.bits.size());
                for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
                    if (!f.in_scope(rb->BBlock))
                        continue;
                    ASSERT_NE(rb->ReachingDefs, nullptr);
                    ASSERT_EQ(BitSet_Size(rb->ReachingDefs), c.bits.size());
                    const std::vector<bool>& want = c.in.at(rb->BBlock);
                    for (size_t i = 0; i < want.size(); ++i, ++checked.defs)
                        EXPECT_EQ(BitSet_Contains(rb->ReachingDefs, (uint32_t)i) != 0, want[i])
                            << "Object " << o->ObjectNo << " at " << f.name(rb->BBlock) << ", definition " << i;
                }
                for (bool from_outside : {true, false}) {
                    const std::set<const RefBlock*> want = f.reaching_boundary(o, from_outside);
                    const uint32_t flag = from_outside ? RBF_HasDependenceFromOutside : RBF_HasDependenceToOutside;
                    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject, ++checked.marks)
                        EXPECT_EQ(RB_Is(rb, flag), want.count(rb) != 0)
                            << "Object " << o->ObjectNo << " at " << f.name(rb->BBlock)
                            << (from_outside ? " from" : " to") << " outside";
                }
            }
            /* the function's liveness, and the scope's own solution made
             * again from empty entry cells: a temporary is live at the
             * scope's entry when some path from there reads it before a kill */
            const auto check_live = [&](const char* which) {
                for (char v : std::string("abcdefp")) {
                    const Object* o = f.obj(v);
                    if (!o)
                        continue;
                    std::map<const BBlock*, bool> live_in;
                    for (bool changed = true; changed;) {
                        changed = false;
                        for (BBlock* b : f.scope_blocks()) {
                            bool live = false;
                            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                                live = live || (f.in_scope(e->BBlock_) && live_in[e->BBlock_]);
                            if (const RefBlock* rb = Get_RefBlock_In_BBlock(b, const_cast<Object*>(o)))
                                live = RB_Is(rb, RBF_UseAtEntry) || (live && !RB_Is(rb, RBF_KillOtherRefs));
                            if (live != live_in[b]) {
                                live_in[b] = live;
                                changed = true;
                            }
                        }
                    }
                    for (BBlockListNode* c = current_scope->EntryList; c; c = c->next, ++checked.live)
                        EXPECT_EQ(c->LiveSet && (uint32_t)o->ObjectNo < BitSet_Size(c->LiveSet) &&
                                      BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo),
                                  live_in[c->block])
                            << "live " << v << " at the entry " << f.name(c->block) << " (" << which << ")";
                }
            };
            check_live("function");
            for (BBlockListNode* c = current_scope->EntryList; c; c = c->next)
                if (c->LiveSet)
                    BitSet_Clear(c->LiveSet);
            Analyze_Live_Vars_For_Scope();
            check_live("scope");
            if (vl == widths.front())
                first = f.fingerprint();
            else
                EXPECT_EQ(f.fingerprint(), first);
        }
    }
    opt_dflow_vector_length = 480;
    opt_dflow_depend = 1;
    f.named.clear();
}

TEST_F(SparseFlowFixture, SparseSolutionsMatchTheClassicOne)
{
    Checked c;
    check_against_classic(
        *this, 40, {480, 1, 3}, [](uint32_t seed) { return 4 + (int)(seed % 13); }, "abcdef", false, c);
    /* the generated functions do exercise the comparison */
    EXPECT_GT(c.defs, 1000);
    EXPECT_GT(c.marks, 1000);
    EXPECT_GT(c.live, 100);
}

/* Objects with more definitions than a word of a set holds, solved whole and
 * in windows that cut them at and off the word boundaries. */
TEST_F(SparseFlowFixture, ObjectsWithManyDefinitionsMatchTheClassicOne)
{
    Checked c;
    check_against_classic(*this, 6, {480, 32, 33, 7}, [](uint32_t seed) { return 50 + (int)(seed % 8); }, "ab", true,
                          c);
    EXPECT_GT(c.widest, 32u); /* more than a word of a set */
    EXPECT_GT(c.defs, 20000);
}

/* Sets of a few bits far apart: each block of a chain with joins and loops
 * generates bits spread over ten words and kills ranges that start and end
 * inside words, two of them in one word at some blocks; the solver's sets, read at their words, must equal a plain
 * fixed point over every block, in both directions, and a second window of
 * the same solver must start from empty sets. */
TEST_F(SparseFlowFixture, SetsOfFarApartBitsMatchAPlainSolution)
{
    const int n = 30;
    const uint32_t width = 320;
    std::string edges;
    for (int i = 0; i < n; ++i) {
        edges += std::string(i ? " " : "") + block_name(i) + ">" + (i + 1 < n ? block_name(i + 1) : 'X');
        if (i % 4 == 0 && i + 3 < n)
            edges += std::string(" ") + block_name(i) + ">" + block_name(i + 3);
        if (i % 7 == 6)
            edges += std::string(" ") + block_name(i) + ">" + block_name(i - 5);
    }
    graph(edges);
    analyse();
    MemSection* section = nullptr;
    CreateMemSection(&section, "&sparse_flow_test");
    struct Pattern {
        std::vector<uint32_t> gen;
        std::vector<std::pair<uint32_t, uint32_t>> kills;
    };
    /* the bits of block number v under the case's multiplier */
    const auto pattern = [&](int v, uint32_t mul) {
        Pattern p;
        p.gen.push_back((uint32_t)v * mul % width);
        if (v % 3 == 0)
            p.gen.push_back(width - 1 - (uint32_t)v);
        if (v % 5 == 0) {
            /* two ranges that may share a word */
            const uint32_t first = (uint32_t)v * 53 % (width - 50);
            p.kills.push_back({first, first + 3});
            p.kills.push_back({first + 8, first + 40});
        }
        if (v % 11 == 0)
            p.kills.push_back({0, width - 1});
        return p;
    };
    const struct {
        const char* name;
        bool backward;
        uint32_t mul;
    } cases[] = {{"forward", false, 37}, {"backward", true, 37}, {"forward, other bits", false, 101},
                 {"backward, other bits", true, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SparseFlow f;
        f.build(c.backward, width, section);
        for (int window = 0; window < 2; ++window) {
            SCOPED_TRACE("window " + std::to_string(window));
            const uint32_t mul = window ? c.mul * 3 + 1 : c.mul;
            f.begin();
            f.keep_all();
            f.close();
            for (BlockSets* s : f.kept()) {
                const Pattern p = pattern(s->block->Ext->DFN_No, mul);
                for (uint32_t bit : p.gen)
                    SparseFlow::gen(*s, bit);
                for (const auto& [first, last] : p.kills)
                    SparseFlow::kill(*s, first, last);
            }
            f.solve();
            /* the plain solution */
            std::map<const BBlock*, std::vector<bool>> in, out;
            const std::vector<BBlock*> blocks = scope_blocks();
            for (BBlock* b : blocks)
                in[b] = out[b] = std::vector<bool>(width, false);
            for (bool changed = true; changed;) {
                changed = false;
                for (BBlock* b : blocks) {
                    std::vector<bool> input(width, false);
                    if (!(b->Ext->BlockFlags & (c.backward ? EXT_BB_SCOPE_EXIT : EXT_BB_SCOPE_ENTRY)))
                        for (BBlockEdge* e = c.backward ? b->HeadSuccList : b->HeadPredList; e; e = e->Next)
                            if (in_scope(e->BBlock_))
                                for (uint32_t i = 0; i < width; ++i)
                                    input[i] = input[i] || out[e->BBlock_][i];
                    const Pattern p = pattern(b->Ext->DFN_No, mul);
                    std::vector<bool> output = input;
                    for (const auto& [first, last] : p.kills)
                        for (uint32_t i = first; i <= last; ++i)
                            output[i] = false;
                    for (uint32_t bit : p.gen)
                        output[bit] = true;
                    in[b] = input;
                    if (output != out[b]) {
                        out[b] = output;
                        changed = true;
                    }
                }
            }
            for (BBlock* b : blocks) {
                const BlockSets* s = f.find(b);
                ASSERT_NE(s, nullptr) << name(b);
                const BitSet* input = c.backward ? s->ROUT : s->RIN;
                const BitSet* output = c.backward ? s->RIN : s->ROUT;
                for (uint32_t i = 0; i < width; ++i) {
                    EXPECT_EQ(BitSet_Contains(input, i) != 0, (bool)in[b][i]) << name(b) << " in, bit " << i;
                    EXPECT_EQ(BitSet_Contains(output, i) != 0, (bool)out[b][i]) << name(b) << " out, bit " << i;
                }
                /* every nonzero word is listed, inside the range */
                for (const auto& [set, at, lo, hi] :
                     {std::tuple{s->RIN, &s->rin_at, s->rin_lo, s->rin_hi}, std::tuple{s->ROUT, &s->rout_at, s->rout_lo, s->rout_hi}})
                    for (uint32_t w = 0; w < width / 32; ++w)
                        if (set[1 + w]) {
                            EXPECT_TRUE(std::binary_search(at->begin(), at->end(), w)) << name(b) << " word " << w;
                            EXPECT_TRUE(lo <= w && w < hi) << name(b) << " word " << w;
                        }
            }
        }
    }
    DeleteMemSection(section);
}

/* The graph kept from one build to the next: after each kind of change to the
 * scope's flow graph a build answers as one from nothing (the kept graph
 * forgotten), and only an unchanged graph is taken again.  A window keeps
 * every block; each block generates its own bit and every third kills all, so
 * the answers follow every edge. */
TEST_F(SparseFlowFixture, KeptGraphAnswersAsAFreshBuild)
{
    const int saved_test = opt_dflow_test;
    opt_dflow_test = 1; /* each reuse is also compared with a fresh build */
    graph("A>B B>C C>D D>B D>E A>F F>E E>X");
    analyse();
    MemSection* section = nullptr;
    CreateMemSection(&section, "&sparse_flow_test");
    const auto answers = [&](bool backward) {
        SparseFlow f;
        f.build(backward, 32, section);
        f.begin();
        f.keep_all();
        f.close();
        for (BlockSets* s : f.kept()) {
            SparseFlow::gen(*s, (uint32_t)s->block->Ext->DFN_No % 32);
            if (s->block->Ext->DFN_No % 3 == 0)
                SparseFlow::kill(*s, 0, 31);
        }
        f.solve();
        std::string text;
        for (BBlock* b : scope_blocks()) {
            const BlockSets* s = f.find(b);
            if (!s)
                continue;
            text += name(b) + ":";
            for (const BitSet* set : {s->RIN, s->ROUT}) {
                for (uint32_t i = 0; i < 32; ++i)
                    if (BitSet_Contains(set, i))
                        text += " " + std::to_string(i);
                text += " |";
            }
            text += "\n";
        }
        return text;
    };
    const auto renumber = [] {
        Cflow_ClearValidityFlags();
        CflowUpdateScope(1);
    };
    /* reused: builds of the two directions that take the kept graph;
     * counted: those that take it by the change count, without a read */
    const struct {
        const char* change;
        std::function<void()> make;
        uint64_t reused, counted;
    } cases[] = {
        {"nothing", [] {}, 2, 2},
        {"renumbered as it was", renumber, 2, 0}, /* the chain is taken apart and made again */
        {"an edge added", [&] { BBlock_Connect(block('C'), block('F'), EDGE_NOT_TAKEN); renumber(); }, 0, 0},
        {"an edge removed", [&] { BBlock_DeleteEdge(block('D'), block('B')); renumber(); }, 0, 0},
        {"a block added", [&] {
             BBlock_DeleteEdge(block('F'), block('E'));
             BBlock_Connect(block('F'), block('G'), EDGE_UNCOND);
             BBlock_Connect(block('G'), block('E'), EDGE_UNCOND);
             renumber();
         }, 0, 0},
        {"two blocks renumbered", [&] {
             const int32_t b = block('B')->Ext->DFN_No;
             Cflow_SetDfnNo(block('B'), block('C')->Ext->DFN_No);
             Cflow_SetDfnNo(block('C'), b);
         }, 0, 0},
        {"a scope boundary", [&] { Cflow_SetBoundaryFlags(block('C')->Ext, EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT, true); }, 0, 0},
        {"a block of another scope", [&] { Cflow_SetScopeOf(block('F'), nullptr); }, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        /* the graphs of the scope as it was, in both directions */
        answers(false);
        answers(true);
        c.make();
        const uint64_t reused = SparseFlow::reused_builds, counted = SparseFlow::counted_builds;
        const std::string kept = answers(false) + "backward\n" + answers(true);
        EXPECT_EQ(SparseFlow::reused_builds - reused, c.reused);
        EXPECT_EQ(SparseFlow::counted_builds - counted, c.counted);
        SparseFlow::forget_graphs();
        EXPECT_EQ(kept, answers(false) + "backward\n" + answers(true));
    }
    DeleteMemSection(section);
    opt_dflow_test = saved_test;
}

/* A write of a field the graph is read from that goes around the setters
 * leaves the change count as it was: the kept graph is taken without a read,
 * and under dflow,test the read that checks it finds the change. */
TEST_F(SparseFlowFixture, UncountedWriteIsFoundUnderTheTest)
{
    graph("A>B B>C C>B C>D");
    analyse();
    MemSection* section = nullptr;
    CreateMemSection(&section, "&sparse_flow_test");
    SparseFlow::forget_graphs();
    const auto build = [&] {
        SparseFlow f;
        f.build(false, 8, section);
    };
    build();
    const struct {
        const char* write;
        std::function<void()> make;
    } writes[] = {
        {"a number", [&] { block('C')->Ext->DFN_No = block('B')->Ext->DFN_No; }},
        {"a scope boundary", [&] { block('C')->Ext->BlockFlags |= EXT_BB_SCOPE_ENTRY; }},
        {"a scope", [&] { block('C')->Ext->BelongingScope = nullptr; }},
        {"an edge's block", [&] { block('B')->HeadPredList->BBlock_ = block('D'); }},
    };
    const int saved_test = opt_dflow_test;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.write);
        opt_dflow_test = 0;
        const uint64_t counted = SparseFlow::counted_builds;
        EXPECT_EXIT(
            {
                w.make();
                build();
                std::exit(SparseFlow::counted_builds - counted == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        opt_dflow_test = 1;
        EXPECT_DEATH(
            {
                w.make();
                build();
            },
            "");
    }
    opt_dflow_test = saved_test;
    DeleteMemSection(section);
}

/* Within a hold a build takes the graph its direction read before in the
 * hold without reading the scope; nested holds share the outermost one's
 * reads; after the hold a change is seen again; under dflow,test a change
 * made inside a hold (which breaks its promise) is found. */
TEST_F(SparseFlowFixture, HeldGraphIsReadOncePerDirection)
{
    graph("A>B B>C C>B C>D");
    analyse();
    MemSection* section = nullptr;
    CreateMemSection(&section, "&sparse_flow_test");
    SparseFlow::forget_graphs();
    const auto build = [&](bool backward) {
        SparseFlow f;
        f.build(backward, 8, section);
    };
    const uint64_t held = SparseFlow::held_builds;
    {
        const SparseFlowHold hold;
        build(false); /* read: the graph is made */
        build(false);
        {
            const SparseFlowHold inner;
            build(false);
            build(true); /* the other direction is read once */
            build(true);
        }
        build(true);
        EXPECT_EQ(SparseFlow::held_builds - held, 4u);
    }
    /* after the hold: read again, and a change is seen */
    const uint64_t reused = SparseFlow::reused_builds;
    build(false);
    EXPECT_EQ(SparseFlow::reused_builds - reused, 1u);
    BBlock_Connect(block('A'), block('D'), EDGE_NOT_TAKEN);
    Cflow_ClearValidityFlags();
    CflowUpdateScope(1);
    build(false);
    EXPECT_EQ(SparseFlow::reused_builds - reused, 1u);
    EXPECT_EQ(SparseFlow::held_builds - held, 4u);
    const int saved_test = opt_dflow_test;
    opt_dflow_test = 1;
    EXPECT_DEATH(
        {
            const SparseFlowHold hold;
            build(false);
            BBlock_DeleteEdge(block('A'), block('D'));
            Cflow_ClearValidityFlags();
            CflowUpdateScope(1);
            build(false);
        },
        "");
    opt_dflow_test = saved_test;
    DeleteMemSection(section);
}

} // namespace
