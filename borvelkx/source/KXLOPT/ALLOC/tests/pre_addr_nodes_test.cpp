/* The partial-redundancy elimination over the address computations that the
 * control-flow walk lists, on statements of a fixture loop body: the list
 * takes the address-adds and the loads of a symbol's address in walk order
 * and nothing else, and only under lopt,pre_for_addr_node; two equal
 * address computations are computed once, in the loop's preheader; a listed
 * statement deleted before the pass is not read; an address-add whose addend
 * is still to be revised is not listed. */
#include <gtest/gtest.h>

#include <vector>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MOPT/moptlil.h"
#include "Option/kx_option.h"

namespace {

struct AddressNodes : CflowFixture {
    void SetUp() override
    {
        CflowFixture::SetUp();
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
        opt_lopt_pre_for_addr_node = 1;
        RA_AddrNodeList.clear();
    }
    void TearDown() override
    {
        RA_AddrNodeList.clear();
        opt_lopt_pre_for_addr_node = 0;
        Analyze_RefPointsActive = 0;
        TerminateAnalyzeForLow();
        current_scope = nullptr;
        current_scope_no = 0;
        CflowFixture::TearDown();
    }
    static TypePair type_of(int32_t attr)
    {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        const TypePair t = IL_GetNodeType(n);
        IL_FreeNode(n);
        return t;
    }
    static ILNode* node(int kind, int32_t attr, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = IL_NewNode(kind);
        if (attr >= 0)
            lilSetNodeAttr(n, attr);
        ILNode* ops[2] = {a, b};
        for (int i = 0; i < 2; ++i)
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
    static ILNode* def(Object* t) { return Make_Ref_Node_Of_Object(t, REF_DEFINE); }
    static ILNode* use(Object* t) { return Make_Ref_Node_Of_Object(t, REF_USE); }
    /* t = source in the loop body, walked as the control-flow walk does */
    ILNode* put(ILNode* source, int32_t attr = ATTR_POINTER)
    {
        ILNode* s = node(IL_LIL_ASSIGN, -1, def(Create_Temp_Object(type_of(attr))), source);
        BBlock_InsertStmt(nullptr, s, block('B'), 0);
        Register_RefPoints_Of_Tree(s);
        RA_NoteAddressComputation(s);
        return s;
    }
    /* t = ADD_IM_LEFT(constant, c) and an addition that reads t */
    ILNode* address_add(int64_t c)
    {
        ILNode* s = put(node(IL_ADD_IM_LEFT, -1, lilMakeLilConst(0x4000, 0, ATTR_SIGNED_INT_4), imm(c)));
        put(node(IL_INT_ADD, ATTR_POINTER, use(Get_Object_Of_Node(IL_Op(s, 1))), imm(8)));
        return IL_Op(s, 2);
    }
    DictSymbol* global(const char* name)
    {
        DictSymbol templ{};
        DictSymbol* g = Dict_NewSymbol(&templ);
        g->Ident = Dict_NewIdent(name);
        Sym_SetKind(g, KIND_OBJECT);
        Sym_SetClass(g, CLASS_EXTERN_DEF);
        return g;
    }
    /* t = LOAD_CONSTANT(&g) and an addition that reads t */
    ILNode* symbol_address(DictSymbol* g)
    {
        ILNode* s = put(node(IL_LOAD_CONSTANT, ATTR_POINTER, lilMakeAddressConst(g, 0, 0)));
        put(node(IL_INT_ADD, ATTR_POINTER, use(Get_Object_Of_Node(IL_Op(s, 1))), imm(8)));
        return IL_Op(s, 2);
    }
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
    /* the driver's engine use that the pass ends before its own */
    void run_pass()
    {
        initialPREinLIL();
        PREforAddrNode();
        terminatePREinLIL();
    }
};

TEST_F(AddressNodes, TheListHoldsTheAddressComputationsInWalkOrder)
{
    ILNode* first = address_add(64);
    /* neither a plain constant nor an addition of two values computes an address */
    put(node(IL_LOAD_CONSTANT, ATTR_POINTER, lilMakeLilConst(0x12345678, 0, ATTR_SIGNED_INT_4)));
    Object* a = Create_Temp_Object(type_of(ATTR_SIGNED_INT_4));
    put(node(IL_INT_ADD, ATTR_SIGNED_INT_4, use(a), use(a)), ATTR_SIGNED_INT_4);
    ILNode* symbol = symbol_address(global("g"));
    ILNode* revised = address_add(64);
    Lil_SetField(IL_Op(revised, 2), LF_NeedRevise, 1);
    RA_AddrNodeList.clear();
    /* walked again with the revised addend in place */
    for (ILNode* h : IL_Stmts(block('B')))
        RA_NoteAddressComputation(IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h);
    EXPECT_EQ(RA_AddrNodeList, (std::vector<ILNode*>{first, symbol}));
    EXPECT_EQ(RA_AddrNodesInScope(), (std::vector<ILNode*>{first, symbol}));

    opt_lopt_pre_for_addr_node = 0;
    RA_AddrNodeList.clear();
    address_add(64);
    EXPECT_TRUE(RA_AddrNodeList.empty()) << "the option is off";
}

TEST_F(AddressNodes, OneOfTwoEqualAddressComputationsStays)
{
    DictSymbol* g = global("g");
    symbol_address(g);
    symbol_address(g);
    symbol_address(global("h"));
    ASSERT_EQ(RA_AddrNodeList.size(), 3u);
    run_pass();
    EXPECT_TRUE(RA_AddrNodeList.empty()) << "the list is used once";
    /* the address of g computed before the loop and read in it; that of h alone stays in the loop */
    EXPECT_EQ(count(IL_LOAD_CONSTANT), 2);
    EXPECT_EQ(count(IL_LOAD_CONSTANT, "A"), 1);
    EXPECT_EQ(count(IL_LOAD_CONSTANT, "B"), 1);
    EXPECT_EQ(count(IL_INT_COPY, "B"), 2);
}

TEST_F(AddressNodes, ADeletedStatementOfTheListIsNotRead)
{
    DictSymbol* g = global("g");
    ILNode* gone = symbol_address(g);
    ILNode* kept = symbol_address(g);
    BBlock_DeleteStmt(IL_Parent(gone), 1);
    EXPECT_EQ(RA_AddrNodesInScope(), (std::vector<ILNode*>{kept}));
    run_pass();
    EXPECT_EQ(count(IL_LOAD_CONSTANT, "B"), 1) << "one computation has nothing in common";
    EXPECT_EQ(count(IL_INT_COPY), 0);
}

} // namespace
