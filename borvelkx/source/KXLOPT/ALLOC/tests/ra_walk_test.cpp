/* The allocator's control-flow walk on small LIL functions built as LIL
 * generation builds them, over a one-layer tree of the function's blocks (the
 * form the layer tree takes under lopt,single_layer): the program points of
 * blocks and statements, the references and variables they record, the kind
 * bits and node types of the points, the rewrites of immediates and constants,
 * combine dissolution, calls, bound variables and live-range division; and
 * the operand tests and retyping of the walk against the instruction set's
 * limits. */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "BackMain/back_cominf.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "cmn/cominf.h"

namespace {

struct Walk : IrFixture {
    RA_Layer root{}, layer{};
    RA_Layer::RA_LayerBlockCell cells[8]{};
    int32_t next_temp = 1;
    HashTable* saved_temp_hash = nullptr;

    void SetUp() override
    {
        IrFixture::SetUp();
        lilResetUtilityState(); /* its scratch node went with the last test's sections */
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        regTableBuild();
        initializeAllocate();
        CreateMemSection(&RA_MemCallList, "&RA_MemCallList");
        RA_ParamHash = HashCreate(8, RA_MemFunction);
        /* no data-flow analysis ran: every temporary is without an Object */
        saved_temp_hash = Dflow_TempHash;
        Dflow_TempHash = HashCreate(8, RA_MemFunction);
        RA_CallList = nullptr;
        RA_PrologEpilogList = nullptr;
        RA_FrameImmediateList = nullptr;
        RA_AllocPass = 0;
        RA_InLocalAlloc = 0;
        /* the options at their table defaults */
        opt_lopt_single_layer = 1;
        opt_lopt_divide_var_threshold_before_allocate = 250;
        opt_lopt_check_sp_update_in_prolog_epilog_only = 1;
        opt_lopt_allocate_const = 1;
        opt_lopt_alloc_treat_gbr_relative_inst_as_call = 1;
        RA_UsesR0 = RA_UsesR1 = RA_UsesR3 = RA_UsesFPSCR = 0;
        root.kind = 1;
        root.first_child = &layer;
        layer.parent = &root;
        layer.kind = 1;
        RA_LayerRoot = &root;
    }
    void TearDown() override
    {
        opt_lopt_single_layer = 0;
        opt_lopt_divide_var_threshold_before_allocate = 0;
        opt_lopt_check_sp_update_in_prolog_epilog_only = 0;
        opt_lopt_allocate_const = 0;
        opt_lopt_alloc_treat_gbr_relative_inst_as_call = 0;
        RA_LayerRoot = nullptr;
        RA_ParamHash = nullptr;
        Dflow_TempHash = saved_temp_hash;
        RA_CombineTable.clear();
        DeleteMemSection(RA_MemCallList);
        RA_MemCallList = nullptr;
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair, &RA_MemImmd})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        IrFixture::TearDown();
    }
    void blocks(std::initializer_list<BBlock*> list)
    {
        int i = 0;
        RA_Layer::RA_LayerBlockCell** tail = &layer.blocks;
        for (BBlock* b : list) {
            cells[i].block = b;
            *tail = &cells[i];
            tail = &cells[i].next;
            ++i;
        }
    }
    static ILNode* typed(ILNode* n, int32_t attr)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    ILNode* temp(int32_t reg = 0, int32_t number = 0)
    {
        ILNode* t = typed(IL_NewNode(IL_LIL_TEMP), ATTR_SIGNED_INT_4);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, number ? number : next_temp++);
        IL_SetWord(t, LIL_WORD_TEMP_MARKS, TEMP_GLOBAL);
        if (reg)
            lilSetNodeRegister(t, reg);
        return t;
    }
    static ILNode* use_of(ILNode* t)
    {
        ILNode* c = IL_CopyNode(t);
        IL_SetParent(c, nullptr);
        return c;
    }
    static ILNode* imm(int64_t v) { return lilMakeImmediate((uint32_t)v, (uint32_t)((uint64_t)v >> 32)); }
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b = nullptr, int32_t attr = ATTR_SIGNED_INT_4)
    {
        ILNode* n = IL_NewNode(kind);
        if (IL_KindTable[kind].typed)
            lilSetNodeAttr(n, attr);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    static ILNode* assign(BBlock* b, ILNode* d, ILNode* s)
    {
        ILNode* a = makeAssign(d, s);
        BBlock_InsertStmt(nullptr, a, b, 0);
        return a;
    }
    static void append(BBlock* b, ILNode* s) { BBlock_InsertStmt(nullptr, s, b, 0); }
    static ILNode* list(int32_t kind, std::initializer_list<ILNode*> elements)
    {
        ILNode* l = IL_NewNode(kind);
        for (ILNode* e : elements)
            IL_ListAppend(l, e);
        return l;
    }
    /* The references of a point as "v<number><u|d>". */
    static std::string refs_at(int32_t p)
    {
        std::string s;
        for (const RA_Reference* r = RA_PPointTable[p].first_ref; r; r = r->next_at_point) {
            if (!s.empty())
                s += ' ';
            s += "v" + std::to_string(r->var_no) + (RA_RefKindOf(r) == RA_REF_USE ? "u" : "d");
        }
        return s;
    }
    static uint32_t kind_at(int32_t p) { return RA_PPointTable[p].kind_and_type & 0xFFFu; }
    static uint32_t node_type_at(int32_t p) { return (RA_PPointTable[p].kind_and_type >> 12) & 0xFFFu; }
    static std::vector<int32_t> points_of(int32_t v)
    {
        std::vector<int32_t> out;
        for (const RA_Reference* r = RA_VariableTable[v].current_layer()->first_ref; r; r = r->next_of_var)
            out.push_back(r->ppoint_no);
        return out;
    }
    static ILNode* stmt_at(BBlock* b, int i)
    {
        ILNode* h = IL_ListFirst(b->Stmt);
        while (i-- > 0)
            h = IL_NextElement(h);
        return IL_Op(h, 1);
    }
};

/* A straight-line function: an entry parameter, small and large constants,
 * an add, two shifts and a copy, and a return in R0. */
TEST_F(Walk, ProgramPointsReferencesAndRewrites)
{
    ILNode* param = temp(KXREG_R4);
    append(pro, list(IL_ENTRY_INFO, {param}));
    ILNode* small = temp(), *large = temp(), *sum = temp(), *by2 = temp(), *by3 = temp(), *copy = temp();
    assign(pro, small, op(IL_LOAD_CONSTANT, imm(100)));          /* point 2 */
    assign(pro, large, op(IL_LOAD_CONSTANT, imm(1000)));         /* point 3 */
    assign(pro, sum, op(IL_INT_ADD, use_of(param), imm(5)));     /* point 4 */
    assign(pro, by2, op(IL_LEFT_SHIFT, use_of(sum), imm(2)));    /* point 5 */
    assign(pro, by3, op(IL_LEFT_SHIFT, use_of(sum), imm(3)));    /* point 6 */
    assign(pro, copy, op(IL_INT_COPY, use_of(by3)));             /* point 7 */
    ILNode* result = use_of(copy);
    lilSetNodeRegister(result, KXREG_R0);
    append(epi, list(IL_LIL_RETURN, {result}));
    blocks({pro, epi});

    ControlFlow();

    /* two blocks, each with its entry and exit point; numbering from 0 */
    ASSERT_EQ(RA_BBlockTable.last, 1);
    EXPECT_EQ(RA_BBlockTable[0].first_ppoint, 0);
    EXPECT_EQ(RA_BBlockTable[0].last_ppoint, 8);
    EXPECT_EQ(RA_BBlockTable[1].first_ppoint, 9);
    EXPECT_EQ(RA_BBlockTable[1].last_ppoint, 11);
    EXPECT_EQ(RA_LayerTable.last, 1) << "the root and the layer of every block";
    EXPECT_EQ(RA_BBlockTable[0].layer_no, 1);

    const int32_t vp = RA_LookupVariableOfLeaf(param);
    ASSERT_GE(vp, 0);
    EXPECT_EQ(refs_at(1), "v" + std::to_string(vp) + "d") << "the parameter is defined at the entry";
    EXPECT_TRUE(RA_VariableTable[vp].VarAttr & 0x80000u);
    EXPECT_NE(HashLookupEntry(RA_ParamHash, (HashWord)lilTempNumber(param), nullptr), nullptr);

    /* t = 100 references nothing; t = 1000 loads the constant 1000 */
    EXPECT_EQ(refs_at(2), "v" + std::to_string(RA_LookupVariableOfLeaf(small)) + "d");
    EXPECT_EQ(kind_at(2), 0x401u);
    EXPECT_EQ(IL_Kind(IL_Op(stmt_at(pro, 2), 2)), IL_INT_COPY);
    const ILNode* constant = IL_Op(IL_Op(stmt_at(pro, 2), 2), 1);
    ASSERT_EQ(IL_Kind(constant), IL_LIL_CONST);
    int32_t value = 0;
    ASSERT_TRUE(lilGetIntConstValue(constant, &value));
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(RA_PPointTable[3].first_ref->next_at_point->var_no, RA_LookupVariableOfLeaf(large));
    EXPECT_EQ(RA_VariableTable[RA_PPointTable[3].first_ref->var_no].VarAttr & 0x11u, 0x11u) << "a constant";

    /* the add takes its immediate; a shift by 2 needs no register for the
     * amount, a shift by 3 does and is a two-operand operation */
    const int32_t vs = RA_LookupVariableOfLeaf(sum);
    EXPECT_EQ(refs_at(4), "v" + std::to_string(vp) + "u v" + std::to_string(vs) + "d");
    EXPECT_EQ(kind_at(4), 0x81u);
    EXPECT_EQ(node_type_at(4), 64u);
    EXPECT_EQ(refs_at(5), "v" + std::to_string(vs) + "u v" + std::to_string(RA_LookupVariableOfLeaf(by2)) + "d");
    EXPECT_EQ(kind_at(5), 0x1u);
    int at6 = 0;
    for (const RA_Reference* r = RA_PPointTable[6].first_ref; r; r = r->next_at_point)
        ++at6;
    EXPECT_EQ(at6, 3) << "the shifted value, the amount and the result";
    EXPECT_EQ(kind_at(6), 0x81u);
    EXPECT_EQ(points_of(vs), (std::vector<int32_t>{4, 5, 6}));

    /* the copy binds its two temporaries in both directions */
    const int32_t v3 = RA_LookupVariableOfLeaf(by3), vc = RA_LookupVariableOfLeaf(copy);
    EXPECT_EQ(kind_at(7), 0x401u);
    const auto* b3 = static_cast<const RA_BoundVar*>(RA_VariableTable[v3].bound_vars);
    const auto* bc = static_cast<const RA_BoundVar*>(RA_VariableTable[vc].bound_vars);
    ASSERT_NE(b3, nullptr);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(b3->other, vc);
    EXPECT_EQ(b3->kind, 1);
    EXPECT_EQ(b3->points->ppoint, 7);
    EXPECT_EQ(bc->other, v3);

    /* the return uses its value and loses the store at range end; the
     * prologue's exit offers R3, the epilogue's does not */
    EXPECT_EQ(refs_at(10), "v" + std::to_string(vc) + "u");
    EXPECT_FALSE(RA_VariableTable[vc].VarAttr & 0x2u);
    EXPECT_EQ(node_type_at(10), 256u);
    bool r3_at_8 = false, r3_at_11 = false;
    for (const RA_PreferredReg* p = RA_LayerTable[1].preferred; p; p = p->next) {
        r3_at_8 |= p->reg_no == 3 && p->ppoint == 8;
        r3_at_11 |= p->reg_no == 3 && p->ppoint == 11;
    }
    EXPECT_TRUE(r3_at_8);
    EXPECT_FALSE(r3_at_11);
    EXPECT_EQ(RA_LastWalkedVariable, RA_VariableTable.last);

    /* the prologue goes to the prolog/epilog list as an entry, the epilogue
     * as an exit */
    int entries = 0, exits = 0;
    for (auto* c = static_cast<RA_PrologEpilog*>(RA_PrologEpilogList); c; c = c->next) {
        entries += c->block == pro && c->kind == 4;
        exits += c->block == epi && c->kind == 8;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(exits, 1);
}

/* Calls: an argument that requires R0 loses the requirement and goes to the
 * call list by its position; a direct call offers R3 and references no
 * callee; the call gets a call point and a record. */
TEST_F(Walk, CallsAndTheirArguments)
{
    DictSymbol callee{};
    Sym_SetKind(&callee, KIND_FUNCTION);
    ILNode* a = temp(), *b = temp();
    assign(pro, a, op(IL_LOAD_CONSTANT, imm(1)));
    assign(pro, b, op(IL_LOAD_CONSTANT, imm(2)));
    ILNode* a0 = use_of(a), *b0 = use_of(b);
    lilSetNodeRegister(a0, KXREG_R4);
    lilSetNodeRegister(b0, KXREG_R0);
    ILNode* args = list(IL_ARG_REG_LIST, {op(IL_ARG_REG, a0), op(IL_ARG_REG, b0)});
    ILNode* target = IL_NewNode(IL_LIL_ID);
    IL_SetWordPtr(target, LIL_WORD_ID_SYMBOL, &callee);
    ILNode* call = op(IL_MACHINE_CALL, args, target);
    ILNode* r = temp();
    assign(pro, r, call);
    blocks({pro, epi});

    ControlFlow();

    /* points: 0 entry, 1-2 the constants, 3 the assignment, 4 before the call,
     * 5 the call, 6 after it, 7 exit */
    ASSERT_EQ(RA_CallTable.last, 0);
    EXPECT_EQ(RA_CallTable[0].ppoint_no, 5);
    EXPECT_EQ(RA_PPointTable[5].call_no, 0);
    EXPECT_EQ(kind_at(5), (uint32_t)RA_PP_CALL);
    EXPECT_EQ(node_type_at(4), 4u);
    EXPECT_TRUE(RA_BBlockTable[0].flags & RA_BB_FUNC_CALL_EXIT);
    const int32_t va = RA_LookupVariableOfLeaf(a), vb = RA_LookupVariableOfLeaf(b), vr = RA_LookupVariableOfLeaf(r);
    EXPECT_EQ(refs_at(4), "v" + std::to_string(va) + "u v" + std::to_string(vb) + "u");
    EXPECT_EQ(refs_at(6), "v" + std::to_string(vr) + "d") << "the result is defined after the call";
    EXPECT_EQ(lilGetNodeRegister(b0), 0) << "the R0 requirement is dropped";
    EXPECT_EQ(lilGetNodeRegister(a0), KXREG_R4);
    const auto* cell = static_cast<const RA_CallListCell*>(RA_CallList);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->node, call);
    EXPECT_EQ(cell->position, 2);
    EXPECT_EQ(cell->next, nullptr);
    EXPECT_EQ(RA_UsesR3, 1);
}

/* A COMBINE of group 8 becomes its two members and a combine record; a store
 * guarded by a CONDITIONAL shares the CONDITIONAL's point. */
TEST_F(Walk, CombinesAndGuardedStatements)
{
    ILNode* x = temp(), *y = temp();
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, 8);
    ILNode* m1 = makeAssign(x, op(IL_LOAD_CONSTANT, imm(7)));
    ILNode* m2 = makeAssign(y, op(IL_INT_ADD, use_of(x), imm(4)));
    IL_ListAppend(combine, m1);
    IL_ListAppend(combine, m2);
    append(pro, combine);
    blocks({pro, epi});

    ControlFlow();

    ASSERT_EQ(RA_CombineTable.last, 0);
    EXPECT_EQ(RA_CombineTable[0].group, 8);
    EXPECT_EQ(RA_CombineTable[0].first, m1);
    EXPECT_EQ(RA_CombineTable[0].second, m2);
    EXPECT_TRUE(isSplitCombineStmt(m2));
    EXPECT_EQ(stmt_at(pro, 0), m1);
    EXPECT_EQ(stmt_at(pro, 1), m2);
    EXPECT_EQ(IL_NextElement(IL_GetStmtHead(m2)), nullptr) << "the COMBINE statement is gone";
    /* inside a COMBINE an INT_COPY of a small immediate stays a copy */
    EXPECT_EQ(RA_BBlockTable[0].last_ppoint, 3);
    EXPECT_EQ(RA_WalkInCombine, 0);
}

TEST_F(Walk, GroupOutsideSevenToTenIsAnError)
{
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, 3);
    IL_ListAppend(combine, makeAssign(temp(), op(IL_LOAD_CONSTANT, imm(7))));
    IL_ListAppend(combine, makeAssign(temp(), op(IL_LOAD_CONSTANT, imm(8))));
    append(pro, combine);
    blocks({pro, epi});
    EXPECT_DEATH(ControlFlow(), "");
}

TEST_F(Walk, StatementOfAnotherKindIsAnError)
{
    append(pro, IL_NewNode(IL_LOAD_ADDRESS));
    blocks({pro, epi});
    EXPECT_DEATH(ControlFlow(), "");
}

/* A temporary whose two references in one block lie more than the threshold
 * (250 points) apart is divided at the second; the first piece stores at its
 * end, the second loads at its start. */
TEST_F(Walk, LongRangesInOneBlockAreDivided)
{
    for (int fillers : {249, 250}) {
        SCOPED_TRACE(fillers);
        freeMemSection();
        initializeAllocate();
        BBlock* b = BBlock_New();
        b->Kind = BB_OTHER;
        ILNode* t = temp();
        assign(b, t, op(IL_INT_ADD, temp(KXREG_R4), imm(1))); /* point 1 */
        for (int i = 0; i < fillers; ++i)
            assign(b, typed(IL_NewNode(IL_LIL_TEMP), ATTR_SIGNED_INT_4), op(IL_LOAD_CONSTANT, imm(i & 63)));
        assign(b, temp(), op(IL_INT_COPY, use_of(t))); /* point fillers + 2 */
        layer.blocks = nullptr;
        blocks({b});
        ControlFlow();
        const int32_t vt = RA_LookupVariableOfLeaf(t);
        ASSERT_GE(vt, 0);
        const int32_t distance = fillers + 1;
        if (distance <= 250) {
            EXPECT_EQ(points_of(vt), (std::vector<int32_t>{1, fillers + 2}));
            EXPECT_FALSE(RA_VariableTable[vt].VarAttr & 0x200u);
        } else {
            EXPECT_EQ(points_of(vt), (std::vector<int32_t>{1}));
            EXPECT_EQ(RA_VariableTable[vt].VarAttr & 0x202u, 0x202u);
            /* the piece holds the use and loads at its start */
            const RA_Reference* use = RA_PPointTable[fillers + 2].first_ref;
            ASSERT_NE(use, nullptr);
            EXPECT_NE(use->var_no, vt);
            EXPECT_EQ(RA_VariableTable[use->var_no].VarAttr & 0x201u, 0x201u);
            EXPECT_EQ(RA_VariableTable[use->var_no].divided_key, vt);
            EXPECT_EQ(RA_DividedLocationOf(vt, use->var_no), -1);
        }
    }
}

/* A constant used in three loops is split by loop: the first loop's
 * references stay with the variable, each other loop gets a piece. */
TEST_F(Walk, ConstantsAreSplitByLoop)
{
    Loop loops[3]{};
    ExtendedBBlock ext[3]{};
    BBlock* b[3];
    ILNode* constants[3];
    Csym* thousand = nullptr;
    for (int i = 0; i < 3; ++i) {
        b[i] = BBlock_New();
        b[i]->Kind = BB_OTHER;
        ext[i].BelongingLoop = &loops[i];
        b[i]->Ext = &ext[i];
        constants[i] = i == 0 ? lilMakeLilConst(1000, 0, ATTR_SIGNED_INT_4) : use_of(constants[0]);
        if (i == 0)
            thousand = IL_WordPtr<Csym>(constants[0], LIL_WORD_CONST_CSYM);
        ASSERT_EQ(IL_WordPtr<Csym>(constants[i], LIL_WORD_CONST_CSYM), thousand) << "one dictionary constant";
        assign(b[i], temp(), op(IL_INT_ADD, temp(KXREG_R4, 77), constants[i]));
        if (i == 1) /* a second use in the second loop */
            assign(b[i], temp(), op(IL_INT_ADD, temp(KXREG_R4, 77), use_of(constants[0])));
    }
    blocks({b[0], b[1], b[2]});
    ControlFlow();
    const int32_t v = RA_LookupVariableOfLeaf(constants[0]);
    ASSERT_GE(v, 0);
    EXPECT_EQ(RA_VarKindOf(RA_VariableTable[v]), (uint32_t)RA_CLASS_CONST);
    /* the first block's reference stays; two pieces take the others */
    std::vector<int32_t> owners;
    for (int i = 0; i < 3; ++i) {
        const RA_Reference* r = RA_PPointTable[RA_BBlockTable[i].first_ppoint + 1].first_ref->next_at_point;
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->node, constants[i]);
        owners.push_back(r->var_no);
    }
    EXPECT_EQ(owners[0], v);
    EXPECT_NE(owners[1], v);
    EXPECT_NE(owners[2], v);
    EXPECT_NE(owners[1], owners[2]);
    EXPECT_EQ(points_of(v).size(), 1u);
    EXPECT_EQ(points_of(owners[1]).size(), 2u) << "both uses of the second loop";
    EXPECT_EQ(points_of(owners[2]).size(), 1u);
    for (int32_t w : {owners[1], owners[2]}) {
        EXPECT_EQ(RA_VarKindOf(RA_VariableTable[w]), (uint32_t)RA_CLASS_CONST);
        EXPECT_EQ(RA_VariableTable[w].divided_key, v);
        EXPECT_EQ(RA_VariableTable[w].value, RA_VariableTable[v].value);
    }
    for (int32_t w : owners)
        for (const RA_Reference* r = RA_VariableTable[w].current_layer()->first_ref; r; r = r->next_of_var)
            EXPECT_FALSE(RA_RefAttrOf(r) & 0x800u) << "no reference keeps the work mark";
    for (int i = 0; i < 3; ++i)
        b[i]->Ext = nullptr;
}

/* Without an FPU a float lives in a general register: its constant becomes
 * the integer of the same bits, is referenced as such, and keeps the register
 * it is required in. */
TEST_F(Walk, FloatConstantsWithoutAnFpuAreTheirBitPatterns)
{
    const uint32_t saved_cpu = opt_back_kx_cpu;
    opt_back_kx_cpu = 1; /* KXB */
    auto float_const = [](float value) {
        ILNode* n = IL_NewNode(IL_LIL_CONST);
        lilSetNodeAttr(n, ATTR_FLOAT_4);
        IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupFloatConst(ATTR_FLOAT_4, value));
        return n;
    };
    BBlock* b = BBlock_New();
    b->Kind = BB_OTHER;
    ILNode* stored = assign(b, op(IL_STORE, temp(), imm(0), ATTR_FLOAT_4), float_const(1.5f));
    ILNode* returned = float_const(-2.0f);
    lilSetRegOfLeaf(returned, KXREG_R0, KXREG_PART_WHOLE);
    append(b, list(IL_LIL_RETURN, {returned}));
    blocks({b});
    ControlFlow();
    struct Expect {
        ILNode* leaf;
        uint32_t bits;
    };
    const Expect expected[] = {{IL_Op(stored, 2), 0x3FC00000u}, {IL_ListFirst(stmt_at(b, 1)), 0xC0000000u}};
    for (const Expect& e : expected) {
        ASSERT_EQ(IL_Kind(e.leaf), IL_LIL_CONST);
        EXPECT_EQ(lilGetNodeAttr(e.leaf), ATTR_SIGNED_INT_4);
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(e.leaf, LIL_WORD_CONST_CSYM)), e.bits);
        EXPECT_GE(RA_LookupVariableOfLeaf(e.leaf), 0) << "the integer is referenced";
    }
    int32_t code = 0, part = 0;
    ASSERT_TRUE(lilRegOfLeaf(IL_ListFirst(stmt_at(b, 1)), &code, &part));
    EXPECT_EQ(code, KXREG_R0);
    opt_back_kx_cpu = saved_cpu;
}

/* Without an FPU a double constant stored to memory becomes two stores of
 * integer words in the target's byte order, 4 bytes apart. */
TEST_F(Walk, DoubleConstantStoresWithoutAnFpuAreTwoWordStores)
{
    const uint32_t saved_cpu = opt_back_kx_cpu;
    opt_back_kx_cpu = 1; /* KXB */
    ILNode* c = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(c, ATTR_FLOAT_8);
    IL_SetWordPtr(c, LIL_WORD_CONST_CSYM, Dict_LookupFloatConst(ATTR_FLOAT_8, 2.5)); /* H'40040000 00000000 */
    BBlock* b = BBlock_New();
    b->Kind = BB_OTHER;
    assign(b, op(IL_STORE, temp(), imm(8), ATTR_FLOAT_8), c);
    blocks({b});
    ControlFlow();
    const bool big = lilTargetIsBigEndian();
    const uint32_t words[2] = {big ? 0x40040000u : 0u, big ? 0u : 0x40040000u};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ILNode* s = stmt_at(b, i);
        ASSERT_EQ(IL_Kind(s), IL_LIL_ASSIGN);
        ILNode* store = IL_Op(s, 1);
        ASSERT_EQ(IL_Kind(store), IL_STORE);
        EXPECT_EQ(lilGetNodeAttr(store), ATTR_SIGNED_INT_4);
        EXPECT_EQ(Lil_GetField(store, LF_StoreByteSize), 4);
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(store, 2)), 8 + 4 * i);
        ILNode* value = IL_Op(s, 2);
        ASSERT_EQ(IL_Kind(value), IL_LIL_CONST);
        EXPECT_EQ(lilGetNodeAttr(value), ATTR_SIGNED_INT_4);
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(value, LIL_WORD_CONST_CSYM)), words[i]);
    }
    opt_back_kx_cpu = saved_cpu;
}

/* The expression walk's choice of which operands need a register: one
 * assignment per case, its point's references counted (the destination's
 * definition included) and the R0 requirement of the first operand read. */
TEST_F(Walk, OperandsThatNeedARegister)
{
    struct Case {
        const char* what;
        int32_t kind, condition;
        bool logical, imm_first, and_or_with_imm;
        int64_t value;
        int refs;
        bool first_in_r0;
        int32_t kind_after;
    } cases[] = {
        {"x == 0", IL_INT_COMP, 2, false, false, false, 0, 2, true, IL_INT_COMP},
        {"x == 200", IL_INT_COMP, 2, false, false, false, 200, 3, false, IL_INT_COMP},
        {"x TST 255", IL_INT_COMP, 8, false, false, false, 255, 2, true, IL_INT_COMP},
        {"x >= 0", IL_INT_COMP, 3, false, false, false, 0, 2, false, IL_INT_COMP},
        {"x >= 0 unsigned", IL_INT_COMP, 3, true, false, false, 0, 3, false, IL_INT_COMP},
        {"x < 5", IL_INT_COMP, 0, false, false, false, 5, 3, false, IL_INT_COMP},
        {"5 copied", IL_INT_COPY, 0, false, false, false, 5, 1, false, IL_LOAD_CONSTANT},
        {"x & 15", IL_AND, 0, false, false, true, 15, 2, true, IL_AND},
        {"x & 4095", IL_AND, 0, false, false, true, 4095, 3, false, IL_AND},
        {"3 | x", IL_OR, 0, false, true, false, 3, 3, false, IL_OR},
        {"x + 100", IL_INT_ADD, 0, false, false, false, 100, 2, false, IL_INT_ADD},
        {"x + 200", IL_INT_ADD, 0, false, false, false, 200, 3, false, IL_INT_ADD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freeMemSection();
        initializeAllocate();
        opt_lopt_use_and_or_with_imm = c.and_or_with_imm;
        BBlock* b = BBlock_New();
        b->Kind = BB_OTHER;
        ILNode* x = temp();
        ILNode* source;
        if (c.kind == IL_INT_COPY) {
            source = op(IL_INT_COPY, imm(c.value));
        } else {
            source = c.imm_first ? op(c.kind, imm(c.value), x) : op(c.kind, x, imm(c.value));
            if (c.kind == IL_INT_COMP) {
                Lil_SetField(source, LF_IntCompType, c.condition);
                Lil_SetField(source, LF_IntCompIsLogical, c.logical);
            }
        }
        ILNode* s = assign(b, temp(), source);
        layer.blocks = nullptr;
        blocks({b});
        ControlFlow();
        int refs = 0;
        for (const RA_Reference* r = RA_PPointTable[1].first_ref; r; r = r->next_at_point)
            ++refs;
        EXPECT_EQ(refs, c.refs);
        ILNode* after = IL_Op(s, 2);
        EXPECT_EQ(IL_Kind(after), c.kind_after);
        if (c.kind != IL_INT_COPY) {
            EXPECT_EQ(IL_Op(after, 1), x) << "the immediate goes second";
            EXPECT_EQ(lilGetNodeRegister(x) == KXREG_R0, c.first_in_r0);
        }
    }
    opt_lopt_use_and_or_with_imm = 0;
}

/* --- Operand tests ------------------------------------------------------------------ */

TEST_F(Walk, ImmediatesFitTheirOperation)
{
    struct Case {
        int32_t kind, condition;
        int64_t value;
        bool fits;
    } cases[] = {
        {IL_AND, 0, 255, true},        {IL_INT_ADD, 0, 255, false}, {IL_OR, 0, -1, false},
        {IL_EXCLUSIVE_OR, 0, 0, true}, {IL_INT_ADD, 0, -128, true}, {IL_INT_ADD, 0, 127, true},
        {IL_INT_ADD, 0, 128, false},   {IL_INT_COMP, 8, 255, true}, {IL_INT_COMP, 2, 255, false},
        {IL_INT_COMP, 2, -128, true},  {IL_LEFT_SHIFT, 0, 31, true}, {IL_RIGHT_SHIFT, 0, 32, false},
        {IL_RIGHT_SHIFT, 0, -1, false},
    };
    for (const Case& c : cases) {
        ILNode* n = IL_NewNode(c.kind);
        if (c.kind == IL_INT_COMP)
            Lil_SetField(n, LF_IntCompType, c.condition);
        EXPECT_EQ(immediateFitsOperation(c.value, n, nullptr), c.fits) << IL_KindName(c.kind) << " " << c.value;
    }
}

TEST(WalkOperands, DisplacementsFitTheirAddressingForm)
{
    struct Case {
        int64_t disp;
        int32_t size;
        bool fits4, fits12;
    } cases[] = {
        {15, 1, true, true},       {16, 1, false, true},      {30, 2, true, true},     {31, 2, false, true},
        {60, 4, true, true},       {62, 4, false, true},      {4, 8, false, true},     {-1, 4, false, false},
        {4095, 1, false, true},    {4096, 1, false, false},   {8190, 2, false, true},  {16380, 4, false, true},
        {16384, 4, false, false},  {16376, 8, false, true},   {16384, 8, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displacementFits4(c.disp, c.size), c.fits4) << c.disp << "/" << c.size;
        EXPECT_EQ(displacementFits12(c.disp, c.size), c.fits12) << c.disp << "/" << c.size;
    }
    opt_lopt_generate_double_load_store = 1;
    EXPECT_TRUE(displacementFits12(16384, 8));
    EXPECT_TRUE(displacementFits12(32760, 8));
    EXPECT_FALSE(displacementFits12(32768, 8));
    opt_lopt_generate_double_load_store = 0;
    EXPECT_DEATH(displacementFits4(0, 3), "");
    EXPECT_DEATH(displacementFits12(0, 16), "");
    EXPECT_TRUE(gbrDisplacementFits(255, 1));
    EXPECT_TRUE(gbrDisplacementFits(510, 2));
    EXPECT_TRUE(gbrDisplacementFits(1020, 4));
    EXPECT_DEATH(gbrDisplacementFits(1024, 4), "");
    EXPECT_DEATH(gbrDisplacementFits(0, 8), "");
}

TEST(WalkOperands, GlobalRegisterFields)
{
    struct Case {
        int32_t field;
        bool bound;
        int32_t reg_no, identifier;
    } cases[] = {
        {8, true, 8, RA_ID_WHOLE},   {14, true, 14, RA_ID_WHOLE}, {3, false, 0, 0},         {15, false, 0, 0},
        {28, true, 65, RA_ID_EVEN},  {29, true, 65, RA_ID_ODD},   {30, true, 66, RA_ID_EVEN}, {31, true, 66, RA_ID_ODD},
        {44, true, 65, RA_ID_DOUBLE}, {46, true, 66, RA_ID_DOUBLE}, {45, false, 0, 0},       {0, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t n = 0, id = 0;
        ASSERT_EQ(globalRegisterOfField(c.field, &n, &id), c.bound) << c.field;
        if (c.bound) {
            EXPECT_EQ(n, c.reg_no) << c.field;
            EXPECT_EQ(id, c.identifier) << c.field;
        }
    }
}

TEST_F(Walk, IntegerOperationsAreWidenedToWhatTheInstructionsProduce)
{
    struct Case {
        int32_t kind, from, to;
    } cases[] = {
        {IL_LOAD, ATTR_UNSIGNED_INT_1, ATTR_SIGNED_INT_1},   {IL_LOAD, ATTR_UNSIGNED_INT_2, ATTR_SIGNED_INT_2},
        {IL_LOAD, ATTR_UNSIGNED_INT_4, ATTR_UNSIGNED_INT_4}, {IL_INT_ADD, ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_4},
        {IL_INT_ADD, ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_4}, {IL_INT_ADD, ATTR_POINTER, ATTR_UNSIGNED_INT_4},
        {IL_AND, ATTR_SIGNED_INT_2, ATTR_SIGNED_INT_4},      {IL_INT_MPY, ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_2},
        {IL_INT_MPY, ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_2}, {IL_INT_MPY, ATTR_POINTER, ATTR_UNSIGNED_INT_4},
        {IL_INT_MPY, ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_4},  {IL_INT_DIV, ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_1},
    };
    for (const Case& c : cases) {
        ILNode* n = typed(IL_NewNode(c.kind), c.from);
        widenOperationType(n);
        EXPECT_EQ(lilGetNodeAttr(n), c.to) << IL_KindName(c.kind) << " " << c.from;
    }
}

TEST_F(Walk, StackPointerUpdatesOnlyInPrologueAndEpilogue)
{
    auto update = [&](BBlock* b) {
        ILNode* i = imm(-8);
        IL_SetWord(i, LIL_WORD_IMM_MARKS, 1u << IMM_STACK_ADJUST_SHIFT);
        ILNode* s = assign(b, temp(KXREG_R15), op(IL_INT_ADD, temp(KXREG_R15), i, ATTR_POINTER));
        return s;
    };
    EXPECT_TRUE(isStackPointerUpdate(update(pro)));
    BBlock* other = BBlock_New();
    other->Kind = BB_OTHER;
    EXPECT_FALSE(isStackPointerUpdate(update(other)));
    opt_lopt_check_sp_update_in_prolog_epilog_only = 0;
    EXPECT_TRUE(isStackPointerUpdate(update(other)));
    opt_lopt_check_sp_update_in_prolog_epilog_only = 1;
    /* a plain immediate is no frame-size immediate */
    ILNode* plain = assign(pro, temp(KXREG_R15), op(IL_INT_ADD, temp(KXREG_R15), imm(-8), ATTR_POINTER));
    EXPECT_FALSE(isStackPointerUpdate(plain));
}

/* A byte or halfword value computed by a full-width operation keeps the high
 * bits of the operation in its register: its definition is marked for an
 * extension.  A signed one left in memory is extended at every use (its
 * memory word is not), an unsigned one there is zero-extended by its loads. */
TEST_F(Walk, NarrowedValuesAreMarkedForExtension)
{
    struct Case {
        const char* what;
        int32_t var_attr; /* the narrow variable's type */
        int32_t op_attr;  /* the type of the operation that defines it */
        int32_t reg_no;   /* 8 a callee-saved register, -1 memory */
        bool def_marked, uses_marked;
    };
    const Case cases[] = {
        {"unsigned char from a word add", ATTR_UNSIGNED_INT_1, ATTR_SIGNED_INT_4, 8, true, false},
        {"signed char from a word add", ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_4, 8, true, false},
        {"unsigned short from a word add", ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_4, 8, true, false},
        {"signed short from a word add", ATTR_SIGNED_INT_2, ATTR_SIGNED_INT_4, 8, true, false},
        {"signed short in memory", ATTR_SIGNED_INT_2, ATTR_SIGNED_INT_4, -1, true, true},
        {"unsigned char in memory", ATTR_UNSIGNED_INT_1, ATTR_SIGNED_INT_4, -1, true, false},
    };
    /* one function: each case's variable is defined from the parameter and
     * added into the result */
    ILNode* param = temp(KXREG_R4);
    append(pro, list(IL_ENTRY_INFO, {param}));
    std::vector<ILNode*> narrow;
    ILNode* sum = temp();
    assign(pro, sum, op(IL_INT_COPY, use_of(param)));
    for (const Case& c : cases) {
        narrow.push_back(typed(temp(), c.var_attr));
        assign(pro, narrow.back(), op(IL_INT_ADD, use_of(param), imm(5), c.op_attr));
        ILNode* next = temp();
        assign(pro, next, op(IL_INT_ADD, use_of(narrow.back()), use_of(sum)));
        sum = next;
    }
    ILNode* back = use_of(sum);
    lilSetNodeRegister(back, KXREG_R0);
    append(epi, list(IL_LIL_RETURN, {back}));
    blocks({pro, epi});

    ControlFlow();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int32_t v = RA_LookupVariableOfLeaf(narrow[i]);
        ASSERT_GE(v, 0);
        RA_VarLayer* record = RA_VariableTable[v].current_layer();
        ASSERT_NE(record, nullptr);
        const uint32_t ext_class = extensionClassOf(RA_VariableTable[v]);
        EXPECT_TRUE(ext_class & 0x33u);
        record->reg_no = c.reg_no;
        record->reg_type = c.reg_no == -1 ? 1 : RA_KIND_GENERAL;
        /* a mark left from an earlier run is cleared */
        for (RA_Reference* r = record->first_ref; r; r = r->next_of_var)
            raRefSet(r, RA_ATTR_EXTEND);
        markExtensions(v, record, ext_class);
        int defs = 0, uses = 0;
        for (const RA_Reference* r = record->first_ref; r; r = r->next_of_var) {
            const bool use = (raRefKind(r) & 2u) != 0;
            (use ? uses : defs) += 1;
            EXPECT_EQ(raRefHas(r, RA_ATTR_EXTEND), use ? c.uses_marked : c.def_marked)
                << (use ? "use" : "definition") << " at point " << r->ppoint_no;
        }
        EXPECT_EQ(defs, 1);
        EXPECT_EQ(uses, 1);
    }
}

/* Without unneeded extensions a narrow value is extended where it is read
 * wider than its type, not where a wide operation defines it: a byte or
 * halfword defined by a word add and read by a word add is extended at that
 * read; a halfword defined by a byte operation still needs its definition
 * extended; a byte read by a byte operation needs nothing; a shift reads its
 * operand as a word. */
TEST_F(Walk, EconomicalRulesExtendWhereTheValueIsReadWide)
{
    struct Case {
        const char* what;
        int32_t var_attr, def_attr; /* the variable's type, its defining add's */
        int32_t use_kind, use_attr; /* the operation that reads it */
        bool def_marked, use_marked;
    };
    const Case cases[] = {
        {"unsigned char, word add, word read", ATTR_UNSIGNED_INT_1, ATTR_SIGNED_INT_4, IL_INT_ADD, ATTR_SIGNED_INT_4,
         false, true},
        {"signed short, word add, word read", ATTR_SIGNED_INT_2, ATTR_SIGNED_INT_4, IL_INT_ADD, ATTR_SIGNED_INT_4,
         false, true},
        {"unsigned short from a byte add", ATTR_UNSIGNED_INT_2, ATTR_UNSIGNED_INT_1, IL_INT_ADD, ATTR_UNSIGNED_INT_2,
         true, false},
        {"signed char read by a byte add", ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_4, IL_INT_ADD, ATTR_SIGNED_INT_1, false,
         false},
        {"unsigned char shifted as a byte", ATTR_UNSIGNED_INT_1, ATTR_SIGNED_INT_4, IL_LEFT_SHIFT, ATTR_UNSIGNED_INT_1,
         false, true},
    };
    ILNode* param = temp(KXREG_R4);
    append(pro, list(IL_ENTRY_INFO, {param}));
    std::vector<ILNode*> narrow;
    ILNode* sum = temp();
    assign(pro, sum, op(IL_INT_COPY, use_of(param)));
    for (const Case& c : cases) {
        narrow.push_back(typed(temp(), c.var_attr));
        assign(pro, narrow.back(), op(IL_INT_ADD, use_of(param), imm(5), c.def_attr));
        ILNode* read = temp();
        assign(pro, read, op(c.use_kind, use_of(narrow.back()), c.use_kind == IL_LEFT_SHIFT ? imm(2) : use_of(sum),
                             c.use_attr));
        ILNode* next = temp();
        assign(pro, next, op(IL_INT_ADD, use_of(read), use_of(sum)));
        sum = next;
    }
    ILNode* back = use_of(sum);
    lilSetNodeRegister(back, KXREG_R0);
    append(epi, list(IL_LIL_RETURN, {back}));
    blocks({pro, epi});

    /* the walk keeps the operations in their own widths under this setting */
    opt_lopt_not_generate_unnecessary_zero_sign_extend = 1;
    ControlFlow();
    opt_lopt_not_generate_unnecessary_zero_sign_extend = 0;

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int32_t v = RA_LookupVariableOfLeaf(narrow[i]);
        ASSERT_GE(v, 0);
        RA_VarLayer* record = RA_VariableTable[v].current_layer();
        ASSERT_NE(record, nullptr);
        record->reg_no = 8;
        record->reg_type = RA_KIND_GENERAL;
        markExtensionsEconomical(v, record, extensionClassOf(RA_VariableTable[v]));
        int defs = 0, uses = 0;
        for (const RA_Reference* r = record->first_ref; r; r = r->next_of_var) {
            const bool use = (raRefKind(r) & 2u) != 0;
            (use ? uses : defs) += 1;
            EXPECT_EQ(raRefHas(r, RA_ATTR_EXTEND), use ? c.use_marked : c.def_marked)
                << (use ? "use" : "definition") << " at point " << r->ppoint_no;
            EXPECT_FALSE(raRefHas(r, RA_ATTR_EXTEND_MOVED));
        }
        EXPECT_EQ(defs, 1);
        EXPECT_EQ(uses, 1);
    }
}

/* The rewriting of the economical marks extends the register in place right
 * before the wide read, and leaves the definition alone. */
TEST_F(Walk, AnEconomicalMarkOnAUseExtendsBeforeIt)
{
    ILNode* param = temp(KXREG_R4);
    append(pro, list(IL_ENTRY_INFO, {param}));
    ILNode* narrow = typed(temp(), ATTR_UNSIGNED_INT_1);
    ILNode* add = assign(pro, narrow, op(IL_INT_ADD, use_of(param), imm(5)));
    ILNode* result = temp();
    ILNode* read = assign(pro, result, op(IL_INT_ADD, use_of(narrow), use_of(param)));
    ILNode* back = use_of(result);
    lilSetNodeRegister(back, KXREG_R0);
    append(epi, list(IL_LIL_RETURN, {back}));
    blocks({pro, epi});

    ControlFlow();

    const int32_t v = RA_LookupVariableOfLeaf(narrow);
    ASSERT_GE(v, 0);
    RA_VarLayer* record = RA_VariableTable[v].current_layer();
    record->reg_no = 8;
    record->reg_type = RA_KIND_GENERAL;
    opt_lopt_not_generate_unnecessary_zero_sign_extend = 1;
    markVariableExtensions(v, record);
    rewriteVariableRefsEconomical(v);
    opt_lopt_not_generate_unnecessary_zero_sign_extend = 0;

    ILNode* head = IL_GetStmtHead(add);
    ASSERT_NE(head, nullptr);
    ILNode* between = IL_NextElement(head);
    ASSERT_NE(between, nullptr);
    const ILNode* ext = IL_Op(between, 1);
    ASSERT_EQ(IL_Kind(ext), IL_LIL_ASSIGN);
    ASSERT_EQ(IL_NextElement(between), IL_GetStmtHead(read)) << "the extension stands right before the read";
    const ILNode* get = IL_Op(ext, 2);
    ASSERT_EQ(IL_Kind(get), IL_BITFIELD_GET);
    EXPECT_EQ(Lil_GetField(get, LF_BitfieldGetBitLength), 8);
    ASSERT_EQ(IL_Kind(IL_Op(ext, 1)), IL_REG);
    ASSERT_EQ(IL_Kind(IL_Op(get, 1)), IL_REG);
    EXPECT_EQ(Lil_GetField(IL_Op(ext, 1), LF_RegNo), Lil_GetField(IL_Op(get, 1), LF_RegNo));
    EXPECT_EQ(Lil_GetField(IL_Op(add, 1), LF_RegNo), Lil_GetField(IL_Op(ext, 1), LF_RegNo));
}

/* A copy that widens a narrow integer becomes an explicit extension; without
 * unneeded extensions only the copy of a signed byte into an unsigned byte
 * does (it is the one that changes the bits a byte register holds), and never
 * from a variable itself.  A copy that the walk widened to its register's type
 * extends by the type it had before (a signed byte copied as an unsigned byte
 * into a word is zero-extended). */
TEST_F(Walk, CopyExtensionsInBothForms)
{
    struct Case {
        const char* what;
        int32_t from_kind, from_attr, to_attr;
        int32_t standard_width, reduced_width; /* 0: the copy stays */
        int32_t before;                        /* the copy's type before the widening, 0: to_attr */
    };
    const Case cases[] = {
        {"unsigned short temporary into a word", IL_LIL_TEMP, ATTR_UNSIGNED_INT_2, ATTR_SIGNED_INT_4, 16, 0, 0},
        {"signed byte temporary into an unsigned byte", IL_LIL_TEMP, ATTR_SIGNED_INT_1, ATTR_UNSIGNED_INT_1, 0, 8, 0},
        {"signed byte variable into an unsigned byte", IL_LIL_OPT_ID, ATTR_SIGNED_INT_1, ATTR_UNSIGNED_INT_1, 0, 0, 0},
        {"signed word into an unsigned word", IL_LIL_TEMP, ATTR_SIGNED_INT_4, ATTR_UNSIGNED_INT_4, 0, 0, 0},
        {"signed byte temporary copied as an unsigned byte into a word", IL_LIL_TEMP, ATTR_SIGNED_INT_1,
         ATTR_UNSIGNED_INT_4, 8, 0, ATTR_UNSIGNED_INT_1},
    };
    for (const Case& c : cases)
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reduced ? ", reduced" : ", standard"));
            ILNode* from = c.from_kind == IL_LIL_TEMP ? temp() : IL_NewNode(c.from_kind);
            typed(from, c.from_attr);
            ILNode* copy = op(IL_INT_COPY, from, nullptr, c.to_attr);
            ILNode* stmt = assign(pro, typed(temp(), c.to_attr), copy);
            if (reduced)
                adjustCopyExtensionReduced(copy);
            else
                adjustCopyExtension(copy, c.before);
            const ILNode* now = IL_Op(stmt, 2);
            const int32_t width = reduced ? c.reduced_width : c.standard_width;
            if (!width) {
                EXPECT_EQ(now, copy);
                continue;
            }
            ASSERT_EQ(IL_Kind(now), IL_BITFIELD_GET);
            EXPECT_EQ(Lil_GetField(now, LF_BitfieldGetBitLength), width);
            EXPECT_EQ(IL_Op(now, 1), from) << "the extension reads the copied value";
        }
}

/* A byte logical operation on a static byte becomes AND.B, OR.B, XOR.B or
 * TST.B #imm,@(R0,GBR): R0 is loaded with the byte's address before the
 * statement, as a plain address constant where GBR is set up automatically
 * and as an offset from GBR where the program sets GBR itself; a variable
 * that is no direct operand, or that lies at a fixed address, keeps its
 * operation. */
TEST_F(Walk, AStaticByteOperationBecomesMemoryDirectThroughGbr)
{
    DictSymbol t{};
    t.Ident = Dict_NewIdent("flags");
    Sym_SetClass(&t, CLASS_STATIC);
    Sym_SetKind(&t, KIND_OBJECT);
    DictSymbol* x = Dict_NewSymbol(&t);
    const int saved_autogbr = opt_lopt_use_autogbr;
    struct Case {
        int32_t kind;
        int32_t code;
        bool autogbr;
    };
    const Case cases[] = {
        {IL_AND, 0, true}, {IL_OR, 1, true}, {IL_EXCLUSIVE_OR, 2, false}, {IL_INT_COMP, 3, true}, {IL_OR, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(IL_KindName(c.kind)) + (c.autogbr ? ", automatic GBR" : ", GBR of the program"));
        opt_lopt_use_autogbr = c.autogbr;
        BBlock* b = BBlock_New();
        ILNode* v = typed(IL_NewNode(IL_LIL_OPT_ID), ATTR_UNSIGNED_INT_1);
        ILNode* operation = op(c.kind, v, imm(4), ATTR_UNSIGNED_INT_1);
        ILNode* stmt = assign(b, typed(IL_NewNode(IL_LIL_OPT_ID), ATTR_UNSIGNED_INT_1), operation);
        ILNode* m = makeGbrMemDirect(stmt, operation, x, 4);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(IL_Kind(m), IL_MEM_DIRECT);
        EXPECT_EQ(lilGetNodeAttr(m), ATTR_SIGNED_INT_1);
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectCode), c.code);
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectValue), 4);
        int32_t code = 0;
        ASSERT_TRUE(lilRegOfLeaf(IL_Op(m, 1), &code, nullptr));
        EXPECT_EQ(code, RA_CODE_GBR);
        ASSERT_TRUE(lilRegOfLeaf(IL_Op(m, 2), &code, nullptr));
        EXPECT_EQ(code, KXREG_R0);
        ASSERT_NE(IL_Op(m, 3), nullptr);
        EXPECT_EQ(IL_Kind(IL_Op(m, 3)), IL_LIL_OPT_ID);
        EXPECT_NE(IL_Op(m, 3), v) << "the memory reference is a copy of the operand";
        /* R0 = LOAD_CONSTANT(address of flags) right before the statement */
        ILNode* first = IL_Op(IL_ListFirst(b->Stmt), 1);
        ASSERT_NE(first, stmt);
        EXPECT_EQ(IL_Op(IL_NextElement(IL_ListFirst(b->Stmt)), 1), stmt);
        ASSERT_TRUE(lilRegOfLeaf(IL_Op(first, 1), &code, nullptr));
        EXPECT_EQ(code, KXREG_R0);
        ILNode* load = IL_Op(first, 2);
        ASSERT_EQ(IL_Kind(load), IL_LOAD_CONSTANT);
        EXPECT_EQ(lilGetNodeAttr(load), ATTR_POINTER);
        ILNode* address = IL_Op(load, 1);
        ASSERT_EQ(IL_Kind(address), IL_LIL_CONST);
        EXPECT_EQ(lilGetConstDictField(address), x);
        EXPECT_EQ(Lil_GetField(address, LF_LilConstIsOffsetFromGBR), c.autogbr ? 0 : 1);
    }
    opt_lopt_use_autogbr = 1;
    {
        SCOPED_TRACE("an operand that is no variable leaf");
        BBlock* b = BBlock_New();
        ILNode* operation = op(IL_OR, temp(), imm(4), ATTR_UNSIGNED_INT_1);
        ILNode* stmt = assign(b, temp(), operation);
        EXPECT_EQ(makeGbrMemDirect(stmt, operation, x, 4), nullptr);
        EXPECT_EQ(IL_Op(IL_ListFirst(b->Stmt), 1), stmt) << "nothing is inserted";
    }
    /* a fixed address: through the nameless GBR symbol only where the
     * program sets GBR and lopt,alloc_gbr_addressing_for_pragma_address
     * allows it */
    const int saved_pragma = opt_lopt_alloc_gbr_addressing_for_pragma_address;
    struct Fixed {
        bool autogbr;
        bool pragma;
        bool through_gbr;
    };
    const Fixed fixed_cases[] = {{true, true, false}, {true, false, false}, {false, true, true}, {false, false, false}};
    for (const Fixed& c : fixed_cases) {
        SCOPED_TRACE(std::string("a fixed address, ") + (c.autogbr ? "automatic GBR" : "GBR of the program") +
                     (c.pragma ? ", GBR addressing allowed" : ", GBR addressing forbidden"));
        opt_lopt_use_autogbr = c.autogbr;
        opt_lopt_alloc_gbr_addressing_for_pragma_address = c.pragma;
        DictSymbol* fixed = Dict_NewSymbol(&t);
        fixed->ExtraFlags |= 1u << 26;
        fixed->Word43 = 0xFFFF8000u;
        BBlock* b = BBlock_New();
        ILNode* operation = op(IL_AND, typed(IL_NewNode(IL_LIL_OPT_ID), ATTR_UNSIGNED_INT_1), imm(7), ATTR_UNSIGNED_INT_1);
        ILNode* stmt = assign(b, typed(IL_NewNode(IL_LIL_OPT_ID), ATTR_UNSIGNED_INT_1), operation);
        ILNode* m = makeGbrMemDirect(stmt, operation, fixed, 7);
        if (!c.through_gbr) {
            EXPECT_EQ(m, nullptr);
            EXPECT_EQ(IL_Op(IL_ListFirst(b->Stmt), 1), stmt) << "nothing is inserted";
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectCode), 0);
        ILNode* first = IL_Op(IL_ListFirst(b->Stmt), 1);
        ASSERT_NE(first, stmt);
        ILNode* address = IL_Op(IL_Op(first, 2), 1);
        ASSERT_EQ(IL_Kind(address), IL_LIL_CONST);
        const uint32_t marks = (uint32_t)IL_Word(address, LIL_WORD_CONST_MARKS);
        EXPECT_TRUE(marks & CONST_FROM_GBR);
        EXPECT_TRUE(marks & CONST_GBR_NONAME) << "the nameless GBR symbol, not the variable";
        EXPECT_NE(lilGetConstDictField(address), fixed);
        EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(address, LIL_WORD_CONST_CSYM)), 0xFFFF8000u);
    }
    opt_lopt_alloc_gbr_addressing_for_pragma_address = saved_pragma;
    opt_lopt_use_autogbr = saved_autogbr;
}

/* The rewriting turns the mark into an extension of the variable's register
 * right after its definition: the 32-bit add leaves a carry in bit 8 that
 * the unsigned char must not keep. */
TEST_F(Walk, AMarkedDefinitionIsExtendedInItsRegister)
{
    ILNode* param = temp(KXREG_R4);
    append(pro, list(IL_ENTRY_INFO, {param}));
    ILNode* narrow = typed(temp(), ATTR_UNSIGNED_INT_1);
    ILNode* add = assign(pro, narrow, op(IL_INT_ADD, use_of(param), imm(5)));
    ILNode* result = temp();
    assign(pro, result, op(IL_INT_ADD, use_of(narrow), use_of(param)));
    ILNode* back = use_of(result);
    lilSetNodeRegister(back, KXREG_R0);
    append(epi, list(IL_LIL_RETURN, {back}));
    blocks({pro, epi});

    ControlFlow();

    const int32_t v = RA_LookupVariableOfLeaf(narrow);
    ASSERT_GE(v, 0);
    RA_VarLayer* record = RA_VariableTable[v].current_layer();
    record->reg_no = 8;
    record->reg_type = RA_KIND_GENERAL;
    markVariableExtensions(v, record);
    ASSERT_TRUE(raRefHas(record->first_ref, RA_ATTR_EXTEND));
    rewriteVariableRefs(v, record);

    ILNode* head = IL_GetStmtHead(add);
    ASSERT_NE(head, nullptr);
    ILNode* next_head = IL_NextElement(head);
    ASSERT_NE(next_head, nullptr);
    const ILNode* ext = IL_Op(next_head, 1);
    ASSERT_EQ(IL_Kind(ext), IL_LIL_ASSIGN);
    const ILNode* dest = IL_Op(ext, 1);
    const ILNode* get = IL_Op(ext, 2);
    ASSERT_EQ(IL_Kind(get), IL_BITFIELD_GET);
    EXPECT_EQ(Lil_GetField(get, LF_BitfieldGetBitPosition), 24);
    EXPECT_EQ(Lil_GetField(get, LF_BitfieldGetBitLength), 8);
    const ILNode* source = IL_Op(get, 1);
    ASSERT_EQ(IL_Kind(source), IL_REG) << "the extension reads the register, not a placeholder";
    ASSERT_EQ(IL_Kind(dest), IL_REG);
    EXPECT_EQ(Lil_GetField(source, LF_RegNo), Lil_GetField(dest, LF_RegNo));
    EXPECT_EQ(IL_Kind(IL_Op(add, 1)), IL_REG);
    EXPECT_EQ(Lil_GetField(IL_Op(add, 1), LF_RegNo), Lil_GetField(dest, LF_RegNo)) << "the add defines that register";
}

} // namespace

namespace {

/* x = x op #imm and TST #imm,x on a static byte x, its references those of
 * an Object without other references (no other definition, nothing it
 * feeds). */
struct GbrByteWalk : Walk {
    DictSymbol* x = nullptr;
    Object object{};
    std::deque<RefPoint> points;
    COMINF cominf{};
    COMINF* saved_cominf = nullptr;
    Scope scope{}; /* without live sets: the byte lives in no other scope */
    Scope* saved_scope = nullptr;
    int saved_autogbr = 1, saved_by_gbr = 0;

    void SetUp() override
    {
        Walk::SetUp();
        DictSymbol t{};
        t.Ident = Dict_NewIdent("flags");
        Sym_SetClass(&t, CLASS_STATIC);
        Sym_SetKind(&t, KIND_OBJECT);
        x = Dict_NewSymbol(&t);
        object = Object{};
        object.Symbol = x;
        points.clear();
        cominf = COMINF{};
        saved_cominf = KX_Cominf;
        KX_Cominf = &cominf;
        saved_scope = current_scope;
        current_scope = &scope;
        saved_autogbr = opt_lopt_use_autogbr;
        saved_by_gbr = opt_lopt_logical_operation_by_gbr_addressing;
        opt_lopt_use_autogbr = 1;
        RA_GbrAccessSeen = 0;
    }
    void TearDown() override
    {
        KX_Cominf = saved_cominf;
        current_scope = saved_scope;
        opt_lopt_use_autogbr = saved_autogbr;
        opt_lopt_logical_operation_by_gbr_addressing = saved_by_gbr;
        Walk::TearDown();
    }
    ILNode* var(int32_t kind)
    {
        ILNode* n = typed(IL_NewNode(IL_LIL_OPT_ID), ATTR_UNSIGNED_INT_1);
        points.emplace_back();
        points.back().Object = &object;
        RP_SetKind(&points.back(), kind);
        IL_SetWordPtr(n, IL_WORD_REFPOINT, &points.back());
        return n;
    }
    static ILNode* tst(ILNode* a, ILNode* b)
    {
        ILNode* c = op(IL_INT_COMP, a, b);
        Lil_SetField(c, LF_IntCompType, 8);
        return c;
    }
    std::vector<int32_t> kinds(BBlock* b) const
    {
        std::vector<int32_t> out;
        for (ILNode* h : IL_Stmts(b)) out.push_back(IL_Kind(IL_Op(h, 1)));
        return out;
    }
};

/* The logical form leaves R0 = address and the memory-direct statement in
 * the assignment's place; the test form keeps its assignment, whose INT_COMP
 * becomes the memory-direct test. */
struct FormCase {
    const char* name;
    int32_t kind;
    int32_t code;
};
struct GbrByteForm : GbrByteWalk, ::testing::WithParamInterface<FormCase> {};

TEST_P(GbrByteForm, AByteOperationOnAStaticByteGoesThroughGbr)
{
    {
        const FormCase& c = GetParam();
        append(pro, list(IL_ENTRY_INFO, {}));
        const bool test = c.kind == IL_INT_COMP;
        ILNode* operation = test ? tst(var(REF_USE), imm(4)) : op(c.kind, var(REF_USE), imm(4), ATTR_UNSIGNED_INT_1);
        ILNode* stmt = assign(pro, test ? temp() : var(REF_DEFINE), operation);
        append(epi, list(IL_LIL_RETURN, {}));
        blocks({pro, epi});

        ControlFlow();

        const std::vector<int32_t> got = kinds(pro);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1], IL_LIL_ASSIGN) << "R0 is loaded first";
        ILNode* m = nullptr;
        if (test) {
            EXPECT_EQ(stmt_at(pro, 2), stmt) << "the test keeps its assignment";
            m = IL_Op(stmt, 2);
        } else {
            m = stmt_at(pro, 2);
            EXPECT_EQ(RA_GbrAccessSeen, 1);
        }
        ASSERT_EQ(IL_Kind(m), IL_MEM_DIRECT);
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectCode), c.code);
        EXPECT_EQ(Lil_GetField(m, LF_MemDirectValue), 4);
        ILNode* load = IL_Op(stmt_at(pro, 1), 2);
        ASSERT_EQ(IL_Kind(load), IL_LOAD_CONSTANT);
        EXPECT_EQ(Lil_GetField(IL_Op(load, 1), LF_LilConstIsOffsetFromGBR), 0) << "automatic GBR";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, GbrByteForm,
                         ::testing::Values(FormCase{"AND", IL_AND, 0}, FormCase{"OR", IL_OR, 1},
                                           FormCase{"XOR", IL_EXCLUSIVE_OR, 2}, FormCase{"TST", IL_INT_COMP, 3}),
                         [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

/* What keeps the operation as it is: the option and the function's GBR
 * bases, the program's own GBR without a GBR-relative section, a byte of
 * another class or width, an immediate the operation cannot take, another
 * real definition, and a test of a byte defined in the scope. */
enum Change { NONE, BASES, BASES_AUTOGBR_OFF, USER, USER_SECTION, USER_BY_OPTION, AUTO_CLASS, WIDE, BIG, DEFINED };
struct GateCase {
    const char* name;
    Change change;
    bool test, rewritten;
};
struct GbrByteGate : GbrByteWalk, ::testing::WithParamInterface<GateCase> {};
const GateCase gate_cases[] = {
    {"two GBR bases", BASES, false, false},
        {"two GBR bases without automatic GBR", BASES_AUTOGBR_OFF, false, true},
        {"GBR of the program", USER, false, false},
        {"GBR of the program, test", USER, true, false},
        {"GBR of the program, GBR-relative section", USER_SECTION, false, true},
        {"GBR of the program, by option", USER_BY_OPTION, true, true},
        {"an auto byte", AUTO_CLASS, false, false},
        {"a 2-byte variable", WIDE, false, false},
        {"an immediate above 255", BIG, true, false},
        {"another real definition", DEFINED, false, false},
        {"a test of a byte defined in the scope", DEFINED, true, false},
};

TEST_P(GbrByteGate, WhatKeepsTheOperation)
{
    {
        const GateCase& c = GetParam();
        opt_lopt_use_autogbr = c.change != BASES_AUTOGBR_OFF;
        func.MapBaseLimit = c.change == BASES || c.change == BASES_AUTOGBR_OFF ? 2 : 0;
        cominf.gbr = c.change == USER || c.change == USER_SECTION || c.change == USER_BY_OPTION ? 1 : 0;
        if (c.change == USER_SECTION)
            x->ExtraFlags |= EF_GBR_BASE;
        opt_lopt_logical_operation_by_gbr_addressing = c.change == USER_BY_OPTION;
        if (c.change == AUTO_CLASS)
            Sym_SetClass(x, CLASS_AUTO);
        RefBlock block{};
        ILNode* other = nullptr;
        if (c.change == DEFINED) {
            /* a plain definition elsewhere in the scope */
            other = var(REF_DEFINE);
            ILNode* copy = op(IL_INT_COPY, other);
            (void)copy;
            block.Object = &object;
            block.FirstRefPoint = block.LastRefPoint = other;
            object.RefBlocks = &block;
        }
        append(pro, list(IL_ENTRY_INFO, {}));
        const int32_t attr = c.change == WIDE ? ATTR_UNSIGNED_INT_2 : ATTR_UNSIGNED_INT_1;
        ILNode* v = typed(var(REF_USE), attr);
        ILNode* value = imm(c.change == BIG ? 256 : 4);
        ILNode* operation = c.test ? tst(v, value) : op(IL_OR, v, value, attr);
        ILNode* d = c.test ? temp() : typed(var(REF_DEFINE), attr);
        if (c.change == DEFINED && !c.test) {
            /* the assignment's own definition and the other one */
            RP(d)->NextRef = other;
            block.FirstRefPoint = d;
        }
        ILNode* stmt = assign(pro, d, operation);
        append(epi, list(IL_LIL_RETURN, {}));
        blocks({pro, epi});

        ControlFlow();

        const std::vector<int32_t> got = kinds(pro);
        const bool memory_direct = c.test ? IL_Kind(IL_Op(stmt, 2)) == IL_MEM_DIRECT
                                          : got.size() == 3u && got[2] == IL_MEM_DIRECT;
        EXPECT_EQ(memory_direct, c.rewritten);
        if (!c.rewritten) {
            EXPECT_EQ(got.size(), 2u) << "nothing is inserted";
            EXPECT_EQ(IL_Op(stmt, 2), operation);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Gates, GbrByteGate, ::testing::ValuesIn(gate_cases),
                         [](const ::testing::TestParamInfo<GateCase>& i) { return "case" + std::to_string(i.index); });

} // namespace

namespace {

/* A double member of a structure packed to bytes, on the double-precision
 * unit with unaligned accesses by runtime routine: before the walk of the
 * access the member's address goes into a temporary of R1, the access is
 * based on the stack pointer, and the routine's call is built next to it. */
struct PackedDoubleWalk : Walk {
    COMINF record{};
    COMINF* saved_cominf = nullptr;
    uint32_t saved_cpu = 0, saved_dynamic_stack = 0;
    DictSymbol member{};
    Object object{};
    RefPoint use_point{}, def_point{};
    MemSection* saved_objects = nullptr;
    MemSection* saved_points = nullptr;
    Object chain_head{}, chain_end{};
    Object* saved_end = nullptr;
    int32_t saved_mil_level = 0;
    void SetUp() override
    {
        Walk::SetUp();
        lilResetRuntimeCallees(); /* the routines' symbols went with the last test's dictionary */
        saved_cominf = KX_Cominf;
        KX_Cominf = &record;
        record.unaligned = 2;
        saved_cpu = opt_back_kx_cpu;
        opt_back_kx_cpu = 13;
        saved_dynamic_stack = opt_lilgen_kxc_dynamic_stack;
        opt_lilgen_kxc_dynamic_stack = 1;
        Dict_SetField(&member.ExtraFlags, EF_PACK_SHIFT, 3, 1);
        object.Symbol = &member;
        use_point.Object = def_point.Object = &object;
        use_point.RefFlagWord = REF_USE;
        def_point.RefFlagWord = REF_DEFINE;
        /* the address temporary gets a data-flow Object of its own */
        saved_objects = DflowMemSectionForObject;
        CreateMemSection(&DflowMemSectionForObject, "&PackedDoubleWalkObjects");
        saved_points = DflowMemSectionForRefPoint;
        CreateMemSection(&DflowMemSectionForRefPoint, "&PackedDoubleWalkPoints");
        saved_end = Dflow_Sentinels[SENT_TEMPORARY_END];
        chain_head.Next = &chain_end;
        chain_end.Prev = &chain_head;
        Dflow_Sentinels[SENT_TEMPORARY_END] = &chain_end;
        saved_mil_level = Dflow_IsMilLevel;
        Dflow_IsMilLevel = 0;
    }
    void TearDown() override
    {
        Dflow_Sentinels[SENT_TEMPORARY_END] = saved_end;
        Dflow_IsMilLevel = saved_mil_level;
        DeleteMemSection(DflowMemSectionForObject);
        DflowMemSectionForObject = saved_objects;
        DeleteMemSection(DflowMemSectionForRefPoint);
        DflowMemSectionForRefPoint = saved_points;
        KX_Cominf = saved_cominf;
        opt_back_kx_cpu = saved_cpu;
        opt_lilgen_kxc_dynamic_stack = saved_dynamic_stack;
        Walk::TearDown();
    }
    static ILNode* ref_of(RefPoint* p)
    {
        ILNode* r = IL_NewNode(IL_LIL_OPT_ID);
        IL_SetWordPtr(r, IL_WORD_REFPOINT, p);
        return r;
    }
    ILNode* access(int32_t kind, ILNode* base, int64_t disp, RefPoint* p)
    {
        ILNode* n = op(kind, base, imm(disp), ATTR_FLOAT_8);
        Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 8);
        ILNode* r = ref_of(p);
        IL_SetOp(n, 3, r);
        IL_SetParent(r, n);
        return n;
    }
    static std::string routine_of(const ILNode* s)
    {
        const ILNode* call = raIsKind(s, IL_MACHINE_CALL) ? s : nullptr;
        const auto* symbol = call ? IL_WordPtr<DictSymbol>(call, LIL_WORD_CALL_SYMBOL) : nullptr;
        return symbol && symbol->Ident ? std::string(symbol->Ident->text, (size_t)symbol->Ident->length) : "";
    }
};

TEST_F(PackedDoubleWalk, TheAccessIsBasedOnTheStackAndTheRoutineTakesTheAddressInR1)
{
    for (bool store : {false, true}) {
        SCOPED_TRACE(store ? "store" : "load");
        BBlock* b = BBlock_New();
        b->Kind = BB_OTHER;
        ILNode* base = temp();
        ILNode* value = typed(temp(), ATTR_FLOAT_8);
        ILNode* s = store ? assign(b, access(IL_STORE, base, 12, &def_point), value)
                          : assign(b, value, access(IL_LOAD, base, 12, &use_point));
        blocks({b});
        ControlFlow();
        std::vector<ILNode*> stmts;
        for (ILNode* h : IL_Stmts(b)) stmts.push_back(IL_Op(h, 1));
        size_t at = 0;
        while (at < stmts.size() && stmts[at] != s)
            ++at;
        ASSERT_LT(at, stmts.size());
        ASSERT_GE(at, 1u);
        /* the address: base + 12 into R1, before the access */
        ILNode* address = stmts[0];
        ASSERT_EQ(IL_Kind(IL_Op(address, 2)), IL_INT_ADD);
        int32_t code = 0, part = 0;
        ASSERT_TRUE(lilRegOfLeaf(IL_Op(address, 1), &code, &part));
        EXPECT_EQ(code, KXREG_R1);
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(IL_Op(address, 2), 2)), 12);
        /* the access itself on the stack pointer */
        ILNode* m = store ? IL_Op(s, 1) : IL_Op(s, 2);
        ASSERT_TRUE(lilRegOfLeaf(IL_Op(m, 1), &code, &part));
        EXPECT_EQ(code, RA_CODE_R15);
        /* the call: after the store, before the load */
        std::string routine;
        size_t call_at = 0;
        for (size_t i = 0; i < stmts.size(); ++i)
            if (!routine_of(stmts[i]).empty()) {
                routine = routine_of(stmts[i]);
                call_at = i;
            }
        EXPECT_EQ(routine, store ? "_pack1_st64" : "_pack1_ld64");
        if (store) {
            EXPECT_GT(call_at, at);
            /* and the 8 bytes released after it */
            ILNode* up = stmts[call_at + 1];
            ASSERT_TRUE(lilRegOfLeaf(IL_Op(up, 1), &code, &part));
            EXPECT_EQ(code, RA_CODE_R15);
            EXPECT_EQ(Lil_ImmediateValue(IL_Op(IL_Op(up, 2), 2)), 8);
        } else {
            EXPECT_LT(call_at, at);
            /* the area: SP -= 8, R2 = SP, R2 pushed */
            int reserved = 0, pushes = 0;
            for (size_t i = 0; i < call_at; ++i) {
                ILNode* t = stmts[i];
                ILNode* pushed = raIsKind(t, IL_COMBINE) ? IL_ListLast(t) : t;
                if (raIsKind(pushed, IL_LIL_ASSIGN) && raIsKind(IL_Op(pushed, 1), IL_STORE) &&
                    lilRegOfLeaf(IL_Op(pushed, 2), &code, &part) && code == KXREG_R2)
                    ++pushes;
                else if (raIsKind(IL_Op(t, 2), IL_INT_ADD) && raIsKind(IL_Op(IL_Op(t, 2), 2), IL_IMMEDIATE) &&
                         Lil_ImmediateValue(IL_Op(IL_Op(t, 2), 2)) == -8)
                    ++reserved;
            }
            EXPECT_EQ(reserved, 1);
            EXPECT_EQ(pushes, 1);
        }
        EXPECT_EQ(RA_UsesR3, 1);
        EXPECT_EQ(RA_UsesR1, store ? 0 : 1);
        RA_UsesR1 = RA_UsesR3 = 0;
    }
}

TEST_F(PackedDoubleWalk, InlineUnalignedOrASingleUnitLeavesTheAccess)
{
    for (int variant : {0, 1}) {
        record.unaligned = variant == 0 ? 1 : 2;
        opt_back_kx_cpu = variant == 0 ? 13 : 3;
        BBlock* b = BBlock_New();
        b->Kind = BB_OTHER;
        assign(b, typed(temp(), ATTR_FLOAT_8), access(IL_LOAD, temp(), 12, &use_point));
        blocks({b});
        ControlFlow();
        EXPECT_EQ(IL_ListLength(b->Stmt), 1) << variant;
    }
}

} // namespace
