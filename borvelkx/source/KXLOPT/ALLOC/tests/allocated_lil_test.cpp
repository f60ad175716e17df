/* The global allocator's registers on real C functions, checked against the
 * data-flow analysis.  Sources of the simulator suite and of the front end's
 * corpus are compiled by kxcfrt; the back end then runs in a child of this
 * program (it ends the process on some paths) at -optimize=1, and at the
 * moment the registers of a pass are chosen, before they are written into
 * the LIL, the child walks every block of the scope from the liveness that
 * the data-flow analysis gives at the block's exit, statement by statement
 * over the statements' own references (the walk must arrive at the data
 * flow's liveness at the block's entry).  At every point between statements
 * no two live values may hold one register unit: a variable defined there
 * shares none with another variable live after it, unless the statement
 * copies the one into the other, and the variables live at the entry of the
 * scope share none at all.  A variable live across a call must sit in a
 * register the call does not destroy (or be saved around it), and R0 and R15
 * go to no globally allocated variable.  Constants kept in registers have no
 * Object in the data flow and are not checked.  The child writes what it
 * found to a file the test reads. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_main.h"
#include "Drivers/back_end_main.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "MD/gra_reg_effect.h"
#include "MD/register_table.h"
#include "MilGen/tests/child_run.h"
#include "Option/kx_option.h"

extern char** environ;

namespace {

/* --- the check, run inside the back end ------------------------------------ */

FILE* g_out;
/* One assignment spoilt on purpose before checking, once: the check must
 * then report it.  SHARE gives a variable defined while another is live the
 * other's register, CALL puts a variable live across a call in R1, which
 * calls destroy, without saving it around the call, and GIVE_R0 gives a
 * variable R0. */
enum Corruption { NONE, SHARE, CALL, GIVE_R0 };
Corruption g_corrupt;
bool g_corrupted;
struct Totals {
    long scopes = 0, points = 0, allocated = 0, crossings = 0, saved = 0, constants = 0;
} g_totals;

struct Assigned {
    int32_t reg_no = -1;
    uint16_t kind = 0;
    std::set<int32_t> units; /* 32-bit register units */
    std::set<int32_t> codes; /* register codes, the call effects' numbering */
};

Assigned assignment_of(const RA_VarLayer* r)
{
    Assigned a;
    if (!r || r->reg_no < 0)
        return a;
    a.reg_no = r->reg_no;
    a.kind = r->reg_type;
    std::vector<uint16_t> parts{r->reg_type};
    if (r->reg_type == RA_ID_DOUBLE)
        parts = {RA_ID_DOUBLE, RA_ID_EVEN, RA_ID_ODD};
    for (uint16_t p : parts) {
        const int32_t row = regTableIndex(r->reg_no, p);
        a.codes.insert(RegTable[row].code);
        if (p != RA_ID_DOUBLE)
            a.units.insert(regTableValueOf(r->reg_no, p));
    }
    return a;
}

std::vector<ILNode*> g_refs;
void collect_ref(ILNode* n)
{
    if (Dflow_IsRefNode(n) && RP(n) && RP(n)->Object)
        g_refs.push_back(n);
}

std::string var_name(int32_t v)
{
    const Object* o = Get_Object_Of_Node(RA_VariableTable[v].leaf);
    return "v" + std::to_string(v) + "(" + (o ? Dflow_Name_Of_Object(o) : "?") + ")";
}

std::string reg_name(const Assigned& a)
{
    std::string s;
    for (int32_t c : a.codes)
        s += (s.empty() ? "" : "/") + std::string(regTableNameOfCode(c));
    return s;
}

void report(const std::string& what)
{
    std::fprintf(g_out, "V %s: %s\n", RA_FunctionScopeName, what.c_str());
    std::fflush(g_out);
}

/* A point of a block: after a statement, the variables live there and
 * those the statement defines (two variables may hold one register when one
 * is a copy of the other, so a register is taken from a live variable only
 * by a definition of another: the statement's copy, if it is one, is kept);
 * across a call, the variables live across it; at the entry of the scope,
 * the variables live there, all of which must differ. */
struct Point {
    enum { AFTER, ACROSS, ENTRY } kind;
    std::set<int32_t> live;
    std::set<int32_t> defined;
    std::set<int32_t> copy_target, copy_source;
    const ILNode* call = nullptr;
    std::string where;
};

/* A variable live across a call, checked once the call's effects are final. */
struct Crossing {
    const ILNode* call;
    std::set<int32_t> codes;
    bool saved; /* saved before the call and restored after it */
    std::string what;
};
std::vector<Crossing> g_crossings;

/* Set on the pieces of a variable cut block by block: each piece loads its
 * value at its first use in a block and stores it at its last definition
 * there, so it holds no register from one block into the next. */
constexpr uint32_t DIVIDED_BY_BLOCKS = 0x10000000u;

void check_assignment(void)
{
    if (RA_InLocalAlloc || !current_scope)
        return;
    ++g_totals.scopes;
    std::map<const Object*, std::vector<int32_t>> vars_of;
    std::vector<Assigned> reg((size_t)RA_VariableLast + 1);
    for (int32_t v = 0; v <= RA_VariableLast; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        if (var.type_and_kind & RA_KW_HARD_REGISTER)
            continue; /* a register named by the code itself */
        reg[(size_t)v] = assignment_of(var.current_layer());
        if (reg[(size_t)v].reg_no < 0)
            continue;
        ++g_totals.allocated;
        if (const Object* o = var.leaf ? Get_Object_Of_Node(var.leaf) : nullptr)
            vars_of[o].push_back(v);
        else if (var.type_and_kind & RA_KW_CONSTANT)
            ++g_totals.constants; /* a constant kept in a register: no Object, no liveness */
        else
            report(var_name(v) + " holds a register but has no object in the data flow");
    }

    /* The references of the pieces cut block by block, by their nodes: such
     * a reference stands for its own piece alone (none when that piece is in
     * memory), and a use the piece loads there finds its value in memory,
     * not in the register. */
    std::map<const ILNode*, const RA_Reference*> blockwise_ref;
    for (int32_t v = 0; v <= RA_VariableLast; ++v)
        if (RA_VariableTable[v].VarAttr & DIVIDED_BY_BLOCKS)
            for (const RA_RangeList* c = RA_VariableTable[v].ranges; c; c = c->next)
                for (const RA_Reference* r = c->head_in_block; r; r = r->next_of_var) {
                    if (r->node)
                        blockwise_ref[r->node] = r;
                    if (r == c->tail_in_block)
                        break;
                }

    /* The points of every block, from the last statement to the first. */
    std::vector<Point> points;
    for (int32_t i = 0; i <= RA_BBlockTable.last; ++i) {
        BBlock* b = RA_BBlockTable[i].block;
        if (!b || !b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        const std::string block = "block " + std::to_string(b->Number);
        std::set<int32_t> live;
        /* the objects live, walked along to meet the data flow at the entry */
        std::set<const Object*> live_objects;
        for (const auto& [o, vs] : vars_of)
            if (Is_Object_Live_At_BBlock_Exit(b, const_cast<Object*>(o))) {
                live_objects.insert(o);
                for (int32_t v : vs)
                    if (!(RA_VariableTable[v].VarAttr & DIVIDED_BY_BLOCKS))
                        live.insert(v);
            }
        std::vector<ILNode*> stmts;
        for (ILNode* h : IL_Stmts(b))
            if (IL_Op(h, 1))
                stmts.push_back(IL_Op(h, 1));
        auto vars_of_ref = [&](const ILNode* n) -> std::vector<int32_t> {
            if (!n || !Dflow_IsRefNode(n) || !RP(n) || !RP(n)->Object)
                return {};
            if (auto piece = blockwise_ref.find(n); piece != blockwise_ref.end()) {
                const int32_t v = piece->second->var_no; /* a piece in memory holds no register */
                return v >= 0 && v <= RA_VariableLast && reg[(size_t)v].reg_no >= 0 ? std::vector<int32_t>{v}
                                                                                    : std::vector<int32_t>{};
            }
            auto it = vars_of.find(RP(n)->Object);
            return it == vars_of.end() ? std::vector<int32_t>{} : it->second;
        };
        /* A variable whose load is still to come at the block's entry (its
         * value is in memory there: a stack parameter, a global) is loaded at
         * its first reference in the block and holds its register only from
         * there; before it the register is free for others. */
        std::map<int32_t, size_t> loaded_at;
        const BitSet* load_in = RA_BBlockTable[i].LoadIn;
        if (load_in) {
            for (const auto& [o, vs] : vars_of)
                for (int32_t v : vs)
                    if (BitSet_Contains(load_in, (uint32_t)v))
                        loaded_at[v] = stmts.size();
            for (size_t k = stmts.size(); k-- > 0;) {
                g_refs.clear();
                IL_WalkTreePreOrder(stmts[k], collect_ref);
                for (ILNode* n : g_refs)
                    for (int32_t v : vars_of_ref(n))
                        if (loaded_at.count(v))
                            loaded_at[v] = k;
            }
        }
        /* the variables of `live` that hold their registers after statement
         * k (k = -1: at the block's entry) */
        auto in_register = [&](const std::set<int32_t>& live, ptrdiff_t k) {
            std::set<int32_t> held = live;
            for (const auto& [v, first] : loaded_at)
                if (k < (ptrdiff_t)first)
                    held.erase(v);
            return held;
        };
        for (size_t k = stmts.size(); k-- > 0;) {
            ILNode* s = stmts[k];
            const std::string at = block + " statement " + std::to_string(k);
            Point after{Point::AFTER, in_register(live, (ptrdiff_t)k), {}, {}, {}, nullptr, "after " + at};
            if (IL_Kind(s) == IL_LIL_ASSIGN) {
                for (int32_t v : vars_of_ref(IL_Op(s, 1)))
                    after.copy_target.insert(v);
                const ILNode* source = IL_Op(s, 2);
                /* a copy moves the value as it is, in a node of its own */
                while (source && (IL_Kind(source) == IL_INT_COPY || IL_Kind(source) == IL_FLOAT_COPY))
                    source = IL_Op(source, 1);
                for (int32_t v : vars_of_ref(source))
                    after.copy_source.insert(v);
            }
            g_refs.clear();
            IL_WalkTreePreOrder(s, collect_ref);
            std::set<int32_t> killed, used;
            std::set<const Object*> killed_objects, used_objects;
            for (ILNode* n : g_refs) {
                const RefPoint* r = RP(n);
                if (r && r->Object && vars_of.count(r->Object)) {
                    if (RP_IsDef(r) && RP_IsKilling(r))
                        killed_objects.insert(r->Object);
                    if (RP_IsUse(r))
                        used_objects.insert(r->Object);
                }
                for (int32_t v : vars_of_ref(n)) {
                    if (RP_IsDef(r))
                        after.defined.insert(v);
                    if (RP_IsDef(r) && RP_IsKilling(r))
                        killed.insert(v);
                    const auto piece = blockwise_ref.find(n);
                    if (piece != blockwise_ref.end() && RP_IsUse(r) && raRefHas(piece->second, RA_ATTR_LOAD))
                        killed.insert(v); /* loaded here: not in its register before */
                    else if (RP_IsUse(r))
                        used.insert(v);
                }
            }
            if (IL_Kind(s) == IL_MACHINE_CALL) {
                Point across{Point::ACROSS, {}, {}, {}, {}, s, "across the call at " + at};
                for (int32_t v : in_register(live, (ptrdiff_t)k))
                    if (!killed.count(v))
                        across.live.insert(v);
                points.push_back(across);
            }
            points.push_back(after);
            for (int32_t v : killed)
                live.erase(v);
            live.insert(used.begin(), used.end());
            for (const Object* o : killed_objects)
                live_objects.erase(o);
            live_objects.insert(used_objects.begin(), used_objects.end());
        }
        /* the walk must arrive at the data flow's own liveness at the entry */
        for (const auto& [o, vs] : vars_of)
            if ((Is_Object_Live_At_BBlock_Entry(b, const_cast<Object*>(o)) != 0) != (live_objects.count(o) != 0))
                report(var_name(vs.front()) + ": the statements' references disagree with the liveness at the entry of " +
                       block);
        for (const BBlockListNode* e = current_scope->EntryList; e; e = e->next)
            if (e->block == b)
                points.push_back({Point::ENTRY, in_register(live, -1), {}, {}, {}, nullptr, "at the entry of " + block});
    }

    auto share = [&](int32_t v, int32_t w) {
        for (int32_t u : reg[(size_t)v].units)
            if (reg[(size_t)w].units.count(u))
                return true;
        return false;
    };
    auto spoil = [&](int32_t v, int32_t reg_no) {
        RA_VariableTable[v].current_layer()->reg_no = reg_no;
        reg[(size_t)v] = assignment_of(RA_VariableTable[v].current_layer());
        std::fprintf(g_out, "C %s: %s now in %s\n", RA_FunctionScopeName, var_name(v).c_str(),
                     reg_name(reg[(size_t)v]).c_str());
        std::fflush(g_out);
        g_corrupted = true;
    };
    const uint32_t saved = RA_VA_SAVE_BEFORE_CALL | RA_VA_RESTORE_AFTER_CALL;
    auto attr_of = [](int32_t v) { return RA_VariableTable[v].VarAttr | RA_VariableTable[v].current_layer()->var_attr; };
    for (const Point& p : points)
        for (int32_t d : p.kind == Point::AFTER ? p.defined : p.live)
            for (int32_t w : p.live) {
                if (g_corrupted || reg[(size_t)d].kind != RA_ID_WHOLE || reg[(size_t)w].kind != RA_ID_WHOLE)
                    continue;
                if (g_corrupt == SHARE && p.kind == Point::AFTER && w != d && !p.copy_target.count(d) && !share(d, w))
                    spoil(d, reg[(size_t)w].reg_no);
                else if (g_corrupt == CALL && p.kind == Point::ACROSS) {
                    RA_VariableTable[w].VarAttr &= ~saved;
                    RA_VariableTable[w].current_layer()->var_attr &= ~saved;
                    spoil(w, 1);
                }
                else if (g_corrupt == GIVE_R0 && reg[(size_t)w].reg_no != 0)
                    spoil(w, 0);
            }

    for (int32_t v = 0; v <= RA_VariableLast; ++v)
        for (int32_t c : reg[(size_t)v].codes)
            if (c == RA_CODE_R0 || c == RA_CODE_R15)
                report(var_name(v) + " is given " + regTableNameOfCode(c));
    for (const Point& p : points) {
        ++g_totals.points;
        switch (p.kind) {
        case Point::ACROSS: {
            for (int32_t v : p.live) {
                g_crossings.push_back({p.call, reg[(size_t)v].codes, (attr_of(v) & saved) == saved,
                                       var_name(v) + " in " + reg_name(reg[(size_t)v]) + " is live " + p.where});
            }
            break;
        }
        case Point::AFTER:
            for (int32_t d : p.defined)
                for (int32_t w : p.live)
                    if (w != d && share(d, w) && !(p.copy_target.count(d) && p.copy_source.count(w)))
                        report(var_name(d) + " in " + reg_name(reg[(size_t)d]) + " is defined while " + var_name(w) +
                               " in " + reg_name(reg[(size_t)w]) + " is live " + p.where);
            break;
        case Point::ENTRY:
            for (auto i = p.live.begin(); i != p.live.end(); ++i)
                for (auto j = std::next(i); j != p.live.end(); ++j)
                    if (share(*i, *j))
                        report(var_name(*i) + " in " + reg_name(reg[(size_t)*i]) + " and " + var_name(*j) + " in " +
                               reg_name(reg[(size_t)*j]) + " are both live " + p.where);
            break;
        }
    }
}

/* The calls' destroyed registers are known once the scope's allocation is
 * done: the effects of a runtime routine follow from its argument registers,
 * which only the write-back puts in place. */
void check_crossings(void)
{
    for (const Crossing& c : g_crossings) {
        ++g_totals.crossings;
        const GraRegEffect* e = graGetCallRegEffect(c.call);
        bool destroyed = false;
        for (int32_t code : c.codes)
            destroyed = destroyed || BitSet_Contains(e->Third, (uint32_t)code);
        if (destroyed && c.saved)
            ++g_totals.saved; /* kept in its frame slot across the call */
        else if (destroyed)
            report(c.what + ", which destroys it");
    }
    g_crossings.clear();
}

void inspect(int32_t allocation_done)
{
    if (allocation_done)
        check_crossings();
    else
        check_assignment();
}

/* --- the test ---------------------------------------------------------------- */

int run(const std::vector<std::string>& argv, const std::string& dir) { return Test_RunIn(argv, dir); }

/* Runs the back end on a.cif of the directory in a child that inspects
 * every allocation; returns the child's status and the lines it wrote. */
int allocate_in_child(const std::string& dir, const std::string& bin, Corruption corrupt,
                      std::vector<std::string>* lines)
{
    const std::string out = dir + "/check" + std::to_string((int)corrupt) + ".txt";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(120);
        /* the back end's own output, for a look when the child fails */
        const int messages =
            open(("back" + std::to_string((int)corrupt) + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(messages, 1);
        dup2(messages, 2);
        setenv("KXC_LIB", bin.c_str(), 1);
        setenv("KXC_TMP", (dir + "/tmp").c_str(), 1);
        g_out = std::fopen(out.c_str(), "w");
        if (!g_out)
            _exit(121);
        g_corrupt = corrupt;
        RA_AssignmentInspector = inspect;
        std::vector<std::string> argv{"borvelkx", "-f", "a.cif", "-Pback,no_retry", "a.cmn"};
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const int code = BackEndMain((int)argv.size(), args.data(), environ);
        std::fprintf(g_out, "S %ld %ld %ld %ld %ld %ld\n", g_totals.scopes, g_totals.points, g_totals.allocated,
                     g_totals.crossings, g_totals.saved, g_totals.constants);
        std::fclose(g_out);
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        lines->push_back(line);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 && corrupt == NONE) {
        /* what the back end said, for the failure's report */
        std::ifstream log(dir + "/back" + std::to_string((int)corrupt) + ".log");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "the back end ended with status %d:\n%s", code, text.c_str());
    }
    return code;
}

class AllocatedLil : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = std::getenv("KX_BIN") && *std::getenv("KX_BIN") ? std::getenv("KX_BIN") : KX_BIN_DIR;
        testbin = std::getenv("KX_TESTBIN") && *std::getenv("KX_TESTBIN") ? std::getenv("KX_TESTBIN") : KX_TESTBIN_DIR;
        if (!std::filesystem::exists(bin + "/kxcfrt"))
            GTEST_SKIP() << "kxcfrt is not built";
        dir = ::testing::TempDir() + "allocated_lil_" + std::to_string(getpid());
        std::filesystem::create_directories(dir + "/tmp");
        /* the child runs the back end on this process's state: no dump switch of an earlier test */
        CmdLine_ResetSwitches();
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
    /* Compiles the source by the front end into a.cif; false when it refuses. */
    bool front_end(const std::string& source)
    {
        std::error_code ignored;
        std::filesystem::remove(dir + "/a.cif", ignored);
        const std::string folder = std::filesystem::path(source).parent_path();
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".h")
                std::filesystem::copy_file(e.path(), dir + "/" + e.path().filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(run({testbin + "/kxtest_cmn", "source", "a.cmn", source}, dir), 0);
        setenv("KXC_TMP", (dir + "/tmp").c_str(), 1);
        const int status = run({bin + "/kxcfrt", "a.cmn"}, dir);
        unsetenv("KXC_TMP");
        return (status == 0 || status == 1) && std::filesystem::exists(dir + "/a.cif");
    }
    std::string bin, testbin, dir;
};

TEST_F(AllocatedLil, LiveValuesHoldDistinctRegistersThatTheirCallsPreserve)
{
    const std::string sim = KX_SOURCE_DIR "/tests/sim/programs/";
    const std::string corpus = KX_SOURCE_DIR "/tests/kxcfrt/Inputs/corpus/";
    long points = 0, crossings = 0, allocated = 0;
    for (const std::string& source : {sim + "loops.c", sim + "args.c", sim + "locals.c", sim + "double.c",
                                      sim + "int64.c", corpus + "hashtab.c", corpus + "interp.c", corpus + "sort.c",
                                      corpus + "vm.c", corpus + "calc.c", sim + "switch.c", sim + "entryloads.c"}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(front_end(source));
        std::vector<std::string> lines;
        EXPECT_EQ(allocate_in_child(dir, bin, NONE, &lines), 0);
        ASSERT_FALSE(lines.empty());
        long scopes = 0, p = 0, a = 0, c = 0, saved = 0, constants = 0;
        ASSERT_EQ(std::sscanf(lines.back().c_str(), "S %ld %ld %ld %ld %ld %ld", &scopes, &p, &a, &c, &saved, &constants),
                  6)
            << lines.back();
        EXPECT_GT(scopes, 0);
        points += p;
        crossings += c;
        allocated += a;
        for (const std::string& line : lines)
            EXPECT_NE(line[0], 'V') << line;
    }
    /* the check must have had something to check */
    EXPECT_GT(allocated, 100);
    EXPECT_GT(points, 1000);
    EXPECT_GT(crossings, 20);
}

/* Variables without a register cut into pieces block by block (loops.c's
 * crowded): a piece is stored at its definition and loaded at its use in
 * the next block, so pieces of other variables take its register between. */
TEST_F(AllocatedLil, PiecesCutBlockByBlockShareRegistersBetweenTheirLoadsAndStores)
{
    const char* old = std::getenv("ORVEL_OPTS");
    const std::string kept = old ? old : "";
    setenv("ORVEL_OPTS", "-Plopt,liverange_divide_level=1", 1);
    ASSERT_TRUE(front_end(KX_SOURCE_DIR "/tests/sim/programs/loops.c"));
    std::vector<std::string> lines;
    EXPECT_EQ(allocate_in_child(dir, bin, NONE, &lines), 0);
    if (old)
        setenv("ORVEL_OPTS", kept.c_str(), 1);
    else
        unsetenv("ORVEL_OPTS");
    ASSERT_FALSE(lines.empty());
    long scopes = 0, p = 0, a = 0, c = 0, saved = 0, constants = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "S %ld %ld %ld %ld %ld %ld", &scopes, &p, &a, &c, &saved, &constants), 6)
        << lines.back();
    EXPECT_GT(a, 20);
    for (const std::string& line : lines)
        EXPECT_NE(line[0], 'V') << line;
}

TEST_F(AllocatedLil, ASpoiltAssignmentIsFound)
{
    const struct {
        Corruption corruption;
        const char* report;
    } cases[] = {
        {SHARE, "is defined while"},
        {CALL, "which destroys it"},
        {GIVE_R0, "is given R0"},
    };
    ASSERT_TRUE(front_end(KX_SOURCE_DIR "/tests/sim/programs/loops.c"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        std::vector<std::string> lines;
        allocate_in_child(dir, bin, c.corruption, &lines);
        int corrupted = 0, found = 0;
        for (const std::string& line : lines) {
            corrupted += line[0] == 'C';
            found += line[0] == 'V' && line.find(c.report) != std::string::npos;
        }
        EXPECT_EQ(corrupted, 1);
        EXPECT_GT(found, 0);
    }
}

} // namespace
