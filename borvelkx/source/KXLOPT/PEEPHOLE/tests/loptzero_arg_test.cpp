/* The argument extensions before allocation, on LIL of temporaries built by
 * hand: y := r5 + r6; x := zext(y) (or x := (unsigned narrow) y); the
 * argument register R4 of a narrow parameter reads x.  The extension goes
 * and y is passed in R4 only while y still holds there what the extension
 * read and nothing else touches R4 between y's definition and the call. */
#include <functional>
#include <ostream>
#include <vector>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/loptzero_extu.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Dict/attr_mgr.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

// The tests run the argument move in its pre-allocation form on block A. A case builds the
// definition of y, the extension and the call as trees. The run helper puts them into the block,
// the pass works on them in place, and the test then looks at the same nodes through the pointers
// it kept. Operands are temporaries without a register unless a case binds one.
struct ArgBeforeGra : ExtensionLil {
    std::vector<Object*> temps;
    // Lopt_AfterGRA is cleared ahead of the base set-up, so that the set-up already sees the state
    // before allocation.
    void SetUp() override
    {
        Lopt_AfterGRA = 0;
        ExtensionLil::SetUp();
    }
    /* temporary i, an int */
    ILNode* t(int i, bool define, int32_t attr = ATTR_SIGNED_INT_4)
    {
        // Creates every missing temporary up to i, so asking for X first also creates Y. An index
        // keeps its object for the whole test, which ties a define and a later use of the same
        // index together.
        while ((int)temps.size() <= i) {
            TypePair ty{};
            // The object is a signed int whatever attr says; attr types only the reference node,
            // as the halfword copy form needs.
            ty.TypeCode = (uint32_t)Attr_FromAttrCode(&ty.Attribute, ATTR_SIGNED_INT_4);
            temps.push_back(Create_Temp_Object(ty, 1));
        }
        ILNode* n = Make_Ref_Node_Of_Object(temps[i], define ? REF_DEFINE : REF_USE);
        return typed(n, attr);
    }
    // Walks block A's statement list; comparing the count before and after the pass shows whether
    // a statement went.
    size_t statement_count()
    {
        size_t n = 0;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
            ++n;
        return n;
    }
};

enum { Y = 0, X = 1 };

// The code is a function and not a ready list, because the nodes can only be built once the
// fixture is set up for the running test.
struct ArgCase {
    const char* name;
    /* the statements: the definition of y, the extension, what stands
     * between it and the call, the call's read of R4 */
    std::function<std::vector<ILNode*>(ArgBeforeGra*, ILNode* ext, ILNode* call)> code;
    bool copy_form = false;             /* x := (unsigned short) y instead of zext */
    // The parameter's type, written on the IL_ARG_REG node. In the cases that move, it is as wide
    // as the extension: one byte for the 8-bit field, two bytes for the halfword copy.
    int32_t arg_attr = ATTR_UNSIGNED_INT_1;
    bool y_has_register = false;
    bool moved;
};
// googletest finds this by overload and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

// The order is fixed: 0 defines y, 1 extends it, 2 is the call. The variants insert at 1 or 2, and
// the test takes y's definition from index 0, so nothing may be put in front of it.
std::vector<ILNode*> plain(ArgBeforeGra* f, ILNode* ext, ILNode* call)
{
    return {f->assign(f->t(Y, true), f->typed(f->binary(IL_INT_ADD, f->use(R5), f->use(R6)))), ext, call};
}

const ArgCase arg_cases[] = {
    {"the extension goes", plain, false, ATTR_UNSIGNED_INT_1, false, true},
    {"an unsigned halfword copy goes", plain, true, ATTR_UNSIGNED_INT_2, false, true},
    {"a word parameter keeps it", plain, false, ATTR_SIGNED_INT_4, false, false},
    {"a halfword parameter of a byte extension keeps it", plain, false, ATTR_UNSIGNED_INT_2, false, false},
    {"y already has a register", plain, false, ATTR_UNSIGNED_INT_1, true, false},
    {"y is redefined before the call",
     [](ArgBeforeGra* f, ILNode* ext, ILNode* call) {
         // Inserting at 2 gives y, extension, new statement, call: the call would then find the
         // later y, not the one that the extension read.
         std::vector<ILNode*> v = plain(f, ext, call);
         v.insert(v.begin() + 2, f->assign(f->t(Y, true), f->typed(f->binary(IL_INT_ADD, f->use(R5), f->imm(1)))));
         return v;
     },
     false, ATTR_UNSIGNED_INT_1, false, false},
    {"y is read again before the call",
     [](ArgBeforeGra* f, ILNode* ext, ILNode* call) {
         std::vector<ILNode*> v = plain(f, ext, call);
         // The store helper takes a register number for the value, so the statement is built with
         // R6 and its value leaf is then replaced by a read of the temporary y.
         v.insert(v.begin() + 2, f->store(R5, 4, R6));
         IL_MoveOperandsAndReplace(IL_Op(v[2], 2), f->t(Y, false));
         return v;
     },
     false, ATTR_UNSIGNED_INT_1, false, false},
    {"R4 is written between",
     [](ArgBeforeGra* f, ILNode* ext, ILNode* call) {
         std::vector<ILNode*> v = plain(f, ext, call);
         v.insert(v.begin() + 2, f->copy(R4, R1));
         return v;
     },
     false, ATTR_UNSIGNED_INT_1, false, false},
    {"R4 is written between y and the extension",
     [](ArgBeforeGra* f, ILNode* ext, ILNode* call) {
         std::vector<ILNode*> v = plain(f, ext, call);
         // Index 1 is ahead of the extension but after y's definition. This counts as well,
         // because a move would have y live in R4 from its definition on, and R1's value would
         // overwrite it.
         v.insert(v.begin() + 1, f->copy(R4, R1));
         return v;
     },
     false, ATTR_UNSIGNED_INT_1, false, false},
};

struct ArgumentMove : ArgBeforeGra, ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentMove, TheUnextendedValueTakesTheArgumentRegister)
{
    const ArgCase& c = GetParam();
    ILNode* y_use = t(Y, false);
    ILNode* e = nullptr;
    if (c.copy_form) {
        e = typed(unary(IL_INT_COPY, y_use), ATTR_UNSIGNED_INT_2);
    } else {
        e = typed(unary(IL_BITFIELD_GET, y_use));
        // Bit positions count from the top of the 32-bit word, so position 24 with length 8 ends
        // at bit 31 and is the low byte.
        Lil_SetField(e, LF_BitfieldGetBitPosition, 24);
        Lil_SetField(e, LF_BitfieldGetBitLength, 8);
    }
    ILNode* ext = assign(t(X, true, c.copy_form ? ATTR_UNSIGNED_INT_2 : ATTR_SIGNED_INT_4), e);
    ILNode* u = t(X, false, c.copy_form ? ATTR_UNSIGNED_INT_2 : ATTR_SIGNED_INT_4);
    lilSetNodeRegister(u, R4);
    ILNode* arg = unary(IL_ARG_REG, u);
    IL_SetWord32(arg, LIL_WORD_ARG_REG_ATTR, c.arg_attr);
    ILNode* call = assign(def(R0), typed(unary(IL_INT_COPY, arg)));
    const std::vector<ILNode*> code = c.code(this, ext, call);
    // y is bound before run places the statements, so the pass meets a y that already has a
    // register other than R4.
    if (c.y_has_register)
        lilSetNodeRegister(y_use, R2);
    run(code);
    ILNode* y_def = IL_Op(code[0], 1);
    const size_t before = statement_count();
    ZeroExtendRemovalGRA();
    // The pass changes references, so the registered objects are analysed again before the flow
    // chain is asked for below.
    Reanalyze_Registered_Objects();
    ILNode* passed = IL_Op(arg, 1);
    if (!c.moved) {
        EXPECT_EQ(statement_count(), before);
        EXPECT_EQ(passed, u);
        return;
    }
    EXPECT_EQ(statement_count(), before - 1);
    // The argument must hold the very leaf that the extension read, not a new one. The assertion
    // is fatal because the checks below are about that leaf.
    ASSERT_EQ(passed, y_use);
    EXPECT_EQ(getRegNoOfLilLeaf(passed), R4);
    // Definition and use must both carry R4; with only one of them changed, the call would read a
    // register that y was never written to.
    EXPECT_EQ(getRegNoOfLilLeaf(y_def), R4);
    ILNode* reaching = nullptr;
    ASSERT_TRUE(Get_Flow_Dep_Chain(passed, &reaching));
    EXPECT_EQ(reaching, y_def);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgumentMove, ::testing::ValuesIn(arg_cases));

// Each EXPECT_EXIT runs its statement in a child process, so the exit with code 11 does not end
// the test and the second check can follow.
TEST_F(ArgBeforeGra, BadInputIsAnInternalError)
{
    EXPECT_EXIT(deleteSignExtendBeforeGRA(nullptr), ::testing::ExitedWithCode(11), "assign is null");
    // The copy is made without an operand, so the assignment itself is there but has nothing that
    // is being extended.
    ILNode* bare = assign(t(X, true), IL_NewNode(IL_INT_COPY));
    run({bare});
    EXPECT_EXIT(deleteSignExtendBeforeGRA(bare), ::testing::ExitedWithCode(11), "src_node is null");
}

} // namespace
