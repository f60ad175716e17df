/* Loop-invariant motion after allocation, on allocated LIL built by hand: a
 * single-block loop P > H > H > E whose body updates a register in place
 * before the count-down control.  An update that a second run would not
 * change moves to the preheader P when the register's value comes from
 * before the loop; one that does change it, or whose register the loop
 * reads first or changes otherwise, stays.
 *
 * Copy propagation in a scope, on the same kind of LIL: a copy of a register
 * into a named variable whose use reads the register instead, and the
 * variables the pass must leave alone. */
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/back_cominf.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "MOPT/copy_stack.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R5 = 6, R6 = 7, SR = 18;

struct InvariantLoop : AllocatedLilFixture {
    const char* edges() const override { return "P>H H>H H>E E>X"; }
    int32_t keep_message = 0;
    void SetUp() override
    {
        AllocatedLilFixture::SetUp();
        keep_message = opt_back_logical_message;
    }
    void TearDown() override
    {
        opt_back_logical_message = keep_message;
        AllocatedLilFixture::TearDown();
    }
    /* r := op(r, #k) */
    static ILNode* update_imm(int32_t kind, int32_t r, int32_t k)
    {
        return binary(IL_LIL_ASSIGN, ref(true, r), typed(binary(kind, ref(false, r), imm(k))));
    }
    static ILNode* sign_extend(int32_t r)
    {
        ILNode* x = typed(unary(IL_SIGN_EXTEND, ref(false, r)));
        Lil_SetField(x, LF_SourceByteSize, 1);
        return binary(IL_LIL_ASSIGN, ref(true, r), x);
    }
    static ILNode* extract(int32_t r, int32_t pos, int32_t len)
    {
        ILNode* x = typed(unary(IL_BITFIELD_GET, ref(false, r)));
        Lil_SetField(x, LF_BitfieldGetBitPosition, pos);
        Lil_SetField(x, LF_BitfieldGetBitLength, len);
        return binary(IL_LIL_ASSIGN, ref(true, r), x);
    }
    static ILNode* add(int32_t d, int32_t a, int32_t b)
    {
        return binary(IL_LIL_ASSIGN, ref(true, d), typed(binary(IL_INT_ADD, ref(false, a), ref(false, b))));
    }
    /* N = N - 1; T = TST N; branch while N != 0 */
    void control()
    {
        ILNode* dec = update_imm(IL_INT_ADD, R6, -1);
        ILNode* tst = typed(binary(IL_INT_COMP, ref(false, R6), ref(false, R6)));
        Lil_SetField(tst, LF_IntCompType, 8);
        Lil_SetField(tst, LF_IntCompIsLogical, 1);
        ILNode* br = unary(IL_CONDITIONAL, ref(false, SR, 0));
        Lil_SetField(br, LF_CompCondition, 6);
        Lil_SetField(br, LF_IsBranchFalse, 1);
        for (ILNode* s : {dec, binary(IL_LIL_ASSIGN, ref(true, SR, 0), tst), br})
            put('H', s);
    }
    /* P sets the registers, H holds the body and the control, E reads the
     * updated registers and X returns */
    void loop_of(const std::vector<ILNode*>& body)
    {
        put('P', add(R0, R1, R2));
        put('P', add(R5, R1, R2));
        for (ILNode* s : body)
            put('H', s);
        control();
        put('E', add(R1, R0, R5));
        put('X', add(R0, R1, R1));
        return_and_analyse('X');
    }
    static bool holds(const BBlock* b, const ILNode* s)
    {
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
            if (IL_Op(h, 1) == s)
                return true;
        return false;
    }
};

struct UpdateCase {
    const char* name;
    ILNode* (*update)();
    ILNode* (*before)(); /* a statement of the body before the update, or null */
    bool moves;
};

const UpdateCase update_cases[] = {
    {"R0AndImmediate", [] { return InvariantLoop::update_imm(IL_AND, R0, 255); }, nullptr, true},
    {"R0OrImmediate", [] { return InvariantLoop::update_imm(IL_OR, R0, 16); }, nullptr, true},
    {"SignExtensionInPlace", [] { return InvariantLoop::sign_extend(R5); }, nullptr, true},
    {"LowByteInPlace", [] { return InvariantLoop::extract(R5, 24, 8); }, nullptr, true},
    {"LowHalfwordInPlace", [] { return InvariantLoop::extract(R5, 16, 16); }, nullptr, true},
    {"AnotherFieldInPlace", [] { return InvariantLoop::extract(R5, 20, 4); }, nullptr, false},
    {"AndImmediateOutsideR0", [] { return InvariantLoop::update_imm(IL_AND, R5, 255); }, nullptr, false},
    {"AnAdditionInPlace", [] { return InvariantLoop::update_imm(IL_INT_ADD, R5, 1); }, nullptr, false},
    {"ReadBeforeTheUpdate", [] { return InvariantLoop::sign_extend(R5); },
     [] { return InvariantLoop::add(R2, R5, R1); }, false},
    {"ChangedBeforeTheUpdate", [] { return InvariantLoop::sign_extend(R5); },
     [] { return InvariantLoop::add(R5, R1, R5); }, false},
};

struct SelfUpdates : InvariantLoop, testing::WithParamInterface<UpdateCase> {};

TEST_P(SelfUpdates, MoveToThePreheaderWhenASecondRunChangesNothing)
{
    const UpdateCase& c = GetParam();
    ILNode* update = c.update();
    std::vector<ILNode*> body;
    if (c.before)
        body.push_back(c.before());
    body.push_back(update);
    loop_of(body);
    const Loop* l = CflowRootLoop()->FirstChildLoop;
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->LoopPreheader, block('P'));
    opt_back_logical_message = 1;
    testing::internal::CaptureStdout();
    LoopInvariantRemovalAfterGRA(CflowRootLoop());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(holds(block('P'), update), c.moves);
    EXPECT_EQ(holds(block('H'), update), !c.moves);
    EXPECT_EQ(out.find("ループ不変式が移動された") != std::string::npos, c.moves) << out;
}

INSTANTIATE_TEST_SUITE_P(Loops, SelfUpdates, testing::ValuesIn(update_cases),
                         [](const testing::TestParamInfo<UpdateCase>& i) { return std::string(i.param.name); });

/* T := R1 + R2 and V := T in block A, then R0 := V + R2 and the return of
 * R0: the LIL before allocation, a temporary copied into a named variable.
 * T may be set again (T := R2 + R2) before that use, or after it and before
 * a second use R5 := V + R2: a copy into a named variable that cannot reach
 * every use keeps them all, else both values would be live. */
struct CopyCase {
    const char* name;
    uint32_t symbol_marks; /* added to V's symbol */
    int32_t tied_register; /* V's references tied to this register, 0 none */
    int32_t changed;       /* T set again: 0 never, 1 before the use, 2 after it */
    bool propagated;
    bool register_class = false; /* V declared register, the declaration honoured */
};

struct CopiesInScope : AllocatedLilFixture, testing::WithParamInterface<CopyCase> {};

TEST_P(CopiesInScope, ACopyIntoANamedVariableGoesWhereTheVariableIsOneOfItsOwn)
{
    const CopyCase& c = GetParam();
    DictSymbol* sym = symbol('V');
    sym->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
    sym->TypeInfo |= c.symbol_marks;
    COMINF* record = Cominf_New();
    record->evable_reg = 1;
    COMINF* saved = KX_Cominf;
    if (c.register_class) {
        Sym_SetClass(sym, CLASS_REGISTER);
        KX_Cominf = record;
    }
    Object* v = Get_Object_Of_Symbol(sym);
    Object* t = Create_Temp_Object(IL_GetNodeType(ref(false, R1)));
    auto leaf = [](Object* o, bool define, int32_t tied = 0) {
        ILNode* n = typed(Make_Ref_Node_Of_Object(o, define ? REF_DEFINE : REF_USE));
        if (tied)
            setRequiredRegNo(n, tied, 1);
        return n;
    };
    auto set_t = [&](int32_t a, int32_t b) {
        return binary(IL_LIL_ASSIGN, leaf(t, true), typed(binary(IL_INT_ADD, ref(false, a), ref(false, b))));
    };
    ILNode* copy = binary(IL_LIL_ASSIGN, leaf(v, true, c.tied_register), typed(unary(IL_INT_COPY, leaf(t, false))));
    ASSERT_EQ(IL_Kind(IL_Op(copy, 1)), IL_LIL_OPT_ID);
    ILNode* sum = typed(binary(IL_INT_ADD, leaf(v, false, c.tied_register), ref(false, R2)));
    std::vector<ILNode*> code{set_t(R1, R2), copy};
    if (c.changed == 1)
        code.push_back(set_t(R2, R2));
    code.push_back(binary(IL_LIL_ASSIGN, ref(true, R0), sum));
    if (c.changed == 2) {
        code.push_back(set_t(R2, R2));
        code.push_back(binary(IL_LIL_ASSIGN, ref(true, R5), typed(binary(IL_INT_ADD, leaf(v, false), ref(false, R2)))));
    }
    statements(code);
    LoptCopyPropagationInScope();
    KX_Cominf = saved;
    Cominf_Free(record);
    bool copy_kept = false;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        copy_kept = copy_kept || IL_Op(h, 1) == copy;
    const ILNode* read = IL_Op(sum, 1);
    EXPECT_EQ(copy_kept, !c.propagated);
    ASSERT_TRUE(Dflow_IsRefNode(read));
    EXPECT_EQ(RP(read)->Object, c.propagated ? t : v);
    EXPECT_EQ(CopyStackIsAvailable(), 0);
}

const CopyCase copy_cases[] = {
    {"AVariable", 0, 0, 0, true},
    {"ASourceChangedBeforeTheUse", 0, 0, 1, false},
    {"ASourceChangedBeforeASecondUse", 0, 0, 2, false},
    {"AStructureMember", TI_IS_STRUCT_MEMBER, 0, 0, false},
    {"AUnionMember", TI_IS_UNION_MEMBER, 0, 0, false},
    {"AVolatileVariable", TI_IS_VOLATILE_QUALIFIED, 0, 0, false},
    {"AVariableWhoseAddressIsTaken", TI_ADDRESS_IS_TAKEN, 0, 0, false},
    {"AVariableTiedToARegister", 0, R5, 0, false},
    {"ARegisterVariableWhereTheDeclarationIsHonoured", 0, 0, 0, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CopiesInScope, testing::ValuesIn(copy_cases),
                         [](const testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

} // namespace
