/* Comparisons, conversions, absolute value and maximum, 64-bit pairs and
 * switches lowered from small MIL trees: the statements, T-bit uses, runtime
 * routines and blocks they produce, checked against what the instruction set
 * needs (MOVT and XOR #1 for an inverted T, CLRT before the carry chain, the
 * upper halves compared first) and against host arithmetic for constants. */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

struct LilGenCond : IrFixture {
    BBlock* body = nullptr;
    std::string storage_target = "PPC"; /* floating literals get their pool places */
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_storage_target = storage_target.data();
        CmdLine_ResetOptionArray(CmdLine_FindGroup("lilgen")->options); /* the defaults */
        opt_back_kx_cpu = 0;
        Dict_InitCsymHash();
        lilTempInit();
        lilResetUtilityState();
        body = fresh();
    }
    void TearDown() override
    {
        if (lilBlockIsOpen())
            lilCloseBlock(lilCurrentBlock());
        opt_back_kx_cpu = 0;
        opt_storage_target = nullptr;
        lilTempFinish();
        lilResetRuntimeCallees();
        Dict_TermCsymHash();
        IrFixture::TearDown();
    }

    /* MIL leaves and operators */
    static ILNode* temp(int32_t attr, int32_t n)
    {
        ILNode* t = IL_NewNode(IL_TEMP);
        lilSetNodeAttr(t, attr);
        IL_SetWord32(t, IL_WORD_TEMP, n);
        return t;
    }
    static ILNode* cst(int32_t attr, uint32_t low, uint32_t high = 0)
    {
        ILNode* n = IL_NewNode(IL_CONST);
        lilSetNodeAttr(n, attr);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(attr, low, high));
        return n;
    }
    static ILNode* op(int kind, int32_t attr, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = b ? binary(kind, a, b) : unary(kind, a);
        lilSetNodeAttr(n, attr);
        return n;
    }
    /* MIL relations: 0 >, 1 <, 2 !=, 3 ==, 4 >=, 5 <= */
    static ILNode* comp(int32_t rel, ILNode* a, ILNode* b)
    {
        ILNode* n = op(IL_COMP, ATTR_SIGNED_INT_4, a, b);
        IL_SetWord32(n, 3, rel);
        return n;
    }
    /* a statement appended to a block's MIL list */
    static ILNode* add_stmt(BBlock* b, ILNode* s)
    {
        ILNode* head = IL_NewNode(IL_STMT_HEAD);
        IL_SetOp(head, 1, s);
        IL_SetParent(s, head);
        BBlock_InsertStmt(nullptr, head, b, 0);
        return s;
    }
    /* a new empty block right after the prologue */
    BBlock* fresh() { return BBlock_InsertOnEdge(pro, pro->HeadSuccList->BBlock_); }
    /* the statements of the blocks from b to last in chain order */
    static std::vector<ILNode*> stmts_from(BBlock* b, const BBlock* last, int* blocks = nullptr)
    {
        std::vector<ILNode*> s;
        int n = 0;
        for (BBlock* x = b; x; x = x->Sequence) {
            n++;
            for (ILNode* t : stmts(x))
                s.push_back(t);
            if (x == last)
                break;
        }
        if (blocks)
            *blocks = n;
        return s;
    }
    /* a block ending in switch (x) over the values, each case and the default
     * in a labelled block of its own */
    int32_t next_label = 1;
    BBlock* switch_block(const std::vector<int64_t>& values, BBlock** default_block, int32_t selector_attr = 5)
    {
        BBlock* b = fresh();
        const int32_t dflt = next_label++;
        BBlock* d = labelled(BBlock_InsertOnEdge(b, b->HeadSuccList->BBlock_), dflt);
        b->HeadSuccList->Kind = EDGE_SWITCH;
        ILNode* list = IL_NewNode(IL_CASE_LIST);
        int64_t lo = values[0], hi = values[0];
        for (int64_t v : values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            BBlock* t = labelled(BBlock_New(), next_label);
            BBlock_Connect(b, t, EDGE_SWITCH);
            BBlock_Connect(t, epi, EDGE_UNCOND);
            ILNode* cl = unary(IL_CASE_LABEL, cst(selector_attr, (uint32_t)v, (uint32_t)(v >> 32)));
            IL_SetWord32(cl, IL_WORD_LABEL_NO, next_label++);
            IL_ListAppend(list, cl);
        }
        IL_SetWord32(list, 2, (int32_t)values.size());
        IL_SetWord32(list, 3, dflt);
        IL_SetWord32(list, 5, (int32_t)hi);
        IL_SetWord32(list, 6, (int32_t)(hi >> 32));
        IL_SetWord32(list, 7, (int32_t)lo);
        IL_SetWord32(list, 8, (int32_t)(lo >> 32));
        add_stmt(b, binary(IL_SWITCH, temp(selector_attr, 1), list));
        *default_block = d;
        return b;
    }
    static BBlock* labelled(BBlock* b, int32_t no)
    {
        ILNode* list = IL_NewNode(IL_LABEL_DEF_LIST);
        IL_ListAppend(list, label(no));
        b->Label = list;
        return b;
    }
    /* lowers a block's statements; returns the block that is current at the end */
    BBlock* lower(BBlock* b)
    {
        lilOpenBlock(b);
        lilGenStmtList(b->Stmt);
        BBlock* last = lilCurrentBlock();
        lilCloseBlock(last);
        return last;
    }
    /* lowers an expression in the body block and returns its statements */
    std::vector<ILNode*> value_of(ILNode* e, Result* r = nullptr, EvalContext ctx = CONTEXT_DEFAULT)
    {
        lilOpenBlock(body);
        const Result v = lilGenExpr(e, ctx);
        if (r)
            *r = v;
        lilCloseBlock(lilCurrentBlock());
        return stmts(body);
    }
    /* A two-address operation must not write its operand, so the lowering may
     * first copy an operand temporary into a fresh one.  These helpers leave
     * such copies out and read a later use of the copy as the operand itself,
     * so that the tests look at the operations alone. */
    static bool is_operand_copy(const ILNode* st, const std::set<int32_t>& defined)
    {
        if (IL_Kind(st) != IL_LIL_ASSIGN || IL_Kind(IL_Op(st, 1)) != IL_LIL_TEMP)
            return false;
        const ILNode* v = IL_Op(st, 2);
        return IL_Kind(v) == IL_INT_COPY && IL_Kind(IL_Op(v, 1)) == IL_LIL_TEMP &&
               !defined.count(lilTempNumber(IL_Op(v, 1)));
    }
    std::map<int32_t, int32_t> copy_of;
    std::vector<ILNode*> without_operand_copies(const std::vector<ILNode*>& s, const Result* result = nullptr)
    {
        std::vector<ILNode*> out;
        std::set<int32_t> defined;
        for (size_t i = 0; i < s.size(); i++) {
            ILNode* st = s[i];
            if (is_operand_copy(st, defined) && !delivers(result, lilTempNumber(IL_Op(st, 1)))) {
                copy_of[lilTempNumber(IL_Op(st, 1))] = source_temp(IL_Op(IL_Op(st, 2), 1));
                continue;
            }
            if (IL_Kind(st) == IL_LIL_ASSIGN && IL_Kind(IL_Op(st, 1)) == IL_LIL_TEMP)
                defined.insert(lilTempNumber(IL_Op(st, 1)));
            out.push_back(st);
        }
        return out;
    }
    /* whether temporary n holds a part of the result (a copy that delivers the
     * result is an operation of its own) */
    static bool delivers(const Result* r, int32_t n)
    {
        if (!r)
            return false;
        for (const ILNode* p : r->part)
            if (p && IL_Kind(p) == IL_LIL_TEMP && lilTempNumber(p) == n)
                return true;
        return false;
    }
    int32_t source_temp(const ILNode* t) const
    {
        int32_t n = lilTempNumber(t);
        for (auto it = copy_of.find(n); it != copy_of.end(); it = copy_of.find(n))
            n = it->second;
        return n;
    }
    static std::vector<ILNode*> stmts(const BBlock* b)
    {
        std::vector<ILNode*> v;
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) v.push_back(IL_Op(h, 1));
        return v;
    }
    /* every node of the statements, pre-order */
    static void walk(ILNode* n, std::vector<ILNode*>& out)
    {
        if (!n)
            return;
        out.push_back(n);
        IL_ForEachChild(n, [&](ILNode* c) { walk(c, out); });
    }
    static std::vector<ILNode*> all(const std::vector<ILNode*>& s)
    {
        std::vector<ILNode*> v;
        for (ILNode* n : s)
            walk(n, v);
        return v;
    }
    static int count(const std::vector<ILNode*>& s, int kind)
    {
        int c = 0;
        for (ILNode* n : all(s))
            c += IL_Kind(n) == kind;
        return c;
    }
    static ILNode* first(const std::vector<ILNode*>& s, int kind, int skip = 0)
    {
        for (ILNode* n : all(s))
            if (IL_Kind(n) == kind && skip-- == 0)
                return n;
        return nullptr;
    }
    static std::string callee(const std::vector<ILNode*>& s)
    {
        const ILNode* call = first(s, IL_MACHINE_CALL);
        const DictSymbol* sym = call ? IL_WordPtr<DictSymbol>(call, LIL_WORD_CALL_SYMBOL) : nullptr;
        return sym && sym->Ident ? std::string(sym->Ident->text, sym->Ident->length) : "";
    }
    static int32_t const_value(const ILNode* n)
    {
        int32_t v = 0;
        if (IL_Kind(n) == IL_LOAD_CONSTANT)
            n = IL_Op(n, 1);
        if (!lilGetImmediateValue(n, &v)) {
            EXPECT_TRUE(lilGetIntConstValue(n, &v));
        }
        return v;
    }
    /* the value assigned to a temporary by the statement that defines it */
    static ILNode* definition(const std::vector<ILNode*>& s, const ILNode* t)
    {
        for (ILNode* a : s)
            if (IL_Kind(a) == IL_LIL_ASSIGN) {
                const ILNode* d = IL_Op(a, 1);
                if (IL_Kind(d) == IL_PAIR)
                    d = IL_ListFirst(d);
                if (IL_Kind(d) == IL_LIL_TEMP && lilTempNumber(d) == lilTempNumber(t))
                    return IL_Op(a, 2);
            }
        return nullptr;
    }
    static int succ_of_kind(const BBlock* b, int kind)
    {
        int n = 0;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            n += e->Kind == kind;
        return n;
    }
    static BBlock* succ(const BBlock* b, int kind)
    {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->Kind == kind)
                return e->BBlock_;
        return nullptr;
    }
};

} // namespace

/* --- Conditions and comparisons ---------------------------------------------------- */

TEST_F(LilGenCond, ConditionCodes)
{
    /* MIL relation -> LIL code, plain and with the operands exchanged */
    const int32_t plain[] = {COND_GT, COND_LT, COND_NE, COND_EQ, COND_GE, COND_LE};
    const int32_t swapped[] = {COND_LT, COND_GT, COND_NE, COND_EQ, COND_LE, COND_GE};
    for (int32_t rel = 0; rel < 6; rel++) {
        ILNode* c = comp(rel, temp(5, 1), temp(5, 2));
        EXPECT_EQ(lilCompCondCode(c, false), plain[rel]) << rel;
        EXPECT_EQ(lilCompCondCode(c, true), swapped[rel]) << rel;
    }
    EXPECT_EXIT(lilCompCondCode(temp(5, 1), false), ::testing::ExitedWithCode(11), "");
}

TEST_F(LilGenCond, ComparisonValues)
{
    /* x = (a REL b): the compare, MOVT, and XOR #1 in R0 when T came out inverted */
    struct Case {
        int32_t rel, attr_a, attr_b;
        bool ansi;
        int32_t comp_code;
        bool logical, xor_form;
    };
    const Case cases[] = {
        {2, 5, 5, false, COND_EQ, false, true},  /* != : compared as ==, inverted */
        {3, 5, 5, false, COND_EQ, false, false}, /* == */
        {1, 5, 5, false, COND_GT, false, false}, /* a < b : as b > a, T not inverted */
        {0, 5, 5, false, COND_GT, false, false}, /* >  */
        {5, 5, 5, false, COND_GE, false, false}, /* a <= b : as b >= a */
        {1, 2, 5, false, COND_GT, true, false},  /* unsigned char < int: unsigned by default */
        {1, 2, 5, true, COND_GT, false, false},  /* ansi: the int decides, signed */
        {1, 4, 4, true, COND_GT, false, false},  /* ansi: two unsigned shorts compare signed */
        {1, 6, 5, true, COND_GT, true, false},   /* ansi: unsigned int and int: unsigned */
    };
    int n = 10;
    for (const Case& c : cases) {
        opt_lilgen_ansi_comp = c.ansi;
        Result r;
        const std::vector<ILNode*> s = value_of(comp(c.rel, temp(c.attr_a, n), temp(c.attr_b, n + 1)), &r);
        n += 2;
        const ILNode* ic = first(s, IL_INT_COMP);
        ASSERT_NE(ic, nullptr);
        EXPECT_EQ(Lil_GetField(ic, LF_IntCompType), c.comp_code) << c.rel;
        EXPECT_EQ(Lil_GetField(ic, LF_IntCompIsLogical), c.logical ? 1 : 0) << c.rel << " " << c.attr_a;
        EXPECT_EQ(count(s, IL_SPECIAL_COPY), 1);
        const ILNode* x = first(s, IL_EXCLUSIVE_OR);
        EXPECT_EQ(x != nullptr, c.xor_form) << c.rel;
        if (x) {
            EXPECT_EQ(lilGetNodeRegister(IL_Op(x, 1)), KXREG_R0);
            int32_t one = 0;
            EXPECT_TRUE(lilGetImmediateValue(IL_Op(x, 2), &one));
            EXPECT_EQ(one, 1);
            EXPECT_EQ(lilGetNodeRegister(r.part[0]), 0); /* the value handed on is free */
        }
        ASSERT_NE(r.part[0], nullptr);
        body->Stmt = nullptr;
    }
    opt_lilgen_ansi_comp = 0;
}

TEST_F(LilGenCond, BranchConditions)
{
    /* if (a REL b): T := compare, CONDITIONAL with the COMP's own code and the
     * inverted flag as branch-when-false; a < b and a <= b of two values
     * compare b with a (GT, GE), so T holds the relation itself */
    struct Case {
        int32_t rel;
        bool zero;
        int32_t comp_code, cond_code;
        bool branch_false;
    };
    const Case cases[] = {
        {1, false, COND_GT, COND_LT, false}, {0, false, COND_GT, COND_GT, false}, {3, false, COND_EQ, COND_EQ, false},
        {2, false, COND_EQ, COND_NE, true},  {3, true, COND_TST, COND_EQ, false}, {2, true, COND_TST, COND_NE, true},
        {5, false, COND_GE, COND_LE, false}, {4, false, COND_GE, COND_GE, false},
    };
    int n = 10;
    for (const Case& c : cases) {
        BBlock* b = fresh();
        ILNode* rhs = c.zero ? cst(5, 0) : temp(5, n + 1);
        add_stmt(b, unary(IL_IF, comp(c.rel, temp(5, n), rhs)));
        n += 2;
        lower(b);
        const std::vector<ILNode*> s = stmts(b);
        ASSERT_FALSE(s.empty());
        const ILNode* cond = s.back();
        ASSERT_EQ(IL_Kind(cond), IL_CONDITIONAL);
        EXPECT_EQ(Lil_GetField(cond, LF_CompCondition), c.cond_code) << c.rel;
        EXPECT_EQ(Lil_GetField(cond, LF_IsBranchFalse), c.branch_false ? 1 : 0) << c.rel;
        EXPECT_EQ(Lil_GetField(first(s, IL_INT_COMP), LF_IntCompType), c.comp_code) << c.rel;
        EXPECT_EQ(lilGetNodeRegister(IL_Op(cond, 1)), KXREG_SR);
    }
}

TEST_F(LilGenCond, MaskTests)
{
    /* (x & 16) == 0 is TST x,16 and branches on T; != 0 branches on T clear */
    for (int32_t rel : {3, 2}) {
        BBlock* b = fresh();
        add_stmt(b, unary(IL_IF, comp(rel, op(IL_BIT_AND, 5, temp(5, 1), cst(5, 16)), cst(5, 0))));
        lower(b);
        const std::vector<ILNode*> s = stmts(b);
        EXPECT_EQ(count(s, IL_AND), 0);
        EXPECT_EQ(Lil_GetField(first(s, IL_INT_COMP), LF_IntCompType), COND_TST);
        EXPECT_EQ(Lil_GetField(s.back(), LF_IsBranchFalse), rel == 2 ? 1 : 0);
    }
}

TEST_F(LilGenCond, ResultInT)
{
    /* an inverted T completed with NOTT on KXM, else with MOVT and TST Rn,Rn */
    struct Case {
        int32_t cpu;
        bool nott_option;
        int nots, tsts;
    };
    const Case cases[] = {{14, true, 1, 0}, {14, false, 0, 1}, {1, true, 0, 1}};
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        opt_lilgen_bit_comp_nott = c.nott_option;
        lilOpenBlock(body);
        const Result r = lilGenComp(comp(2, temp(5, 1), temp(5, 2)), CONTEXT_COMP_VALUE | CONTEXT_RESULT_IN_T);
        lilCloseBlock(body);
        const std::vector<ILNode*> s = stmts(body);
        EXPECT_EQ(r.part[0], nullptr);
        EXPECT_EQ(count(s, IL_NOT), c.nots) << c.cpu;
        int tst = 0;
        for (ILNode* n : all(s))
            tst += IL_Kind(n) == IL_INT_COMP && Lil_GetField(n, LF_IntCompType) == COND_TST;
        EXPECT_EQ(tst, c.tsts) << c.cpu;
        body->Stmt = nullptr;
    }
    /* not inverted: nothing after the compare */
    lilOpenBlock(body);
    lilGenComp(comp(3, temp(5, 1), temp(5, 2)), CONTEXT_COMP_VALUE | CONTEXT_RESULT_IN_T);
    lilCloseBlock(body);
    EXPECT_EQ(stmts(body).size(), 1u);
}

TEST_F(LilGenCond, ComparisonsByModelAndType)
{
    /* float and double comparisons by model: the FPU compare or the routine */
    struct Case {
        int32_t cpu, attr, rel;
        const char* routine; /* empty: FLOAT_COMP / INT_COMP */
    };
    const Case cases[] = {
        {0, 9, 1, "_lts"},     {0, 10, 1, "_ltd_a"},   {5, 10, 1, "_ltd_a"},  {3, 10, 0, "_gtd_a"},
        {4, 10, 1, ""},        {13, 10, 3, ""},        {15, 10, 2, ""},       {5, 9, 1, ""},
        {1, 8, 1, "_cmplt64"}, {1, 18, 1, "_cmplt64u"}, {1, 18, 5, "_cmple64u"}, {1, 8, 4, "_cmpge64"},
    };
    int n = 1;
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        BBlock* b = fresh();
        add_stmt(b, unary(IL_IF, comp(c.rel, temp(c.attr, n), temp(c.attr, n + 1))));
        n += 2;
        lower(b);
        const std::vector<ILNode*> s = stmts(b);
        EXPECT_EQ(callee(s), c.routine) << c.cpu << " " << c.attr;
        if (!*c.routine) {
            EXPECT_NE(first(s, IL_FLOAT_COMP), nullptr) << c.cpu;
        } else {
            /* the branch is taken when the routine's result is not 0 */
            EXPECT_EQ(Lil_GetField(s.back(), LF_IsBranchFalse), 1);
        }
    }
    /* == and != of 64-bit values go to one routine for both signednesses when not inline */
    opt_lilgen_kxc_i64_compeq_ne = 0;
    for (int32_t attr : {8, 18}) {
        BBlock* b = fresh();
        add_stmt(b, unary(IL_IF, comp(3, temp(attr, n), temp(attr, n + 1))));
        n += 2;
        lower(b);
        EXPECT_EQ(callee(stmts(b)), "_cmpeq64");
    }
    opt_lilgen_kxc_i64_compeq_ne = 1;
}

TEST_F(LilGenCond, RuntimeComparisonPassesOperandsThroughTheStack)
{
    /* long long x < y: four words pushed (y's, then x's, so that x lies at the
     * stack pointer), each push one decrement-and-store, the call, the stack
     * pointer raised by 16 again */
    value_of(comp(1, temp(8, 1), temp(8, 2)));
    const std::vector<ILNode*> s = stmts(body);
    std::vector<int32_t> adjust;
    int32_t pushes = 0;
    for (ILNode* a : s) {
        if (IL_Kind(a) == IL_COMBINE) {
            ILNode* dec = IL_ListFirst(a);
            ILNode* store = IL_NextElement(dec);
            EXPECT_EQ(const_value(IL_Op(IL_Op(dec, 2), 2)), -4);
            EXPECT_EQ(IL_Kind(IL_Op(store, 1)), IL_STORE);
            EXPECT_EQ(const_value(IL_Op(IL_Op(store, 1), 2)), 0);
            pushes++;
        } else if (IL_Kind(a) == IL_LIL_ASSIGN && IL_Kind(IL_Op(a, 2)) == IL_INT_ADD &&
                   lilGetNodeRegister(IL_Op(a, 1)) == KXREG_R15) {
            adjust.push_back(const_value(IL_Op(IL_Op(a, 2), 2)));
        }
    }
    EXPECT_EQ(pushes, 4);
    EXPECT_EQ(adjust, (std::vector<int32_t>{16}));
    EXPECT_EQ(callee(s), "_cmplt64");
}

TEST_F(LilGenCond, StructureComparisonIsRefused)
{
    lilOpenBlock(body);
    EXPECT_EXIT(lilGenComp(comp(3, temp(ATTR_STRUCTURE, 1), temp(ATTR_STRUCTURE, 2)), CONTEXT_COMP_VALUE),
                ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(lilGenComp(comp(3, temp(5, 1), temp(9, 2)), CONTEXT_COMP_VALUE), ::testing::ExitedWithCode(11), "");
}

/* --- 64-bit pairs -------------------------------------------------------------- */

TEST_F(LilGenCond, Int64AdditionIsACarryChain)
{
    /* a + b: CLRT, ADDC of the lower halves, ADDC of the upper halves */
    Result a_pair, b_pair, r;
    lilOpenBlock(body);
    lilGenTempNode(&a_pair, temp(8, 1));
    lilGenTempNode(&b_pair, temp(8, 2));
    lilCloseBlock(body);
    body->Stmt = nullptr;
    const std::vector<ILNode*> s = without_operand_copies(value_of(op(IL_ADD, 8, temp(8, 1), temp(8, 2)), &r));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(IL_Kind(IL_Op(s[0], 2)), IL_SPECIAL_COPY);
    EXPECT_EQ(lilGetNodeRegister(IL_Op(s[0], 1)), KXREG_SR);
    for (int i = 1; i <= 2; i++) {
        const ILNode* add = IL_Op(s[i], 2);
        ASSERT_EQ(IL_Kind(add), IL_INT_ADD);
        EXPECT_EQ(lilGetNodeRegister(IL_Op(add, 3)), KXREG_SR); /* carry in */
        ASSERT_EQ(IL_Kind(IL_Op(s[i], 1)), IL_PAIR);             /* carry out */
        /* big endian: the lower half is the second word, and comes first */
        const int word = i == 1 ? 1 : 0;
        EXPECT_EQ(source_temp(IL_Op(add, 1)), lilTempNumber(a_pair.part[word]));
        EXPECT_EQ(source_temp(IL_Op(add, 2)), lilTempNumber(b_pair.part[word]));
    }
    EXPECT_TRUE(lilInt64IsPair(r, 0));
    /* the result's lower half is the first ADDC's temporary */
    EXPECT_EQ(definition(s, r.part[1]), IL_Op(s[1], 2));
}

TEST_F(LilGenCond, Int64AdditiveForms)
{
    struct Case {
        const char* what;
        std::function<ILNode*()> tree;
        EvalContext ctx;
        int adds, subs, carries; /* INT_ADD, INT_SUB, nodes with T as third operand */
    };
    const Case cases[] = {
        {"x + 2^32", [] { return op(IL_ADD, 8, temp(8, 1), cst(8, 0, 1)); }, CONTEXT_DEFAULT, 1, 0, 0},
        {"x - 2^32", [] { return op(IL_SUB, 8, temp(8, 1), cst(8, 0, 1)); }, CONTEXT_DEFAULT, 0, 2, 2},
        {"x + 0", [] { return op(IL_ADD, 8, temp(8, 1), cst(8, 0, 0)); }, CONTEXT_DEFAULT, 0, 0, 0},
        {"0 - x", [] { return op(IL_SUB, 8, cst(8, 0, 0), temp(8, 1)); }, CONTEXT_DEFAULT, 0, 2, 2},
        {"-x", [] { return op(IL_MINUS, 8, temp(8, 1)); }, CONTEXT_DEFAULT, 0, 2, 2},
        {"lower word of x + y", [] { return op(IL_ADD, 8, temp(8, 1), temp(8, 2)); },
         CONTEXT_FRESH_TEMP | CONTEXT_LOWER_32_ONLY, 1, 0, 0},
        {"lower word of -x", [] { return op(IL_MINUS, 8, temp(8, 1)); }, CONTEXT_FRESH_TEMP | CONTEXT_LOWER_32_ONLY,
         0, 1, 0},
    };
    for (const Case& c : cases) {
        body->Stmt = nullptr;
        Result r;
        const std::vector<ILNode*> s = value_of(c.tree(), &r, c.ctx);
        int carries = 0;
        for (ILNode* n : all(s))
            carries += IL_Shape(n) == IL_SHAPE_TERNARY && IL_Op(n, 3) && lilGetNodeRegister(IL_Op(n, 3)) == KXREG_SR;
        EXPECT_EQ(count(s, IL_INT_ADD), c.adds) << c.what;
        EXPECT_EQ(count(s, IL_INT_SUB), c.subs) << c.what;
        EXPECT_EQ(carries, c.carries) << c.what;
        EXPECT_TRUE(r.flags & RESULT_LOW_WORD_ONLY) << c.what;
    }
}

TEST_F(LilGenCond, Int64ConstantsFold)
{
    /* host arithmetic decides the halves */
    struct Case {
        int kind;
        uint64_t a, b, expect;
    };
    const Case cases[] = {
        {IL_ADD, 0xFFFFFFFFull, 1, 0x100000000ull},   {IL_SUB, 0, 1, ~0ull},
        {IL_ADD, 0x7FFFFFFFFFFFFFFFull, 1, 1ull << 63}, {IL_SUB, 0x100000000ull, 0x100000001ull, ~0ull},
        {IL_BIT_AND, 0xF0F0F0F0F0F0F0F0ull, 0xFF00FF00FF00FF00ull, 0xF000F000F000F000ull},
        {IL_BIT_OR, 0x1ull, 0x100000000ull, 0x100000001ull},
        {IL_BIT_XOR, ~0ull, 0x123456789ull, ~0x123456789ull},
    };
    for (const Case& c : cases) {
        body->Stmt = nullptr;
        Result r;
        const std::vector<ILNode*> s = value_of(
            op(c.kind, 8, cst(8, (uint32_t)c.a, (uint32_t)(c.a >> 32)), cst(8, (uint32_t)c.b, (uint32_t)(c.b >> 32))), &r);
        EXPECT_EQ(count(s, IL_INT_ADD) + count(s, IL_INT_SUB) + count(s, IL_AND) + count(s, IL_OR), 0);
        const uint32_t high = (uint32_t)const_value(definition(s, r.part[0]));
        const uint32_t low = (uint32_t)const_value(definition(s, r.part[1]));
        EXPECT_EQ(((uint64_t)high << 32) | low, c.expect) << c.kind;
    }
    /* little endian swaps the halves */
    opt_lilgen_kx_endian_little = 1;
    body->Stmt = nullptr;
    Result r;
    const std::vector<ILNode*> s = value_of(op(IL_ADD, 8, cst(8, 0xFFFFFFFFu), cst(8, 1)), &r);
    EXPECT_EQ(const_value(definition(s, r.part[0])), 0);
    EXPECT_EQ(const_value(definition(s, r.part[1])), 1);
    opt_lilgen_kx_endian_little = 0;
}

TEST_F(LilGenCond, Int64Shifts)
{
    struct Case {
        int kind;
        int32_t attr;
        uint32_t count;
        bool handled;
        int lshifts, rshifts, rotates, xtrcts;
    };
    const Case cases[] = {
        {IL_LSHIFT, 8, 1, true, 1, 0, 1, 0},  {IL_LSHIFT, 8, 8, true, 2, 2, 0, 0},
        {IL_LSHIFT, 8, 16, true, 1, 0, 0, 1}, {IL_LSHIFT, 8, 32, true, 0, 0, 0, 0},
        {IL_RSHIFT, 8, 1, true, 0, 1, 1, 0},  {IL_RSHIFT, 18, 1, true, 0, 1, 1, 0},
        {IL_RSHIFT, 18, 16, true, 0, 1, 0, 1}, {IL_RSHIFT, 18, 8, true, 2, 2, 0, 0},
        {IL_LSHIFT, 8, 2, false, 0, 0, 0, 0}, {IL_RSHIFT, 8, 33, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        body->Stmt = nullptr;
        lilOpenBlock(body);
        int32_t handled = 0;
        ILNode* n = op(c.kind, c.attr, temp(c.attr, 1), cst(5, c.count));
        lilGenInt64(n, CONTEXT_DEFAULT, &handled);
        lilCloseBlock(body);
        const std::vector<ILNode*> s = stmts(body);
        EXPECT_EQ(handled != 0, c.handled) << c.count;
        EXPECT_EQ(count(s, IL_LEFT_SHIFT), c.lshifts) << c.kind << " " << c.count;
        EXPECT_EQ(count(s, IL_RIGHT_SHIFT), c.rshifts) << c.kind << " " << c.count;
        EXPECT_EQ(count(s, IL_LEFT_ROTATE) + count(s, IL_RIGHT_ROTATE), c.rotates) << c.count;
        EXPECT_EQ(count(s, IL_XTRCT), c.xtrcts) << c.count;
        if (c.kind == IL_RSHIFT && c.count == 1) {
            /* SHAR for signed, SHLR for unsigned, on the upper half first */
            const ILNode* shr = first(s, IL_RIGHT_SHIFT);
            EXPECT_EQ((IL_Word(shr, 3) & 1u) != 0, c.attr == 18);
        }
    }
    /* with the 8-bit option off a right shift by 8 is left to the routine */
    opt_lilgen_kxc_i64_8bit_rshift = 0;
    int32_t handled = 1;
    lilOpenBlock(body);
    lilGenInt64(op(IL_RSHIFT, 8, temp(8, 1), cst(5, 8)), CONTEXT_DEFAULT, &handled);
    lilCloseBlock(body);
    EXPECT_EQ(handled, 0);
}

TEST_F(LilGenCond, Int64ComparisonValues)
{
    struct Case {
        int32_t rel;
        bool zero;
        int comps, movts, ands, xors;
    };
    const Case cases[] = {
        {3, false, 2, 2, 1, 0}, /* == */
        {2, false, 2, 2, 1, 1}, /* != */
        {1, true, 1, 1, 0, 1},  /* x < 0: the upper half's sign */
        {4, true, 1, 1, 0, 0},  /* x >= 0 */
    };
    int n = 1;
    for (const Case& c : cases) {
        body->Stmt = nullptr;
        ILNode* rhs = c.zero ? cst(8, 0, 0) : temp(8, n + 1);
        const std::vector<ILNode*> s = value_of(comp(c.rel, temp(8, n), rhs), nullptr, CONTEXT_COMP_VALUE);
        n += 2;
        EXPECT_EQ(count(s, IL_INT_COMP), c.comps) << c.rel;
        EXPECT_EQ(count(s, IL_SPECIAL_COPY), c.movts) << c.rel;
        EXPECT_EQ(count(s, IL_AND), c.ands) << c.rel;
        EXPECT_EQ(count(s, IL_EXCLUSIVE_OR), c.xors) << c.rel;
        EXPECT_EQ(callee(s), "") << c.rel;
    }
    /* x > 0 is not a sign test: the routine */
    body->Stmt = nullptr;
    EXPECT_EQ(callee(value_of(comp(0, temp(8, 90), cst(8, 0, 0)), nullptr, CONTEXT_COMP_VALUE)), "_cmpgt64");
}

TEST_F(LilGenCond, Int64EqualityBranchSplitsTheBlock)
{
    /* if (a == b): the upper halves in the first block, branching to the false
     * target when they differ; the lower halves in a new block */
    for (int32_t rel : {3, 2}) {
        BBlock* b = fresh();
        BBlock* t = labelled(BBlock_InsertOnEdge(b, b->HeadSuccList->BBlock_), 1);
        BBlock* f = labelled(BBlock_New(), 2);
        b->HeadSuccList->Kind = EDGE_TAKEN;
        BBlock_Connect(b, f, EDGE_NOT_TAKEN);
        BBlock_Connect(f, epi, EDGE_UNCOND);
        Result upper;
        lilOpenBlock(b);
        lilGenTempNode(&upper, temp(8, 7));
        lilCloseBlock(b);
        b->Stmt = nullptr;
        add_stmt(b, unary(IL_IF, comp(rel, temp(8, 7), temp(8, 8))));
        BBlock* last = lower(b);
        ASSERT_NE(last, b);
        /* the first block compares the upper halves */
        without_operand_copies(stmts(b));
        const ILNode* c1 = first(stmts(b), IL_INT_COMP);
        EXPECT_EQ(source_temp(IL_Op(c1, 1)), lilTempNumber(upper.part[0]));
        EXPECT_EQ(succ(b, rel == 3 ? EDGE_TAKEN : EDGE_NOT_TAKEN), last);
        EXPECT_EQ(succ(b, rel == 3 ? EDGE_NOT_TAKEN : EDGE_TAKEN), rel == 3 ? f : t);
        /* the new block compares the lower halves and keeps the old targets */
        without_operand_copies(stmts(last));
        EXPECT_EQ(source_temp(IL_Op(first(stmts(last), IL_INT_COMP), 1)), lilTempNumber(upper.part[1]));
        EXPECT_EQ(succ(last, EDGE_TAKEN), t);
        EXPECT_EQ(succ(last, EDGE_NOT_TAKEN), f);
    }
}

TEST_F(LilGenCond, Int64Conversions)
{
    struct Case {
        int32_t from, to;
        int sign_extends, extracts, fills, int_copies;
        int32_t position; /* of the first BITFIELD_GET */
    };
    const Case cases[] = {
        {1, 8, 1, 0, 1, 0, -1},  /* signed char: EXTS.B, SHLL, 0 - T */
        {4, 18, 0, 1, 0, 1, 16}, /* unsigned short: EXTU.W, zero upper half */
        {5, 8, 0, 0, 1, 1, -1},  /* int: the lower half a copy of x, SHLL, 0 - T */
        {8, 2, 0, 1, 0, 0, 24},  /* to unsigned char: EXTU.B of the lower half */
        {8, 5, 0, 0, 0, 1, -1},  /* to int: one copy */
        {18, 1, 1, 0, 0, 0, -1}, /* to signed char: EXTS.B */
    };
    for (const Case& c : cases) {
        body->Stmt = nullptr;
        Result r;
        const std::vector<ILNode*> s = without_operand_copies(value_of(op(IL_CONV, c.to, temp(c.from, 1)), &r), &r);
        EXPECT_EQ(count(s, IL_SIGN_EXTEND), c.sign_extends) << c.from << "->" << c.to;
        EXPECT_EQ(count(s, IL_BITFIELD_GET), c.extracts) << c.from << "->" << c.to;
        int fills = 0;
        for (ILNode* n : all(s))
            fills += IL_Kind(n) == IL_SPECIAL_COPY && Lil_GetField(n, LF_SpecialCopyInvertsResult);
        EXPECT_EQ(fills, c.fills) << c.from << "->" << c.to;
        EXPECT_EQ(count(s, IL_INT_COPY), c.int_copies) << c.from << "->" << c.to;
        if (c.position >= 0) {
            EXPECT_EQ(Lil_GetField(first(s, IL_BITFIELD_GET), LF_BitfieldGetBitPosition), c.position);
        }
        EXPECT_EQ(callee(s), "");
    }
    /* a conversion between long long and double is a routine */
    opt_back_kx_cpu = 4;
    body->Stmt = nullptr;
    EXPECT_EQ(callee(value_of(op(IL_CONV, 8, temp(10, 1)))), "_convd64");
    body->Stmt = nullptr;
    EXPECT_EQ(callee(value_of(op(IL_CONV, 10, temp(18, 1)))), "_conv64ud");
}

TEST_F(LilGenCond, Int64Constants)
{
    struct Case {
        int32_t conv_to;
        uint32_t value;
        int32_t value_attr;
        uint64_t expect;
    };
    const Case cases[] = {
        {2, 0xFFFFFFFFu, 5, 255},  {6, 0xFFFFFFFFu, 5, 0xFFFFFFFFull}, {5, 0xFFFFFFFFu, 6, ~0ull},
        {1, 0x80u, 5, ~0x7Full},   {4, 0x12345678u, 5, 0x5678},        {8, 7, 5, 7},
    };
    for (const Case& c : cases) {
        uint64_t v = 0;
        EXPECT_TRUE(lilInt64GetConst(op(IL_CONV, c.conv_to, cst(c.value_attr, c.value)), &v));
        EXPECT_EQ(v, c.expect) << c.conv_to;
    }
    uint64_t v = 0;
    EXPECT_FALSE(lilInt64GetConst(temp(8, 1), &v));
}

TEST_F(LilGenCond, Int64BitwiseWithConstants)
{
    struct Case {
        int kind;
        uint64_t k;
        int ands, ors, nots, extracts, xs_used;
    };
    const Case cases[] = {
        {IL_BIT_AND, 0xFF, 0, 0, 0, 1, 1},                   /* EXTU.B and a 0 upper half */
        {IL_BIT_AND, 0xFFFFFFFFull, 0, 0, 0, 0, 1},          /* move of the lower half */
        {IL_BIT_AND, 0xFFFF0000FFFF0000ull, 2, 0, 0, 0, 2},  /* two ANDs */
        {IL_BIT_AND, 0, 0, 0, 0, 0, 0},                      /* x & 0: x is not read */
        {IL_BIT_OR, ~0ull, 0, 0, 0, 0, 0},                   /* x | -1 likewise */
        {IL_BIT_XOR, ~0ull, 0, 0, 2, 0, 2},                  /* NOT of both halves */
    };
    /* the halves of x, to count how often x is read */
    Result x;
    lilOpenBlock(body);
    lilGenTempNode(&x, temp(8, 3));
    lilCloseBlock(body);
    for (const Case& c : cases) {
        body->Stmt = nullptr;
        Result rb;
        const std::vector<ILNode*> s = without_operand_copies(
            value_of(op(c.kind, 8, temp(8, 3), cst(8, (uint32_t)c.k, (uint32_t)(c.k >> 32))), &rb), &rb);
        EXPECT_EQ(count(s, IL_AND), c.ands) << std::hex << c.k;
        EXPECT_EQ(count(s, IL_OR), c.ors) << std::hex << c.k;
        EXPECT_EQ(count(s, IL_NOT), c.nots) << std::hex << c.k;
        EXPECT_EQ(count(s, IL_BITFIELD_GET), c.extracts) << std::hex << c.k;
        int used = 0;
        for (ILNode* n : all(s))
            used += IL_Kind(n) == IL_LIL_TEMP &&
                    (source_temp(n) == lilTempNumber(x.part[0]) || source_temp(n) == lilTempNumber(x.part[1]));
        EXPECT_EQ(used, c.xs_used) << std::hex << c.k;
    }
}

TEST_F(LilGenCond, Int64DivisionByTwoTo32)
{
    /* unsigned: the quotient is the upper half, no division, the upper half 0 */
    Result r;
    const std::vector<ILNode*> s = value_of(op(IL_DIV, 18, temp(18, 1), cst(18, 0, 1)), &r);
    EXPECT_EQ(callee(s), "");
    EXPECT_EQ(count(s, IL_INT_DIV), 0);
    EXPECT_EQ(const_value(definition(s, r.part[0])), 0);
    /* a signed division by -2^32 is the routine's */
    int32_t handled = 1;
    lilOpenBlock(body);
    lilGenInt64(op(IL_DIV, 8, temp(8, 1), cst(8, 0, 0xFFFFFFFFu)), CONTEXT_DEFAULT, &handled);
    lilCloseBlock(body);
    EXPECT_EQ(handled, 0);
}

/* --- Conversions ------------------------------------------------------------------ */

TEST_F(LilGenCond, IntegerConversions)
{
    struct Case {
        int32_t from, to;
        int extracts, sign_extends;
        int32_t position, length, size;
    };
    const Case cases[] = {
        {5, 1, 1, 1, 24, 8, 1},   /* int -> char */
        {5, 2, 1, 0, 24, 8, 0},   /* int -> unsigned char */
        {1, 5, 0, 1, 0, 0, 1},    /* char -> int */
        {4, 5, 1, 0, 16, 16, 0},  /* unsigned short -> int */
        {5, 6, 0, 0, 0, 0, 0},    /* int -> unsigned int: unchanged */
    };
    for (const Case& c : cases) {
        body->Stmt = nullptr;
        const std::vector<ILNode*> s = value_of(op(IL_CONV, c.to, temp(c.from, 1)));
        EXPECT_EQ(count(s, IL_BITFIELD_GET), c.extracts) << c.from << "->" << c.to;
        EXPECT_EQ(count(s, IL_SIGN_EXTEND), c.sign_extends) << c.from << "->" << c.to;
        if (const ILNode* x = first(s, IL_BITFIELD_GET)) {
            EXPECT_EQ(Lil_GetField(x, LF_BitfieldGetBitPosition), c.position);
            EXPECT_EQ(Lil_GetField(x, LF_BitfieldGetBitLength), c.length);
        }
        if (const ILNode* x = first(s, IL_SIGN_EXTEND)) {
            EXPECT_EQ(Lil_GetField(x, LF_SourceByteSize), c.size);
        }
    }
    opt_lilgen_kxc_same_size_conv_copy = 1;
    body->Stmt = nullptr;
    EXPECT_EQ(count(value_of(op(IL_CONV, 6, temp(5, 1))), IL_INT_COPY), 1);
    opt_lilgen_kxc_same_size_conv_copy = 0;
}

TEST_F(LilGenCond, FloatingConversionsByModel)
{
    struct Case {
        int32_t cpu, from, to;
        const char* routine; /* empty: an FPU sequence */
        int32_t format;      /* the first FLOAT_CONVERT's format, -1: none */
    };
    const Case cases[] = {
        {0, 9, 6, "_stou", -1},   {0, 9, 5, "_stoi", -1},    {0, 5, 9, "_itos", -1},   {0, 6, 9, "_utos", -1},
        {5, 9, 10, "_ftod_a", -1}, {0, 9, 10, "_stod_a", -1}, {4, 9, 10, "", 5},       {4, 10, 9, "", 0},
        {3, 10, 9, "_dtof_a", -1}, {1, 10, 9, "_dtos_a", -1}, {5, 5, 9, "", 3},        {4, 5, 10, "", 1},
        {5, 9, 5, "", 4},          {4, 10, 5, "", 2},         {0, 10, 5, "_dtoi_a", -1}, {5, 10, 6, "_dtou_a", -1},
        {5, 2, 10, "_utod_a", -1},
    };
    int n = 1;
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        BBlock* b = fresh();
        add_stmt(b, binary(IL_ASSIGN, temp(c.to, n), op(IL_CONV, c.to, temp(c.from, n + 1))));
        n += 2;
        BBlock* last = lower(b);
        const std::vector<ILNode*> s = stmts_from(b, last);
        EXPECT_EQ(callee(s), c.routine) << c.cpu << ": " << c.from << "->" << c.to;
        const ILNode* fc = first(s, IL_FLOAT_CONVERT);
        EXPECT_EQ(fc ? Lil_GetField(fc, LF_ConvertFormat) : -1, c.format) << c.cpu << ": " << c.from << "->" << c.to;
    }
}

TEST_F(LilGenCond, UnsignedConversionsGetACorrectionBlock)
{
    /* on KXBF: (float)u adds 2^32 when u >= 2^31, (unsigned)f subtracts it;
     * (unsigned char)f truncates signed; simple conversion drops the block */
    struct Case {
        int32_t from, to;
        bool simple;
        int blocks, adds, subs;
    };
    const Case cases[] = {
        {6, 9, false, 3, 1, 0}, {9, 6, false, 3, 1, 1}, {9, 2, false, 1, 0, 0},
        {6, 9, true, 1, 0, 0},  {9, 6, true, 1, 0, 0},
    };
    opt_back_kx_cpu = 5;
    int n = 1;
    for (const Case& c : cases) {
        opt_lilgen_simple_float_conv = c.simple;
        BBlock* b = fresh();
        add_stmt(b, binary(IL_ASSIGN, temp(c.to, n), op(IL_CONV, c.to, temp(c.from, n + 1))));
        n += 2;
        BBlock* last = lower(b);
        int blocks = 0;
        const std::vector<ILNode*> s = stmts_from(b, last, &blocks);
        EXPECT_EQ(blocks, c.blocks) << c.from << "->" << c.to;
        EXPECT_EQ(count(s, IL_FLOAT_ADD), c.adds) << c.from << "->" << c.to;
        EXPECT_EQ(count(s, IL_FLOAT_SUB), c.subs) << c.from << "->" << c.to;
        if (c.blocks == 3) {
            /* the correction block runs when the compare fails and joins the rest */
            BBlock* fix = succ(b, EDGE_NOT_TAKEN);
            ASSERT_NE(fix, nullptr);
            EXPECT_EQ(succ(b, EDGE_TAKEN), last);
            EXPECT_EQ(succ(fix, EDGE_UNCOND), last);
        }
        opt_lilgen_simple_float_conv = 0;
    }
}

TEST_F(LilGenCond, SmallConstantsConvertToFloatConstants)
{
    for (uint32_t k : {0u, 1u, 2u}) {
        opt_back_kx_cpu = 5;
        body->Stmt = nullptr;
        const std::vector<ILNode*> s = value_of(op(IL_CONV, 9, cst(5, k)));
        EXPECT_EQ(count(s, IL_FLOAT_CONVERT), k < 2 ? 0 : 1) << k;
    }
}

/* --- Absolute value, maximum, minimum -------------------------------------------------- */

TEST_F(LilGenCond, DoubleArithmeticInTwoRegisters)
{
    /* with doubles carried as two words, each operation calls its routine on
     * models without double-precision registers, with the fixed area as with
     * the dynamic stack; with the fixed area the value comes back as its two
     * words.  A model with double-precision registers keeps the instruction. */
    struct Case {
        int32_t cpu, kind;
        const char* routine; /* empty: the FPU instruction */
        bool dynamic_stack;
    };
    const Case cases[] = {
        {0, IL_ADD, "_addd_a", false}, {0, IL_SUB, "_subd_a", false}, {0, IL_MUL, "_muld_a", false},
        {0, IL_DIV, "_divd_a", false}, {0, IL_MINUS, "_negd_a", false}, {5, IL_MUL, "_muld_a", false},
        {0, IL_ADD, "_addd_a", true},  {5, IL_DIV, "_divd_a", true},   {0, IL_MINUS, "_negd_a", true},
        {4, IL_ADD, "", false},        {4, IL_MUL, "", false},
    };
    opt_lilgen_kxc_double_2_regs = 1;
    int n = 1;
    for (const Case& c : cases) {
        opt_back_kx_cpu = c.cpu;
        opt_lilgen_kxc_dynamic_stack = c.dynamic_stack;
        ILNode* e = c.kind == IL_MINUS ? op(c.kind, ATTR_FLOAT_8, temp(ATTR_FLOAT_8, n))
                                       : op(c.kind, ATTR_FLOAT_8, temp(ATTR_FLOAT_8, n), temp(ATTR_FLOAT_8, n + 1));
        n += 2;
        body = fresh();
        Result r = {};
        const std::vector<ILNode*> s = value_of(e, &r);
        EXPECT_EQ(callee(s), c.routine) << c.cpu << " " << c.kind;
        if (!*c.routine) {
            EXPECT_EQ(count(s, IL_MACHINE_CALL), 0) << c.cpu << " " << c.kind;
        }
        if (*c.routine && !c.dynamic_stack) {
            EXPECT_TRUE(r.part[1] && (r.flags & RESULT_FLOATING_IN_2_REGS)) << c.cpu << " " << c.kind;
        }
    }
}

TEST_F(LilGenCond, AbsAndMaxMin)
{
    struct Case {
        const char* what;
        std::function<ILNode*()> tree;
        int blocks;
        int32_t cond;
        const char* routine;
        int float_abs;
        int logical = 0; /* the word compare orders unsigned */
    };
    const Case cases[] = {
        {"abs int", [] { return op(IL_ABS, 5, temp(5, 1)); }, 3, COND_GT, "", 0},
        {"abs float", [] { return op(IL_ABS, 9, temp(9, 1)); }, 1, -1, "", 1},
        {"abs long long", [] { return op(IL_ABS, 8, temp(8, 1)); }, 1, -1, "_abs64", 0},
        {"max int", [] { return op(IL_MAX, 5, temp(5, 1), temp(5, 2)); }, 3, COND_GT, "", 0},
        {"min int", [] { return op(IL_MIN, 5, temp(5, 1), temp(5, 2)); }, 3, COND_LT, "", 0},
        {"max long long", [] { return op(IL_MAX, 8, temp(8, 1), temp(8, 2)); }, 3, COND_GT, "_cmpgt64", 0},
        {"max unsigned", [] { return op(IL_MAX, 6, temp(6, 1), temp(6, 2)); }, 3, COND_GT, "", 0, 1},
        {"min unsigned", [] { return op(IL_MIN, 6, temp(6, 1), temp(6, 2)); }, 3, COND_LT, "", 0, 1},
        {"max pointer", [] { return op(IL_MAX, 7, temp(7, 1), temp(7, 2)); }, 3, COND_GT, "", 0, 1},
    };
    opt_back_kx_cpu = 4;
    int n = 1;
    for (const Case& c : cases) {
        BBlock* b = fresh();
        ILNode* tree = c.tree();
        const int32_t attr = lilGetExprAttrCode(tree);
        add_stmt(b, binary(IL_ASSIGN, temp(attr, 100 + n++), tree));
        BBlock* last = lower(b);
        int blocks = 0;
        const std::vector<ILNode*> s = stmts_from(b, last, &blocks);
        EXPECT_EQ(blocks, c.blocks) << c.what;
        EXPECT_EQ(callee(s), c.routine) << c.what;
        EXPECT_EQ(count(s, IL_FLOAT_ABS), c.float_abs) << c.what;
        if (c.cond >= 0 && !*c.routine) {
            EXPECT_EQ(Lil_GetField(stmts(b).back(), LF_CompCondition), c.cond) << c.what;
            const ILNode* comp = first(s, IL_INT_COMP);
            ASSERT_NE(comp, nullptr) << c.what;
            EXPECT_EQ(Lil_GetField(comp, LF_IntCompIsLogical), c.logical) << c.what;
        }
        if (c.blocks == 3) {
            BBlock* cond = succ(b, EDGE_NOT_TAKEN);
            ASSERT_NE(cond, nullptr) << c.what;
            EXPECT_EQ(succ(b, EDGE_TAKEN), last);
            EXPECT_EQ(succ(cond, EDGE_UNCOND), last);
            /* abs negates with 0 - v; max and min copy the second operand; a
             * 64-bit maximum copies both halves */
            const std::vector<ILNode*> cs = stmts(cond);
            if (IL_Kind(tree) == IL_ABS) {
                EXPECT_EQ(count(cs, IL_INT_SUB), 1);
            } else {
                EXPECT_EQ(count(cs, IL_INT_COPY), attr == 8 ? 2 : 1) << c.what;
            }
        }
    }
}

/* --- Switch ---------------------------------------------------------------------- */

TEST_F(LilGenCond, SwitchForms)
{
    struct Case {
        std::vector<int64_t> values;
        int32_t method_option; /* 0, 1 table, 9 compares */
        bool speed;
        bool table;
    };
    std::vector<int64_t> v16, v8;
    for (int i = 0; i < 16; i++)
        v16.push_back(i);
    for (int i = 0; i < 8; i++)
        v8.push_back(i);
    const Case cases[] = {
        {v16, 0, false, true}, {v16, 0, true, true}, {v8, 0, false, false}, {v8, 0, true, false},
        {{1, 100}, 1, false, false}, {{5}, 1, false, false}, {v8, 1, false, true}, {v16, 9, false, false},
    };
    for (const Case& c : cases) {
        opt_lilgen_kx_case_table = c.method_option == 1;
        opt_lilgen_kx_case_ifthen = c.method_option == 9;
        opt_lilgen_kx_speed = c.speed;
        BBlock* d = nullptr;
        BBlock* b = switch_block(c.values, &d);
        BBlock* last = lower(b);
        const std::vector<ILNode*> s = stmts_from(b, last);
        EXPECT_EQ(count(s, IL_BRANCH_TABLE) == 1, c.table) << c.values.size() << " option " << c.method_option;
        if (c.table) {
            /* the bound check branches to the default when the index exceeds it */
            EXPECT_EQ(succ(b, EDGE_TAKEN), d);
            EXPECT_EQ(Lil_GetField(first(s, IL_INT_COMP), LF_IntCompIsLogical), 1);
            const ILNode* shift = first(s, IL_LEFT_SHIFT);
            EXPECT_EQ(const_value(IL_Op(shift, 2)), 2);
            EXPECT_EQ(lilGetNodeRegister(IL_Op(IL_Parent(shift), 1)), KXREG_R0);
            EXPECT_EQ(count(s, IL_BRANCH_ENTRY), (int)c.values.size());
        } else {
            EXPECT_EQ(count(s, IL_CONDITIONAL), (int)c.values.size());
            EXPECT_EQ(succ(last, EDGE_NOT_TAKEN), d);
        }
    }
    opt_lilgen_kx_case_table = opt_lilgen_kx_case_ifthen = opt_lilgen_kx_speed = 0;
}

TEST_F(LilGenCond, SwitchTableIndex)
{
    /* the index is selector - smallest: +3 as an IMMEDIATE for -3, -1000 through
     * a constant; the entries are sorted as signed values */
    struct Case {
        std::vector<int64_t> values;
        int adds, subs;
        int32_t bound;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {{-3, -1, -2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, 0, 15, {-3, -2, -1, 0, 1}},
        {{1015, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014}, 0, 1, 15,
         {1000, 1001, 1002}},
    };
    for (const Case& c : cases) {
        BBlock* d = nullptr;
        BBlock* b = switch_block(c.values, &d);
        BBlock* last = lower(b);
        const std::vector<ILNode*> s = stmts_from(b, last);
        ASSERT_EQ(count(s, IL_BRANCH_TABLE), 1);
        EXPECT_EQ(count(stmts(b), IL_INT_ADD), c.adds);
        EXPECT_EQ(count(stmts(b), IL_INT_SUB), c.subs);
        if (c.adds) {
            EXPECT_EQ(const_value(IL_Op(first(s, IL_INT_ADD), 2)), 3);
        }
        if (c.subs) {
            EXPECT_EQ(const_value(definition(s, IL_Op(first(s, IL_INT_SUB), 2))), 1000);
        }
        EXPECT_EQ(const_value(IL_Op(first(s, IL_INT_COMP), 2)), c.bound);
        std::vector<int32_t> order;
        for (ILNode* e : all(s))
            if (IL_Kind(e) == IL_BRANCH_ENTRY && order.size() < c.order.size())
                order.push_back(IL_Word32(e, LIL_WORD_BRANCH_ENTRY_VALUE));
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(LilGenCond, SwitchCompareChainEdges)
{
    /* a last case that goes to the default ends with an UNCOND edge to it;
     * cases of the default's own label make no compare */
    BBlock* d = nullptr;
    BBlock* b = switch_block({1, 100, 1000}, &d);
    /* the last case jumps to the default label */
    ILNode* list = IL_Op(IL_Op(IL_ListLast(b->Stmt), 1), 2);
    IL_SetWord32(IL_ListLast(list), IL_WORD_LABEL_NO, IL_Word32(list, 3));
    BBlock* last = lower(b);
    const std::vector<ILNode*> s = stmts_from(b, last);
    EXPECT_EQ(count(s, IL_CONDITIONAL), 2);
    EXPECT_EQ(succ_of_kind(last, EDGE_UNCOND), 1);
    EXPECT_EQ(succ(last, EDGE_UNCOND), d);
}

TEST_F(LilGenCond, LongLongSwitches)
{
    /* a long long selector: the table subtracts the smallest case with the carry
     * chain and checks the bound with the unsigned 64-bit routine; the compare
     * chain splits each case into an upper and a lower compare */
    BBlock* d = nullptr;
    std::vector<int64_t> dense;
    for (int i = 1; i <= 16; i++)
        dense.push_back(i);
    BBlock* b = switch_block(dense, &d, 8);
    BBlock* last = lower(b);
    std::vector<ILNode*> s = stmts_from(b, last);
    EXPECT_EQ(count(s, IL_BRANCH_TABLE), 1);
    EXPECT_EQ(callee(s), "_cmpgt64u");
    int carries = 0;
    for (ILNode* n : all(s))
        carries += IL_Kind(n) == IL_INT_SUB && IL_Op(n, 3) != nullptr;
    EXPECT_EQ(carries, 2);
    b = switch_block({5, 500}, &d, 8);
    last = lower(b);
    s = stmts_from(b, last);
    EXPECT_EQ(count(s, IL_BRANCH_TABLE), 0);
    EXPECT_EQ(count(s, IL_CONDITIONAL), 4);
    EXPECT_EQ(callee(s), "");
    EXPECT_EQ(succ(last, EDGE_NOT_TAKEN), d);
}
