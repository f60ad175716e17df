/* The block-local allocator on small blocks of the IR fixture.  Each case is
 * a straight-line program over temporaries; after allocation the test reads
 * the register at every operand and checks, from live ranges that it works
 * out from the program itself, that no two temporaries live at once share a
 * register, that only reserved registers are handed out, and the order in
 * which the reserved list is taken. */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/tests/local_alloc_fixture.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace {

/* One statement: def = source(a, b); a or b -1 for an immediate; def -1 for
 * the final return of the listed uses. */
struct Step {
    int def, a, b;
};

struct LocalAlloc : LocalAllocFixture {
    std::vector<ILNode*> stmts;
    BBlock* target = nullptr;
    /* the programs' values are words, or single-precision floats */
    bool floats = false;
    void type_value(ILNode* n) const
    {
        if (floats)
            IL_SetNodeType(n, 0, ATTR_KIND_FLOAT);
        else
            IL_SetNodeType(n, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    }
    ILNode* temp(int n, int32_t bound = 0) const
    {
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        type_value(t);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, n);
        if (bound)
            lilSetNodeRegister(t, bound);
        return t;
    }
    ILNode* operand(int n) const { return n < 0 ? lilMakeImmediate(7, 0) : temp(n); }
    static ILNode* assign(ILNode* target, ILNode* source)
    {
        ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
        IL_SetOp(s, 1, target);
        IL_SetParent(target, s);
        IL_SetOp(s, 2, source);
        IL_SetParent(source, s);
        return s;
    }
    void add(ILNode* s)
    {
        BBlock_InsertStmt(nullptr, s, target ? target : pro, 0);
        stmts.push_back(s);
    }
    void build(const std::vector<Step>& program, const std::vector<int>& returned)
    {
        for (const Step& st : program) {
            ILNode* src;
            if (st.a < 0 && st.b < 0) {
                src = IL_NewNode(IL_LOAD_CONSTANT);
                ILNode* imm = lilMakeImmediate(5, 0);
                IL_SetOp(src, 1, imm);
                IL_SetParent(imm, src);
            } else {
                src = IL_NewNode(floats ? IL_FLOAT_ADD : IL_INT_ADD);
                ILNode* x = operand(st.a);
                ILNode* y = operand(st.b);
                IL_SetOp(src, 1, x);
                IL_SetParent(x, src);
                IL_SetOp(src, 2, y);
                IL_SetParent(y, src);
            }
            type_value(src);
            add(assign(temp(st.def), src));
        }
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        for (int n : returned)
            IL_ListAppend(ret, temp(n));
        add(ret);
    }
    void allocate()
    {
        regTableBuild();
        localAllocate();
    }
    static int reg_of(const ILNode* leaf)
    {
        EXPECT_TRUE(leaf && IL_Kind(leaf) == IL_REG) << "every temporary became a register";
        return leaf && IL_Kind(leaf) == IL_REG ? lilGetNodeRegister(leaf) - 1 : -1;
    }
    /* The register of each temporary at each of its references, and its
     * live range [def, last use], both read from the program. */
    void check(const std::vector<Step>& program, const std::vector<int>& returned, std::map<int, int>* regs_out)
    {
        std::map<int, int> reg, def_at, last_use;
        auto note = [&](int t, int r, int at, bool is_def) {
            if (reg.count(t)) {
                EXPECT_EQ(reg[t], r) << "temporary " << t << " keeps one register";
            }
            reg[t] = r;
            if (is_def)
                def_at[t] = at;
            else
                last_use[t] = at;
        };
        for (size_t i = 0; i < program.size(); ++i) {
            ILNode* s = stmts[i];
            ILNode* src = IL_Op(s, 2);
            if (program[i].a >= 0)
                note(program[i].a, reg_of(IL_Op(src, 1)), (int)i, false);
            if (program[i].b >= 0)
                note(program[i].b, reg_of(IL_Op(src, 2)), (int)i, false);
            note(program[i].def, reg_of(IL_Op(s, 1)), (int)i, true);
        }
        ILNode* e = IL_ListFirst(stmts.back());
        for (int n : returned) {
            note(n, reg_of(e), (int)program.size(), false);
            e = IL_NextElement(e);
        }
        for (auto& [t, r] : reg) {
            EXPECT_TRUE(r == 3 || r == 1 || r == 7) << "temporary " << t << " in reserved R3, R1 or R7, not R" << r;
            for (auto& [u, q] : reg) {
                if (u <= t || q != r)
                    continue;
                const int t_end = last_use.count(t) ? last_use[t] : def_at[t];
                const int u_end = last_use.count(u) ? last_use[u] : def_at[u];
                /* live over (def, last use]: a register may pass from a value
                 * used last at a statement to the value defined there */
                const bool overlap = def_at[t] < u_end && def_at[u] < t_end;
                EXPECT_FALSE(overlap) << "temporaries " << t << " and " << u << " live at once share R" << r;
            }
        }
        if (regs_out)
            *regs_out = reg;
    }
};

struct Case {
    const char* name;
    std::vector<Step> program;
    std::vector<int> returned;
    std::map<int, int> expected; /* temporary -> register, where the order is fixed */
};

TEST_F(LocalAlloc, TemporariesLiveAtOnceNeverShareARegister)
{
    const std::vector<Case> cases = {
        {"a chain passes one register on", {{1, -1, -1}, {2, 1, -1}, {3, 2, -1}}, {3}, {{1, 3}, {2, 3}, {3, 3}}},
        {"three values live at once take R3, R1, R7 in that order",
         {{1, -1, -1}, {2, -1, -1}, {3, -1, -1}, {4, 1, 2}, {5, 4, 3}},
         {5},
         {{1, 3}, {2, 1}, {3, 7}}},
        {"a freed register is taken again first",
         {{1, -1, -1}, {2, -1, -1}, {3, 1, 2}, {4, -1, -1}, {5, 3, 4}},
         {5},
         {{1, 3}, {2, 1}, {3, 3}, {4, 1}}},
        {"values used at the return stay live to it", {{1, -1, -1}, {2, -1, -1}, {3, 1, -1}}, {1, 2, 3}, {}},
    };
    /* each case in a block of its own: no assignment crosses a block */
    std::vector<std::vector<ILNode*>> built;
    for (const Case& c : cases) {
        target = BBlock_New(); /* linked at the chain's end */
        stmts.clear();
        build(c.program, c.returned);
        built.push_back(stmts);
    }
    allocate();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        stmts = built[i];
        std::map<int, int> regs;
        check(c.program, c.returned, &regs);
        for (auto& [t, r] : c.expected)
            EXPECT_EQ(regs[t], r) << "temporary " << t;
    }
}

TEST_F(LocalAlloc, R3AggressivelyPutsR1First)
{
    opt_lopt_allocate_r3_aggressively = 1;
    const std::vector<Step> program = {{1, -1, -1}, {2, -1, -1}, {3, 1, 2}};
    build(program, {3});
    allocate();
    std::map<int, int> regs;
    check(program, {3}, &regs);
    EXPECT_EQ(regs[1], 1);
    EXPECT_EQ(regs[2], 3);
}

/* Programs with more values live at once than there are reserved registers. */
struct Wide {
    const char* name;
    int live;          /* constants loaded before the first sum */
    bool long_lived;   /* the constants but the first three are used again after the sum */
    bool frame_needed; /* more than the reserved and the borrowed registers */
    int sp_move_after; /* the stack pointer moves after this many statements (0 never) */
};

struct WideLocalAlloc : LocalAlloc {
    char ppc[4] = "PPC";
    char* saved_target = nullptr;
    void SetUp() override
    {
        LocalAlloc::SetUp();
        saved_target = opt_storage_target;
        opt_storage_target = ppc;
        Loc_InitFrame(0);
    }
    void TearDown() override
    {
        /* the frame slots mark the stack pointer as used for the function's own work */
        RA_SpUsedOtherwise = 0;
        Loc_InitFrame(0);
        opt_storage_target = saved_target;
        LocalAlloc::TearDown();
    }
    /* R15 = R15 - 8, with the mark of the entry's update (1), a return's (2)
     * or none (0). */
    ILNode* stack_move(uint32_t mark)
    {
        ILNode* sum_node = IL_NewNode(IL_INT_ADD);
        ILNode* sp = IL_NewNode(IL_REG);
        lilSetNodeRegister(sp, KXREG_R15);
        ILNode* amount = lilMakeImmediate((uint32_t)-8, (uint32_t)-1);
        IL_SetWord(amount, LIL_WORD_IMM_MARKS,
                   (IL_Word(amount, LIL_WORD_IMM_MARKS) & ~(7u << IMM_STACK_ADJUST_SHIFT)) | (mark << IMM_STACK_ADJUST_SHIFT));
        IL_SetOp(sum_node, 1, sp);
        IL_SetParent(sp, sum_node);
        IL_SetOp(sum_node, 2, amount);
        IL_SetParent(amount, sum_node);
        ILNode* to = IL_NewNode(IL_REG);
        lilSetNodeRegister(to, KXREG_R15);
        return assign(to, sum_node);
    }
    /* Allocates each case in a block of its own and runs it: the block
     * computes what the program says, leaves every register of the given
     * codes that is not reserved (or read by the return) as it found it, and
     * stores a value of a reserved register to the frame only where the
     * reserved and the borrowed registers do not suffice. */
    void check_wide(const std::vector<Wide>& cases, int first_code, int last_code, const std::set<int>& reserved)
    {
        std::vector<std::vector<Step>> programs;
        std::vector<std::vector<int>> returns;
        std::vector<BBlock*> blocks;
        for (const Wide& c : cases) {
            std::vector<Step> program;
            /* numbers far above those of the temporaries the spill code makes */
            const int base = 5000;
            for (int i = 1; i <= c.live; ++i)
                program.push_back({base + i, -1, -1});
            int sum = base + 1;
            for (int i = 2; i <= c.live; ++i) {
                program.push_back({base + 100 + i, sum, base + i});
                sum = base + 100 + i;
            }
            std::vector<int> returned = {sum};
            if (c.long_lived) {
                for (int i = 4; i <= c.live; ++i)
                    program.push_back({base + 200 + i, base + i, -1});
                returned = {base + 1, base + 2, base + 3, sum};
            }
            target = BBlock_New();
            stmts.clear();
            build(program, returned);
            if (c.sp_move_after)
                BBlock_InsertStmt(stmts[c.sp_move_after - 1], stack_move(0), target, 0);
            programs.push_back(program);
            returns.push_back(returned);
            blocks.push_back(target);
        }
        allocate();
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            std::map<int, int64_t> value;
            for (const Step& st : programs[i])
                value[st.def] = st.a < 0 && st.b < 0 ? 5 : (st.a < 0 ? 7 : value[st.a]) + (st.b < 0 ? 7 : value[st.b]);
            std::vector<int64_t> expected;
            for (int n : returns[i])
                expected.push_back(value[n]);
            LocalMachine m;
            for (int code = 1; code <= 101; ++code)
                m.reg[code] = 0x1000 + code;
            EXPECT_EQ(m.run(blocks[i]), expected);
            /* a scratch register that hands a value to the return need not be restored */
            std::set<int> exempt = reserved;
            for (ILNode* e = IL_ListFirst(IL_Op(IL_ListLast(blocks[i]->Stmt), 1)); e; e = IL_NextElement(e))
                exempt.insert(LocalMachine::code_of(e));
            if (cases[i].sp_move_after)
                m.reg[KXREG_R15] += 8;
            for (int code = first_code; code <= last_code; ++code) {
                if (!exempt.count(code)) {
                    EXPECT_EQ(m.reg[code], 0x1000 + code) << "register code " << code << " is left as it was";
                }
            }
            EXPECT_EQ(m.reg[KXREG_R15], 0x1000 + KXREG_R15) << "the stack pointer is left as it was";
            bool frame_value = false;
            for (ILNode* h = IL_ListFirst(blocks[i]->Stmt); h; h = IL_NextElement(h)) {
                ILNode* s = IL_Op(h, 1);
                /* a borrowed register is saved from outside the reserved list */
                frame_value = frame_value || (IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 1)) == IL_STORE &&
                                              reserved.count(LocalMachine::code_of(IL_Op(s, 2))) != 0);
            }
            EXPECT_EQ(frame_value, cases[i].frame_needed) << "a value of the program is stored to the frame";
        }
    }
};

/* The block borrows registers outside the reserved list, keeping their
 * contents in the frame, and when those run out too, sends values to the
 * frame. */
TEST_F(WideLocalAlloc, MoreValuesThanRegistersStillComputeTheProgram)
{
    check_wide(
        {
            {"four values live at once", 4, false, false, 0},
            {"twelve values live at once", 12, false, true, 0},
            {"values used again after the sum stay live across it", 9, true, true, 0},
            {"values live across a move of the stack pointer stay in registers", 12, false, true, 2},
        },
        1, 16, {KXREG_R1, KXREG_R0 + 3, KXREG_R0 + 7});
}

/* Before the entry's stack update the frame is not there yet: a block that
 * needs more registers there has nowhere to keep them and ends as an
 * internal error instead of writing into its caller's frame. */
TEST_F(WideLocalAlloc, NoFrameSlotBeforeTheEntrysStackUpdate)
{
    std::vector<Step> program;
    for (int i = 1; i <= 12; ++i)
        program.push_back({5000 + i, -1, -1});
    int sum = 5001;
    for (int i = 2; i <= 12; ++i) {
        program.push_back({5100 + i, sum, 5000 + i});
        sum = 5100 + i;
    }
    build(program, {sum});
    BBlock_InsertStmt(stmts.back(), stack_move(1), pro, 1);
    EXPECT_EXIT(allocate(), ::testing::ExitedWithCode(11), "no register to allocate is found");
}

/* Spill code never comes between a statement and the copies into or out of
 * R0 that serve it: a frame access at a far offset builds its address in R0. */
TEST_F(LocalAlloc, SpillCodeKeepsOutOfTheCopiesThroughR0)
{
    auto reg = [](int32_t code) {
        ILNode* r = IL_NewNode(IL_REG);
        lilSetNodeRegister(r, code);
        return r;
    };
    auto copy = [&](ILNode* to, ILNode* from) {
        ILNode* c = IL_NewNode(IL_INT_COPY);
        IL_SetOp(c, 1, from);
        IL_SetParent(from, c);
        type_value(c);
        return assign(to, c);
    };
    auto sum = [&](ILNode* to, ILNode* a, ILNode* b) {
        ILNode* n = IL_NewNode(IL_INT_ADD);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        IL_SetOp(n, 2, b);
        IL_SetParent(b, n);
        type_value(n);
        return assign(to, n);
    };
    ILNode* into_r0 = copy(reg(KXREG_R0), temp(1));
    ILNode* reads_r0 = sum(reg(KXREG_R0), reg(KXREG_R0), temp(2));
    ILNode* out_of_r0 = copy(temp(3), reg(KXREG_R0));
    ILNode* plain = sum(temp(4), temp(3), temp(2));
    for (ILNode* s : {into_r0, reads_r0, out_of_r0, plain})
        add(s);
    EXPECT_EQ(laSpillAnchorBefore(reads_r0), into_r0) << "a load goes before the copy into R0 that it reads";
    EXPECT_EQ(laSpillAnchorAfter(reads_r0), out_of_r0) << "a store goes after the copy out of the R0 it defines";
    EXPECT_EQ(laSpillAnchorBefore(plain), plain);
    EXPECT_EQ(laSpillAnchorAfter(plain), plain);
    EXPECT_EQ(laSpillAnchorBefore(into_r0), into_r0) << "the first copy has nothing before it";
}

/* The same for single-precision values on a processor with a floating-point
 * unit: the reserved halves of DR2 and DR10 first, then the free halves of
 * the other scratch double registers, then the frame. */
TEST_F(WideLocalAlloc, MoreFloatValuesThanRegistersStillComputeTheProgram)
{
    const uint32_t saved_cpu = opt_back_kx_cpu;
    opt_back_kx_cpu = 4;
    floats = true;
    const int fr0 = 68; /* the code of FR0; FRn is fr0 + n */
    check_wide(
        {
            {"six single-precision values live at once", 6, false, false, 0},
            {"sixteen single-precision values live at once", 16, false, true, 0},
        },
        fr0, fr0 + 15, {fr0 + 2, fr0 + 3, fr0 + 10, fr0 + 11});
    opt_back_kx_cpu = saved_cpu;
}

/* A floating subtraction or division overwrites its first operand: its result
 * never takes the register that its second operand leaves at that statement
 * (the instruction would overwrite the operand before reading it), but takes
 * the first operand's; a sum may take either, since it reads its operands
 * either way round.  Single precision takes halves of DR2 and DR10, double
 * precision whole double registers. */
TEST_F(LocalAlloc, TwoAddressResultKeepsOffItsSecondOperand)
{
    const uint32_t saved_cpu = opt_back_kx_cpu;
    opt_back_kx_cpu = 4;
    struct Case {
        const char* what;
        int kind;
        uint32_t attribute; /* 0 single, 1 double precision */
        bool may_share;     /* the result may take the second operand's register */
    };
    const Case cases[] = {
        {"single-precision difference", IL_FLOAT_SUB, 0, false},
        {"single-precision quotient", IL_FLOAT_DIV, 0, false},
        {"double-precision difference", IL_FLOAT_SUB, 1, false},
        {"double-precision quotient", IL_FLOAT_DIV, 1, false},
        {"double-precision sum", IL_FLOAT_ADD, 1, true},
    };
    auto typed = [](ILNode* n, uint32_t attribute) {
        IL_SetNodeType(n, attribute, ATTR_KIND_FLOAT);
        return n;
    };
    auto value = [&](int n, uint32_t attribute) { return typed(temp(n), attribute); };
    std::vector<ILNode*> results;
    for (const Case& c : cases) {
        target = BBlock_New();
        /* the second operand is loaded first, so it takes the first register */
        for (int t : {2, 1}) {
            ILNode* load = typed(IL_NewNode(IL_LOAD_CONSTANT), c.attribute);
            ILNode* imm = lilMakeImmediate(5, 0);
            IL_SetOp(load, 1, imm);
            IL_SetParent(imm, load);
            add(assign(value(t, c.attribute), load));
        }
        ILNode* source = typed(IL_NewNode(c.kind), c.attribute);
        ILNode* x = value(1, c.attribute);
        ILNode* y = value(2, c.attribute);
        IL_SetOp(source, 1, x);
        IL_SetParent(x, source);
        IL_SetOp(source, 2, y);
        IL_SetParent(y, source);
        ILNode* s = assign(value(3, c.attribute), source);
        add(s);
        results.push_back(s);
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, value(3, c.attribute));
        add(ret);
    }
    allocate();
    auto named = [](const ILNode* leaf) {
        EXPECT_EQ(IL_Kind(leaf), IL_REG);
        return std::make_pair(lilGetNodeRegister(leaf), lilGetNodeRegisterPart(leaf));
    };
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ILNode* s = results[i];
        const auto d = named(IL_Op(s, 1)), a = named(IL_Op(IL_Op(s, 2), 1)), b = named(IL_Op(IL_Op(s, 2), 2));
        EXPECT_NE(a, b) << "the operands live at once";
        if (cases[i].may_share)
            EXPECT_EQ(d, b) << "the sum takes the first register free";
        else
            EXPECT_EQ(d, a) << "the result takes the first operand's register, not the second's";
    }
    opt_back_kx_cpu = saved_cpu;
}

/* A call's result arrives in R0: the temporary takes a reserved register and
 * the value crosses by a copy right after the call; an argument bound to R4,
 * outside the reserved list, simply becomes R4. */
TEST_F(LocalAlloc, FixedRegistersCrossByCopies)
{
    ILNode* call = IL_NewNode(IL_MACHINE_CALL);
    ILNode* args = IL_NewNode(IL_ARG_REG_LIST);
    ILNode* arg = IL_NewNode(IL_ARG_REG);
    ILNode* a = temp(1, KXREG_R4);
    IL_SetOp(arg, 1, a);
    IL_SetParent(a, arg);
    IL_ListAppend(args, arg);
    IL_SetOp(call, 1, args);
    IL_SetParent(args, call);
    IL_SetNodeType(call, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    ILNode* imm = lilMakeImmediate(5, 0);
    IL_SetOp(load, 1, imm);
    IL_SetParent(imm, load);
    add(assign(temp(1), load));
    add(assign(temp(2, KXREG_R0), call));
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    IL_ListAppend(ret, temp(2));
    add(ret);
    allocate();
    ILNode* arg_leaf = IL_Op(IL_ListFirst(IL_Op(call, 1)), 1);
    ASSERT_EQ(IL_Kind(arg_leaf), IL_REG);
    EXPECT_EQ(lilGetNodeRegister(arg_leaf), KXREG_R4);
    ILNode* call_stmt = stmts[1];
    ASSERT_EQ(IL_Kind(IL_Op(call_stmt, 1)), IL_REG);
    EXPECT_EQ(lilGetNodeRegister(IL_Op(call_stmt, 1)), KXREG_R0) << "the call still writes R0";
    ILNode* next = IL_Op(IL_NextElement(IL_GetStmtHead(call_stmt)), 1);
    ASSERT_EQ(IL_Kind(next), IL_LIL_ASSIGN) << "a copy follows the call";
    ASSERT_EQ(IL_Kind(IL_Op(next, 2)), IL_INT_COPY);
    EXPECT_EQ(lilGetNodeRegister(IL_Op(IL_Op(next, 2), 1)), KXREG_R0);
    const int held = lilGetNodeRegister(IL_Op(next, 1));
    EXPECT_EQ(held, 4) << "R3, the first reserved register";
    EXPECT_EQ(lilGetNodeRegister(IL_ListFirst(stmts[2])), held) << "the return reads the copy";
}

/* With no reserved register a call's result borrows a scratch register that
 * the call does not name: what that register held before the call is lost
 * in it anyway, so nothing goes to the frame around the call. */
TEST_F(LocalAlloc, ACallsResultBorrowsWithNothingToSave)
{
    opt_lopt_number_of_reserved_GR = 0;
    ILNode* call = IL_NewNode(IL_MACHINE_CALL);
    ILNode* args = IL_NewNode(IL_ARG_REG_LIST);
    ILNode* arg = IL_NewNode(IL_ARG_REG);
    ILNode* a = IL_NewNode(IL_REG);
    lilSetNodeRegister(a, KXREG_R4);
    IL_SetOp(arg, 1, a);
    IL_SetParent(a, arg);
    IL_ListAppend(args, arg);
    IL_SetOp(call, 1, args);
    IL_SetParent(args, call);
    IL_SetNodeType(call, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    add(assign(temp(2, KXREG_R0), call));
    ILNode* sum = IL_NewNode(IL_INT_ADD);
    ILNode* x = temp(2);
    ILNode* y = lilMakeImmediate(7, 0);
    IL_SetOp(sum, 1, x);
    IL_SetParent(x, sum);
    IL_SetOp(sum, 2, y);
    IL_SetParent(y, sum);
    type_value(sum);
    add(assign(temp(3), sum));
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    IL_ListAppend(ret, temp(3));
    add(ret);
    allocate();
    ILNode* next = IL_Op(IL_NextElement(IL_GetStmtHead(stmts[0])), 1);
    ASSERT_EQ(IL_Kind(next), IL_LIL_ASSIGN) << "a copy follows the call";
    ASSERT_EQ(IL_Kind(IL_Op(next, 2)), IL_INT_COPY);
    EXPECT_EQ(lilGetNodeRegister(IL_Op(IL_Op(next, 2), 1)), KXREG_R0);
    const int held = lilGetNodeRegister(IL_Op(next, 1));
    EXPECT_NE(held, KXREG_R0);
    EXPECT_NE(held, KXREG_R4) << "the call names its argument register";
    ASSERT_EQ(IL_Kind(IL_Op(IL_Op(stmts[1], 2), 1)), IL_REG);
    EXPECT_EQ(lilGetNodeRegister(IL_Op(IL_Op(stmts[1], 2), 1)), held) << "the sum reads the copy";
    for (ILNode* h : IL_Stmts(pro)) {
        ILNode* st = IL_Op(h, 1);
        EXPECT_FALSE(IL_Kind(st) == IL_LIL_ASSIGN && IL_Kind(IL_Op(st, 1)) == IL_STORE) << "nothing goes to the frame";
    }
}

} // namespace
