/* The precision-mode switches around double operations: a block of
 * hand-built LIL statements goes through the switching pass and comes back
 * as a line of tokens, the inserted FPSCR statements included. */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"

namespace {

constexpr int32_t FPSCR_REGISTER = 22;

struct LilGenFpscr : IrFixture {
    int32_t saved_cpu = 0;
    std::string target = "PPC"; /* where float literals are placed */
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options); /* the defaults */
        Dict_InitCsymHash();
        lilTempInit();
        lilResetUtilityState();
        saved_cpu = opt_back_kx_cpu;
        opt_storage_target = target.data();
    }
    void TearDown() override
    {
        opt_back_kx_cpu = saved_cpu;
        opt_storage_target = nullptr;
        lilTempFinish();
        Dict_TermCsymHash();
        IrFixture::TearDown();
    }
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b, int32_t attr)
    {
        ILNode* ignored = nullptr;
        return lilMakeNode(kind, a, b, attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
    }
    static void assign(int32_t attr, ILNode* value)
    {
        lilAppendStmt(op(IL_LIL_ASSIGN, lilNewTemp(TEMP_KIND_LOCAL, attr), value, ATTR_VOID));
    }
    /* D double multiply, S single add, C call, 1 and 2 single constants
     * loaded, I integer add */
    void build(const std::string& program) { build(pro, program); }
    void build(BBlock* block, const std::string& program)
    {
        lilOpenBlock(block);
        for (char c : program) {
            switch (c) {
            case 'D':
                assign(ATTR_FLOAT_8, op(IL_FLOAT_MPY, lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_8),
                                        lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_8), ATTR_FLOAT_8));
                break;
            case 'S':
                assign(ATTR_FLOAT_4, op(IL_FLOAT_ADD, lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4),
                                        lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4), ATTR_FLOAT_4));
                break;
            case '1':
            case '2':
                assign(ATTR_FLOAT_4, op(IL_LOAD_CONSTANT, lilMakeFloatConst(c == '1' ? 0x3F800000u : 0x40000000u, 0,
                                                                            ATTR_FLOAT_4),
                                        nullptr, ATTR_FLOAT_4));
                break;
            case 'C': lilAppendStmt(IL_NewNode(IL_MACHINE_CALL)); break;
            case 'I':
                assign(ATTR_SIGNED_INT_4, op(IL_INT_ADD, lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_4),
                                             lilMakeImmediate(1, 0), ATTR_SIGNED_INT_4));
                break;
            default: FAIL() << c;
            }
        }
        lilCloseBlock(block);
    }
    static bool is_fpscr(const ILNode* n)
    {
        return n && IL_Kind(n) == IL_LIL_TEMP && lilGetNodeRegister(n) == FPSCR_REGISTER;
    }
    static std::string token(const ILNode* s)
    {
        if (IL_Kind(s) == IL_MACHINE_CALL)
            return "C";
        if (IL_Kind(s) != IL_LIL_ASSIGN)
            return "?";
        const ILNode* v = IL_Op(s, 2);
        switch (IL_Kind(v)) {
        case IL_MACHINE_CODE: return "fpchg" + std::to_string(Lil_GetField(v, LF_MachineCodeOpCode));
        case IL_SPECIAL_COPY: return is_fpscr(IL_Op(v, 1)) ? "get" : is_fpscr(IL_Op(s, 1)) ? "set" : "copy";
        case IL_OR: return "or";
        case IL_AND: return "and";
        case IL_FLOAT_MPY: return "D";
        case IL_FLOAT_ADD: return "S";
        case IL_INT_ADD: return "I";
        case IL_LOAD_CONSTANT: {
            double d = 0;
            bool single = false;
            return lilGetFloatConstValue(IL_Op(v, 1), &d, &single) ? std::to_string((int)d) : "?";
        }
        default: return "?";
        }
    }
    std::string block_text(const BBlock* block = nullptr) const
    {
        std::ostringstream out;
        if (!block)
            block = pro;
        if (block->Stmt)
            for (ILNode* h : IL_Stmts(block)) out << (out.tellp() > 0 ? " " : "") << token(IL_Op(h, 1));
        return out.str();
    }
};

} // namespace

TEST_F(LilGenFpscr, SwitchesAroundDoubleOperations)
{
    struct Case {
        int32_t cpu;
        bool aggressive;
        const char* program;
        const char* expected;
    };
    const Case cases[] = {
        /* single-precision code alone needs no switch */
        {4, false, "SS", "S S"},
        /* back to single before the call, nothing more at the block end */
        {4, false, "DC", "get or set D get and set C"},
        /* the switch back follows the last double operation, not the block end */
        {4, false, "DI", "get or set D get and set I"},
        {4, false, "D2DI", "get or set D 2 D get and set I"},
        /* loading 1.0 needs single precision, 2.0 nothing */
        {4, false, "D1", "get or set D get and set 1"},
        {4, false, "D2", "get or set D get and set 2"},
        /* one FPCHG per switch where the processor has it */
        {13, false, "DC", "fpchg12 D fpchg11 C"},
        {13, false, "DI", "fpchg12 D fpchg11 I"},
        {13, true, "DI", "fpchg12 D fpchg11 I"},
        /* nothing after the block looks at the mode: the switch back goes */
        {4, true, "DI", "get or set D I"},
        /* the switch before the call stays; the one after it goes */
        {4, true, "DC", "get or set D get and set C"},
    };
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        opt_lilgen_kxc_fpscr_aggressive = c.aggressive;
        pro->Stmt = nullptr;
        build(c.program);
        lilGenFpscrSwitch();
        EXPECT_EQ(block_text(), c.expected) << "cpu " << c.cpu << " " << c.program;
    }
}

TEST_F(LilGenFpscr, RegisterFormMasks)
{
    opt_back_kx_cpu = 4;
    build("DI");
    lilGenFpscrSwitch();
    int32_t values[2] = {};
    int n = 0;
    for (ILNode* h : IL_Stmts(pro)) {
        const ILNode* v = IL_Op(IL_Op(h, 1), 2);
        if ((IL_Kind(v) == IL_OR || IL_Kind(v) == IL_AND) && n < 2) {
            const ILNode* k = IL_Op(v, 2);
            ASSERT_TRUE(lilGetIntConstValue(k, &values[n]) || lilGetImmediateValue(k, &values[n]));
            n++;
        }
    }
    ASSERT_EQ(n, 2);
    EXPECT_EQ((uint32_t)values[0], 0x80000u);     /* sets PR */
    EXPECT_EQ((uint32_t)values[1], 0xFFE7FFFFu); /* clears PR and SZ */
}

/* The deletion of switch-backs across blocks (aggressive mode, register form):
 * FUNC-PRO, then a block M between it and FUNC-EPI, with or without an edge
 * from M to itself.  A block's switch back goes only when every successor
 * ignores the mode it is entered in; a block that uses single precision (a
 * call does) or ends with a switch back never does, and its edge to itself
 * counts. */
TEST_F(LilGenFpscr, SwitchBacksGoOnlyBeforeCodeThatIgnoresTheMode)
{
    struct Case {
        const char* name;
        const char* first;
        const char* middle;
        bool loop;
        const char* first_after;
        const char* middle_after;
    };
    const Case cases[] = {
        {"integer code to the exit", "D", "I", false, "get or set D", "I"},
        {"a call after the block needs single", "D", "C", false, "get or set D get and set", "C"},
        {"a call between calls gets its switch, the last one's back goes", "CC", "I", false, "C get and set C", "I"},
        {"a loop that calls keeps its switch back", "C", "CI", true, "C get and set", "C get and set I"},
        {"a loop of integer code is no use of the mode", "D", "I", true, "get or set D", "I"},
    };
    opt_back_kx_cpu = 4;
    opt_lilgen_kxc_fpscr_aggressive = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock_DeleteSuccEdges(pro);
        BBlock* mid = BBlock_New();
        mid->Kind = BB_OTHER;
        pro->Sequence = mid;
        mid->BackSequence = pro;
        mid->Sequence = epi;
        epi->BackSequence = mid;
        BBlock_Connect(pro, mid, EDGE_UNCOND);
        if (c.loop)
            BBlock_Connect(mid, mid, EDGE_TAKEN);
        BBlock_Connect(mid, epi, c.loop ? EDGE_NOT_TAKEN : EDGE_UNCOND);
        pro->Stmt = nullptr;
        build(pro, c.first);
        build(mid, c.middle);
        lilGenFpscrSwitch();
        EXPECT_EQ(block_text(pro), c.first_after);
        EXPECT_EQ(block_text(mid), c.middle_after);
        BBlock_DeleteSuccEdges(mid);
        epi->BackSequence = pro;
        pro->Sequence = epi;
    }
}

/* The same deletion over functions whose blocks come in an order other than
 * that of the flow: a block's switch back goes only once every block after
 * it on every path to the exit ignores the mode, however far down the chain
 * and wherever in block order those blocks stand.  The blocks between FUNC-PRO
 * and FUNC-EPI are given in block order with their code and their successors
 * (indexes into the list, -1 FUNC-EPI); FUNC-PRO runs "D" and goes to the
 * first block named by `entry`. */
TEST_F(LilGenFpscr, SwitchBacksFollowTheFlowWhateverTheBlockOrder)
{
    struct Block {
        const char* code;
        std::vector<int> succ;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        int entry;
        const char* pro_after;
        std::vector<const char*> after;
    };
    const Case cases[] = {
        {"a chain that runs against block order",
         {{"I", {-1}}, {"I", {0}}, {"I", {1}}, {"I", {2}}}, 3, "get or set D", {"I", "I", "I", "I"}},
        {"a double block in the chain loses its switch back, the prologue keeps its own",
         {{"I", {-1}}, {"D", {0}}, {"I", {1}}}, 2, "get or set D get and set",
         {"I", "get or set D", "I"}},
        {"a loop of integer code never reaches the exit",
         {{"I", {1}}, {"I", {0, -1}}}, 0, "get or set D get and set", {"I", "I"}},
        {"one arm of a diamond calls", {{"I", {-1}}, {"C", {-1}}, {"I", {0, 1}}}, 2, "get or set D get and set",
         {"I", "C", "I"}},
        {"both arms of a diamond ignore the mode", {{"I", {-1}}, {"I", {-1}}, {"I", {1, 0}}}, 2, "get or set D",
         {"I", "I", "I"}},
        {"two edges to the same block", {{"I", {-1}}, {"I", {0, 0}}}, 1, "get or set D", {"I", "I"}},
    };
    opt_back_kx_cpu = 4;
    opt_lilgen_kxc_fpscr_aggressive = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock_DeleteSuccEdges(pro);
        std::vector<BBlock*> blocks;
        BBlock* prev = pro;
        for (size_t i = 0; i < c.blocks.size(); i++) {
            BBlock* b = BBlock_New();
            b->Kind = BB_OTHER;
            prev->Sequence = b;
            b->BackSequence = prev;
            blocks.push_back(b);
            prev = b;
        }
        prev->Sequence = epi;
        epi->BackSequence = prev;
        BBlock_Connect(pro, blocks[(size_t)c.entry], EDGE_UNCOND);
        for (size_t i = 0; i < c.blocks.size(); i++)
            for (int s : c.blocks[i].succ)
                BBlock_Connect(blocks[i], s < 0 ? epi : blocks[(size_t)s], EDGE_UNCOND);
        pro->Stmt = nullptr;
        build(pro, "D");
        for (size_t i = 0; i < c.blocks.size(); i++)
            build(blocks[i], c.blocks[i].code);
        lilGenFpscrSwitch();
        EXPECT_EQ(block_text(pro), c.pro_after);
        for (size_t i = 0; i < c.blocks.size(); i++)
            EXPECT_EQ(block_text(blocks[i]), c.after[i]) << "block " << i;
        for (BBlock* b : blocks)
            BBlock_DeleteSuccEdges(b);
        epi->BackSequence = pro;
        pro->Sequence = epi;
    }
}
