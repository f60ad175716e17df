/* Which register may stand in another's place in a statement, on hand-made
 * allocated LIL: the general registers R1-R14 anywhere outside the fixed
 * operands, R0 and R15 only where the instruction takes any general register
 * (no immediate form fixed to R0, no access, no revised immediate, R15 never
 * defined), and the DSP data registers inside the register groups of their
 * operation, the accumulators refused. */
#include <functional>
#include <string>

#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/MAIN/tests/allocated_lil_fixture.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"

namespace {

// Each value is one more than the digit in its name, so R0 is 1 and R15 is 16. No register listed
// here or on the next line has the number 0, which dsp() relies on to mean that an operand is
// absent.
constexpr int32_t R0 = 1, R3 = 4, R4 = 5, R5 = 6, R15 = 16;
constexpr int32_t X0 = 84, X1 = 85, Y0 = 86, Y1 = 87, A0 = 88, A1 = 89, M0 = 90, M1 = 91;
// These are the values dsp() writes into LF_LilDspCode. The tests use PCMP without a data
// destination, and PSHA both with an immediate count and with a register count, because the
// registers accepted for its source differ between the two.
enum { PADD = 2, PCMP = 5, PCOPY = 6, PMULS = 10, PSHA = 14 };

struct ReplaceFixture;
/* Builds the statement and returns it; *old_leaf is the leaf to replace. */
using Build = std::function<ILNode*(ReplaceFixture&, ILNode** old_leaf)>;

struct ReplaceCase {
    const char* name;
    // The table of cases is static and is set up before a fixture exists, so it holds a function
    // that makes the nodes rather than the nodes. The test calls it once the fixture is ready.
    Build build;
    int32_t new_reg;
    // The exact answer expected from replaceOperandInStmt: 1 when the register may take the place,
    // 0 when it is refused.
    int32_t accepted;
};

// The helpers that make statements hand the leaf to replace back through *old_leaf. It must be the
// very node that sits in the tree, since replaceOperandInStmt is given only the two leaves and not
// the statement. A second leaf naming the same register would not do.
struct ReplaceFixture : AllocatedLilFixture, testing::WithParamInterface<ReplaceCase> {
    static ILNode* use(int32_t reg) { return ref(false, reg); }
    static ILNode* def(int32_t reg) { return ref(true, reg); }
    // With `revise` the value is marked by LF_NeedRevise. The case that adds such an 8 to R3
    // expects R0 to be refused as the destination, while a plain register add does accept R0's
    // replacement by R5.
    static ILNode* imm(int32_t v, bool revise = false)
    {
        ILNode* n = lilMakeImmediate((uint32_t)v, 0);
        if (revise)
            Lil_SetField(n, LF_NeedRevise, 1);
        return n;
    }
    static ILNode* assign(ILNode* d, ILNode* s) { return binary(IL_LIL_ASSIGN, d, s); }
    /* d := op(a, b) with the leaf at `which` (0 d, 1 a, 2 b) the old one */
    static ILNode* op2(int kind, ILNode* d, ILNode* a, ILNode* b, int which, ILNode** old_leaf)
    {
        *old_leaf = which == 0 ? d : which == 1 ? a : b;
        return assign(d, binary(kind, a, b));
    }
    // Any `which` other than 0 picks the source, so the cases pass 0 for the destination and 1 for
    // the copied register.
    static ILNode* copy(ILNode* d, ILNode* a, int which, ILNode** old_leaf)
    {
        *old_leaf = which == 0 ? d : a;
        return assign(d, unary(IL_INT_COPY, a));
    }
    // A load has no `which`: a case that wants one of its leaves makes that leaf first, stores it
    // in *o and then passes the same node in here.
    static ILNode* load(ILNode* d, ILNode* base, ILNode* offset, int32_t size)
    {
        ILNode* ld = IL_NewNode(IL_LOAD);
        // The third operand stands for the memory that is read. It refers to a new temporary for
        // each load, so it shares its Object with no other leaf of the statement.
        ILNode* place = Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(base)), REF_USE);
        ILNode* ops[3] = {base, offset, place};
        for (int i = 0; i < 3; ++i) {
            // Operands count from 1 while the array counts from 0: the base becomes operand 1, the
            // offset operand 2 and the memory reference operand 3.
            IL_SetOp(ld, i + 1, ops[i]);
            IL_SetParent(ops[i], ld);
        }
        Lil_SetField(ld, LF_LoadByteSize, size);
        return assign(d, ld);
    }
    /* (d, DSR) := DSP op(a, b) (b may be null); `which` as for op2 */
    static ILNode* dsp(int32_t code, int32_t d, int32_t a, ILNode* b, int which, ILNode** old_leaf)
    {
        // The first source is passed as a register number but the second as a node, because the
        // second may also be an immediate, as in the shift by 2. A zero `a` or a null `b` leaves
        // that operand unset.
        ILNode* n = IL_NewNode(IL_LIL_DSP);
        ILNode* src = a ? use(a) : nullptr;
        if (src) {
            IL_SetOp(n, 1, src);
            IL_SetParent(src, n);
        }
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        Lil_SetField(n, LF_LilDspCode, code);
        // With d = 0 there is no data destination, and asking for leaf 0 would then hand back
        // null. The PCMP case therefore asks for leaf 2, its Y0 operand.
        ILNode* value = d ? def(d) : nullptr;
        ILNode* target = value;
        if (value) {
            // DSR is defined in both shapes: as the second element of a pair behind the data
            // register, or alone as the whole target when there is no data register.
            target = IL_NewNode(IL_PAIR);
            IL_ListAppend(target, value);
            IL_ListAppend(target, ref(true, KXREG_DSR));
        } else {
            target = ref(true, KXREG_DSR);
        }
        *old_leaf = which == 0 ? value : which == 1 ? src : b;
        return assign(target, n);
    }
};

TEST_P(ReplaceFixture, AcceptsOnlyWhereTheInstructionTakesTheRegister)
{
    const ReplaceCase& c = GetParam();
    ILNode* old_leaf = nullptr;
    ILNode* stmt = c.build(*this, &old_leaf);
    // The new leaf is a definition, and the second statement sets it to 0. That gives the leaf a
    // statement of its own, apart from the one in which it is to stand in for the old leaf.
    ILNode* new_leaf = def(c.new_reg);
    statements({stmt, assign(new_leaf, unary(IL_INT_COPY, imm(0)))});
    // The scan comes after both statements have been placed, so that it meets the old leaf as well
    // as the new one, and before the question is asked.
    LoptScanRegLeaves();
    // Stops a case whose builder picked an operand that is not there, such as the destination of
    // an operation built with d = 0, before the null leaf is passed on.
    ASSERT_NE(old_leaf, nullptr);
    EXPECT_EQ(replaceOperandInStmt(old_leaf, new_leaf), c.accepted);
}

// Many cases come in pairs that differ in one point, so that a refusal can be laid to that point.
// In PADD M0 := X0, Y0 the leaf X0 gives way to X1 (1) but not to Y1 (0). The shift of X1 takes Y1
// when the count is the immediate 2, and refuses it when the count is Y0. Keep both halves of such
// a pair when changing one.
const ReplaceCase kCases[] = {
    /* R1-R14 as before */
    {"GeneralCopySource", [](ReplaceFixture& f, ILNode** o) { return f.copy(f.def(R3), f.use(R4), 1, o); }, R5, 1},
    {"GeneralLoadBase",
     [](ReplaceFixture& f, ILNode** o) {
         ILNode* b = f.use(R4);
         *o = b;
         return f.load(f.def(R3), b, f.imm(4), 4);
     },
     R5, 1},
    /* R0 where any general register does */
    {"R0CopySourceToR5", [](ReplaceFixture& f, ILNode** o) { return f.copy(f.def(R3), f.use(R0), 1, o); }, R5, 1},
    {"R0AddDestinationToR5",
     [](ReplaceFixture& f, ILNode** o) { return f.op2(IL_INT_ADD, f.def(R0), f.use(R0), f.use(R4), 0, o); }, R5, 1},
    {"R4IntoARegisterAnd",
     [](ReplaceFixture& f, ILNode** o) { return f.op2(IL_AND, f.def(R3), f.use(R3), f.use(R4), 2, o); }, R0, 1},
    {"R0OfAnImmediateAnd",
     [](ReplaceFixture& f, ILNode** o) { return f.op2(IL_AND, f.def(R0), f.use(R0), f.imm(0x7F), 1, o); }, R5, 0},
    {"R0IntoAnImmediateOr",
     [](ReplaceFixture& f, ILNode** o) { return f.op2(IL_OR, f.def(R3), f.use(R3), f.imm(1), 0, o); }, R0, 0},
    {"R0AsAnIndex",
     [](ReplaceFixture& f, ILNode** o) {
         // R0 takes the place of the immediate offset here, which makes the access an indexed one
         // with R4 as its base. The index is then refused any other register, even R5.
         ILNode* x = f.use(R0);
         *o = x;
         return f.load(f.def(R3), f.use(R4), x, 4);
     },
     R5, 0},
    {"R0AsAByteLoadDestination",
     [](ReplaceFixture& f, ILNode** o) {
         ILNode* d = f.def(R0);
         *o = d;
         // The last argument makes this a load of one byte, where the other loads in the table
         // read four.
         return f.load(d, f.use(R4), f.imm(4), 1);
     },
     R5, 0},
    {"R0IntoALoadBase",
     [](ReplaceFixture& f, ILNode** o) {
         ILNode* b = f.use(R4);
         *o = b;
         // The same statement as in GeneralLoadBase; only the new register differs. R5 is accepted
         // as the base and R0 is refused.
         return f.load(f.def(R3), b, f.imm(4), 4);
     },
     R0, 0},
    {"R0IntoAnAddOfARevisedImmediate",
     [](ReplaceFixture& f, ILNode** o) { return f.op2(IL_INT_ADD, f.def(R3), f.use(R3), f.imm(8, true), 0, o); }, R0,
     0},
    /* R15 read only */
    {"R15CopySourceToR4", [](ReplaceFixture& f, ILNode** o) { return f.copy(f.def(R3), f.use(R15), 1, o); }, R4, 1},
    {"R15IntoAnAddOperand",
     [](ReplaceFixture& f, ILNode** o) { return f.op2(IL_INT_ADD, f.def(R3), f.use(R3), f.use(R4), 2, o); }, R15, 1},
    {"R15Definition", [](ReplaceFixture& f, ILNode** o) { return f.copy(f.def(R15), f.use(R4), 0, o); }, R5, 0},
    {"R15AsANewDefinition", [](ReplaceFixture& f, ILNode** o) { return f.copy(f.def(R3), f.use(R4), 0, o); }, R15, 0},
    {"OperandOfAFrameChange",
     [](ReplaceFixture& f, ILNode** o) { return f.op2(IL_INT_ADD, f.def(R15), f.use(R15), f.use(R4), 2, o); }, R0, 0},
    /* DSP data registers in their groups */
    {"PcopyDestinationToX1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PCOPY, Y0, X0, nullptr, 0, o); }, X1,
     1},
    {"PcopySourceToY1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PCOPY, Y0, X0, nullptr, 1, o); }, Y1, 1},
    {"PaddXSideToX1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PADD, M0, X0, f.use(Y0), 1, o); }, X1, 1},
    {"PaddXSideToY1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PADD, M0, X0, f.use(Y0), 1, o); }, Y1, 0},
    {"PaddYSideToM1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PADD, M0, X0, f.use(Y0), 2, o); }, M1, 1},
    {"PaddYSideToX0", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PADD, M0, X1, f.use(Y0), 2, o); }, X0, 0},
    {"PmulsDestinationToM1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PMULS, M0, X0, f.use(Y0), 0, o); }, M1,
     1},
    {"PmulsDestinationToX1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PMULS, M0, X0, f.use(Y0), 0, o); }, X1,
     0},
    {"PmulsFirstToY0", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PMULS, M0, X0, f.use(Y1), 1, o); }, Y0, 1},
    {"PmulsSecondToX1", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PMULS, M0, X0, f.use(Y0), 2, o); }, X1, 0},
    {"PcmpHasNoDestination", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PCMP, 0, X0, f.use(Y0), 2, o); }, Y1,
     1},
    {"ImmediateShiftSourceToY1",
     [](ReplaceFixture& f, ILNode** o) { return f.dsp(PSHA, X0, X1, f.imm(2), 1, o); }, Y1, 1},
    {"RegisterShiftSourceToY1",
     [](ReplaceFixture& f, ILNode** o) { return f.dsp(PSHA, X0, X1, f.use(Y0), 1, o); }, Y1, 0},
    /* the accumulators carry guard parts the data flow does not follow */
    {"AccumulatorDestination", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PADD, A0, X0, f.use(Y0), 0, o); }, M0,
     0},
    {"AccumulatorSource", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PCOPY, M0, A1, nullptr, 1, o); }, X0, 0},
    {"AccumulatorAsTheNewSource", [](ReplaceFixture& f, ILNode** o) { return f.dsp(PCOPY, M0, X0, nullptr, 1, o); },
     A1, 0},
    /* a DSP register outside a DSP operation, and the files do not mix */
    {"DspRegisterInACopy", [](ReplaceFixture& f, ILNode** o) { return f.copy(f.def(Y1), f.use(X0), 1, o); }, X1, 0},
    {"GeneralRegisterIntoADspOperation",
     [](ReplaceFixture& f, ILNode** o) { return f.dsp(PCOPY, Y0, X0, nullptr, 1, o); }, R4, 0},
    {"DspRegisterIntoAGeneralOperation",
     [](ReplaceFixture& f, ILNode** o) { return f.copy(f.def(R3), f.use(R4), 1, o); }, X0, 0},
};

// The case name becomes the end of the test's name, so googletest needs it to be unique within the
// table and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(LeafServices, ReplaceFixture, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReplaceCase>& i) { return std::string(i.param.name); });

} // namespace

namespace {

/* Before allocation the floating temporaries and variables take one another
 * whole: a single for a single and a double for a double (a double's
 * register pair stays one name), as a destination, an operand of a floating
 * operation or a stored value; a variable bound to a register, a mix with an
 * integer or a register, a conversion and the memory operand of an access
 * are refused. */
struct FloatCase {
    const char* name;
    /* builds the statement from the old leaf o (a use or a definition of
     * the old Object, as `old_is_def`) */
    ILNode* (*build)(ILNode* o);
    // Must agree with the place where `build` puts the leaf: true for a destination or the memory
    // operand of a store, false for an operand or a stored value.
    bool old_is_def;
    // A new_attr of 0 asks for a register leaf in place of a temporary; the test then uses
    // register number 5, which is R4 in the numbering above.
    int32_t old_attr, new_attr;
    bool old_bound; /* the old leaf carries a required register */
    int32_t accepted;
};

struct FloatReplace : AllocatedLilFixture, testing::WithParamInterface<FloatCase> {
    // Finds the type that belongs to an attribute by setting it on a scratch node and reading it
    // back. The type is copied out before the node is freed.
    static TypePair type_of(int32_t attr)
    {
        ILNode* n = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(n, attr);
        const TypePair t = IL_GetNodeType(n);
        IL_FreeNode(n);
        return t;
    }
    // Every call creates a new Object, so two operands made by two calls name different variables
    // and the old Object appears in the statement only where the old leaf stands.
    static ILNode* temp(int32_t attr, int32_t kind) { return Make_Ref_Node_Of_Object(Create_Temp_Object(type_of(attr)), kind); }
    static ILNode* f4(int32_t kind) { return temp(ATTR_FLOAT_4, kind); }
    static ILNode* typed(ILNode* n, int32_t attr = ATTR_FLOAT_4)
    {
        lilSetNodeAttr(n, attr);
        return n;
    }
};

// The table's builders are plain function pointers, so their lambdas can capture nothing. The
// helpers are therefore free functions or static members. The operation itself is typed as a
// single whatever the type of its leaves.
ILNode* float_op(int32_t kind, ILNode* d, ILNode* a, ILNode* b)
{
    return AllocatedLilFixture::binary(IL_LIL_ASSIGN, d, FloatReplace::typed(AllocatedLilFixture::binary(kind, a, b)));
}

ILNode* madd_of(ILNode* d, ILNode* a, ILNode* b, ILNode* c)
{
    ILNode* m = FloatReplace::typed(IL_NewNode(IL_FLOAT_MPY_ADDSUB));
    ILNode* ops[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(m, i + 1, ops[i]);
        IL_SetParent(ops[i], m);
    }
    return AllocatedLilFixture::binary(IL_LIL_ASSIGN, d, m);
}

/* STORE(p, #0, *p) = value, p an int temporary; with `memory` the value is
 * stored and the old leaf is the store's memory operand instead */
ILNode* store_of(ILNode* o, bool memory)
{
    // The store is the left side of the assignment and the stored value the right side, so the old
    // leaf can be tried in either place with the same tree.
    ILNode* st = FloatReplace::typed(IL_NewNode(IL_STORE));
    ILNode* ops[3] = {FloatReplace::temp(ATTR_SIGNED_INT_4, REF_USE), lilMakeImmediate(0, 0),
                      memory ? o : FloatReplace::temp(ATTR_FLOAT_4, REF_DEFINE)};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(st, i + 1, ops[i]);
        IL_SetParent(ops[i], st);
    }
    Lil_SetField(st, LF_LoadByteSize, 4);
    // With `memory` the old leaf is already the store's third operand and a new single is stored.
    // Otherwise the old leaf is the stored value and the third operand is a new temporary's
    // definition.
    return AllocatedLilFixture::binary(IL_LIL_ASSIGN, st, memory ? FloatReplace::f4(REF_USE) : o);
}

TEST_P(FloatReplace, TakesAFloatingVariableOfTheSamePrecisionWhole)
{
    const FloatCase& c = GetParam();
    // Here the old leaf is made first and handed to the builder, so its type, its role and its
    // binding to a register come from the table and not from the builder.
    ILNode* old_leaf = temp(c.old_attr, c.old_is_def ? REF_DEFINE : REF_USE);
    if (c.old_bound)
        setRequiredRegNo(old_leaf, KXREG_DR0, 1);
    ILNode* stmt = c.build(old_leaf);
    ILNode* new_leaf = c.new_attr ? temp(c.new_attr, REF_DEFINE) : ref(true, 5);
    // The new leaf gets a defining statement of its own. The copy is typed as a single even when
    // the new leaf is a double, since the precision under test is that of the two leaves.
    ILNode* init = binary(IL_LIL_ASSIGN, new_leaf, typed(unary(IL_FLOAT_COPY, f4(REF_USE))));
    statements({stmt, init});
    EXPECT_EQ(replaceOperandInStmt(old_leaf, new_leaf), c.accepted);
}

// BoundToARegister, DoubleForASingle and ARegisterForAFloatingVariable build the same add as
// SingleAddDestination and change only one column each, so 1 turning into 0 shows the effect of
// that column. ConversionOperand and IntegerTemporaries have old and new leaves of equal type and
// are still refused: the first because of its operation, the second because the type is not a
// floating one.
const FloatCase kFloatCases[] = {
    {"SingleAddDestination", [](ILNode* o) { return float_op(IL_FLOAT_ADD, o, FloatReplace::f4(REF_USE), FloatReplace::f4(REF_USE)); }, true, ATTR_FLOAT_4, ATTR_FLOAT_4, false, 1},
    {"SingleMultiplyOperand", [](ILNode* o) { return float_op(IL_FLOAT_MPY, FloatReplace::f4(REF_DEFINE), FloatReplace::f4(REF_USE), o); }, false, ATTR_FLOAT_4, ATTR_FLOAT_4, false, 1},
    {"MultiplyAddAddend", [](ILNode* o) { return madd_of(FloatReplace::f4(REF_DEFINE), FloatReplace::f4(REF_USE), FloatReplace::f4(REF_USE), o); }, false, ATTR_FLOAT_4, ATTR_FLOAT_4, false, 1},
    {"MultiplyAddDestination", [](ILNode* o) { return madd_of(o, FloatReplace::f4(REF_USE), FloatReplace::f4(REF_USE), FloatReplace::f4(REF_USE)); }, true, ATTR_FLOAT_4, ATTR_FLOAT_4, false, 1},
    {"DoubleCopySourceForADouble", [](ILNode* o) { return AllocatedLilFixture::binary(IL_LIL_ASSIGN, FloatReplace::temp(ATTR_FLOAT_8, REF_DEFINE), FloatReplace::typed(AllocatedLilFixture::unary(IL_FLOAT_COPY, o), ATTR_FLOAT_8)); }, false, ATTR_FLOAT_8, ATTR_FLOAT_8, false, 1},
    {"StoredValue", [](ILNode* o) { return store_of(o, false); }, false, ATTR_FLOAT_4, ATTR_FLOAT_4, false, 1},
    {"MemoryOperandOfAStore", [](ILNode* o) { return store_of(o, true); }, true, ATTR_FLOAT_4, ATTR_FLOAT_4, false, 0},
    {"DoubleForASingle", [](ILNode* o) { return float_op(IL_FLOAT_ADD, o, FloatReplace::f4(REF_USE), FloatReplace::f4(REF_USE)); }, true, ATTR_FLOAT_4, ATTR_FLOAT_8, false, 0},
    {"SingleForADouble", [](ILNode* o) { return AllocatedLilFixture::binary(IL_LIL_ASSIGN, FloatReplace::temp(ATTR_FLOAT_8, REF_DEFINE), FloatReplace::typed(AllocatedLilFixture::unary(IL_FLOAT_COPY, o), ATTR_FLOAT_8)); }, false, ATTR_FLOAT_8, ATTR_FLOAT_4, false, 0},
    {"BoundToARegister", [](ILNode* o) { return float_op(IL_FLOAT_ADD, o, FloatReplace::f4(REF_USE), FloatReplace::f4(REF_USE)); }, true, ATTR_FLOAT_4, ATTR_FLOAT_4, true, 0},
    {"ARegisterForAFloatingVariable", [](ILNode* o) { return float_op(IL_FLOAT_ADD, o, FloatReplace::f4(REF_USE), FloatReplace::f4(REF_USE)); }, true, ATTR_FLOAT_4, 0, false, 0},
    {"ConversionOperand", [](ILNode* o) { return AllocatedLilFixture::binary(IL_LIL_ASSIGN, FloatReplace::temp(ATTR_FLOAT_8, REF_DEFINE), FloatReplace::typed(AllocatedLilFixture::unary(IL_FLOAT_CONVERT, o), ATTR_FLOAT_8)); }, false, ATTR_FLOAT_4, ATTR_FLOAT_4, false, 0},
    {"IntegerTemporaries", [](ILNode* o) { return AllocatedLilFixture::binary(IL_LIL_ASSIGN, o, FloatReplace::typed(AllocatedLilFixture::unary(IL_INT_COPY, FloatReplace::temp(ATTR_SIGNED_INT_4, REF_USE)), ATTR_SIGNED_INT_4)); }, true, ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_4, false, 0},
};

// The prefix may be the same as for the register cases because the fixture's name is also part of
// the full test name and keeps the two groups apart.
INSTANTIATE_TEST_SUITE_P(LeafServices, FloatReplace, testing::ValuesIn(kFloatCases),
                         [](const testing::TestParamInfo<FloatCase>& i) { return std::string(i.param.name); });

} // namespace
