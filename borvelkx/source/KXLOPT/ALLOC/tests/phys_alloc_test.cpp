/* The layer tree, the allocation data flow and physical allocation on
 * hand-built flow graphs.  The allocator's records are filled here the way
 * the control-flow walk fills them: layers in preorder of the layer tree, one
 * program point per listed item of a block, references in point order.  Live
 * ranges are checked against a point-by-point liveness and reaching
 * computation of the test's own, and the assignment against those host ranges:
 * no two values live at one point share a register. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "BackMain/back_cominf.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_call_dummies.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "KXLOPT/MAIN/lopt_timer.h"
#include "KXLilGen/lil_gen.h"
#include "cmn/cominf.h"
#include "cmn/message.h"

namespace {

/* Runs a body in a scratch folder of its own, for the files the phases write. */
struct ScratchFolder {
    // The folder of this object, and the working directory to return to when it ends. Both matter
    // because the working directory belongs to the whole process, not to one test.
    std::string path, previous;
    ScratchFolder()
    {
        // If the current directory can't be read, previous becomes ".", so the chdir in the
        // destructor then stays in the scratch folder instead of failing on an empty path.
        char buffer[4096];
        previous = getcwd(buffer, sizeof buffer) ? buffer : ".";
        std::string pattern = ::testing::TempDir() + "phys46.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkdtemp rewrites the X's of the pattern in place, which is why the pattern is first
        // copied into a writable, null-terminated vector. If it fails, path falls back to the
        // shared temporary folder.
        path = mkdtemp(name.data()) ? name.data() : ::testing::TempDir();
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~ScratchFolder()
    {
        // Leaves the folder before removing it, so the process doesn't stay in a directory that is
        // gone.
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::error_code ignored;
        // After a failed mkdtemp, path is the shared temporary folder itself. This test keeps its
        // contents from being deleted along with those of other programs.
        if (path != ::testing::TempDir())
            std::filesystem::remove_all(path, ignored);
    }
    std::string read(const std::string& file) const
    {
        // A file that doesn't exist reads as an empty string, so a test that compares the result
        // with "" is also checking that the file was written.
        std::ifstream in(path + "/" + file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

struct AllocFixture : CflowFixture {
    /* program of a block: one item per program point, "-" an empty point,
     * "c" a call, otherwise "u<v>" and "d<v>" references, uses first */
    std::map<char, std::vector<std::string>> program;
    int variables = 0;
    // VarAttr by variable number. build() gives 0 to a variable beyond the end of the list, so a
    // test without special attributes can leave it empty.
    std::vector<uint32_t> var_attr;
    // Set by build() once the allocator's tables exist. Tests that stop after BuildLayer leave it
    // false, and TearDown then skips the release of tables that were not made.
    bool records_built = false;

    // The allocator keeps its state in globals that outlive a test, so pass number, dump counter,
    // entry frequency and scope name are put back to known values here. The expected file names
    // REG_f_1 and SPILL_f_1 depend on the scope name set below.
    void SetUp() override
    {
        CflowFixture::SetUp();
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        regTableBuild();
        initRegisterOrder();
        RA_AllocPass = 0;
        RA_LayerDumpCounter = 0; /* the dump files' numbers start again */
        RA_InLocalAlloc = 0;
        RA_EntryFrequency = 1.0;
        std::snprintf(RA_FunctionScopeName, sizeof RA_FunctionScopeName, "f_1");
    }
    // Undoes build() first, then the layer tree, then the function's section, and hands over to
    // the base fixture last. Each section pointer is cleared after its deletion, so a second round
    // through SetUp starts from null.
    void TearDown() override
    {
        if (records_built) {
            for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
                if (*s) {
                    DeleteMemSection(*s);
                    *s = nullptr;
                }
            freeMemSection();
            records_built = false;
        }
        DeleteLayerSection();
        if (RA_MemFunction)
            DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        RA_ResetSpillStats(); /* sized for this test's blocks */
        CmdLine_ResetAllOptions();
        CflowFixture::TearDown();
    }
    // Gives each row of a table-driven test a fresh allocator. It clears program and var_attr and,
    // through TearDown, resets all options, so a row must set its options, program and attributes
    // after this call; set before it, they are lost.
    void restart()
    {
        TearDown();
        named.clear();
        program.clear();
        var_attr.clear();
        SetUp();
    }

    // A block that the graph did not name gives '?'. walkLayers finds no program under that name
    // and shape() leaves such a block out of its text.
    char nameOf(const BBlock* b) const
    {
        auto it = names.find(b);
        return it == names.end() ? '?' : it->second;
    }

    // Turns one item into one program point. The call forms are tested first: "c" is a plain call,
    // "a0" a call given variable 0, "r:_divls" a call of the routine _divls. Whatever remains is
    // an ordinary point with its references.
    void addPoint(int32_t bb, const std::string& item)
    {
        if (item == "c") {
            RA_NewPPoint(IL_NewNode(IL_CALL), RA_PP_CALL, nullptr);
            return;
        }
        if (item.size() == 2 && item[0] == 'a') {
            /* a call given variable <v> */
            ILNode* call = IL_NewNode(IL_MACHINE_CALL);
            // RA_NewPPoint must come before the argument is attached: the record is hung on the
            // last entry of RA_CallTable, which has to be the entry of this call.
            RA_NewPPoint(call, RA_PP_CALL, nullptr);
            auto* arg = (RA_CallDummyRef*)AllocSectionMemZero(RA_MemCall, sizeof(RA_CallDummyRef));
            arg->var_no = item[1] - '0';
            arg->node = IL_NewNode(IL_LIL_ID);
            RA_CallTable[RA_CallTable.last].dummy_refs = arg;
            return;
        }
        if (item.rfind("r:", 0) == 0) {
            /* a call of the runtime routine named after the colon */
            ILNode* call = IL_NewNode(IL_MACHINE_CALL);
            // The walk is bypassed here, so the call node itself must carry what identifies the
            // routine: the flags word and a symbol whose identifier is the text after "r:".
            IL_SetWord(call, LIL_WORD_CALL_FLAGS, 0x800u | 0x1000u | 1u);
            DictSymbol templ{};
            DictSymbol* routine = Dict_NewSymbol(&templ);
            routine->Ident = Dict_NewIdent(item.substr(2).c_str());
            IL_SetWordPtr(call, LIL_WORD_CALL_SYMBOL, routine);
            RA_NewPPoint(call, RA_PP_CALL, nullptr);
            return;
        }
        RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
        const int32_t p = RA_PPointTable.last;
        // Reads pairs of a letter and one digit, so a variable number is 0 to 9. "u0d1" adds a use
        // of 0 and then a definition of 1 at the same point; "-" is shorter than a pair and leaves
        // the point without references.
        for (size_t i = 0; i + 1 < item.size(); i += 2) {
            if (item[i] != 'u' && item[i] != 'd')
                continue;
            const int v = item[i + 1] - '0';
            RA_AddReference(bb, p, v, item[i] == 'u' ? RA_REF_USE : RA_REF_DEF, nullptr);
        }
    }

    // Visits the tree in preorder: a layer is opened, filled and finished before its children are
    // entered. Layer numbers therefore grow from outer to inner, which later tests rely on when
    // they compare them.
    void walkLayers(RA_Layer* node)
    {
        for (; node; node = node->next_sibling) {
            RA_NewLayer(node);
            RA_StartLayerPPoints();
            for (auto* c = node->blocks; c; c = c->next) {
                if (!c->block)
                    continue;
                const int32_t bb = RA_NewBBlock(c->block);
                // Taken before the items are added, while last_ppoint is read after them, so the
                // two bound exactly the points of this block.
                RA_BBlockTable[bb].first_ppoint = RA_PPointTable.last + 1;
                auto it = program.find(nameOf(c->block));
                std::vector<std::string> items = it == program.end() ? std::vector<std::string>{} : it->second;
                // Each block gets at least one point. With none, last_ppoint would lie before
                // first_ppoint, and hostGraph would find no entry point for the block when it
                // links predecessors to it.
                if (items.empty())
                    items.push_back("-");
                for (const std::string& item : items)
                    addPoint(bb, item);
                RA_BBlockTable[bb].last_ppoint = RA_PPointTable.last;
            }
            RA_FinishLayer();
            walkLayers(node->first_child);
        }
    }

    /* Analysis, layer tree and records of the graph and programs. */
    void build(const std::string& edges, int count)
    {
        graph(edges);
        for (auto& [c, items] : program)
            (void)block(c);
        analyse();
        initializeAllocate();
        // Set at once after the tables are made, so TearDown releases them even if the test ends
        // early.
        records_built = true;
        CreateMemSection(&RA_MemImmd, "&RA_MemImmd");
        BuildLayer(0);
        variables = count;
        for (int v = 0; v < count; ++v) {
            RA_NewVariableRecord();
            RA_VariableTable[v].ByteSize = 4;
            RA_VariableTable[v].VarAttr = v < (int)var_attr.size() ? var_attr[(size_t)v] : 0;
            // Each variable is given a leaf node of its own and four bytes of size; tests that
            // need other sizes or kinds overwrite the record after build().
            RA_VariableTable[v].leaf = IL_NewNode(IL_LIL_TEMP);
        }
        walkLayers(RA_LayerRoot);
        DeleteMemSection(RA_MemImmd);
        RA_MemImmd = nullptr;
    }

    /* --- the host's own computation, point by point ----------------------- */
    struct Point {
        // One node of the host's graph: a program point with what it does to the variable under
        // study. succ and pred hold positions in points, not point numbers.
        int32_t bb, pp;
        bool use, def;
        std::vector<size_t> succ, pred;
    };
    std::vector<Point> points;
    // From block and point number to the position in points. It is filled completely before any
    // edge is made, because a branch may lead to a block that comes later, or back to an earlier
    // one.
    std::map<std::pair<int32_t, int32_t>, size_t> index;

    // Rebuilds the whole graph for one variable. hostLiveIn and hostReachedIn read it from the
    // shared members, so they answer for the variable of the latest call.
    void hostGraph(int v)
    {
        points.clear();
        index.clear();
        for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb)
            for (int32_t p = RA_BBlockTable[bb].first_ppoint; p <= RA_BBlockTable[bb].last_ppoint; ++p) {
                Point pt{bb, p, false, false, {}, {}};
                // Bit 2 of the kind marks a use; every other reference counts as a definition
                // here. A point such as "u0d0" sets both flags.
                for (const RA_Reference* r = raPointsOfBlock(bb)[p].first_ref; r; r = r->next_at_point)
                    if (r->var_no == v)
                        (raRefKind(r) & 2 ? pt.use : pt.def) = true;
                index[{bb, p}] = points.size();
                points.push_back(pt);
            }
        for (size_t i = 0; i < points.size(); ++i) {
            const RA_BBlock& b = RA_BBlockTable[points[i].bb];
            // The points of a block were appended one after another, so inside a block the
            // successor is simply the next position. Only the last point follows the block's
            // edges, to the first point of each successor in the scope.
            if (points[i].pp < b.last_ppoint) {
                points[i].succ.push_back(i + 1);
            } else {
                for (BBlockEdge* e = b.block->HeadSuccList; e; e = e->Next)
                    if (Cflow_InScope(e->BBlock_, current_scope)) {
                        const int32_t s = RA_BBlockNoOf(e->BBlock_);
                        points[i].succ.push_back(index[{s, RA_BBlockTable[s].first_ppoint}]);
                    }
            }
            for (size_t s : points[i].succ)
                points[s].pred.push_back(i);
        }
    }
    /* v is read at or after the point before any write */
    std::vector<bool> hostLiveIn()
    {
        // Starts with nothing live and repeats until a full pass changes nothing. Values only turn
        // from false to true, so the loop ends. Walking backwards lets a use spread to the top of
        // its block in one pass; loops need further ones.
        std::vector<bool> live(points.size(), false);
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = points.size(); i-- > 0;) {
                // A use counts before a definition at the same point: for "u0d0" the old value is
                // live on entry although the point also writes the variable.
                bool l = points[i].use;
                if (!l && !points[i].def)
                    for (size_t s : points[i].succ)
                        l = l || live[s];
                if (l != live[i]) {
                    live[i] = l;
                    changed = true;
                }
            }
        }
        return live;
    }
    /* some reference of v lies on a path to the point */
    std::vector<bool> hostReachedIn()
    {
        // The forward counterpart of hostLiveIn. A definition doesn't stop the flow, since the
        // question is whether any reference came before, not which value arrives.
        std::vector<bool> in(points.size(), false);
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = 0; i < points.size(); ++i) {
                bool r = false;
                for (size_t p : points[i].pred)
                    r = r || in[p] || points[p].use || points[p].def;
                if (r != in[i]) {
                    in[i] = r;
                    changed = true;
                }
            }
        }
        return in;
    }
    // A point belongs to the range if it refers to v, or if v is both live there and reached by an
    // earlier reference. With "u0" in B, "d0" in C and a loop B to C to B, block A before the loop
    // has v live but not reached and stays out, while the point after "d0" in C is in.
    std::set<std::pair<int32_t, int32_t>> hostRange(int v)
    {
        hostGraph(v);
        const auto live = hostLiveIn();
        const auto reached = hostReachedIn();
        std::set<std::pair<int32_t, int32_t>> range;
        // Points are reported by layer and point number, the same key that allocatorRange uses, so
        // the two sets can be compared directly.
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].use || points[i].def || (live[i] && reached[i]))
                range.insert({RA_BBlockTable[points[i].bb].layer_no, points[i].pp});
        return range;
    }
    std::set<std::pair<int32_t, int32_t>> allocatorRange(int v)
    {
        std::set<std::pair<int32_t, int32_t>> range;
        // Reads the record of the current layer only. A variable without a record yields an empty
        // range instead of an access through null.
        const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
        for (int32_t p = 0; lv && p <= RA_LayerTable[lv->layer_no].last_ppoint; ++p)
            if (RA_LiveRangeHas(lv, p))
                range.insert({lv->layer_no, p});
        return range;
    }

    // Writes the references of v in list order as a short text: u or d, then L for load, S for
    // store, r for restore, s for save, and a space. "dS uL " is a definition that stores followed
    // by a use that loads.
    std::string marks(int v)
    {
        std::string s;
        const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
        for (const RA_Reference* r = lv ? lv->first_ref : nullptr; r; r = r->next_of_var) {
            s += (raRefKind(r) & 2) ? "u" : "d";
            for (auto [bit, c] : std::vector<std::pair<uint32_t, char>>{
                     {RA_ATTR_LOAD, 'L'}, {RA_ATTR_STORE, 'S'}, {RA_ATTR_RESTORE, 'r'}, {RA_ATTR_SAVE, 's'}})
                if (raRefHas(r, bit))
                    s += c;
            s += ' ';
        }
        return s;
    }
    // Gives "-" both for a variable without a record and for one that was left without a register.
    // Otherwise the number goes through the register table, because it has a meaning only together
    // with its register type.
    std::string registerName(int v)
    {
        const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
        if (!lv || lv->reg_no == -1)
            return "-";
        return regTableNameOfCode(regTableCodeOfIndex(regTableIndex(lv->reg_no, lv->reg_type)));
    }
};

/* --- layer tree --------------------------------------------------------------- */

std::string shape(const RA_Layer* n, const std::function<char(const BBlock*)>& name)
{
    // Writes siblings side by side and children in parentheses: "N[PAE](L[BC]L[DF])" is a node
    // with blocks P, A and E and two loops below it. Unnamed blocks are dropped, so the expected
    // texts need not know about them.
    std::string s;
    for (; n; n = n->next_sibling) {
        s += n->kind == 0 ? "L[" : n->kind == 1 ? "N[" : "S[";
        for (auto* c = n->blocks; c; c = c->next)
            if (c->block && name(c->block) != '?')
                s += name(c->block);
        s += "]";
        if (n->first_child)
            s += "(" + shape(n->first_child, name) + ")";
    }
    return s;
}

// In the nested case D>C closes the inner loop and G>B the outer one. C and D therefore land in
// the innermost L, B and G in the L around it, and A and F, outside both loops, in the N node
// above.
TEST_F(AllocFixture, LayerTreesFollowTheLoopNest)
{
    struct Case {
        const char* title;
        const char* edges;
        bool single_layer;
        const char* shape; /* named blocks only: S P E N and the graph's own */
    } cases[] = {
        {"single layer", "A>B B>C C>B C>X", true, "N[SN](S[PABCE])"},
        {"nested loops", "A>B B>C C>D D>C D>G G>B G>F F>X", false, "N[SN](N[PAFE](L[BG](L[CD])))"},
        {"two loops in a row", "A>B B>C C>B C>D D>F F>D F>X", false, "N[SN](N[PAE](L[BC]L[DF]))"},
        {"no loop", "A>B A>C B>D C>D D>X", false, "N[SN](N[PADE](N[B]N[C]))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        restart();
        // The option has to follow restart(), which resets it.
        opt_lopt_single_layer = c.single_layer;
        graph(c.edges);
        analyse();
        BuildLayer(0);
        ASSERT_NE(RA_LayerRoot, nullptr);
        EXPECT_EQ(shape(RA_LayerRoot, [&](const BBlock* b) { return nameOf(b); }), c.shape);
        /* every block of the scope is in exactly one node */
        std::map<const BBlock*, int> seen;
        // Counts how often each block occurs in the tree. Checking every scope block for 1 finds
        // missing and doubled blocks; the comparison of the sizes afterwards finds a tree entry
        // that is no block of the scope.
        std::function<void(const RA_Layer*)> count = [&](const RA_Layer* n) {
            for (; n; n = n->next_sibling) {
                for (auto* cell = n->blocks; cell; cell = cell->next)
                    ++seen[cell->block];
                count(n->first_child);
            }
        };
        count(RA_LayerRoot);
        int blocks = 0;
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext->DFN_Next, ++blocks)
            EXPECT_EQ(seen[b], 1) << name(b);
        EXPECT_EQ((int)seen.size(), blocks);
    }
}

// The limit is two statements. A with four becomes 2 and 2, B with three stays whole, and C with
// five becomes 2 and 3, which gives the expected list when the blocks are read along Sequence.
TEST_F(AllocFixture, LongBlocksAreCutBeforeTheTree)
{
    ScratchFolder scratch;
    opt_lopt_postpass_max_bblock_size = 2;
    graph("A>B B>C C>X");
    for (int i = 0; i < 4; ++i)
        statement('A');
    for (int i = 0; i < 3; ++i)
        statement('B');
    for (int i = 0; i < 5; ++i)
        statement('C');
    analyse();
    BuildLayer(1);
    std::vector<int> sizes;
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence) {
        int n = 0;
        for (ILNode* s = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; s; s = IL_NextElement(s))
            ++n;
        // Blocks without statements are passed over, so the list shows the filled blocks alone.
        if (n)
            sizes.push_back(n);
    }
    /* 2N statements make two blocks of N, N + 1 stay whole, 2N + 1 make N and N + 1 */
    EXPECT_EQ(sizes, (std::vector<int>{2, 2, 3, 2, 3}));
    // The cut also writes a report. Its name is relative, so it lands in the scratch folder, which
    // must exist before BuildLayer runs.
    EXPECT_NE(scratch.read("LOPT_DIVIDE_" + std::string(Function_Name(current_function)) + "_0"), "");
}

TEST_F(AllocFixture, LayerDumpWritesTheTree)
{
    ScratchFolder scratch;
    opt_lopt_single_layer = 0;
    graph("A>B B>B B>X");
    analyse();
    BuildLayer(0);
    // The counter makes up the end of the file name. Setting it to 0 just before the dump fixes
    // the name that is read back below.
    RA_LayerDumpCounter = 0;
    RA_LayerTreeDump();
    const std::string text = scratch.read("LOPT_DUMP_" + std::string(Function_Name(current_function)) + "_0");
    EXPECT_EQ(text.rfind("-- Layer Dump in Scope Start --\n*NON_LOOP*   CrtLayer(0x", 0), 0u) << text;
    EXPECT_NE(text.find("ParentLayer(NULL)\n-- BB Number: "), std::string::npos);
    EXPECT_NE(text.find(">>      *NON_LOOP*   CrtLayer("), std::string::npos);
    EXPECT_NE(text.find(">>      >>      *LOOP    *   CrtLayer("), std::string::npos);
    EXPECT_NE(text.find("                -- BB Number: "), std::string::npos);
    // The closing line has 30 characters with its newline, so this checks that nothing follows it
    // in the file.
    EXPECT_EQ(text.substr(text.size() - 30), "-- Layer Dump in Scope End --\n");
}

TEST_F(AllocFixture, AVariableHasARecordInEachLayerOfItsReferences)
{
    // With one layer for the whole function variable 0 would have a single record, and there would
    // be nothing to compare.
    opt_lopt_single_layer = 0;
    /* v0 in the outer layer and both loops, v1 in the inner loop alone */
    program = {{'A', {"d0", "u0"}}, {'C', {"u0d1", "u1"}}, {'G', {"u0", "d0"}}, {'F', {"u0"}}};
    build("A>B B>C C>D D>C D>G G>B G>F F>X", 2);
    auto layer_of = [&](char block) { return RA_BBlockTable[RA_BBlockNoOf(this->block(block))].layer_no; };
    const int32_t outer = layer_of('A'), loop = layer_of('G'), inner = layer_of('C');
    // The numbers follow the preorder of walkLayers. The order matters below, where joined
    // references are expected in layer order.
    ASSERT_LT(outer, loop);
    ASSERT_LT(loop, inner);
    auto points = [](const RA_VarLayer* lv) {
        std::vector<int32_t> out;
        for (const RA_Reference* r = lv ? lv->first_ref : nullptr; r; r = r->next_of_var)
            out.push_back(r->ppoint_no);
        return out;
    };
    // RA_VarLayerOf looks up the record of one variable in one layer. The three results must be
    // different objects, since each one carries its own references and its own register.
    const RA_VarLayer* in_outer = RA_VarLayerOf(0, outer);
    const RA_VarLayer* in_loop = RA_VarLayerOf(0, loop);
    const RA_VarLayer* in_inner = RA_VarLayerOf(0, inner);
    ASSERT_TRUE(in_outer && in_loop && in_inner);
    EXPECT_TRUE(in_outer != in_loop && in_loop != in_inner);
    /* each record holds its own layer's references, in its points */
    const int32_t a = RA_BBlockTable[RA_BBlockNoOf(block('A'))].first_ppoint;
    const int32_t f = RA_BBlockTable[RA_BBlockNoOf(block('F'))].first_ppoint;
    const int32_t c = RA_BBlockTable[RA_BBlockNoOf(block('C'))].first_ppoint;
    const int32_t g = RA_BBlockTable[RA_BBlockNoOf(block('G'))].first_ppoint;
    EXPECT_EQ(points(in_outer), (std::vector<int32_t>{a, a + 1, f}));
    EXPECT_EQ(points(in_loop), (std::vector<int32_t>{g, g + 1}));
    EXPECT_EQ(points(in_inner), (std::vector<int32_t>{c}));
    for (const RA_VarLayer* lv : {in_outer, in_loop, in_inner})
        EXPECT_EQ(lv->reg_no, -1);
    // Variable 1 occurs in the inner loop alone, so asking for it in the outer layer gives null,
    // not an empty record.
    EXPECT_EQ(RA_VarLayerOf(1, outer), nullptr) << "no record before a reference in the layer";
    EXPECT_EQ(points(RA_VarLayerOf(1, inner)), (std::vector<int32_t>{c, c + 1}));
    /* the current record is the one of the layer being processed or, for a
     * variable without one there, the last processed */
    EXPECT_EQ(RA_VariableTable[0].current_layer(), in_inner);
    // Entering a layer moves the current record of variable 0 but leaves variable 1 at its inner
    // record, because it has none in the outer layer.
    RA_EnterLayer(outer);
    EXPECT_EQ(RA_VariableTable[0].current_layer(), in_outer);
    EXPECT_EQ(RA_VariableTable[1].current_layer(), RA_VarLayerOf(1, inner));
    RA_EnterLayer(loop);
    EXPECT_EQ(RA_VariableTable[0].current_layer(), in_loop);
    /* one place over the function: the later layers' references follow */
    RA_JoinLayerRecords(0);
    EXPECT_EQ(RA_VariableTable[0].current_layer(), in_outer);
    EXPECT_EQ(points(in_outer), (std::vector<int32_t>{a, a + 1, f, g, g + 1, c}));
    EXPECT_EQ(in_outer->next_layer, nullptr);
    EXPECT_EQ(RA_VarLayerOf(0, inner), nullptr);
}

/* --- data flow and live ranges ------------------------------------------------ */

struct FlowCase {
    const char* title;
    const char* edges;
    std::map<char, std::vector<std::string>> program;
    int variables;
};

// The cases differ in what the flow has to carry: a value over a join, around a back edge, through
// two loops, a definition that no use needs, and a use that can be reached before any definition.
const FlowCase kFlows[] = {
    {"straight line", "A>B B>X", {{'A', {"d0", "d1", "u0"}}, {'B', {"u1", "d0", "-"}}}, 2},
    {"two definitions in a row", "A>X", {{'A', {"d0", "-", "d0", "u0"}}}, 1},
    {"diamond", "A>B A>C B>D C>D D>X",
     {{'A', {"d0d1", "-"}}, {'B', {"u0", "d1"}}, {'C', {"-", "d2"}}, {'D', {"u1", "u2"}}}, 3},
    {"loop carried", "A>B B>C C>B C>D D>X",
     {{'A', {"d0", "d1"}}, {'B', {"u0", "d0"}}, {'C', {"-", "u1"}}, {'D', {"u0"}}}, 2},
    {"use before definition", "A>B B>C C>B C>X", {{'B', {"u0", "-"}}, {'C', {"d0", "-"}}}, 1},
    {"nested loops", "A>B B>C C>D D>C D>G G>B G>F F>X",
     {{'A', {"d0", "d3"}}, {'C', {"u0", "d1"}}, {'D', {"u1", "d2"}}, {'G', {"u2", "-"}}, {'F', {"u3"}}}, 4},
};

TEST_F(AllocFixture, LiveRangesAgreeWithThePointwiseComputation)
{
    // Each case runs under two limits for the bit sets. The results must not depend on how many
    // variables DataFlow handles together.
    for (int width : {0, 2}) {
        for (const FlowCase& c : kFlows) {
            SCOPED_TRACE(std::string(c.title) + " width " + std::to_string(width));
            restart();
            opt_lopt_gra_max_bitset_size = width;
            program = c.program;
            build(c.edges, c.variables);
            DataFlow();
            for (int v = 0; v < c.variables; ++v)
                EXPECT_EQ(allocatorRange(v), hostRange(v)) << "variable " << v;
            /* the block sets of the last chunk agree with the points */
            for (int v = RA_ChunkBase; v <= RA_ChunkLast; ++v) {
                hostGraph(v);
                const auto live = hostLiveIn();
                const auto reached = hostReachedIn();
                for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
                    const RA_BBlock& b = RA_BBlockTable[bb];
                    // Live out of a block means live into some successor of its last point; a last
                    // point without successors gives false.
                    bool live_out = false;
                    for (size_t s : points[index[std::make_pair(bb, b.last_ppoint)]].succ)
                        live_out = live_out || live[s];
                    EXPECT_EQ(BitSet_Contains(b.LiveOut, (uint32_t)(v - RA_ChunkBase)) != 0, live_out)
                        << "LiveOut of block " << bb << " variable " << v;
                    const bool reach_in = reached[index[std::make_pair(bb, b.first_ppoint)]];
                    EXPECT_EQ(BitSet_Contains(b.ReachIn, (uint32_t)(v - RA_ChunkBase)) != 0, reach_in)
                        << "ReachIn of block " << bb << " variable " << v;
                }
            }
        }
    }
}

// The value of the first definition is overwritten before anyone reads it. Its range therefore
// ends where it began, the second definition opens a new one, and the use continues that range
// instead of starting another.
TEST_F(AllocFixture, ConsecutiveDefinitionsEndAndStartRanges)
{
    program = {{'A', {"d0", "-", "d0", "u0"}}};
    build("A>X", 1);
    DataFlow();
    const RA_Reference* first = RA_VariableTable[0].current_layer()->first_ref;
    const RA_Reference* second = first->next_of_var;
    EXPECT_TRUE(raRefHas(first, RA_ATTR_END));
    EXPECT_TRUE(raRefHas(second, RA_ATTR_START));
    EXPECT_FALSE(raRefHas(second->next_of_var, RA_ATTR_START));
}

// Two ways to bring a value over a call. In the dependent case it goes through memory, "dS uL ",
// and its range is broken at the call, so it doesn't cross. In the other case the range runs on,
// "ds ur ", and the call's CrossLiveRange holds it.
TEST_F(AllocFixture, CallsPlaceLoadsStoresRestoresAndSaves)
{
    struct Case {
        const char* title;
        uint32_t attr;
        std::vector<std::string> items;
        const char* marks;
        bool crosses;
    } cases[] = {
        /* a call that depends on the variable: store before, load after */
        {"dependent call", RA_VA_RELOAD_AFTER_CALL | RA_VA_STORE_BEFORE_CALL, {"d0", "c", "u0"}, "dS uL ", false},
        /* a call the value lives across: save before, restore after */
        {"call lived across", RA_VA_RESTORE_AFTER_CALL | RA_VA_SAVE_BEFORE_CALL, {"d0", "c", "u0"}, "ds ur ", true},
        {"no call", RA_VA_RESTORE_AFTER_CALL | RA_VA_SAVE_BEFORE_CALL, {"d0", "-", "u0"}, "d u ", false},
        /* memory copy current at entry, needed at the exits */
        {"entry and exit", RA_VA_LOAD_AT_ENTRY | RA_VA_STORE_AT_EXIT, {"u0", "d0"}, "uL dS ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        restart();
        program = {{'A', c.items}};
        var_attr = {c.attr};
        build("A>X", 1);
        DataFlow();
        EXPECT_EQ(marks(0), c.marks);
        // The table is empty for the rows without a call; reading entry 0 would then be out of
        // range.
        if (RA_CallTable.last >= 0) {
            EXPECT_EQ(BitSet_Contains(RA_CallTable[0].CrossLiveRange, 0) != 0, c.crosses);
        }
    }
}

/* Dummy references at calls: a variable given to a call gets a store point at
 * the start of the call's block when the one value that reaches the call
 * comes from another block, and a load point at the block's end when the
 * value is still wanted after the block; a second call of the block with the
 * same variable gets none. */
TEST_F(AllocFixture, CallArgumentsGetStoreAndLoadPoints)
{
    // "a0" is a call given variable 0. In the first row the value comes from A alone and C still
    // reads it, which gives one store and one load. With definitions in both A and D no single
    // value reaches the call, so the store is dropped and the load remains.
    struct Case {
        const char* title;
        std::string edges;
        std::map<char, std::vector<std::string>> program;
        int stores, loads; /* dummy references of the calls */
    } cases[] = {
        {"defined before the block, used after it", "A>B B>C C>X", {{'A', {"d0"}}, {'B', {"a0"}}, {'C', {"u0"}}}, 1, 1},
        {"defined in the call's block", "A>B B>C C>X", {{'A', {"d0"}}, {'B', {"d0", "a0"}}, {'C', {"u0"}}}, 0, 1},
        {"two definitions reach the call", "A>B A>D D>B B>C C>X",
         {{'A', {"d0"}}, {'D', {"d0"}}, {'B', {"a0"}}, {'C', {"u0"}}}, 0, 1},
        {"not live after the block", "A>B B>X", {{'A', {"d0"}}, {'B', {"a0", "u0"}}}, 1, 0},
        {"a second call of the block", "A>B B>C C>X", {{'A', {"d0"}}, {'B', {"a0", "a0"}}, {'C', {"u0"}}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        restart();
        opt_lopt_dummy_ref_at_call = 1;
        program = c.program;
        build(c.edges, 1);
        DataFlow();
        int stores = 0, loads = 0;
        for (const RA_Reference* r = RA_VariableTable[0].current_layer()->first_ref; r; r = r->next_of_var) {
            // The variable's list now mixes the program's own references with those added for
            // calls, and only the added ones are counted.
            if (!raRefHas(r, RA_ATTR_CALL_DUMMY))
                continue;
            EXPECT_TRUE(raRefIsDummy(r));
            // Bit 4 of the kind tells the store point from the load point.
            if (raRefKind(r) & 4u)
                ++stores;
            else
                ++loads;
        }
        EXPECT_EQ(stores, c.stores);
        EXPECT_EQ(loads, c.loads);
        opt_lopt_dummy_ref_at_call = 0;
    }
}

/* A variable that found no register is cut where two of its references lie
 * more than the threshold apart: the piece before the gap stores after its
 * last definition, the piece after it loads before its first use, and each
 * piece's live range covers its own references only. */
TEST_F(AllocFixture, AVariableWithoutARegisterIsCutAtItsGaps)
{
    // The first use lies five points after the definition, more than 3, so the cut falls there.
    // The two uses are one point apart and stay together, which leaves a "dS " piece and a "uL u "
    // piece.
    opt_lopt_divide_var_threshold_after_allocate = 3;
    program = {{'A', {"d0", "-", "-", "-", "-", "u0", "u0"}}};
    build("A>X", 1);
    DataFlow();
    // Read before the cut, while the use is still the second reference of variable 0. Afterwards
    // it belongs to variable 1.
    const int32_t first_use = RA_VariableTable[0].current_layer()->first_ref->next_of_var->ppoint_no;
    RA_DivideAfterAllocation(0);
    ASSERT_EQ(RA_VariableTable.last, 1);
    EXPECT_EQ(marks(0), "dS ");
    EXPECT_EQ(marks(1), "uL u ");
    EXPECT_EQ(RA_VariableTable[0].divided_key, 0);
    EXPECT_EQ(RA_VariableTable[1].divided_key, 0);
    EXPECT_TRUE(RA_VariableTable[0].VarAttr & RA_VA_DIVIDED);
    EXPECT_FALSE(RA_LiveRangeHas(RA_VariableTable[0].current_layer(), first_use));
    EXPECT_TRUE(RA_LiveRangeHas(RA_VariableTable[1].current_layer(), first_use));
    // The second piece begins exactly at its load. The gap before it is free for other variables,
    // which is the gain of the cut.
    EXPECT_FALSE(RA_LiveRangeHas(RA_VariableTable[1].current_layer(), first_use - 1));
    /* a gap at the threshold is no gap */
    restart();
    opt_lopt_divide_var_threshold_after_allocate = 3;
    program = {{'A', {"d0", "-", "-", "u0"}}};
    build("A>X", 1);
    DataFlow();
    // Definition and use are exactly three points apart. The comparison is strict, so no second
    // variable is made.
    RA_DivideAfterAllocation(0);
    EXPECT_EQ(RA_VariableTable.last, 0);
}

/* Block by block: the references of each busy block but the last become a
 * piece that stores after its last definition; the variable keeps its last
 * block, loaded where it is used there; a block of few points stays. */
TEST_F(AllocFixture, AVariableWithoutARegisterIsCutBlockByBlock)
{
    // The busy block has six points and three references and is split off as variable 1. The
    // second row has the same references on three points, the third has six points but one
    // reference; both stay whole, so a block needs enough points and more than one reference.
    struct Case {
        const char* title;
        std::vector<std::string> first_block;
        int32_t pieces;
        const char *piece_marks, *rest_marks;
    } cases[] = {
        {"a busy block", {"d0", "-", "-", "-", "u0", "u0"}, 1, "dS u u ", "uL "},
        {"a block of few points", {"d0", "-", "u0"}, 0, "", "d u u "},
        {"one reference", {"d0", "-", "-", "-", "-", "-"}, 0, "", "d u "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        restart();
        program = {{'A', c.first_block}, {'B', {"u0"}}};
        build("A>B B>X", 1);
        DataFlow();
        // DataFlow may already have put marks on the references. They are cleared so that the
        // marks compared below come from the division alone.
        for (RA_Reference* r = RA_VariableTable[0].current_layer()->first_ref; r; r = r->next_of_var)
            raRefClear(r, RA_ATTR_LOAD | RA_ATTR_STORE | RA_ATTR_RESTORE | RA_ATTR_SAVE);
        // The variable keeps its number for the last block, here B, and the piece from block A
        // becomes the new variable 1.
        RA_DivideByBlocks(0);
        ASSERT_EQ(RA_VariableTable.last, c.pieces);
        EXPECT_EQ(marks(0), c.rest_marks);
        if (c.pieces) {
            EXPECT_EQ(marks(1), c.piece_marks);
            EXPECT_EQ(RA_VariableTable[1].VarAttr & 0x10000200u, 0x10000200u);
            EXPECT_EQ(RA_VariableTable[0].VarAttr & 0x10000200u, 0x10000200u);
            const int32_t b_use = RA_VariableTable[0].current_layer()->first_ref->ppoint_no;
            EXPECT_TRUE(RA_LiveRangeHas(RA_VariableTable[0].current_layer(), b_use));
            EXPECT_FALSE(RA_LiveRangeHas(RA_VariableTable[0].current_layer(), b_use - 1)) << "loaded at its use";
            EXPECT_FALSE(RA_LiveRangeHas(RA_VariableTable[1].current_layer(), b_use));
        }
    }
}

/* Division of live ranges: the references of variable 0 fall into the pieces
 * its live range connects; "0011" gives the variable of each original
 * reference in point order, pieces after the first taking the next numbers.
 * Every piece's live range is the point-by-point one of its own references,
 * in both forms of the ranges. */
TEST_F(AllocFixture, LiveRangeDivisionSplitsUnconnectedPieces)
{
    // The text in pieces is read reference by reference. For the dead definition "011" means that
    // the first definition stays variable 0, while the second definition and its use become
    // variable 1.
    struct Case {
        const char* title;
        const char* edges;
        std::map<char, std::vector<std::string>> program;
        uint32_t attr;
        const char* pieces;
        std::vector<std::string> marks; /* per variable, when given */
    } cases[] = {
        {"two values in one block", "A>X", {{'A', {"d0", "u0", "-", "d0", "u0"}}}, 0, "0011", {}},
        {"three values in one block", "A>X", {{'A', {"d0", "u0", "-", "d0", "u0", "-", "d0", "u0"}}}, 0, "001122", {}},
        /* the points of a range are its only record: values that touch join */
        {"touching values", "A>X", {{'A', {"d0", "u0", "d0", "u0"}}}, 0, "0000", {}},
        {"values in two blocks", "A>B B>X", {{'A', {"d0", "u0", "-"}}, {'B', {"-", "d0", "u0"}}}, 0, "0011", {}},
        {"a dead definition", "A>X", {{'A', {"d0", "-", "d0", "u0"}}}, 0, "011", {}},
        {"defined once, used twice", "A>X", {{'A', {"d0", "u0", "-", "u0"}}}, 0, "000", {}},
        {"use and definition at one point", "A>X", {{'A', {"d0", "u0d0", "u0"}}}, 0, "0000", {}},
        {"a loop carries the value", "A>B B>C C>B C>D D>X",
         {{'A', {"d0"}}, {'B', {"u0", "d0"}}, {'C', {"-"}}, {'D', {"u0"}}}, 0, "0000", {}},
        {"both arms reach the join", "A>B A>C B>D C>D D>X",
         {{'A', {"-"}}, {'B', {"d0"}}, {'C', {"d0"}}, {'D', {"u0"}}}, 0, "000", {}},
        {"a value in each arm", "A>B A>C B>D C>D D>X",
         {{'A', {"-"}}, {'B', {"d0", "u0", "-"}}, {'C', {"-", "d0", "u0"}}, {'D', {"-"}}}, 0, "0011", {}},
        {"the join uses both arms' values", "A>B A>C B>D C>D D>X",
         {{'A', {"d0"}}, {'B', {"u0", "d0", "u0"}}, {'C', {"-"}}, {'D', {"u0"}}}, 0, "00000", {}},
        /* the call breaks the range: the reload starts a piece, and the
         * first piece still stores before the call */
        {"a dependent call between", "A>X", {{'A', {"d0", "c", "u0", "d0", "u0"}}},
         RA_VA_RELOAD_AFTER_CALL | RA_VA_STORE_BEFORE_CALL, "0111", {"dS ", "uL d u "}},
    };
    // The option chooses between two representations of the ranges. Every row runs with both and
    // must divide in the same way.
    for (bool list_form : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.title) + (list_form ? " (interval lists)" : " (bit sets)"));
            restart();
            opt_lopt_liverange_divide = 1;
            opt_lopt_live_range_represent_list = list_form;
            program = c.program;
            var_attr = {c.attr};
            build(c.edges, 1);
            // The references are collected before the division, because afterwards they hang in
            // the lists of different variables. The objects stay the same and only their var_no
            // changes, so this list still has the original order.
            std::vector<const RA_Reference*> refs;
            for (const RA_Reference* r = RA_VariableTable[0].current_layer()->first_ref; r; r = r->next_of_var)
                refs.push_back(r);
            DataFlow();
            std::string pieces;
            for (const RA_Reference* r : refs)
                pieces += std::to_string(r->var_no);
            EXPECT_EQ(pieces, c.pieces);
            const int32_t last = RA_VariableTable.last;
            // New numbers are given in point order, so the last reference carries the highest one
            // and must equal the last entry of the variable table. One digit per reference limits
            // a row to ten pieces.
            EXPECT_EQ(last, c.pieces[std::strlen(c.pieces) - 1] - '0');
            for (int v = 0; v <= last; ++v) {
                // The mark goes on all pieces, the one that kept the old number included, but not
                // on a variable that stayed in one piece.
                EXPECT_EQ((RA_VariableTable[v].VarAttr & RA_VA_DIVIDED) != 0, last > 0) << "variable " << v;
                // hostRange knows nothing of calls. It agrees in the last row because the reload
                // is a variable of its own there, so neither piece extends over the call.
                EXPECT_EQ(allocatorRange(v), hostRange(v)) << "variable " << v;
                if (!c.marks.empty()) {
                    EXPECT_EQ(marks(v), c.marks[(size_t)v]) << "variable " << v;
                }
            }
        }
    }
}

/* The runtime-routine register analysis: a value in R1 across a call of a
 * runtime routine needs a restore only when the routine changes R1 (or is not
 * in the routine table); in R4 no runtime routine touches it. */
TEST_F(AllocFixture, RuntimeRoutinesSpareTheRegistersTheyDoNotChange)
{
    // Each row supposes that variable 0 sits in reg_no and gives the marks that remain. _divls
    // forces a restore for register 1 but not for register 4, which shows that the answer depends
    // on the pair of routine and register.
    struct Case {
        const char* routine;
        int32_t reg_no;
        const char* marks;
    } cases[] = {
        {"_sta_sftl3", 1, "d u "},   /* changes R0 only */
        {"_divls", 1, "d ur "},      /* changes R0 and R1 */
        {"_no_such_routine", 1, "d ur "},
        {"_shlld64", 0, "d u "},     /* changes R1 only */
        {"_divls", 4, "d u "},
        {"_convf64", 59, "d ur "},   /* changes DR0 */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.routine) + " R" + std::to_string(c.reg_no));
        restart();
        program = {{'A', {"d0", std::string("r:") + c.routine, "u0"}}};
        var_attr = {RA_VA_RESTORE_AFTER_CALL};
        build("A>X", 1);
        DataFlow();
        EXPECT_EQ(marks(0), "d ur ") << "before the register is known, every call clobbers";
        // The recomputation is called here outside DataFlow, so the test makes and deletes the
        // working sections around it.
        CreateDataFlowSections();
        RA_VarLayer* record = RA_VariableTable[0].current_layer();
        // Recomputes the marks of one variable for a supposed register, without assigning it. The
        // restore seen before can only fall away here.
        RecomputeRuntimeCallMarks(0, record, c.reg_no, RA_KIND_GENERAL, 1);
        DeleteDataFlowSections();
        EXPECT_EQ(marks(0), c.marks);
        EXPECT_TRUE(RA_VariableTable[0].VarAttr & RA_VA_RUNTIME_CALL) << "lives across a runtime routine";
    }
    /* in the physical assignment, with the analysis on: the value takes a
     * caller-saved register and keeps it across a routine that spares it */
    restart();
    // Set after restart(), which would otherwise clear them again. With both on, the allocator
    // itself repeats the recomputation that the rows above call by hand.
    opt_lopt_recalc_liverange_when_allocate_caller_reg = 1;
    opt_lopt_allocate_caller_reg_across_runtime_call = 1;
    program = {{'A', {"d0", "r:_sta_sftl3", "u0"}}};
    var_attr = {RA_VA_RESTORE_AFTER_CALL | RA_VA_SAVE_BEFORE_CALL};
    build("A>X", 1);
    DataFlow();
    PhysicalRegisterAllocate();
    EXPECT_EQ(registerName(0), "R2");
    EXPECT_EQ(marks(0), "d u ");
}

/* --- physical allocation ------------------------------------------------------ */

TEST_F(AllocFixture, RegistersAreTakenInTheirOrder)
{
    /* six values live together, the one used most first: the caller-saved
     * registers of the order list go first, then the callee-saved ones */
    program = {{'A', {"d0d1d2d3d4d5", "u5", "u5u4", "u5u4u3", "u5u4u3u2", "u5u4u3u2u1", "u5u4u3u2u1u0"}}};
    // Variable 5 is read at six points, variable 4 at five, down to variable 0 at one, and all six
    // are defined at the first point and live together until the last. The loop below goes from 5
    // to 0 so that the names appear in order of use.
    build("A>X", 6);
    DataFlow();
    PhysicalRegisterAllocate();
    std::vector<std::string> got;
    for (int v = 5; v >= 0; --v)
        got.push_back(registerName(v));
    // The four caller-saved registers run out after variable 2, and variables 1 and 0 get the
    // callee-saved R14 and R13.
    EXPECT_EQ(got, (std::vector<std::string>{"R2", "R6", "R5", "R4", "R14", "R13"}));
}

// Both variables have the same attributes and start at the same point. What separates them is that
// variable 1 is read for the last time before the call, so a caller-saved register costs it
// nothing there.
TEST_F(AllocFixture, ValueLiveAcrossCallGetsCalleeSavedRegister)
{
    program = {{'A', {"d0d1", "u1", "c", "u0"}}};
    var_attr = {RA_VA_RESTORE_AFTER_CALL | RA_VA_SAVE_BEFORE_CALL, RA_VA_RESTORE_AFTER_CALL | RA_VA_SAVE_BEFORE_CALL};
    build("A>X", 2);
    DataFlow();
    PhysicalRegisterAllocate();
    EXPECT_EQ(registerName(0), "R14") << "lives across the call";
    EXPECT_EQ(registerName(1), "R2") << "dies before the call";
    // The save and restore around the call count against a caller-saved register, so its profit
    // falls below that of a callee-saved one.
    EXPECT_LT(RA_VariableTable[0].caller_profit, RA_VariableTable[0].callee_profit);
}

TEST_F(AllocFixture, ProfitsAtTheThresholdMakeNoCandidate)
{
    /* a use and a definition cost 3.1875 in memory; the callee-saved register
     * costs 2.1 in the prologue, the caller-saved one nothing */
    program = {{'A', {"d0", "u0"}}};
    build("A>X", 1);
    DataFlow();
    CreateProfitSection();
    ComputeVariableProfit(0);
    EXPECT_DOUBLE_EQ(RA_VariableTable[0].caller_profit, 1.09375 + 2.09375);
    EXPECT_DOUBLE_EQ(RA_VariableTable[0].callee_profit, 1.09375 + 2.09375 - 2.1);
    // The two profits are 3.1875 and 1.0875. Threshold 0 admits both, 1.5 the first alone, and
    // 3.1875 none, because a profit equal to the threshold isn't enough.
    for (auto [threshold, entries] : std::vector<std::pair<float, int>>{{0.0f, 2}, {1.5f, 1}, {3.1875f, 0}}) {
        opt_lopt_profit_threshold = threshold;
        BuildProfitList(1);
        int32_t count = 0;
        RA_Candidates(&count);
        EXPECT_EQ(count, entries) << "threshold " << threshold;
        // Empties the list before the next threshold; entries left from the last round would be
        // counted again.
        FlushProfitSection();
    }
    DeleteProfitSection();
}

// The copy makes both variables hold the same value, so they may share a register as long as
// neither is written while the other is still wanted. An overlap with reads alone is harmless,
// while "u0d1" writes variable 1 inside the range of variable 0.
TEST_F(AllocFixture, CopiesShareARegister)
{
    struct Case {
        const char* title;
        std::vector<std::string> items; /* v0 = v1 at the second item */
        bool shared;
    } cases[] = {
        {"ranges meet only at the copy", {"d1", "u1d0", "u0"}, true},
        {"overlap where both are only read", {"d1", "u1d0", "u0u1"}, true},
        {"a definition in the overlap", {"d1", "u1d0", "u0d1", "u1"}, false},
    };
    /* overlaps longer than a word of points: the test of the overlap goes
     * over every word of it */
    std::vector<std::string> long_reads = {"d1", "u1d0"}, late_definition;
    // Seventy more reads make an overlap of over 64 points, and the definition at item 66 lies 65
    // points after the copy. A check that stopped after the first word of the range would miss it.
    for (int i = 0; i < 70; ++i)
        long_reads.push_back("u0u1");
    late_definition = long_reads;
    late_definition[66] = "u0d1";
    // One more read of variable 1 alone, so its new value outlives the last use of variable 0.
    late_definition.push_back("u1");
    const Case long_cases[] = {
        {"a long overlap where both are only read", long_reads, true},
        {"a definition late in a long overlap", late_definition, false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(long_cases), std::end(long_cases));
    for (const Case& c : all) {
        SCOPED_TRACE(c.title);
        restart();
        program = {{'A', c.items}};
        build("A>X", 2);
        // The copy is the second item, one point after the block's first.
        const int32_t copy = RA_BBlockTable[RA_BBlockNoOf(block('A'))].first_ppoint + 1;
        // Each variable gets an entry naming the other, 1 - v, with the point of the copy. The
        // entries must be in place before DataFlow and allocation, since the references themselves
        // don't say that the two are tied by a copy.
        for (int v : {0, 1}) {
            auto* point = (RA_PointCell*)AllocSectionMemZero(RA_MemLayer, sizeof(RA_PointCell));
            point->ppoint = copy;
            auto* entry = (RA_BoundVar*)AllocSectionMemZero(RA_MemLayer, sizeof(RA_BoundVar));
            *entry = {1 - v, 1, point, nullptr}; /* a plain copy */
            RA_VariableTable[v].bound_vars = entry;
        }
        DataFlow();
        PhysicalRegisterAllocate();
        ASSERT_NE(registerName(0), "-");
        ASSERT_NE(registerName(1), "-");
        EXPECT_EQ(registerName(0) == registerName(1), c.shared) << registerName(0) << " " << registerName(1);
        // Sharing leaves its trace in the entry as well as in the register, so a later phase can
        // tell intended sharing from chance.
        EXPECT_EQ((((RA_BoundVar*)RA_VariableTable[0].bound_vars)->kind & 4) != 0, c.shared) << "marked shared";
    }
}

TEST_F(AllocFixture, NoTwoLiveValuesShareARegister)
{
    // The fixed seed lets a failing round be repeated. The trace below names the graph and round.
    std::mt19937 random(46);
    const char* graphs[] = {"A>B B>X", "A>B A>C B>D C>D D>X", "A>B B>C C>B C>D D>X",
                            "A>B B>C C>D D>C D>G G>B G>F F>X"};
    for (int round = 0; round < 24; ++round) {
        const char* edges = graphs[round % 4];
        SCOPED_TRACE(std::string(edges) + " round " + std::to_string(round));
        restart();
        const int count = 6 + (int)(random() % 6);
        std::set<char> blocks;
        // Collects the letters of the graph's own blocks. X, the exit, lies past 'W' and gets no
        // program.
        for (const char* e = edges; *e; ++e)
            if (*e >= 'A' && *e <= 'W')
                blocks.insert(*e);
        for (char b : blocks) {
            const int items = 1 + (int)(random() % 4);
            for (int i = 0; i < items; ++i) {
                // Up to three references, each drawn with a chance of one half and a use twice as
                // likely as a definition. One point in eight becomes a call instead, and an empty
                // text becomes "-".
                std::string item;
                for (int k = 0; k < 3; ++k)
                    if (random() % 2)
                        item += std::string(1, random() % 3 ? 'u' : 'd') + std::to_string(random() % count);
                if (random() % 8 == 0)
                    item = "c";
                program[b].push_back(item.empty() ? "-" : item);
            }
        }
        var_attr.assign((size_t)count, 0);
        for (auto& a : var_attr)
            a = random() % 2 ? RA_VA_RESTORE_AFTER_CALL | RA_VA_SAVE_BEFORE_CALL : 0;
        build(edges, count);
        DataFlow();
        PhysicalRegisterAllocate();
        // The ranges are worked out once for each variable, because each one rebuilds the host's
        // graph, and then every pair is compared.
        std::vector<std::set<std::pair<int32_t, int32_t>>> ranges;
        for (int v = 0; v < count; ++v)
            ranges.push_back(hostRange(v));
        for (int v = 0; v < count; ++v) {
            // A random program may not mention a variable at all. It then has no record, just as a
            // spilled variable has no register, and neither can conflict.
            const RA_VarLayer* a = RA_VariableTable[v].current_layer();
            if (!a || a->reg_no == -1)
                continue;
            EXPECT_NE(a->reg_no, 0) << "R0 is never allocated globally";
            EXPECT_NE(a->reg_no, 15) << "R15 is never allocated globally";
            for (int w = v + 1; w < count; ++w) {
                const RA_VarLayer* b = RA_VariableTable[w].current_layer();
                if (!b || b->reg_no != a->reg_no)
                    continue;
                // The points carry their layer number, so equal point numbers in different layers
                // aren't taken for a conflict.
                for (const auto& p : ranges[(size_t)v])
                    EXPECT_FALSE(ranges[(size_t)w].count(p)) << "variables " << v << " and " << w << " share "
                                                            << registerName(v) << " at point " << p.second;
            }
        }
    }
}

TEST_F(AllocFixture, RegisterVariableLeftInMemoryIsReported)
{
    const std::string msg_file = ::testing::TempDir() + "phys_alloc_test.msg";
    // The test reads the whole file back, so messages left from an earlier run must go first.
    std::remove(msg_file.c_str());
    COMINF* record = Cominf_New();
    record->message_file_name = Cominf_StrDup(msg_file.c_str());
    record->filename = Cominf_StrDup("u.c");
    record->evable_reg = 1;
    record->information = 1;
    // The current record is a global. It is replaced for this test and put back below, before the
    // test's own record is freed.
    COMINF* saved = KX_Cominf;
    KX_Cominf = record;
    DictSymbol templ{};
    DictSymbol* function_symbol = Dict_NewSymbol(&templ);
    function_symbol->Ident = Dict_NewIdent("f");
    func.Symbol = function_symbol;
    func.SourceLine = 7;
    DictSymbol* r = Dict_NewSymbol(&templ);
    r->Ident = Dict_NewIdent("r");
    Sym_SetClass(r, CLASS_REGISTER);

    // Reads all messages as "number line text". A missing file gives an empty list, which is how
    // the second half of the test proves that nothing was reported.
    auto messages = [&] {
        std::vector<std::string> out;
        if (FILE* f = std::fopen(msg_file.c_str(), "rb")) {
            MessageRecord m;
            while (Msg_ReadRecord(f, &m) == 1)
                out.push_back(std::to_string(m.number) + " " + std::to_string(m.line) + " " + m.text.c_str());
            std::fclose(f);
        }
        return out;
    };
    program = {{'A', {"d0", "u0"}}};
    build("A>X", 1);
    // The kind sits above the low five bits; kind 4 is an identifier, for which value holds the
    // symbol. The message takes the variable's name from there.
    RA_VariableTable[0].type_and_kind = 4u << 5;
    RA_VariableTable[0].value = reinterpret_cast<intptr_t>(r);
    // Forbids a register, so the variable is sure to end in memory and cause the message.
    RA_VariableTable[0].VarAttr |= RA_VA_NO_REGISTER;
    DataFlow();
    PhysicalRegisterAllocate();
    EXPECT_EQ(registerName(0), "-");
    EXPECT_EQ(messages(), (std::vector<std::string>{"102 7 r\" in \"f"}));
    /* no message in a later pass */
    std::remove(msg_file.c_str());
    // Only the write-back is run again, with the pass number raised. The variable is still without
    // a register, so the silence comes from the pass alone.
    RA_AllocPass = 1;
    writeBackLayer(RA_LayerRoot);
    EXPECT_TRUE(messages().empty());
    RA_AllocPass = 0;

    KX_Cominf = saved;
    Cominf_SetCurrent(nullptr);
    Cominf_Free(record);
    std::remove(msg_file.c_str());
    func.Symbol = nullptr;
}

// The block has three points after the prologue's point 0: the definitions at 1, the call at 2,
// the uses at 3. All seven values cross the call and fill the seven callee-saved registers R8 to
// R14, so nothing is spilled, and each live range is 1 to 3.
TEST_F(AllocFixture, ReportsAndDumpsHaveTheirHeaders)
{
    // The reports are written under relative names, so the scratch folder must be entered before
    // the allocation runs.
    ScratchFolder scratch;
    opt_lopt_reg_dump = 1;
    opt_lopt_gra_spill_info = 1;
    opt_lopt_alloc_dump_gra_bblock_info = 1;
    program = {{'A', {"d0d1d2d3d4d5d6", "c", "u0u1u2u3u4u5u6"}}};
    var_attr.assign(7, RA_VA_RESTORE_AFTER_CALL | RA_VA_SAVE_BEFORE_CALL);
    build("A>X", 7);
    DataFlow();
    PhysicalRegisterAllocate();
    const std::string reg = scratch.read("REG_f_1");
    EXPECT_EQ(reg.rfind(std::string(105, '*') + "\n***** LayerNo =   1 ", 0), 0u) << reg.substr(0, 200);
    // The first column has sixteen places, one for each general register. In the row of the call
    // eight blanks stand for R0 to R7, seven stars for R8 to R14 and a last blank for R15.
    EXPECT_NE(reg.find("PPNo. |       GR       |       SR       |       FR        |   DSP  |\n"), std::string::npos);
    /* the call point (the prologue block holds point 0): the seven values
     * live across it hold R8 to R14 */
    EXPECT_NE(reg.find("   2 F|        ******* |"), std::string::npos) << reg;
    const std::string spill = scratch.read("SPILL_f_1");
    EXPECT_EQ(spill.rfind(std::string(65, '=') + "\n", 0), 0u);
    EXPECT_NE(spill.find("           total   =      (1)       +    (2)      +      (3)\n"), std::string::npos);
    // Seven integer variables, seven with a register and none without.
    EXPECT_NE(spill.find("integer        7   |     7      0   |    0 (    0)|          0\n"), std::string::npos) << spill;
    EXPECT_NE(spill.find(std::string(151, '=') + "\n"), std::string::npos);

    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream sets buffer and size when the stream is flushed or closed, so they are read
    // after fclose; the buffer must then be freed by the caller.
    FILE* f = open_memstream(&buffer, &size);
    GRA_StructureDump(f, 0);
    std::fclose(f);
    const std::string dump(buffer, size);
    std::free(buffer);
    for (const char* heading : std::vector<const char*>{"================== Layer Dump ==================\n",
                                "================== Loop Dump ==================\n",
                                "================== BBlock Dump ==================\n",
                                "================== Call Dump ==================\n---------- Call Dump ----------\n",
                                "================== Variable Dump ==================\n", "Layer[1]: PPCount = ",
                                "--->  pp[  2] : Kind = 8 Call[0]NodeType=NONE\n", "\t-- DefSet --\n\t"}) {
        EXPECT_NE(dump.find(heading), std::string::npos) << heading;
    }
    EXPECT_EQ(dump.find("Layer[0]"), std::string::npos) << "the single layer starts the dump at layer 1";
    EXPECT_NE(dump.find("\tRegNo = R14\n\tLiveRange = 1 ~ 3\n"), std::string::npos) << dump;
}

TEST_F(AllocFixture, ReferenceChartTakesTheChosenVariables)
{
    program = {{'A', {"d0d1d2d3d4d5d6d7", "u3u4u5u6u7"}}};
    build("A>X", 8);
    DataFlow();
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    // The chart takes its choice as a null-terminated list of writable strings, in the form of
    // separate command-line words. "3", "-", "6" is the range 3 to 6, so variables 0 to 2 and 7
    // must be missing from the heading.
    char three[] = "3", dash[] = "-", six[] = "6";
    char* list[] = {three, dash, six, nullptr};
    GRA_LiveRangeOfVarDump(f, list);
    std::fclose(f);
    const std::string chart(buffer, size);
    std::free(buffer);
    EXPECT_NE(chart.find("\n        |    3    4    5    6\n"), std::string::npos) << chart;
    /* defined at the block's first point, used at its second */
    EXPECT_NE(chart.find(" | D*   D*   D*   D*  \n"), std::string::npos) << chart;
    EXPECT_NE(chart.find(" |  U    U    U    U  \n"), std::string::npos) << chart;
}

/* --- phase timer ---------------------------------------------------------------- */

long fake_now;
// Replaces the timer's clock, so elapsed times are exact and don't depend on the speed of the
// machine.
long fakeClock(void) { return fake_now; }

TEST(LoptTimer, TimesAccumulatePerName)
{
    // The clock hook is global; it is saved here and put back at the end, together with an empty
    // table, so other users of the timer see no trace of this test.
    long (*saved)(void) = Lopt_TimerClock;
    Lopt_TimerClock = fakeClock;
    Lopt_ResetTimers();
    // The first run lasts 1250 - 1000 and the second 1500 - 1250. Together that is 500 ticks under
    // one name, printed as 0.50 seconds.
    fake_now = 1000;
    Lopt_StartTimer("BuildLayer");
    fake_now = 1250;
    Lopt_StopTimer("BuildLayer");
    Lopt_StartTimer("BuildLayer");
    fake_now = 1500;
    Lopt_StopTimer("BuildLayer");
    testing::internal::CaptureStderr();
    // Stopping a timer that was not started warns but still makes a record, which appears in the
    // list with 0.00.
    Lopt_StopTimer("CommonLoad");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: timer is not started.\n");
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    Lopt_PrintTimers(f);
    std::fclose(f);
    const std::string rule = "      ------------------------------------------\n";
    EXPECT_EQ(std::string(buffer, size), rule + "        spent time (sec.)   function\n" + rule +
                                             "\t   0.50\t\tBuildLayer\n\t   0.00\t\tCommonLoad\n" + rule);
    std::free(buffer);

    /* a 257th name is not kept: its time goes to the first record */
    Lopt_ResetTimers();
    // Fills the table with 256 names. Stopping them is enough to create the records, and the
    // warning that each stop prints is captured and dropped so that the next capture holds the
    // overflow message alone.
    fake_now = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 256; ++i)
        Lopt_StopTimer(("t" + std::to_string(i)).c_str());
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    Lopt_StartTimer("overflow");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: time record table overflow.\n");
    Lopt_ResetTimers();
    Lopt_TimerClock = saved;
}

/* Copies between packed members and stores of a value into one, found before
 * any register is handed out. */
TEST_F(AllocFixture, PackedAccessesKeepTheirVariablesInMemory)
{
    // Describes one variable to be set up. The fields go into the variable record and its symbol
    // after build(), in place of what the walk would have taken from the program.
    struct Var {
        uint32_t kind; /* 4 identifier, 2 constant */
        int pack;      /* of the member's own symbol; -1 packed through its aggregate */
        int size, type;
    };
    // Short names for the rows below: P for packed members of 4, 2 and 1 bytes, U4 unpacked, A4
    // packed through its aggregate, F4 of fixed-point type, K4 and KD constants of 4 and 8 bytes.
    const Var P4{4, 1, 4, 0}, U4{4, 0, 4, 0}, P2{4, 1, 2, 0}, P1{4, 1, 1, 0}, A4{4, -1, 4, 0}, F4{4, 1, 4, 6},
        K4{2, 0, 4, 0}, KD{2, 0, 8, 2};
    struct Case {
        const char* name;
        std::vector<std::string> items; /* point 1 holds the access */
        std::vector<Var> vars;
        int unaligned, cpu;
        bool copy, value;
    };
    // A row counts as a copy when one packed member is loaded and stored into another of the same
    // size, larger than a byte, with no further use of the loaded value as such. The negative rows
    // each break one of these conditions.
    const Case cases[] = {
        {"packed 4-byte members", {"d0", "u0d1", "u1"}, {P4, P4}, 1, 1, true, false},
        {"packed through the aggregate", {"d0", "u0d1", "u1"}, {A4, P4}, 1, 1, true, false},
        {"packed and unpacked", {"d0", "u0d1", "u1"}, {P4, U4}, 1, 1, false, false},
        {"different sizes", {"d0", "u0d1", "u1"}, {P4, P2}, 1, 1, false, false},
        {"1-byte members", {"d0", "u0d1", "u1"}, {P1, P1}, 1, 1, false, false},
        {"fixed-point members", {"d0", "u0d1", "u1"}, {F4, F4}, 1, 1, false, false},
        {"two loads and a store", {"d0d2", "u0u2d1", "u1"}, {P4, P4, P4}, 1, 1, false, false},
        {"source read again as a value", {"d0", "u0d1", "u0u1"}, {P4, P4}, 1, 1, false, false},
        {"value stored inline", {"d0", "u0d1", "u1"}, {K4, P4}, 1, 1, false, true},
        {"value stored by runtime routine", {"d0", "u0d1", "u1"}, {K4, P4}, 2, 1, false, false},
        {"value stored into a 1-byte member", {"d0", "u0d1", "u1"}, {K4, P1}, 1, 1, false, false},
        {"double value on an FPU model", {"d0", "u0d1", "u1"}, {KD, {4, 1, 8, 2}}, 1, 4, false, true},
    };
    COMINF record{};
    COMINF* saved = KX_Cominf;
    KX_Cominf = &record;
    DictSymbol templ{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // The row's settings follow restart(), since that resets the options; the two use marks
        // are cleared too, so that the check at the end of the row sees this row's effect alone.
        record.unaligned = (int8_t)c.unaligned;
        opt_back_kx_cpu = (uint32_t)c.cpu;
        RA_UsesR1 = RA_UsesR2 = 0;
        program = {{'A', c.items}};
        build("A>X", (int)c.vars.size());
        for (size_t v = 0; v < c.vars.size(); ++v) {
            RA_Variable& var = RA_VariableTable[(int)v];
            var.type_and_kind = (uint32_t)c.vars[v].type | (c.vars[v].kind << 5);
            var.ByteSize = (uint8_t)c.vars[v].size;
            DictSymbol* s = Dict_NewSymbol(&templ);
            // The member itself carries no packing here. The setting is on the parent symbol and
            // must be found through the struct-member flag and Parent.
            if (c.vars[v].pack < 0) {
                DictSymbol* outer = Dict_NewSymbol(&templ);
                Dict_SetField(&outer->ExtraFlags, EF_PACK_SHIFT, 3, 1);
                s->TypeInfo |= TI_IS_STRUCT_MEMBER;
                s->Parent = outer;
            } else {
                Dict_SetField(&s->ExtraFlags, EF_PACK_SHIFT, 3, (uint32_t)c.vars[v].pack);
            }
            // A constant has no symbol, so its value stays 0.
            var.value = c.vars[v].kind == 4 ? reinterpret_cast<intptr_t>(s) : 0;
        }
        /* the walk marks the point of the access and the loads of memory variables */
        RA_Reference* first = RA_VariableTable[1].current_layer()->first_ref;
        const int32_t bb = first->block_no;
        RA_PPoint* points = raPointsOfBlock(bb);
        const int32_t p = RA_BBlockTable[bb].first_ppoint + 1;
        points[p].kind_and_type |= RA_PP_COPY;
        for (RA_Reference* r = points[p].first_ref; r; r = r->next_at_point)
            if ((raRefKind(r) & 2) && raVarKind(RA_VariableTable[r->var_no]) == 4)
                raRefSet(r, RA_ATTR_LOAD);
        markPackedAccesses();

        const uint32_t mark = c.copy ? RA_ATTR_PACKED_COPY : RA_ATTR_PACKED_VALUE;
        // Counts the marked references over the whole block. Exactly two are expected for an
        // access that is kept in memory, source and target, and both must lie at the point of the
        // access.
        int marked = 0;
        for (int32_t q = RA_BBlockTable[bb].first_ppoint; q <= RA_BBlockTable[bb].last_ppoint; ++q)
            for (RA_Reference* r = points[q].first_ref; r; r = r->next_at_point)
                if (raRefAttr(r) & (RA_ATTR_PACKED_COPY | RA_ATTR_PACKED_VALUE)) {
                    ++marked;
                    EXPECT_EQ(q, p);
                    EXPECT_TRUE(raRefHas(r, mark));
                    /* the load side of a copy, the stored side of a value store names the other */
                    const int32_t named = c.copy ? (r->var_no == 0 ? 1 : -1) : (r->var_no == 1 ? 0 : -1);
                    EXPECT_EQ(r->partner_var, named) << "variable " << r->var_no;
                }
        EXPECT_EQ(marked, c.copy || c.value ? 2 : 0);
        const bool stays = c.copy || c.value;
        EXPECT_EQ((RA_VariableTable[1].VarAttr & RA_VA_NO_REGISTER) != 0, stays) << "the stored member";
        // A copy keeps both members in memory. For a value store it is the target that must stay
        // there; the source joins it only in the row with a double on CPU model 4.
        const bool source_stays = c.copy || (c.value && c.cpu == 4);
        EXPECT_EQ((RA_VariableTable[0].VarAttr & RA_VA_NO_REGISTER) != 0, source_stays) << "the source";
        // A copy asks for R1 and R2 at its point, in that order, and sets the function's marks for
        // both. A value store asks for neither.
        std::vector<int32_t> demanded;
        for (const RA_PreferredReg* e = RA_LayerTable[RA_BBlockTable[bb].layer_no].preferred; e; e = e->next)
            if (e->ppoint == p)
                demanded.push_back(e->reg_no);
        EXPECT_EQ(demanded, c.copy ? std::vector<int32_t>({1, 2}) : std::vector<int32_t>{});
        EXPECT_EQ(RA_UsesR1 && RA_UsesR2, c.copy);
    }
    // The record is a local of this test, so the global must stop pointing to it before the test
    // returns.
    KX_Cominf = saved;
    opt_back_kx_cpu = 1;
    RA_UsesR1 = RA_UsesR2 = 0; /* the function's marks would keep later tests off R1 and R2 */
}

} // namespace
