/* Multiply-add forming on allocated LIL built by hand: t = a * b; e = t + c
 * with t used there only becomes e = FLOAT_MPY_ADDSUB(a, b, c) of type 0;
 * a subtraction, a double product, a product used twice and e = (e * b) + c
 * under the operand check stay. */
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "Option/kx_option.h"

// Puts short floating-point sequences into block A and checks three operations on them: fusing a
// product with the addition that uses it, giving the result the addend's name, and copying the
// addend into the destination first. The tests call the operations directly on chosen statements
// or operands and then read the nodes back. After a renaming or a forced accumulation the
// registered objects are reanalysed before names are read. The declarations stand outside the
// unnamed namespace, since inside it they would name different functions local to this source.
bool tryMakeMultiplyAdd(ILNode* stmt);
int32_t coalesceMaddDestAndAddend(ILNode* dest, ILNode* addend);
void forceAccumulativeMadd(ILNode* stmt);

namespace {

// Numbers as Lil_OptRegNo returns them, one above the digit in the name: R3 is 4.
constexpr int32_t R0 = 1, R1 = 2, R2 = 3, R3 = 4, R4 = 5, R5 = 6;

struct MultiplyAdd : AllocatedLilFixture {
    // Hides the fixture's typed() so that nodes made here are single floats unless a test says
    // otherwise.
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_FLOAT_4)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
    static ILNode* f(bool define, int32_t reg) { return typed(ref(define, reg)); }
    // attr types the operation alone; f() makes the destination a single float whatever is passed.
    static ILNode* op(int32_t kind, int32_t to, ILNode* x, ILNode* y, int32_t attr = ATTR_FLOAT_4)
    {
        return binary(IL_LIL_ASSIGN, f(true, to), typed(binary(kind, x, y), attr));
    }
    int32_t madds()
    {
        // Looks at the right sides of assignments in block A, so the block has to be filled by
        // statements() first.
        int32_t n = 0;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            ILNode* s = IL_Op(h, 1);
            n += IL_Kind(s) == IL_LIL_ASSIGN && IL_Kind(IL_Op(s, 2)) == IL_FLOAT_MPY_ADDSUB;
        }
        return n;
    }
};

TEST_F(MultiplyAdd, AProductUsedByOneAddIsFused)
{
    ILNode* mul = op(IL_FLOAT_MPY, R1, f(false, R4), f(false, R5));
    // The product R1 is read by the addition alone, and the last copy keeps the sum R2 in use.
    statements({mul, op(IL_FLOAT_ADD, R2, f(false, R1), f(false, R3)), binary(IL_LIL_ASSIGN, f(true, R0), typed(unary(IL_FLOAT_COPY, f(false, R2))))});
    EXPECT_TRUE(tryMakeMultiplyAdd(mul));
    EXPECT_EQ(madds(), 1);
    // The fused statement is expected at the head of the block, where the product stood. The
    // addend R3 has to arrive as the third operand.
    ILNode* madd = IL_Op(IL_Op(IL_ListFirst(block('A')->Stmt), 1), 2);
    EXPECT_EQ(Lil_GetField(madd, LilField{3, 0, 2, 0}), 0);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(madd, 3)), R3);
}

TEST_F(MultiplyAdd, OtherShapesStay)
{
    // Each case departs from the fusible shape in one point, so a failure names the condition that
    // was missed.
    struct Case {
        const char* name;
        int32_t use_kind;
        bool twice, dest_is_operand;
    } cases[] = {
        {"a subtraction", IL_FLOAT_SUB, false, false},
        {"a product used twice", IL_FLOAT_ADD, true, false},
        {"the add's result is an operand of the product", IL_FLOAT_ADD, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        // With dest_is_operand the sequence is R1 = R2 * R5; R2 = R3 + R1, so the result would
        // overwrite one of its own factors.
        ILNode* mul = op(IL_FLOAT_MPY, R1, f(false, c.dest_is_operand ? R2 : R4), f(false, R5));
        ILNode* use = op(c.use_kind, R2, f(false, R3), f(false, R1));
        // With twice set the copy reads R1, the product's second use; fusing would leave that read
        // without its value.
        ILNode* copy = binary(IL_LIL_ASSIGN, f(true, R0), typed(unary(IL_FLOAT_COPY, f(false, c.twice ? R1 : R2))));
        statements({mul, use, copy});
        EXPECT_FALSE(tryMakeMultiplyAdd(mul));
        EXPECT_EQ(madds(), 0);
    }
}

TEST_F(MultiplyAdd, ADoubleProductIsNotFused)
{
    ILNode* mul = op(IL_FLOAT_MPY, R1, f(false, R4), f(false, R5));
    ILNode* m = IL_Op(mul, 2);
    const TypePair t = IL_GetNodeType(m);
    // Replaces the low three bits of the attribute with 1 and keeps the other bits and the type
    // code. Only the product node changes; its operands stay single, so the refusal rests on the
    // type of the operation.
    IL_SetNodeType(m, (t.Attribute & ~7u) | 1u, t.TypeCode);
    statements({mul, op(IL_FLOAT_ADD, R2, f(false, R1), f(false, R3)), binary(IL_LIL_ASSIGN, f(true, R0), typed(unary(IL_FLOAT_COPY, f(false, R2))))});
    EXPECT_FALSE(tryMakeMultiplyAdd(mul));
    EXPECT_EQ(madds(), 0);
}

/* d = FLOAT_MPY_ADDSUB(a, b, c) of type 0 on registers */
ILNode* madd(int32_t d, int32_t a, int32_t b, int32_t c)
{
    ILNode* m = IL_NewNode(IL_FLOAT_MPY_ADDSUB);
    lilSetNodeAttr(m, ATTR_FLOAT_4);
    // The node has three operands and binary() takes two, so operands and parent links are set by
    // hand.
    ILNode* ops[3] = {MultiplyAdd::f(false, a), MultiplyAdd::f(false, b), MultiplyAdd::f(false, c)};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(m, i + 1, ops[i]);
        IL_SetParent(ops[i], m);
    }
    return AllocatedLilFixture::binary(IL_LIL_ASSIGN, MultiplyAdd::f(true, d), m);
}

TEST_F(MultiplyAdd, TheDestinationTakesTheAddendsNameUnderTheCount)
{
    // No check in the loop leaves the test early, so the restore at the end is always reached.
    const int32_t keep = opt_lopt_combine_max_count;
    // The limit of -1 lets the renaming happen and 0 forbids it, with the same statements both
    // times.
    for (int32_t limit : {-1, 0}) {
        BBlock* a = block('A');
        while (a->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(a->Stmt), 1);
        opt_lopt_combine_max_count = limit;
        ILNode* s = madd(R2, R4, R5, R3);
        ILNode* use = binary(IL_LIL_ASSIGN, f(true, R0), typed(unary(IL_FLOAT_COPY, f(false, R2))));
        statements({s, use});
        // R2 = R4 * R5 + R3 becomes R3 = R4 * R5 + R3 under -1. The copy to R0 must then read R3
        // as well, or it would read a register the multiply-add no longer writes.
        EXPECT_EQ(coalesceMaddDestAndAddend(IL_Op(s, 1), IL_Op(IL_Op(s, 2), 3)), limit < 0 ? 1 : 0) << limit;
        Reanalyze_Registered_Objects();
        EXPECT_EQ(Lil_OptRegNo(IL_Op(s, 1)), limit < 0 ? R3 : R2) << limit;
        EXPECT_EQ(Lil_OptRegNo(IL_Op(IL_Op(use, 2), 1)), limit < 0 ? R3 : R2) << limit;
    }
    opt_lopt_combine_max_count = keep;
}

/* Before allocation the multiply-add's names are floating temporaries: the
 * destination takes the addend's name (its use too) when both are singles
 * or both doubles and neither is bound to a register. */
TEST_F(MultiplyAdd, TheDestinationTemporaryTakesTheAddendsName)
{
    struct Case {
        const char* name;
        int32_t dest_attr, addend_attr;
        bool dest_bound;
        int32_t renamed;
    } cases[] = {
        {"two singles", ATTR_FLOAT_4, ATTR_FLOAT_4, false, 1},
        {"two doubles", ATTR_FLOAT_8, ATTR_FLOAT_8, false, 1},
        {"a double destination, a single addend", ATTR_FLOAT_8, ATTR_FLOAT_4, false, 0},
        {"a destination bound to a register", ATTR_FLOAT_4, ATTR_FLOAT_4, true, 0},
    };
    // Turns an attribute into a TypePair by way of a scratch node; the type is read before the
    // node is freed.
    auto type_of = [](int32_t attr) {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        const TypePair t = IL_GetNodeType(n);
        IL_FreeNode(n);
        return t;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BBlock* blk = block('A');
        while (blk->Stmt)
            BBlock_DeleteStmt(IL_ListFirst(blk->Stmt), 1);
        // od is the destination, oc the addend, oa both factors, and oy receives the result.
        Object* od = Create_Temp_Object(type_of(k.dest_attr));
        Object* oc = Create_Temp_Object(type_of(k.addend_attr));
        Object* oa = Create_Temp_Object(type_of(ATTR_FLOAT_4));
        Object* oy = Create_Temp_Object(type_of(k.dest_attr));
        auto r = [](Object* o, int32_t kind) { return Make_Ref_Node_Of_Object(o, kind); };
        // oa and oc are defined ahead of the multiply-add, so each temporary it reads has a value
        // reaching it.
        ILNode* init_a = binary(IL_LIL_ASSIGN, r(oa, REF_DEFINE), typed(unary(IL_FLOAT_COPY, f(false, R4))));
        ILNode* init_c = binary(IL_LIL_ASSIGN, r(oc, REF_DEFINE), typed(unary(IL_FLOAT_COPY, r(oa, REF_USE))));
        ILNode* m = typed(IL_NewNode(IL_FLOAT_MPY_ADDSUB), k.dest_attr);
        ILNode* ops[3] = {r(oa, REF_USE), r(oa, REF_USE), r(oc, REF_USE)};
        for (int i = 0; i < 3; ++i) {
            IL_SetOp(m, i + 1, ops[i]);
            IL_SetParent(ops[i], m);
        }
        ILNode* d = r(od, REF_DEFINE);
        // The binding goes on the defining reference before the statement is built, so it is in
        // place when the renaming is tried.
        if (k.dest_bound)
            setRequiredRegNo(d, KXREG_FR0, 1);
        ILNode* s = binary(IL_LIL_ASSIGN, d, m);
        ILNode* use = binary(IL_LIL_ASSIGN, r(oy, REF_DEFINE), typed(unary(IL_FLOAT_COPY, r(od, REF_USE)), k.dest_attr));
        statements({init_a, init_c, s, use});
        EXPECT_EQ(coalesceMaddDestAndAddend(IL_Op(s, 1), IL_Op(IL_Op(s, 2), 3)), k.renamed);
        Reanalyze_Registered_Objects();
        // The definition and its use must name the same object: the addend's after a renaming, the
        // old destination's otherwise.
        const Object* now = k.renamed ? oc : od;
        EXPECT_EQ(RP(IL_Op(s, 1))->Object, now);
        EXPECT_EQ(RP(IL_Op(IL_Op(use, 2), 1))->Object, now);
    }
}

TEST_F(MultiplyAdd, AForcedAccumulationCopiesTheAddendFirst)
{
    ILNode* s = madd(R2, R4, R5, R3);
    statements({s, binary(IL_LIL_ASSIGN, f(true, R0), typed(unary(IL_FLOAT_COPY, f(false, R2))))});
    forceAccumulativeMadd(s);
    Reanalyze_Registered_Objects();
    // The copy has been put in front, so the head of the block is no longer s, which still points
    // at the multiply-add.
    ILNode* first = IL_Op(IL_ListFirst(block('A')->Stmt), 1);
    ASSERT_EQ(IL_Kind(IL_Op(first, 2)), IL_FLOAT_COPY); /* R2 = R3 */
    EXPECT_EQ(Lil_OptRegNo(IL_Op(first, 1)), R2);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(IL_Op(first, 2), 1)), R3);
    EXPECT_EQ(Lil_OptRegNo(IL_Op(IL_Op(s, 2), 3)), R2); /* R2 = R2 + R4 * R5 */
}

} // namespace
