/* The address passes before allocation on statements of a fixture loop body:
 * the change of base address splits the constant of an address-add between
 * the base and a floating access's displacement, and only for such an
 * access; the common address-add computes two equal address-adds once, in
 * the loop's preheader, but not one whose addend is still to be revised,
 * and its second phase has nothing to do when the first kept no addition.
 * The common load computes two loads of a variable's frame slot once, but
 * not those of an extended-precision value, nor of a 64-bit integer unless
 * lopt,mode64bit says one load reads it. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

struct AddressPasses : CflowFixture {
    std::string storage_target = "PPC"; /* the frame of the KX target's layout */
    void SetUp() override
    {
        CflowFixture::SetUp();
        opt_storage_target = storage_target.data();
        lilResetUtilityState();
        graph("A>B B>B B>C C>X");
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        Update_Dflow_Before_LilGen();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        InitAnalyzeForLow();
        Analyze_RefPointsActive = current_scope_no;
    }
    void TearDown() override
    {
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
    static ILNode* node(int kind, int32_t attr, ILNode* a, ILNode* b = nullptr, ILNode* c = nullptr)
    {
        ILNode* n = IL_NewNode(kind);
        if (attr >= 0)
            lilSetNodeAttr(n, attr);
        ILNode* ops[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
            if (ops[i]) {
                IL_SetOp(n, i + 1, ops[i]);
                IL_SetParent(ops[i], n);
            }
        return n;
    }
    static ILNode* imm(int64_t v)
    {
        ILNode* n = IL_NewNode(IL_IMMEDIATE);
        Lil_SetImmediateValue(n, v);
        return n;
    }
    static ILNode* reg(int code)
    {
        ILNode* r = IL_NewNode(IL_REG);
        Lil_SetField(r, LF_RegNo, code);
        return r;
    }
    ILNode* put(ILNode* stmt)
    {
        BBlock_InsertStmt(nullptr, stmt, block('B'), 0);
        Register_RefPoints_Of_Tree(stmt);
        return stmt;
    }
    static ILNode* def(Object* t) { return Make_Ref_Node_Of_Object(t, REF_DEFINE); }
    static ILNode* use(Object* t) { return Make_Ref_Node_Of_Object(t, REF_USE); }
    /* a = ADD_IM_LEFT(constant, c); b = INT_ADD(a, 8); then the access */
    struct Sequence {
        ILNode* addil_imm;
        ILNode* add_imm;
    };
    Sequence address(int64_t c)
    {
        Object* a = Create_Temp_Object(type_of(ATTR_POINTER));
        Object* b = Create_Temp_Object(type_of(ATTR_POINTER));
        Sequence s{imm(c), imm(8)};
        put(node(IL_LIL_ASSIGN, -1, def(a),
                 node(IL_ADD_IM_LEFT, -1, lilMakeLilConst(0x4000, 0, ATTR_SIGNED_INT_4), s.addil_imm)));
        put(node(IL_LIL_ASSIGN, -1, def(b), node(IL_INT_ADD, ATTR_POINTER, use(a), s.add_imm)));
        last_base = b;
        return s;
    }
    Object* last_base = nullptr;
    /* REG = LOAD(base, 0, memory) of the type; returns the displacement */
    ILNode* load(int32_t attr)
    {
        ILNode* d = imm(0);
        ILNode* memory = use(Create_Temp_Object(type_of(attr)));
        put(node(IL_LIL_ASSIGN, -1, reg(70), node(IL_LOAD, attr, use(last_base), d, memory)));
        return d;
    }
    /* the assignments from the kind in the blocks named */
    int32_t count(int kind, const char* blocks = "ABC")
    {
        int32_t n = 0;
        for (const char* b = blocks; *b; ++b)
            for (ILNode* h : IL_Stmts(block(*b))) {
                const ILNode* s = IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h;
                if (s && IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == kind)
                    ++n;
            }
        return n;
    }
};

TEST_F(AddressPasses, TheConstantGoesToTheNearestMultipleOf32)
{
    struct Case {
        int64_t c, base, disp;
    } const cases[] = {
        {16, 32, -16}, {15, 0, 15}, {-16, 0, -16}, {-17, -32, 15}, {0, 0, 0}, {100, 96, 4}, {0x100000010LL, 32, -16},
    };
    for (const Case& c : cases) {
        const Sequence s = address(c.c);
        ILNode* d = load(ATTR_FLOAT_4);
        ChangeBaseAddress();
        EXPECT_EQ(Lil_ImmediateValue(s.addil_imm), c.base) << c.c;
        EXPECT_EQ(Lil_ImmediateValue(s.add_imm), c.base) << c.c;
        EXPECT_EQ(Lil_ImmediateValue(d), c.disp) << c.c;
    }
}

TEST_F(AddressPasses, OnlyAFloatingAccessAtDisplacementZeroChangesItsBase)
{
    const Sequence integer = address(16);
    ILNode* di = load(ATTR_SIGNED_INT_4);
    const Sequence displaced = address(16);
    ILNode* dd = load(ATTR_FLOAT_4);
    Lil_SetImmediateValue(dd, 4);
    /* a store of a double through the address */
    const Sequence stored = address(-17);
    ILNode* ds = imm(0);
    ILNode* memory = def(Create_Temp_Object(type_of(ATTR_FLOAT_8)));
    put(node(IL_LIL_ASSIGN, -1, node(IL_STORE, ATTR_FLOAT_8, use(last_base), ds, memory), reg(70)));
    ChangeBaseAddress();
    EXPECT_EQ(Lil_ImmediateValue(integer.addil_imm), 16);
    EXPECT_EQ(Lil_ImmediateValue(integer.add_imm), 8);
    EXPECT_EQ(Lil_ImmediateValue(di), 0);
    EXPECT_EQ(Lil_ImmediateValue(displaced.addil_imm), 16);
    EXPECT_EQ(Lil_ImmediateValue(dd), 4);
    EXPECT_EQ(Lil_ImmediateValue(stored.addil_imm), -32);
    EXPECT_EQ(Lil_ImmediateValue(stored.add_imm), -32);
    EXPECT_EQ(Lil_ImmediateValue(ds), 15);
}

TEST_F(AddressPasses, OneOfTwoEqualAddressAddsStays)
{
    address(64);
    address(64);
    ASSERT_EQ(count(IL_ADD_IM_LEFT), 2);
    CommonAddil();
    /* computed once, before the loop, and read in it */
    EXPECT_EQ(count(IL_ADD_IM_LEFT), 1);
    EXPECT_EQ(count(IL_ADD_IM_LEFT, "A"), 1);
    EXPECT_EQ(count(IL_INT_COPY, "B"), 2);
    /* the additions read two different temporaries: nothing more in common */
    EXPECT_EQ(CommonAddilRunPRE(), 0);
    EXPECT_EQ(count(IL_INT_ADD), 2);
}

/* The statements whose address-add became a copy of the common temporary
 * keep the register their target was given, and lose it with
 * mopt,sdc_for_gr1 off. */
TEST_F(AddressPasses, TheReplacedAddressAddsTargetsKeepOrLoseTheirRegister)
{
    for (const int32_t sdc : {1, 0}) {
        SCOPED_TRACE(sdc);
        opt_mopt_sdc_for_gr1 = sdc;
        std::vector<ILNode*> targets;
        for (int k = 0; k < 2; ++k) {
            Object* a = Create_Temp_Object(type_of(ATTR_POINTER));
            ILNode* target = def(a);
            put(node(IL_LIL_ASSIGN, -1, target,
                     node(IL_ADD_IM_LEFT, -1, lilMakeLilConst(0x4000, 0, ATTR_SIGNED_INT_4), imm(128))));
            lilSetNodeRegister(target, 5);
            targets.push_back(target);
        }
        CommonAddil();
        for (ILNode* t : targets) {
            ASSERT_EQ(IL_Kind(IL_Op(IL_ParentThroughLinks(t), 2)), IL_INT_COPY);
            EXPECT_EQ(Lil_OptRegNo(t), sdc ? 5 : 0);
        }
        for (BBlock* b : {block('A'), block('B')})
            while (b->Stmt && IL_ListFirst(b->Stmt))
                BBlock_DeleteStmt(IL_Op(IL_ListFirst(b->Stmt), 1), 1);
    }
    opt_mopt_sdc_for_gr1 = 1;
}

TEST_F(AddressPasses, AnAddendStillToBeRevisedIsNotOffered)
{
    const Sequence a = address(64);
    const Sequence b = address(64);
    Lil_SetField(a.addil_imm, LF_NeedRevise, 1);
    Lil_SetField(b.addil_imm, LF_NeedRevise, 1);
    CommonAddil();
    EXPECT_EQ(count(IL_ADD_IM_LEFT), 2);
}

TEST_F(AddressPasses, TheSecondPhaseWithoutTheFirstDoesNothing)
{
    address(64);
    address(64);
    EXPECT_EQ(CommonAddilRunPRE(), 0);
    EXPECT_EQ(count(IL_ADD_IM_LEFT), 2);
}

TEST_F(AddressPasses, WithTheTableOfContentsTheSymbolAddressesAreCommon)
{
    DictSymbol templ{};
    DictSymbol* g = Dict_NewSymbol(&templ);
    g->Ident = Dict_NewIdent("g");
    Sym_SetKind(g, KIND_OBJECT);
    Sym_SetClass(g, CLASS_EXTERN_DEF);
    for (int i = 0; i < 2; ++i) {
        put(node(IL_LIL_ASSIGN, -1, def(Create_Temp_Object(type_of(ATTR_POINTER))),
                 node(IL_LOAD_CONSTANT, ATTR_POINTER, lilMakeAddressConst(g, 0, 0))));
        /* a constant without a symbol is not an address of the table */
        put(node(IL_LIL_ASSIGN, -1, def(Create_Temp_Object(type_of(ATTR_POINTER))),
                 node(IL_LOAD_CONSTANT, ATTR_POINTER, lilMakeLilConst(0x12345678, 0, ATTR_SIGNED_INT_4))));
    }
    address(64);
    address(64);
    opt_md_ppc = 1;
    CommonAddil();
    opt_md_ppc = 0;
    EXPECT_EQ(count(IL_LOAD_CONSTANT), 3);
    EXPECT_EQ(count(IL_ADD_IM_LEFT), 2);
}

struct FrameLoads : AddressPasses {
    void TearDown() override
    {
        current_function->AutoSymbolList = nullptr;
        opt_lopt_mode64bit = 0;
        AddressPasses::TearDown();
    }
    /* an automatic variable of the type, put first in the function's list,
     * loaded twice from its frame slot in the loop */
    Object* declare(int32_t attr)
    {
        DictSymbol templ{};
        DictSymbol* v = Dict_NewSymbol(&templ);
        v->Ident = Dict_NewIdent("v");
        Sym_SetKind(v, KIND_OBJECT);
        Sym_SetClass(v, CLASS_AUTO);
        Sym_SetType(v, Attr_FromAttrCode(&v->Attribute, attr));
        v->ByteOrBitSize = attr == ATTR_FLOAT_16 ? 16 : attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8 ? 8 : 4;
        v->Next = current_function->AutoSymbolList;
        current_function->AutoSymbolList = v;
        Object* o = Get_Object_Of_Symbol(v);
        for (int i = 0; i < 2; ++i) {
            ILNode* base = IL_NewNode(IL_BASE_ADDRESS);
            lilSetNodeAttr(base, ATTR_POINTER);
            IL_SetWordPtr(base, IL_WORD_SYMBOL, v);
            put(node(IL_LIL_ASSIGN, -1, reg(70), node(IL_LOAD, attr, base, imm(0), use(o))));
        }
        return o;
    }
    /* the loads of the Object's value in the function */
    int32_t loads_of(const Object* o)
    {
        int32_t n = 0;
        for (char b : std::string("ABC"))
            for (ILNode* h : IL_Stmts(block(b))) {
                const ILNode* s = IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h;
                const ILNode* e = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
                if (e && IL_Kind(e) == IL_LOAD && IL_Op(e, 3) && Get_Object_Of_Node(IL_Op(e, 3)) == o)
                    ++n;
            }
        return n;
    }
};

TEST_F(FrameLoads, TwoLoadsOfAVariableAreOneButExtendedAndWideOnes)
{
    Object* narrow = declare(ATTR_SIGNED_INT_4);
    Object* single = declare(ATTR_FLOAT_4);
    Object* extended = declare(ATTR_FLOAT_16);
    Object* wide = declare(ATTR_SIGNED_INT_8);
    CommonLoad();
    EXPECT_EQ(loads_of(narrow), 1);
    EXPECT_EQ(loads_of(single), 1);
    EXPECT_EQ(loads_of(extended), 2);
    EXPECT_EQ(loads_of(wide), 2);
}

TEST_F(FrameLoads, AWideIntegerIsOneLoadUnderMode64bit)
{
    Object* wide = declare(ATTR_SIGNED_INT_8);
    Object* unsigned_wide = declare(ATTR_UNSIGNED_INT_8);
    opt_lopt_mode64bit = 1;
    CommonLoad();
    EXPECT_EQ(loads_of(wide), 1);
    EXPECT_EQ(loads_of(unsigned_wide), 1);
}

} // namespace
