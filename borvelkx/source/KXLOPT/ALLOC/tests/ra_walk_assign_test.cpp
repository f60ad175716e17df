/* The rewrites of an assignment that the allocator's control-flow walk makes
 * before its program point, on statements whose references the data-flow
 * analysis registered (the rewrites make temporaries of their own and count
 * the uses of one): a stack offset too far for the add and the
 * floating-point two-address form in local allocation, a constant copied
 * into a packed variable, a call through a temporary that holds a function's
 * address in position-independent code, a narrow value shifted right through
 * T, a register-bank call's target taken into a preserved register, and
 * the address of a variable of the second GBR section. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/hash_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

struct AssignWalk : CflowFixture {
    std::string storage_target = "PPC";
    RA_Layer root{}, layer{};
    RA_Layer::RA_LayerBlockCell cells[3]{};
    COMINF cominf{};
    COMINF* saved_cominf = nullptr;
    BBlock* body = nullptr;

    void SetUp() override
    {
        CflowFixture::SetUp();
        opt_storage_target = storage_target.data();
        lilResetUtilityState();
        graph("A>X");
        body = block('A');
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        Update_Dflow_Before_LilGen();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        InitAnalyzeForLow();
        Analyze_RefPointsActive = current_scope_no;
        saved_cominf = KX_Cominf;
        KX_Cominf = &cominf;
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        regTableBuild();
        initializeScopeAlloc(); /* the allocator's type templates */
        initializeAllocate();
        CreateMemSection(&RA_MemCallList, "&RA_MemCallList");
        RA_ParamHash = HashCreate(8, RA_MemFunction);
        RA_CallList = nullptr;
        RA_PrologEpilogList = nullptr;
        RA_FrameImmediateList = nullptr;
        RA_AllocPass = 0;
        RA_InLocalAlloc = 0;
        opt_lopt_single_layer = 1;
        opt_lopt_divide_var_threshold_before_allocate = 250;
        opt_lopt_check_sp_update_in_prolog_epilog_only = 1;
        opt_lopt_allocate_const = 1;
        root.kind = 1;
        root.first_child = &layer;
        layer.parent = &root;
        layer.kind = 1;
        RA_LayerRoot = &root;
        BBlock* list[3] = {pro, body, epi};
        RA_Layer::RA_LayerBlockCell** tail = &layer.blocks;
        for (int i = 0; i < 3; ++i) {
            cells[i].block = list[i];
            *tail = &cells[i];
            tail = &cells[i].next;
        }
        put(pro, IL_NewNode(IL_ENTRY_INFO));
        put(epi, IL_NewNode(IL_LIL_RETURN));
    }
    void TearDown() override
    {
        RA_InLocalAlloc = 0;
        opt_back_kx_cpu = 0;
        RA_LayerRoot = nullptr;
        RA_ParamHash = nullptr;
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
        KX_Cominf = saved_cominf;
        Analyze_RefPointsActive = 0;
        TerminateAnalyzeForLow();
        current_scope = nullptr;
        current_scope_no = 0;
        CflowFixture::TearDown();
        opt_storage_target = nullptr;
    }
    static TypePair type_of(int32_t attr)
    {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        const TypePair t = IL_GetNodeType(n);
        IL_FreeNode(n);
        return t;
    }
    static ILNode* ref(Object* o, int32_t kind) { return Make_Ref_Node_Of_Object(o, kind); }
    static ILNode* node(int kind, ILNode* a, ILNode* b = nullptr, int32_t attr = 0)
    {
        ILNode* n = IL_NewNode(kind);
        if (attr)
            lilSetNodeAttr(n, attr);
        if (IL_ShapeOfKind(kind) == IL_SHAPE_LIST) {
            if (a)
                IL_ListAppend(n, a);
            if (b)
                IL_ListAppend(n, b);
            return n;
        }
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    static ILNode* imm(int64_t v) { return lilMakeImmediate((uint32_t)v, (uint32_t)((uint64_t)v >> 32)); }
    static ILNode* reg(int code)
    {
        ILNode* r = IL_NewNode(IL_REG);
        Lil_SetField(r, LF_RegNo, code);
        return r;
    }
    static ILNode* put(BBlock* b, ILNode* stmt)
    {
        BBlock_InsertStmt(nullptr, stmt, b, 0);
        Register_RefPoints_Of_Tree(stmt);
        return stmt;
    }
    ILNode* assign(ILNode* d, ILNode* s) { return put(body, node(IL_LIL_ASSIGN, d, s)); }
    DictSymbol* symbol(const char* name, int32_t klass, int32_t kind, int32_t attr)
    {
        DictSymbol t{};
        t.Ident = Dict_NewIdent(name);
        Sym_SetClass(&t, klass);
        Sym_SetKind(&t, kind);
        DictSymbol* s = Dict_NewSymbol(&t);
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        s->Attribute = IL_GetNodeType(n).Attribute;
        Sym_SetType(s, (int32_t)(IL_GetNodeType(n).TypeCode & TYPECODE_KIND_MASK));
        IL_FreeNode(n);
        return s;
    }
    std::vector<ILNode*> statements(void) const
    {
        std::vector<ILNode*> out;
        for (ILNode* h = body->Stmt ? IL_ListFirst(body->Stmt) : nullptr; h; h = IL_NextElement(h))
            out.push_back(IL_Op(h, 1));
        return out;
    }
    static const Object* object_of(const ILNode* n) { return n && RP(n) ? RP(n)->Object : nullptr; }
};

/* In local allocation SP + offset loads an offset that the frame puts
 * beyond the 8-bit add into a temporary; one that fits, one to be revised
 * and one that is no offset from SP keep their immediates. */
TEST_F(AssignWalk, AFarStackOffsetIsLoadedInLocalAllocation)
{
    struct Case {
        const char* name;
        int64_t offset;
        bool sp, revise, local, loaded;
    };
    const Case cases[] = {
        {"100 in a frame of 40", 100, true, false, true, true},
        {"8 in a frame of 40", 8, true, false, true, false},
        {"-170 in a frame of 40", -170, true, false, true, true},
        {"no offset from SP", 100, false, false, true, false},
        {"to be revised", 100, true, true, true, false},
        {"in global allocation", 100, true, false, false, false},
    };
    func.MaxSP = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* t = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
        ILNode* offset = imm(c.offset);
        if (c.sp)
            IL_SetWord(offset, LIL_WORD_IMM_MARKS, IL_Word(offset, LIL_WORD_IMM_MARKS) | IMM_SP_OFFSET);
        if (c.revise)
            Lil_SetField(offset, LF_NeedRevise, 2);
        ILNode* add = node(IL_INT_ADD, reg(KXREG_R15), offset, ATTR_POINTER);
        ILNode* s = assign(ref(t, REF_DEFINE), add);
        RA_InLocalAlloc = c.local;
        ControlFlow();
        RA_InLocalAlloc = 0;
        const std::vector<ILNode*> got = statements();
        ASSERT_EQ(got.size(), c.loaded ? 2u : 1u);
        EXPECT_EQ(got.back(), s);
        ILNode* addend = IL_Op(add, 2);
        if (!c.loaded) {
            EXPECT_EQ(addend, offset) << "the immediate stays";
        } else {
            ASSERT_EQ(IL_Kind(addend), IL_LIL_OPT_TEMP);
            ILNode* load = got[0];
            EXPECT_EQ(object_of(IL_Op(load, 1)), object_of(addend));
            ILNode* constant = IL_Op(load, 2);
            ASSERT_EQ(IL_Kind(constant), IL_LOAD_CONSTANT);
            EXPECT_EQ(lilGetNodeAttr(constant), ATTR_SIGNED_INT_4);
            ILNode* value = IL_Op(constant, 1);
            ASSERT_EQ(IL_Kind(value), IL_LIL_CONST);
            int32_t v = 0;
            ASSERT_TRUE(lilGetIntConstValue(value, &v));
            EXPECT_EQ(v, c.offset);
            EXPECT_EQ(Lil_GetField(value, LF_LilConstIsOffsetFromSP), 1);
        }
        BBlock_DeleteStmt(s, 1);
        while (!statements().empty())
            BBlock_DeleteStmt(statements().front(), 1);
    }
}

/* The floating-point operations write their first operand: in local
 * allocation f1 = f2 - f1 goes through a temporary (t = f2 before, the
 * operation on t, f1 = t after, walked last), f1 = f2 + f1 swaps its
 * operands, f1 = f1 - f2 stays, and FMAC into an operand other than its
 * addend goes through a temporary that takes the addend. */
TEST_F(AssignWalk, FloatOperationsTakeTheTwoAddressFormInLocalAllocation)
{
    opt_back_kx_cpu = 15;
    const TypePair f = type_of(ATTR_FLOAT_4);
    Object* f1 = Create_Temp_Object(f);
    Object* f2 = Create_Temp_Object(f);
    Object* f3 = Create_Temp_Object(f);
    ILNode* sub = node(IL_FLOAT_SUB, ref(f2, REF_USE), ref(f1, REF_USE), ATTR_FLOAT_4);
    ILNode* s_sub = assign(ref(f1, REF_DEFINE), sub);
    ILNode* add = node(IL_FLOAT_ADD, ref(f2, REF_USE), ref(f1, REF_USE), ATTR_FLOAT_4);
    ILNode* s_add = assign(ref(f1, REF_DEFINE), add);
    ILNode* kept = node(IL_FLOAT_SUB, ref(f1, REF_USE), ref(f2, REF_USE), ATTR_FLOAT_4);
    ILNode* s_kept = assign(ref(f1, REF_DEFINE), kept);
    ILNode* mac = node(IL_FLOAT_MPY_ADDSUB, ref(f1, REF_USE), ref(f2, REF_USE), ATTR_FLOAT_4);
    ILNode* addend = ref(f3, REF_USE);
    IL_SetOp(mac, 3, addend);
    IL_SetParent(addend, mac);
    ILNode* s_mac = put(body, node(IL_LIL_ASSIGN, ref(f1, REF_DEFINE), mac));

    RA_InLocalAlloc = 1;
    ControlFlow();
    RA_InLocalAlloc = 0;

    const std::vector<ILNode*> got = statements();
    ASSERT_EQ(got.size(), 8u);
    /* t = f2; t = t - f1; f1 = t */
    EXPECT_EQ(got[1], s_sub);
    ILNode* t = IL_Op(s_sub, 1);
    ASSERT_EQ(IL_Kind(t), IL_LIL_OPT_TEMP);
    EXPECT_EQ(object_of(IL_Op(got[0], 1)), object_of(t));
    ASSERT_EQ(IL_Kind(IL_Op(got[0], 2)), IL_FLOAT_COPY);
    EXPECT_EQ(object_of(IL_Op(IL_Op(got[0], 2), 1)), f2);
    EXPECT_EQ(object_of(IL_Op(sub, 1)), object_of(t));
    EXPECT_EQ(object_of(IL_Op(sub, 2)), f1);
    EXPECT_EQ(object_of(IL_Op(got[2], 1)), f1);
    ASSERT_EQ(IL_Kind(IL_Op(got[2], 2)), IL_FLOAT_COPY);
    EXPECT_EQ(object_of(IL_Op(IL_Op(got[2], 2), 1)), object_of(t));
    /* f1 = f1 + f2 */
    EXPECT_EQ(got[3], s_add);
    EXPECT_EQ(object_of(IL_Op(add, 1)), f1);
    EXPECT_EQ(object_of(IL_Op(add, 2)), f2);
    EXPECT_EQ(got[4], s_kept);
    EXPECT_EQ(object_of(IL_Op(kept, 1)), f1);
    /* u = f3; u = f1 * f2 + u; f1 = u */
    EXPECT_EQ(got[6], s_mac);
    ILNode* u = IL_Op(s_mac, 1);
    EXPECT_EQ(object_of(IL_Op(IL_Op(got[5], 2), 1)), f3);
    EXPECT_EQ(object_of(IL_Op(mac, 3)), object_of(u));
    EXPECT_EQ(object_of(IL_Op(got[7], 1)), f1);
    /* the copy after the operation gets the last program point of its
     * statement's walk: after the operation's own */
    const int32_t v = RA_LookupVariableOfLeaf(IL_Op(IL_Op(got[2], 2), 1));
    ASSERT_GE(v, 0);
    std::vector<int32_t> points;
    for (const RA_Reference* r = RA_VariableTable[v].current_layer()->first_ref; r; r = r->next_of_var)
        points.push_back(r->ppoint_no);
    ASSERT_EQ(points.size(), 4u) << "t: defined, used and defined by the operation, used by the copy";
    EXPECT_LT(points[2], points[3]);
}

/* Register leaves carry no type: FR6 = FR4 - FR6 copies FR4 into a
 * temporary of the operation's type and the result back into FR6 in it. */
TEST_F(AssignWalk, RegisterLeavesTakeTheTwoAddressFormInTheOperationsType)
{
    opt_back_kx_cpu = 15;
    constexpr int kFr4 = 72, kFr6 = 74;
    ILNode* sub = node(IL_FLOAT_SUB, reg(kFr4), reg(kFr6), ATTR_FLOAT_4);
    ILNode* s = assign(reg(kFr6), sub);
    RA_InLocalAlloc = 1;
    ControlFlow();
    RA_InLocalAlloc = 0;
    const std::vector<ILNode*> got = statements();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], s);
    ILNode* t = IL_Op(s, 1);
    ASSERT_EQ(IL_Kind(t), IL_LIL_OPT_TEMP);
    EXPECT_EQ(lilGetNodeAttr(t), ATTR_FLOAT_4);
    ILNode* before = IL_Op(got[0], 2);
    ASSERT_EQ(IL_Kind(before), IL_FLOAT_COPY);
    EXPECT_EQ(Lil_GetField(IL_Op(before, 1), LF_RegNo), kFr4);
    EXPECT_EQ(IL_Kind(IL_Op(sub, 1)), IL_LIL_OPT_TEMP);
    EXPECT_EQ(Lil_GetField(IL_Op(sub, 2), LF_RegNo), kFr6);
    ASSERT_EQ(IL_Kind(IL_Op(got[2], 1)), IL_REG);
    EXPECT_EQ(Lil_GetField(IL_Op(got[2], 1), LF_RegNo), kFr6);
    ASSERT_EQ(IL_Kind(IL_Op(got[2], 2)), IL_FLOAT_COPY);
    EXPECT_EQ(lilGetNodeAttr(IL_Op(got[2], 2)), ATTR_FLOAT_4);
}

/* Without a floating-point unit, and in global allocation, f1 = f2 - f1
 * stays as it is. */
TEST_F(AssignWalk, TheTwoAddressFormWaitsForLocalAllocationOnAnFpu)
{
    const TypePair f = type_of(ATTR_FLOAT_4);
    Object* f1 = Create_Temp_Object(f);
    Object* f2 = Create_Temp_Object(f);
    for (const int32_t cpu : {15, 1}) {
        opt_back_kx_cpu = cpu;
        ILNode* sub = node(IL_FLOAT_SUB, ref(f2, REF_USE), ref(f1, REF_USE), ATTR_FLOAT_4);
        ILNode* s = assign(ref(f1, REF_DEFINE), sub);
        RA_InLocalAlloc = cpu == 1;
        ControlFlow();
        RA_InLocalAlloc = 0;
        EXPECT_EQ(statements().size(), 1u);
        EXPECT_EQ(object_of(IL_Op(sub, 1)), f2);
        BBlock_DeleteStmt(s, 1);
    }
}

/* With unaligned access inline, t = constant followed by p = SPECIAL_COPY(t)
 * into a packed variable p copies the constant itself; an unpacked
 * variable, another copied leaf and access by runtime routines keep t. */
TEST_F(AssignWalk, AConstantGoesStraightIntoAPackedCopy)
{
    struct Case {
        const char* name;
        bool packed, same, inline_access;
    };
    const Case cases[] = {
        {"packed", true, true, true},
        {"not packed", false, true, true},
        {"another leaf", true, false, true},
        {"by runtime", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cominf.unaligned = c.inline_access ? 1 : 2;
        DictSymbol* p = symbol(c.packed ? "packed_member" : "plain_member", CLASS_STATIC, KIND_OBJECT,
                               ATTR_SIGNED_INT_4);
        if (c.packed)
            p->ExtraFlags |= 1u << EF_PACK_SHIFT;
        Object* t = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
        Object* other = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
        ILNode* s1 = assign(ref(t, REF_DEFINE), node(IL_LOAD_CONSTANT, lilMakeLilConst(1000, 0, ATTR_SIGNED_INT_4),
                                                    nullptr, ATTR_SIGNED_INT_4));
        ILNode* copy = node(IL_SPECIAL_COPY, ref(c.same ? t : other, REF_USE), nullptr, ATTR_SIGNED_INT_4);
        ILNode* s2 = assign(ref(Get_Object_Of_Symbol(p), REF_DEFINE), copy);
        ControlFlow();
        ILNode* operand = IL_Op(copy, 1);
        const bool rewritten = c.packed && c.same && c.inline_access;
        if (rewritten) {
            ASSERT_EQ(IL_Kind(operand), IL_LIL_CONST);
            int32_t v = 0;
            ASSERT_TRUE(lilGetIntConstValue(operand, &v));
            EXPECT_EQ(v, 1000);
        } else {
            EXPECT_EQ(IL_Kind(operand), IL_LIL_OPT_TEMP);
        }
        EXPECT_EQ(statements().size(), 2u) << "the constant load stays";
        BBlock_DeleteStmt(s1, 1);
        BBlock_DeleteStmt(s2, 1);
    }
    cominf.unaligned = 0;
}

/* In position-independent code t = &f followed by a call through t calls f
 * directly and drops t's load, for a function defined here whose address
 * has no other use; a declared function, a second use and code that is not
 * position-independent keep the load. */
TEST_F(AssignWalk, ACallThroughALoadedFunctionAddressBecomesDirectInPic)
{
    struct Case {
        const char* name;
        int32_t klass;
        bool second_use, pic, as_value;
    };
    const Case cases[] = {
        {"defined here", CLASS_EXTERN_DEF, false, true, false},
        {"defined here, the call's value assigned", CLASS_EXTERN_DEF, false, true, true},
        {"declared only", CLASS_EXTERN_DECL, false, true, false},
        {"a second use", CLASS_EXTERN_DEF, true, true, false},
        {"not position-independent", CLASS_EXTERN_DEF, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cominf.pic = c.pic ? 1 : 0;
        DictSymbol* f = symbol("callee", c.klass, KIND_FUNCTION, ATTR_SIGNED_INT_4);
        Object* t = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
        ILNode* address = lilMakeAddressConst(f, 0, 0);
        ILNode* load = assign(ref(t, REF_DEFINE), node(IL_LOAD_CONSTANT, address, nullptr, ATTR_POINTER));
        ILNode* call = node(IL_MACHINE_CALL, IL_NewNode(IL_ARG_REG_LIST), ref(t, REF_USE),
                            c.as_value ? ATTR_SIGNED_INT_4 : ATTR_VOID);
        ILNode* call_stmt = c.as_value ? assign(reg(KXREG_R0), call) : put(body, call);
        if (c.second_use) {
            Object* u = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
            assign(ref(u, REF_DEFINE), node(IL_INT_COPY, ref(t, REF_USE), nullptr, ATTR_POINTER));
        }
        ControlFlow();
        const bool direct = c.klass == CLASS_EXTERN_DEF && !c.second_use && c.pic;
        ILNode* callee = IL_Op(call, 2);
        std::vector<ILNode*> got = statements();
        if (direct) {
            ASSERT_EQ(IL_Kind(callee), IL_LIL_ID);
            EXPECT_EQ(IL_WordPtr<DictSymbol>(callee, LIL_WORD_ID_SYMBOL), f);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], call_stmt);
        } else {
            EXPECT_EQ(IL_Kind(callee), IL_LIL_OPT_TEMP);
            EXPECT_EQ(got.front(), load);
        }
        for (ILNode* s : got)
            BBlock_DeleteStmt(s, 1);
    }
    cominf.pic = 0;
}

/* A register-bank call (SR := call, flag 0x40000) jumps after its new status
 * has switched the bank of R0-R7: in the first pass its target is loaded into
 * the highest of R14 down to R8 that no global register variable holds (a
 * function's address as a constant, a computed target by a copy), or into
 * the register that the target requires, and the call goes through it. */
TEST_F(AssignWalk, ARegisterBankCallGoesThroughAPreservedRegister)
{
    struct Case {
        const char* name;
        bool function, bank_call;
        uint32_t global_registers;
        int32_t required, pass, want; /* register codes; want 0: unchanged */
        int32_t in_register = 0;      /* the target a register leaf of this code */
    };
    const Case cases[] = {
        {"a function", true, true, 0, 0, 0, 15},
        {"a computed target", false, true, 0, 0, 0, 15},
        {"R14 and R13 global registers", true, true, (1u << 14) | (1u << 13), 0, 0, 13},
        {"R14 to R9 global registers", false, true, 0x7E00u, 0, 0, 9},
        {"a target that requires R10", false, true, 0, 11, 0, 11},
        {"an ordinary call", true, false, 0, 0, 0, 0},
        {"the second pass", true, true, 0, 0, 1, 0},
        {"a target already in R9", false, true, 0, 0, 0, 0, 10},
        {"a target in R4", false, true, 0, 0, 0, 15, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cominf.global_register = c.global_registers;
        RA_AllocPass = c.pass;
        DictSymbol* f = symbol("handler", CLASS_EXTERN_DECL, KIND_FUNCTION, ATTR_POINTER);
        Object* t = Create_Temp_Object(type_of(ATTR_POINTER));
        ILNode* target;
        if (c.in_register) {
            target = reg(c.in_register);
        } else if (c.function) {
            target = IL_NewNode(IL_LIL_ID);
            lilSetNodeAttr(target, ATTR_POINTER);
            IL_SetWordPtr(target, LIL_WORD_ID_SYMBOL, f);
        } else {
            assign(ref(t, REF_DEFINE), node(IL_LOAD_CONSTANT, lilMakeAddressConst(f, 0, 0), nullptr, ATTR_POINTER));
            target = ref(t, REF_USE);
            if (c.required)
                lilSetRegOfLeaf(target, c.required, KXREG_PART_WHOLE);
        }
        ILNode* call = node(IL_MACHINE_CALL, IL_NewNode(IL_ARG_REG_LIST), target, ATTR_SIGNED_INT_4);
        if (c.bank_call)
            IL_SetWord(call, LIL_WORD_CALL_FLAGS, IL_Word(call, LIL_WORD_CALL_FLAGS) | 0x40000u);
        ILNode* s = assign(reg(KXREG_SR), call);
        ControlFlow();
        const std::vector<ILNode*> got = statements();
        const size_t before = c.function || c.in_register ? 0 : 1; /* the computed target's own load */
        ILNode* callee = IL_Op(call, 2);
        if (!c.want) {
            ASSERT_EQ(got.size(), before + 1);
            EXPECT_EQ(callee, target);
        } else {
            ASSERT_EQ(got.size(), before + 2);
            EXPECT_EQ(got.back(), s);
            ASSERT_EQ(IL_Kind(callee), IL_REG);
            EXPECT_EQ(Lil_GetField(callee, LF_RegNo), c.want);
            ILNode* move = got[before];
            ASSERT_EQ(IL_Kind(IL_Op(move, 1)), IL_REG);
            EXPECT_EQ(Lil_GetField(IL_Op(move, 1), LF_RegNo), c.want);
            ILNode* value = IL_Op(move, 2);
            if (c.function) {
                ASSERT_EQ(IL_Kind(value), IL_LOAD_CONSTANT);
                EXPECT_EQ(lilGetNodeAttr(value), ATTR_POINTER);
                ASSERT_EQ(IL_Kind(IL_Op(value, 1)), IL_LIL_CONST);
                EXPECT_EQ(lilGetConstDictField(IL_Op(value, 1)), f);
            } else if (c.in_register) {
                ASSERT_EQ(IL_Kind(value), IL_INT_COPY);
                EXPECT_EQ(Lil_GetField(IL_Op(value, 1), LF_RegNo), c.in_register);
            } else {
                ASSERT_EQ(IL_Kind(value), IL_INT_COPY);
                EXPECT_EQ(object_of(IL_Op(value, 1)), t);
            }
        }
        for (ILNode* stmt : got)
            BBlock_DeleteStmt(stmt, 1);
    }
    RA_AllocPass = 0;
    cominf.global_register = 0;
}

/* With R8 to R14 all global register variables the call has no register to
 * go through: message 2855 and exit status 7.  A target that requires a
 * banked register is an internal error. */
TEST_F(AssignWalk, ARegisterBankCallWithoutAPreservedRegisterEndsTheRun)
{
    auto bank_call = [this](ILNode* target) {
        ILNode* call = node(IL_MACHINE_CALL, IL_NewNode(IL_ARG_REG_LIST), target, ATTR_SIGNED_INT_4);
        IL_SetWord(call, LIL_WORD_CALL_FLAGS, IL_Word(call, LIL_WORD_CALL_FLAGS) | 0x40000u);
        assign(reg(KXREG_SR), call);
    };
    DictSymbol* f = symbol("handler", CLASS_EXTERN_DECL, KIND_FUNCTION, ATTR_POINTER);
    ILNode* id = IL_NewNode(IL_LIL_ID);
    lilSetNodeAttr(id, ATTR_POINTER);
    IL_SetWordPtr(id, LIL_WORD_ID_SYMBOL, f);
    bank_call(id);
    cominf.global_register = 0x7F00u;
    EXPECT_EXIT(ControlFlow(), testing::ExitedWithCode(7), "");
    cominf.global_register = 0;
    BBlock_DeleteStmt(statements().front(), 1);

    Object* t = Create_Temp_Object(type_of(ATTR_POINTER));
    assign(ref(t, REF_DEFINE), node(IL_LOAD_CONSTANT, lilMakeAddressConst(f, 0, 0), nullptr, ATTR_POINTER));
    ILNode* target = ref(t, REF_USE);
    lilSetRegOfLeaf(target, KXREG_R4, KXREG_PART_WHOLE);
    bank_call(target);
    EXPECT_DEATH(ControlFlow(), "callee-saved");
}

/* On kxd, kxddsp and kxgldsp (x, T) = x >> 1 on an unsigned 1- or 2-byte x
 * clears x to its width first; a signed x, a word and kxb shift as they
 * are. */
TEST_F(AssignWalk, ANarrowUnsignedValueIsClearedBeforeAShiftThroughT)
{
    struct Case {
        const char* name;
        int32_t cpu, attr, position; /* position 0: no extension */
    };
    const Case cases[] = {
        {"unsigned char on kxd", 2, ATTR_UNSIGNED_INT_1, 24},
        {"unsigned short on kxddsp", 10, ATTR_UNSIGNED_INT_2, 16},
        {"unsigned char on kxgldsp", 12, ATTR_UNSIGNED_INT_1, 24},
        {"signed char on kxd", 2, ATTR_SIGNED_INT_1, 0},
        {"unsigned int on kxd", 2, ATTR_UNSIGNED_INT_4, 0},
        {"unsigned char on kxb", 1, ATTR_UNSIGNED_INT_1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_back_kx_cpu = c.cpu;
        Object* x = Get_Object_Of_Symbol(symbol(c.name, CLASS_AUTO, KIND_OBJECT, c.attr));
        ILNode* def = ref(x, REF_DEFINE);
        lilSetNodeAttr(def, c.attr);
        ILNode* value = ref(x, REF_USE);
        lilSetNodeAttr(value, c.attr);
        ILNode* pair = node(IL_PAIR, def, reg(KXREG_SR_T));
        ILNode* s = assign(pair, node(IL_RIGHT_SHIFT, value, imm(1), ATTR_UNSIGNED_INT_4));
        ControlFlow();
        std::vector<ILNode*> got = statements();
        ASSERT_EQ(got.size(), c.position ? 2u : 1u);
        EXPECT_EQ(got.back(), s);
        if (c.position) {
            ILNode* get = IL_Op(got[0], 2);
            ASSERT_EQ(IL_Kind(get), IL_BITFIELD_GET);
            EXPECT_EQ(lilGetNodeAttr(get), ATTR_UNSIGNED_INT_4);
            EXPECT_EQ(Lil_GetField(get, LF_BitfieldGetBitPosition), c.position);
            EXPECT_EQ(Lil_GetField(get, LF_BitfieldGetBitLength), 32 - c.position);
            EXPECT_EQ(object_of(IL_Op(got[0], 1)), x);
            EXPECT_TRUE(RP_IsDef(RP(IL_Op(got[0], 1))));
            EXPECT_EQ(object_of(IL_Op(get, 1)), x);
            EXPECT_TRUE(RP_IsUse(RP(IL_Op(get, 1)))) << "the extension reads x";
        }
        for (ILNode* stmt : got)
            BBlock_DeleteStmt(stmt, 1);
    }
}

/* t = GBR + offset of a gbr_base1 variable loads the offset, marked as one
 * from GBR, into a temporary of its own; the offset of a gbr_base variable,
 * of another variable, and an add into a register stay. */
TEST_F(AssignWalk, TheOffsetOfASecondGbrSectionVariableIsLoadedFromThePool)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool alias, into_temp, loaded;
    };
    const Case cases[] = {
        {"gbr_base1", EF_GBR_BASE1, false, true, true},
        {"an alias of a gbr_base1 variable", EF_GBR_BASE1, true, true, true},
        {"gbr_base", EF_GBR_BASE, false, true, false},
        {"no GBR section", 0, false, true, false},
        {"into a register", EF_GBR_BASE1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictSymbol* v = symbol("h1", CLASS_STATIC, KIND_OBJECT, ATTR_SIGNED_INT_4);
        v->ExtraFlags |= c.flags;
        DictSymbol* named = v;
        if (c.alias) {
            named = symbol("h1_alias", CLASS_STATIC, KIND_DEFINED, ATTR_SIGNED_INT_4);
            named->DefinedSymbol = v;
        }
        Object* gbr = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
        Object* t = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
        ILNode* offset = lilMakeAddressConst(named, 0, 0);
        ILNode* add = node(IL_INT_ADD, ref(gbr, REF_USE), offset, ATTR_SIGNED_INT_4);
        ILNode* s = assign(c.into_temp ? ref(t, REF_DEFINE) : reg(KXREG_R4), add);
        ControlFlow();
        std::vector<ILNode*> got = statements();
        ASSERT_EQ(got.size(), c.loaded ? 2u : 1u);
        EXPECT_EQ(got.back(), s);
        if (c.loaded) {
            ILNode* addend = IL_Op(add, 2);
            ASSERT_EQ(IL_Kind(addend), IL_LIL_OPT_TEMP);
            EXPECT_EQ(object_of(IL_Op(got[0], 1)), object_of(addend));
            ILNode* load = IL_Op(got[0], 2);
            ASSERT_EQ(IL_Kind(load), IL_LOAD_CONSTANT);
            EXPECT_EQ(lilGetNodeAttr(load), ATTR_POINTER);
            ILNode* constant = IL_Op(load, 1);
            ASSERT_EQ(IL_Kind(constant), IL_LIL_CONST);
            EXPECT_EQ(lilGetConstDictField(constant), named);
            EXPECT_EQ(Lil_GetField(constant, LF_LilConstIsOffsetFromGBR), 1);
        } else {
            EXPECT_EQ(IL_Op(add, 2), offset);
        }
        for (ILNode* stmt : got)
            BBlock_DeleteStmt(stmt, 1);
    }
}

} // namespace
