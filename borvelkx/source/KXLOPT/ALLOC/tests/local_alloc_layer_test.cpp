/* The layered local allocation (lopt,new_local_alloc) on hand-built LIL as
 * global allocation leaves it: block temporaries beside values already in
 * registers.  Each case is one block of statements over temporaries "t<n>" and
 * register values "R<n>"; the records are built by the allocator's own walk
 * and data flow.  After allocation the test reads the register of every
 * temporary at each of its references and checks, from live ranges worked out
 * from the program itself, that a temporary keeps one register, that no two
 * values live at once share a register, that a value live across a call is in
 * a callee-saved register, and the order in which registers are handed out. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Storage/location.h"
#include "Storage/storage_main.h"

namespace {

using ra_func_fixture::code_of;
using ra_func_fixture::text_of;

/* One parsed statement: its target and the names it reads ("call" for a call,
 * "ret" for the return of its operand in R0). */
struct Parsed {
    std::string target;
    std::vector<std::string> uses;
    bool call = false;
};

Parsed parse(const std::string& text)
{
    Parsed p;
    if (text == "call") {
        p.call = true;
        return p;
    }
    std::string rest = text;
    if (text.rfind("ret ", 0) == 0) {
        p.uses.push_back(text.substr(4));
        return p;
    }
    const size_t eq = text.find('=');
    p.target = text.substr(0, eq);
    rest = text.substr(eq + 1);
    std::stringstream in(rest);
    std::string item;
    while (std::getline(in, item, '+'))
        if (!item.empty() && !std::isdigit((unsigned char)item[0]))
            p.uses.push_back(item);
    return p;
}

struct LayerAlloc : CflowFixture {
    DictSymbol callee{};
    std::vector<ILNode*> stmts;
    std::vector<Parsed> program;
    HashTable* saved_temp_hash = nullptr;
    std::string storage_target = "PPC"; /* the frame of the KX target's layout */

    void SetUp() override
    {
        CflowFixture::SetUp();
        opt_storage_target = storage_target.data();
        Loc_InitFrame(0); /* the frame's counter where a storage test left it */
        lilResetUtilityState();
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        CreateMemSection(&RA_MemCallList, "&RA_MemCallList");
        opt_lopt_single_layer = 1;
        opt_lopt_revise_number_of_local_reg = 1;
        opt_lopt_number_of_reserved_GR = 3;
        opt_lopt_number_of_reserved_FR = 2;
        opt_lopt_new_local_alloc = 1;
        opt_lopt_gra_max_bitset_size = 0;
        opt_lopt_live_range_represent_list = 0;
        opt_back_kx_cpu = 1;
        RA_ParamHash = HashCreate(8, RA_MemFunction);
        saved_temp_hash = Dflow_TempHash;
        Dflow_TempHash = HashCreate(8, RA_MemFunction);
        RA_CallList = nullptr;
        RA_PrologEpilogList = nullptr;
        RA_FrameImmediateList = nullptr;
        RA_UsesR0 = RA_UsesR1 = RA_UsesR3 = RA_UsesFPSCR = 0;
        Sym_SetKind(&callee, KIND_FUNCTION);
    }
    bool low_analysis = false;
    std::vector<std::string> single_loads;
    void TearDown() override
    {
        if (low_analysis) {
            TerminateAnalyzeForLow();
            current_scope = nullptr;
            current_scope_no = 0;
        }
        RA_InLocalAlloc = 0;
        RA_AllocPass = 0;
        DeleteLayerSection();
        Dflow_TempHash = saved_temp_hash;
        RA_ParamHash = nullptr;
        RA_CombineTable.clear();
        DeleteMemSection(RA_MemCallList);
        RA_MemCallList = nullptr;
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        /* the spill code takes its slots from the function's frame: the next
         * test starts from an empty one */
        Loc_InitFrame(0);
        opt_storage_target = nullptr;
        CflowFixture::TearDown();
    }

    ILNode* value(const std::string& name, bool def)
    {
        if (name[0] == 'R') {
            ILNode* r = IL_NewNode(IL_REG);
            Lil_SetField(r, LF_RegNo, code_of(name.c_str()));
            return r;
        }
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(t, ATTR_SIGNED_INT_4);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, 100 + std::stoi(name.substr(1)));
        (void)def;
        return t;
    }
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = IL_NewNode(kind);
        if (IL_KindTable[kind].typed)
            lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    ILNode* build(const Parsed& p)
    {
        if (p.call) {
            ILNode* target = IL_NewNode(IL_LIL_ID);
            IL_SetWordPtr(target, LIL_WORD_ID_SYMBOL, &callee);
            return op(IL_MACHINE_CALL, IL_NewNode(IL_ARG_REG_LIST), target);
        }
        if (p.target.empty()) {
            ILNode* result = value(p.uses[0], false);
            lilSetNodeRegister(result, KXREG_R0);
            ILNode* ret = IL_NewNode(IL_LIL_RETURN);
            IL_ListAppend(ret, result);
            return ret;
        }
        ILNode* source = nullptr;
        if (p.uses.empty())
            source = op(IL_LOAD_CONSTANT, lilMakeImmediate(5, 0));
        else if (p.uses.size() == 1)
            source = op(IL_INT_COPY, value(p.uses[0], false));
        else
            source = op(IL_INT_ADD, value(p.uses[0], false), value(p.uses[1], false));
        return makeAssign(value(p.target, true), source);
    }

    /* Builds the block, runs the local allocation as the driver does and
     * returns the registers the temporaries got, by name. */
    std::map<std::string, std::string> run(const std::vector<std::string>& lines)
    {
        std::map<std::string, std::string> out;
        build_and_allocate(lines);
        return HasFatalFailure() ? out : registers();
    }
    void build_and_allocate(const std::vector<std::string>& lines)
    {
        /* the flow graph is analysed; the statements come after, without
         * data-flow objects, as the allocator's own data flow needs none */
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        InitAnalyzeForLow();
        low_analysis = true;
        Analyze_RefPointsActive = 0;
        for (const std::string& l : lines) {
            program.push_back(parse(l));
            stmts.push_back(build(program.back()));
            BBlock_InsertStmt(nullptr, stmts.back(), pro, 0);
        }
        regTableBuild();
        RA_InLocalAlloc = 1;
        RA_AllocPass = 1;
        BuildLayer(0);
        initializeAllocate();
        ControlFlow();
        for (const std::string& name : single_loads) {
            /* what the walk marks on a temporary that loads a small immediate once */
            ILNode* leaf = value(name, false);
            const int32_t v = RA_LookupVariableOfLeaf(leaf);
            ASSERT_GE(v, 0) << name;
            RA_VariableTable[v].VarAttr |= 0x800000u;
            RA_VariableTable[v].current_layer()->var_attr |= 0x800000u;
        }
        if (RA_VariableTable.last >= 0) {
            DataFlow();
            LocalRegisterAlloc();
        }
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
    }

    /* Whether a statement of the program is still in the block (a copy of a
     * register into itself goes). */
    bool in_block(const ILNode* s) const
    {
        for (ILNode* h : IL_Stmts(pro))
            if (IL_Op(h, 1) == s)
                return true;
        return false;
    }

    /* The register codes at the references of the listed statements. */
    std::map<std::string, std::string> registers()
    {
        std::map<std::string, std::string> out;
        auto note = [&](const std::string& name, const ILNode* leaf) {
            if (name[0] != 't')
                return;
            ASSERT_TRUE(leaf && IL_Kind(leaf) == IL_REG) << name << " has no register";
            std::string r = regTableNameOfCode(lilGetNodeRegister(leaf));
            auto [it, fresh] = out.emplace(name, r);
            EXPECT_EQ(it->second, r) << name << " changes its register";
        };
        for (size_t i = 0; i < stmts.size(); ++i) {
            const Parsed& p = program[i];
            ILNode* s = stmts[i];
            if (p.call || !in_block(s))
                continue;
            if (p.target.empty()) {
                continue; /* the return reads R0, after a copy */
            }
            ILNode* src = IL_Op(s, 2);
            for (size_t u = 0; u < p.uses.size(); ++u)
                note(p.uses[u], IL_Op(src, (int)u + 1));
            note(p.target, IL_Op(s, 1));
        }
        return out;
    }

    /* Live stretch of a value: from its definition (or the block's start) to
     * its last use, as statement positions; a use at position u needs the
     * register over (def, u]. */
    std::map<std::string, std::pair<int, int>> stretches() const
    {
        std::map<std::string, std::pair<int, int>> s;
        for (size_t i = 0; i < program.size(); ++i) {
            for (const std::string& u : program[i].uses) {
                auto it = s.emplace(u, std::make_pair(-1, (int)i)).first;
                it->second.second = (int)i;
            }
            if (!program[i].target.empty() && !s.count(program[i].target))
                s[program[i].target] = {(int)i, (int)i};
        }
        return s;
    }

    static std::string register_of(const std::map<std::string, std::string>& got, const std::string& name)
    {
        if (name[0] == 'R')
            return name;
        auto it = got.find(name);
        return it == got.end() ? "?" : it->second;
    }

    void expect_no_interference(const std::map<std::string, std::string>& got) const
    {
        const auto live = stretches();
        for (const auto& [a, ra] : live)
            for (const auto& [b, rb] : live)
                if (a < b && ra.first < rb.second && rb.first < ra.second) {
                    EXPECT_NE(register_of(got, a), register_of(got, b)) << a << " and " << b << " live at once";
                }
    }

    void expect_callee_saved_across_calls(const std::map<std::string, std::string>& got) const
    {
        const auto live = stretches();
        for (size_t c = 0; c < program.size(); ++c) {
            if (!program[c].call)
                continue;
            for (const auto& [name, span] : live) {
                if (name[0] != 't' || !(span.first < (int)c && (int)c < span.second))
                    continue;
                const int n = std::stoi(register_of(got, name).substr(1));
                EXPECT_TRUE(n >= 8 && n <= 14) << name << " lives across a call in " << register_of(got, name);
            }
        }
    }

    std::vector<std::string> block_lines() const
    {
        std::vector<std::string> out;
        for (ILNode* h : IL_Stmts(pro)) out.push_back(text_of(IL_Op(h, 1)));
        return out;
    }
    std::string block_text() const
    {
        std::string s;
        for (ILNode* h : IL_Stmts(pro)) s += (s.empty() ? "" : "; ") + text_of(IL_Op(h, 1));
        return s;
    }
};

struct Case {
    const char* what;
    std::vector<std::string> lines;
    int reserved;
    /* the registers expected of some temporaries, "t1=R3 t2=R1" */
    const char* expected;
};

const Case cases[] = {
    {"the reserved list is taken in its order, a register coming free at a range's end",
     {"t1=5", "t2=5", "t3=t1+t2", "t4=t3+t3", "R8=t4"}, 3, "t1=R3 t2=R1 t3=R3 t4=R3"},
    {"past the reserved list, the block's candidates in their order",
     {"t1=5", "t2=5", "t3=5", "t4=5", "t5=5", "t6=t1+t2", "t7=t3+t4", "t8=t6+t7", "R9=t8+t5"}, 3,
     "t1=R3 t2=R1 t3=R7 t4=R2 t5=R4"},
    {"without reserved registers the cheapest free register first",
     {"t1=5", "t2=5", "t3=t1+t2", "R8=t3"}, 0, "t1=R3 t2=R1"},
    {"register values keep their registers: the candidates go around them",
     {"R2=5", "R4=5", "t1=5", "t2=5", "t3=5", "t4=5", "t5=t1+t2", "t6=t3+t4", "R8=t5+t6", "R9=R2+R4"}, 3,
     "t4=R5"},
    {"a value live across a call takes a callee-saved register",
     {"t1=5", "t2=5", "call", "R4=t1+t2"}, 3, ""},
    {"a copy into a value that starts where its source ends is a register into itself, and goes",
     {"t1=5", "t2=t1", "t3=t2+t2", "ret t3"}, 3, "t2=R3 t3=R3"},
};

class LayerCases : public LayerAlloc, public ::testing::WithParamInterface<Case> {};

TEST_P(LayerCases, EveryTemporaryGetsOneRegisterThatNoLiveValueHolds)
{
    const Case& c = GetParam();
    opt_lopt_number_of_reserved_GR = c.reserved;
    const auto got = run(c.lines);
    for (size_t i = 0; i < program.size(); ++i)
        if (const Parsed& p = program[i]; !p.target.empty() && p.target[0] == 't' && in_block(stmts[i])) {
            EXPECT_TRUE(got.count(p.target)) << c.what << ": " << p.target;
        }
    expect_no_interference(got);
    expect_callee_saved_across_calls(got);
    std::stringstream in(c.expected);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        EXPECT_EQ(register_of(got, item.substr(0, eq)), item.substr(eq + 1)) << c.what;
    }
    EXPECT_EQ(block_text().find("TEMP"), std::string::npos) << block_text();
    for (const std::string& l : block_lines()) {
        const size_t eq = l.find("=INT_COPY(");
        if (eq != std::string::npos) {
            EXPECT_NE(l.substr(0, eq), l.substr(eq + 10, l.size() - eq - 11)) << "a register copied into itself";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, LayerCases, ::testing::ValuesIn(cases));

/* Every register but R0 and the stack pointer holds a value over the whole
 * block: the temporary takes one from a register value for its range, and that
 * value waits in a frame slot from its definition to its use. */
TEST_F(LayerAlloc, ATakenRegisterIsKeptInAFrameSlot)
{
    opt_lopt_number_of_reserved_GR = 0;
    std::vector<std::string> lines;
    const char* regs[] = {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14"};
    for (const char* r : regs)
        lines.push_back(std::string(r) + "=5");
    lines.push_back("t1=5");
    lines.push_back("t2=t1+t1");
    lines.push_back("R8=t2+R8");
    for (const char* r : regs)
        lines.push_back(std::string("R8=R8+") + r);
    const auto got = run(lines);
    ASSERT_EQ(got.count("t1"), 1u);
    const std::string taken = got.at("t1");
    EXPECT_NE(taken, "R0");
    EXPECT_NE(taken, "R15");
    const std::vector<std::string> text = block_lines();
    std::string all;
    for (const std::string& l : text)
        all += l + "; ";
    auto find = [&](auto test, size_t from) {
        for (size_t i = from; i < text.size(); ++i)
            if (test(text[i]))
                return i;
        return text.size();
    };
    const auto starts = [](const std::string& s, const std::string& with) { return s.rfind(with, 0) == 0; };
    /* the register's own value, then the temporary in it */
    const size_t own = find([&](const std::string& l) { return l == taken + "=LOAD_CONSTANT(5)"; }, 0);
    const size_t temp = find([&](const std::string& l) { return l == taken + "=LOAD_CONSTANT(5)"; }, own + 1);
    ASSERT_LT(temp, text.size()) << all;
    const size_t store = find(
        [&](const std::string& l) {
            return starts(l, "STORE(R15,") && l.size() > taken.size() && l.substr(l.size() - taken.size() - 1) == "=" + taken;
        },
        own);
    EXPECT_LT(store, temp) << "the value goes to its slot before the temporary takes the register: " << all;
    const size_t reload = find([&](const std::string& l) { return starts(l, taken + "=LOAD(R15,"); }, temp);
    const size_t use = find([&](const std::string& l) { return l == "R8=INT_ADD(R8," + taken + ")"; }, temp);
    ASSERT_LT(use, text.size()) << all;
    EXPECT_LT(reload, use) << "the value is back before it is read: " << all;
}

/* In a 64-bit general mode the slot of a taken general register is a
 * doubleword of the frame, aligned to 8; the register itself holds a word
 * (no KX general register is wider), so its store and reload move 4 bytes. */
struct WideCase {
    int mode64bit, use_64bit_inst;
    int slot;
};

class WideSlot : public LayerAlloc, public ::testing::WithParamInterface<WideCase> {};

TEST_P(WideSlot, ATakenGeneralRegisterGetsASlotOfTheModesWidth)
{
    const WideCase& c = GetParam();
    const auto saved = std::make_pair(opt_lopt_mode64bit, opt_lopt_use_64bit_inst);
    opt_lopt_mode64bit = c.mode64bit;
    opt_lopt_use_64bit_inst = c.use_64bit_inst;
    opt_lopt_number_of_reserved_GR = 0;
    std::vector<std::string> lines;
    const char* regs[] = {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14"};
    for (const char* r : regs)
        lines.push_back(std::string(r) + "=5");
    lines.push_back("t1=5");
    lines.push_back("t2=t1+t1");
    lines.push_back("R8=t2+R8");
    for (const char* r : regs)
        lines.push_back(std::string("R8=R8+") + r);
    const int32_t frame_before = Loc_GetFrame();
    run(lines);
    const int32_t frame_after = Loc_GetFrame();
    opt_lopt_mode64bit = saved.first;
    opt_lopt_use_64bit_inst = saved.second;
    int stores = 0, loads = 0;
    std::set<int64_t> slots;
    for (ILNode* h : IL_Stmts(pro)) {
        ILNode* a = IL_Op(h, 1);
        if (IL_Kind(a) != IL_LIL_ASSIGN)
            continue;
        for (int side = 1; side <= 2; ++side) {
            ILNode* m = IL_Op(a, side);
            const bool store = side == 1 && IL_Kind(m) == IL_STORE;
            const bool load = side == 2 && IL_Kind(m) == IL_LOAD;
            if (!store && !load)
                continue;
            SCOPED_TRACE(text_of(a));
            stores += store;
            loads += load;
            EXPECT_EQ(Lil_GetField(m, store ? LF_StoreByteSize : LF_LoadByteSize), 4);
            EXPECT_EQ(lilGetNodeAttr(m), ATTR_SIGNED_INT_4);
            int64_t offset = 0;
            ASSERT_TRUE(RA_IntValueOf(IL_Op(m, 2), &offset));
            EXPECT_EQ(offset % c.slot, 0) << "the slot is aligned to its size";
            slots.insert(offset);
        }
    }
    EXPECT_GE(stores, 1) << block_text();
    EXPECT_GE(loads, 1) << block_text();
    EXPECT_EQ(std::abs(frame_after - frame_before), (int32_t)slots.size() * c.slot)
        << "each taken register has one slot of the mode's width";
}

INSTANTIATE_TEST_SUITE_P(Modes, WideSlot,
                         ::testing::Values(WideCase{0, 0, 4}, WideCase{1, 0, 8}, WideCase{0, 1, 8}));

/* Two temporaries of one block that load the same immediate one after the
 * other share a register and the second load goes; a call between them keeps
 * both loads. */
TEST_F(LayerAlloc, ValuesLoadingOneConstantShareARegister)
{
    single_loads = {"t1", "t2"};
    const auto got = run({"t1=5", "R8=t1", "t2=5", "R9=t2", "R10=R8+R9"});
    EXPECT_FALSE(in_block(stmts[2])) << "the second load goes: " << block_text();
    EXPECT_TRUE(in_block(stmts[0]));
    ASSERT_TRUE(got.count("t2"));
    EXPECT_EQ(got.at("t2"), got.at("t1")) << block_text();
}

TEST_F(LayerAlloc, ACallBetweenKeepsBothLoads)
{
    single_loads = {"t1", "t2"};
    const auto got = run({"t1=5", "R8=t1", "call", "t2=5", "R9=t2", "R10=R8+R9"});
    EXPECT_TRUE(in_block(stmts[0]));
    EXPECT_TRUE(in_block(stmts[3])) << block_text();
}

} // namespace
