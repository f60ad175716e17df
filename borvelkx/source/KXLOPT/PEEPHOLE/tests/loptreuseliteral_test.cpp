/* Literal reuse after allocation, on allocated LIL built by hand: a register
 * loaded with a wide constant within -128 to 127 of the constant it holds
 * is stepped by an add instead.  A constant the immediate move takes becomes
 * the base without a change, and R0 across a revised offset, a distance out
 * of reach and literals of two kinds keep their loads. */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/loptreuseliteral.h"
#include "KXLOPT/PEEPHOLE/tests/const_lil_builders.h"
#include "Dict/attr_mgr.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

using namespace constlil;
using V = std::vector<std::string>;

// The code is a function and not a list of nodes because the table is built during static
// initialization, before a fixture exists to create LIL in. Each test calls it after SetUp.
struct AfterGraCase {
    const char* name;
    std::function<std::vector<ILNode*>()> code;
    V after;
    // With 8, constants from -128 to 127 count as short and keep their own load.
    int32_t no_reuse_bits = 8;
};
// The suite has no name generator, so its tests are numbered. This prints the case's name in a
// failure message in place of the bytes of the struct.
void PrintTo(const AfterGraCase& c, std::ostream* os) { *os << c.name; }

struct ReuseAfterGra : AllocatedLilFixture, ::testing::WithParamInterface<AfterGraCase> {
    void TearDown() override
    {
        // Each case sets this option for itself, so it goes back to 8 here, or the case with 16
        // would leak into later tests.
        opt_lopt_reuse_data_literal_after_gra_bitsize_of_no_reuse = 8;
        AllocatedLilFixture::TearDown();
    }
};

// The result is r := r6 + 64, with the immediate marked as a stack offset; that mark is what makes
// the statement matter to a value held in R0.
ILNode* frame_offset(int32_t r)
{
    ILNode* k = immediate(64);
    Lil_SetField(k, LF_ImmediateIsOffsetFromSP, 1);
    return link(IL_LIL_ASSIGN, reg(true, r), typed(link(IL_INT_ADD, reg(false, R6), k)));
}

// The steps are differences from the value the register holds at that point: 1004 - 1000 = 4 and
// 150 - 100 = 50 become adds. 1200 - 1000 = 200 is over 127, so 1200 is loaded and becomes the new
// base, and 1201 is then reached by adding 1. With a width of 16 bits, 1004 is itself a short
// constant and stays a load.
const AfterGraCase after_gra_cases[] = {
    {"a nearby constant is an add", [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1),
                                                                       load(R4, 1004), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=add(r4,#4)", "r0=add(r4,r1)"}},
    {"a short constant is the new base",
     [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1), load(R4, 100), add(R1, R4, R1),
                                      load(R4, 150), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#100", "r1=add(r4,r1)", "r4=add(r4,#50)", "r0=add(r4,r1)"}},
    {"out of reach", [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1), load(R4, 1200),
                                                        add(R1, R4, R1), load(R4, 1201), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#1200", "r1=add(r4,r1)", "r4=add(r4,#1)", "r0=add(r4,r1)"}},
    {"R0 across a revised offset",
     [] { return std::vector<ILNode*>{load(R0, 1000), add(R1, R0, R1), frame_offset(R2), load(R0, 1004),
                                      add(R0, R0, R2)}; },
     {"r0=#1000", "r1=add(r0,r1)", "r2=add(r6,#64)", "r0=#1004", "r0=add(r0,r2)"}},
    {"another definition between",
     [] { return std::vector<ILNode*>{load(R4, 1000), add_imm(R4, R4, 1), load(R4, 1004), add(R0, R4, R1)}; },
     {"r4=#1000", "r4=add(r4,#1)", "r4=#1004", "r0=add(r4,r1)"}},
    {"a no-reuse width of 16 bits",
     [] { return std::vector<ILNode*>{load(R4, 1000), add(R1, R4, R1), load(R4, 1004), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#1004", "r0=add(r4,r1)"}, 16},
    {"an unsigned literal, then an immediate",
     [] { return std::vector<ILNode*>{load(R4, literal(1000, ATTR_UNSIGNED_INT_4)), add(R1, R4, R1),
                                      load(R4, immediate(1004)), add(R0, R4, R1)}; },
     {"r4=#1000", "r1=add(r4,r1)", "r4=#1004", "r0=add(r4,r1)"}},
};

TEST_P(ReuseAfterGra, InABlock)
{
    const AfterGraCase& c = GetParam();
    opt_lopt_reuse_data_literal_after_gra_bitsize_of_no_reuse = c.no_reuse_bits;
    // References are registered for each tree after it is in the block.
    for (ILNode* s : c.code()) {
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        Register_RefPoints_Of_Tree(s);
    }
    // The statements are already in the block, so the list given here is empty.
    statements({});
    LOPT_ReuseDataLiteralAfterGRA();
    EXPECT_EQ(listing(block('A')), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReuseAfterGra, ::testing::ValuesIn(after_gra_cases));

/* --- before allocation: temporaries ------------------------------------------------- */

/* Temporaries of the scope, named a, b, c ... in the order a listing meets
 * them, registers by their names. */
struct Temps : AllocatedLilFixture {
    std::vector<Object*> temps;
    /* the passes before allocation: the driver's mark of allocation is clear */
    void SetUp() override
    {
        // The mark is cleared before the base SetUp, so it is already down while the fixture is
        // being built.
        Lopt_AfterGRA = 0;
        AllocatedLilFixture::SetUp();
    }
    void TearDown() override
    {
        opt_lopt_reuse_literal_of_load_store_disp = 0;
        AllocatedLilFixture::TearDown();
    }
    Object* temp(int i)
    {
        // Objects are made for every index up to i, so temp(9) on an empty list makes ten. The
        // same index later gives the same Object, which ties a temporary's definition to its uses.
        while ((int)temps.size() <= i) {
            TypePair t{};
            t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
            temps.push_back(Create_Temp_Object(t, 1));
        }
        return temps[i];
    }
    ILNode* tref(bool define, int i)
    {
        ILNode* n = Make_Ref_Node_Of_Object(temp(i), define ? REF_DEFINE : REF_USE);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        return n;
    }
    /* t_i := load_constant(k) */
    ILNode* tload(int i, ILNode* k, int32_t attr = ATTR_SIGNED_INT_4)
    {
        // The given type goes to the constant load only; the destination stays a signed word.
        return link(IL_LIL_ASSIGN, tref(true, i), typed(link(IL_LOAD_CONSTANT, k), attr));
    }
    /* r := t_i + t_j */
    ILNode* radd(int32_t r, int i, int j) { return link(IL_LIL_ASSIGN, reg(true, r), typed(link(IL_INT_ADD, tref(false, i), tref(false, j)))); }
    ILNode* rop(int32_t r, int32_t kind, int32_t a, ILNode* k)
    {
        return link(IL_LIL_ASSIGN, reg(true, r), typed(link(kind, reg(false, a), k)));
    }
    // The pass is a parameter so that one helper serves the literal, aggressive and address
    // passes. Objects are analysed again after it, before a test looks at the result.
    void run(std::vector<ILNode*> code, void (*pass)(void) = ReuseDataLiteral)
    {
        for (ILNode* s : code) {
            BBlock_InsertStmt(nullptr, s, block('A'), 0);
            Register_RefPoints_Of_Tree(s);
        }
        statements({});
        pass();
        Reanalyze_Registered_Objects();
    }
    std::string leaf(const ILNode* n, std::vector<const Object*>& seen)
    {
        // A pair is the destination of a step that also writes the T bit, and prints as "(a,T)".
        if (IL_Kind(n) == IL_PAIR)
            return "(" + leaf(IL_ListFirst(n), seen) + "," + leaf(IL_NextElement(IL_ListFirst(n)), seen) + ")";
        // The T bit is itself a temporary here, so it must be recognised before letters are given
        // out, or it would take one and shift the names of those after it.
        if (IL_Kind(n) == IL_LIL_OPT_TEMP && Lil_OptRegNo(n) == KXREG_SR && Lil_OptRegPart(n) == 0)
            return "T";
        if (IL_Kind(n) != IL_LIL_OPT_TEMP)
            return constlil::name(n);
        // Names go by Object and not by node, so two references share a letter exactly when they
        // are the same temporary. New temporaries made by a pass get letters in the same way.
        const Object* o = RP(n)->Object;
        size_t i = 0;
        while (i < seen.size() && seen[i] != o)
            ++i;
        if (i == seen.size())
            seen.push_back(o);
        return std::string(1, (char)('a' + i));
    }
    V temp_listing()
    {
        V v;
        // The list lasts for the whole block, so a letter keeps its meaning from one statement to
        // the next.
        std::vector<const Object*> seen;
        for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
            const ILNode* s = IL_Op(h, 1);
            // Statements other than assignments, such as a return, are left out of the listing.
            if (IL_Kind(s) != IL_LIL_ASSIGN)
                continue;
            // The destination is named before the source, so a temporary first seen as a
            // destination gets its letter ahead of new ones in the source.
            std::string d = leaf(IL_Op(s, 1), seen);
            const ILNode* src = IL_Op(s, 2);
            std::string t;
            if (IL_Kind(src) == IL_LOAD_CONSTANT)
                t = leaf(IL_Op(src, 1), seen);
            else if (IL_Kind(src) == IL_LOAD)
                t = "load(" + leaf(IL_Op(src, 1), seen) + "," + leaf(IL_Op(src, 2), seen) + ")";
            else if (IL_Kind(src) == IL_INT_COPY)
                t = "copy(" + leaf(IL_Op(src, 1), seen) + ")";
            else {
                // Kinds without a name of their own print as "op(", which is how a compare
                // appears. A right shift is told apart by its logical flag, since the two forms
                // give different values for negative numbers.
                const char* k = IL_Kind(src) == IL_INT_ADD      ? "add("
                                : IL_Kind(src) == IL_AND        ? "and("
                                : IL_Kind(src) == IL_LEFT_SHIFT ? "shl("
                                : IL_Kind(src) == IL_RIGHT_SHIFT
                                    ? (Lil_GetField(src, LF_RightShiftIsLogical) ? "shr(" : "sar(")
                                    : "op(";
                t = k + leaf(IL_Op(src, 1), seen) + "," + leaf(IL_Op(src, 2), seen) + ")";
            }
            v.push_back(d + "=" + t);
        }
        return v;
    }
};

/* which constants the data table records: the literal-pool constants only */
TEST_F(Temps, TheDataTableHoldsTheWideConstants)
{
    struct Case {
        const char* name;
        std::function<ILNode*(Temps*)> code;
        bool collected;
    };
    // The limit depends on the reader. A load or an add takes -128 to 127 directly, so 127 is not
    // recorded while 128 and -129 are. An AND takes 0 to 255, so 200 is left out and 256 recorded.
    // The shift by 200 is recorded because it gets no such unsigned range. Under LIL_MEM even 5000
    // is passed over.
    const Case cases[] = {
        {"a load of 128", [](Temps* f) { return f->tload(0, literal(128)); }, true},
        {"a load of 127", [](Temps* f) { return f->tload(0, literal(127)); }, false},
        {"a load of -129", [](Temps* f) { return f->tload(0, literal(-129)); }, true},
        {"a wide immediate load", [](Temps* f) { return f->tload(0, immediate(5000)); }, true},
        {"an AND with 200", [](Temps* f) { return f->rop(R1, IL_AND, R1, literal(200)); }, false},
        {"an AND with 256", [](Temps* f) { return f->rop(R1, IL_AND, R1, literal(256)); }, true},
        {"a shift by 200", [](Temps* f) { return f->rop(R1, IL_LEFT_SHIFT, R1, literal(200)); }, true},
        {"an add of 2", [](Temps* f) { return f->rop(R1, IL_INT_ADD, R1, literal(2)); }, false},
        {"a literal under LIL_MEM", [](Temps* f) { return f->rop(R1, IL_LIL_MEM, R1, literal(5000)); }, false},
    };
    // All statements go into one block in the order of the table, so the walk below can pair the
    // i-th statement with the i-th case.
    for (const Case& c : cases) {
        ILNode* s = c.code(this);
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        Register_RefPoints_Of_Tree(s);
    }
    statements({});
    // Collecting takes place inside an open section, which is closed again after the last
    // statement.
    loptOpenConstReuseSection();
    size_t i = 0;
    // The bound on i ends the walk at the last case even if the block has further statements.
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h && i < std::size(cases); h = IL_NextElement(h), ++i) {
        // A fresh table for each statement keeps a literal of one case from being counted in the
        // next.
        DataLiteralTable t{};
        collectLiteralsInTree(IL_Op(h, 1), nullptr, &t, false);
        int n = 0;
        // Each slot heads a chain of cells, so all the chains are walked to count the entries.
        for (int s = 0; s < LITERAL_SLOTS; ++s)
            for (LiteralCell* c = t.slot[s]; c; c = c->next)
                ++n;
        EXPECT_EQ(n, cases[i].collected ? 1 : 0) << cases[i].name;
    }
    loptCloseConstReuseSection();
}

TEST_F(Temps, NearbyLiteralsOfABlockAreComputedFromTheFirst)
{
    // Each value is derived from the one just before it and not from the first: the second 1000 is
    // 1004 - 4, although the first temporary still holds 1000.
    run({tload(0, literal(1000)), tload(1, literal(1004)), tload(2, literal(1000)), radd(R1, 0, 1), radd(R0, 2, 2)});
    /* a base holds 1000, then base + 4, then (base + 4) + -4; the loads go */
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "b=add(a,#4)", "c=add(b,#-4)", "r1=add(a,b)", "r0=add(c,c)"}));
}

TEST_F(Temps, LiteralsOutOfReachOrOfTwoTypesStay)
{
    // 1200 - 1000 = 200 is over 127. The second 1000 stays a load too, although the first
    // temporary holds that value, because 1200 came between. 1004 is only 4 away from it but
    // unsigned, and the two types are not mixed.
    run({tload(0, literal(1000)), tload(1, literal(1200)), tload(2, literal(1000)),
         tload(3, literal(1004, ATTR_UNSIGNED_INT_4), ATTR_UNSIGNED_INT_4), radd(R1, 0, 1), radd(R0, 2, 3)});
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "b=#1200", "c=#1000", "d=#1004", "r1=add(a,b)", "r0=add(c,d)"}));
}

TEST_F(Temps, AnOperandLiteralStartsTheChain)
{
    // The AND's operand has no temporary of its own, so 1000 is first loaded into a new one ahead
    // of the AND. The AND then reads that, and 1001 becomes 1000 + 1.
    run({rop(R1, IL_AND, R1, literal(1000)), tload(0, literal(1001)), radd(R0, 0, 0)});
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "r1=and(r1,a)", "b=add(a,#1)", "r0=add(b,b)"}));
}

/* a reader that also redefines the temporary (a two-address form) keeps
 * the load: renaming it would redefine the base */
TEST_F(Temps, AReaderThatRedefinesTheTemporaryKeepsItsLoad)
{
    // This is t1 := t1 + R1, which both reads and writes the temporary holding 1004. The stepped
    // value is still made in the new temporary b, while t1 keeps its own load and can be changed
    // without touching b.
    ILNode* in_place = link(IL_LIL_ASSIGN, tref(true, 1), typed(link(IL_INT_ADD, tref(false, 1), reg(false, R1))));
    run({tload(0, literal(1000)), tload(1, literal(1004)), in_place, radd(R0, 0, 1)});
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "b=add(a,#4)", "c=#1004", "c=add(c,r1)", "r0=add(a,c)"}));
}

/* --- chains across the scope --------------------------------------------------------- */

TEST(LiteralDerivation, ByTypeFirstMatchWins)
{
    struct Case {
        int64_t a, b;
        int32_t type, kind;
        int64_t value;
    };
    // Each row asks how b can be made from a. 1000 to 4000 is a left shift by 2 and to 256000 one
    // by 8. 1127 and 872 are the ends of the add's range, +127 and -128. 40000 to 10000 is a right
    // shift by 2 for type 4, but type 5 gets right shifts by 1 only, so it has none. 0x40000000
    // shifted left by 1 is 2147483648, one over the signed maximum.
    const Case cases[] = {
        {1000, 1000, 5, 1, 0},        {1000, 1127, 5, 2, 127},   {1000, 872, 5, 2, -128},
        {1000, 4000, 5, 3, 2},        {1000, 256000, 5, 3, 8},   {1000, 2000, 5, 3, 1},
        {40000, 10000, 4, 4, 2},      {40000, 20000, 4, 4, 1},   {40000, 10000, 5, 0, 0},
        {40000, 20000, 5, 5, 1},      {-1000, -500, 5, 5, 1},    {-1000, -250, 5, 0, 0}, /* signed: by one only */
        {65000, 32500, 4, 4, 1},      {0x40000000, INT32_MIN, 5, 0, 0}, /* out of the signed range */
        {1000, 1004, 7, 0, 0}, /* pointers never derive */ {200, 204, 1, 0, 0}, /* 200 is no signed char */
        {0x7FFF0000, 0x7FFF0004, 5, 2, 4},
    };
    for (const Case& c : cases) {
        // Both results start at -1, so a failed derivation must itself write kind 0 to pass. The
        // value is checked only when there is a derivation.
        int32_t kind = -1;
        int64_t value = -1;
        const int32_t got = getLiteralDerivation(c.a, c.b, c.type, &kind, &value);
        EXPECT_EQ(got, c.kind != 0 ? 1 : 0) << c.a << " to " << c.b;
        EXPECT_EQ(kind, c.kind) << c.a << " to " << c.b;
        if (c.kind) {
            EXPECT_EQ(value, c.value) << c.a << " to " << c.b;
        }
    }
}

void aggressive() { ReuseDataLiteralAggressive(); }

TEST_F(Temps, AChainOfFourConstantsIsMadeFromOneLoad)
{
    // One temporary is stepped from 1000 to 1012 by three adds of 4. Each step overwrites it, so
    // every constant still needed later is copied out before the next step.
    run({tload(0, immediate(1000)), tload(1, immediate(1004)), tload(2, immediate(1008)), tload(3, immediate(1012)),
         radd(R1, 0, 1), radd(R0, 2, 3)},
        aggressive);
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "b=copy(a)", "a=add(a,#4)", "c=copy(a)", "a=add(a,#4)", "d=copy(a)",
                                 "a=add(a,#4)", "e=copy(a)", "r1=add(b,c)", "r0=add(d,e)"}));
}

TEST_F(Temps, ThreeConstantsAreBelowTheMinimum)
{
    // The values are 4 apart as in the chain of four, so only the length of the chain is different
    // here, and all three loads stay.
    run({tload(0, immediate(1000)), tload(1, immediate(1004)), tload(2, immediate(1008)), radd(R1, 0, 1),
         radd(R0, 2, 2)},
        aggressive);
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "b=#1004", "c=#1008", "r1=add(a,b)", "r0=add(c,c)"}));
}

TEST_F(Temps, AChainStepsByShiftsAndKeepsAnOperandOfAnAdd)
{
    /* 1000, 4000, 16000 and 64000 are shifts by two; the add's literal
     * operand joins the chain too */
    run({tload(0, immediate(1000)), tload(1, immediate(4000)), rop(R1, IL_INT_ADD, R1, literal(16000)),
         tload(2, immediate(64000)), radd(R0, 0, 1), radd(R0, 2, 2)},
        aggressive);
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "b=copy(a)", "a=shl(a,#2)", "c=copy(a)", "a=shl(a,#2)", "r1=add(r1,a)",
                                 "a=shl(a,#2)", "d=copy(a)", "r0=add(b,c)", "r0=add(d,d)"}));
}

/* Shifts by one write the T bit: the step names the T-bit temporary as its
 * second destination, made when the function has none. */
TEST_F(Temps, ShiftsByOneWriteANewTbitTemporary)
{
    // Each constant is twice the one before, so all three steps are shifts by 1.
    run({tload(0, immediate(1000)), tload(1, immediate(2000)), tload(2, immediate(4000)), tload(3, immediate(8000)),
         radd(R1, 0, 1), radd(R0, 2, 3)},
        aggressive);
    EXPECT_EQ(temp_listing(), (V{"a=#1000", "b=copy(a)", "(a,T)=shl(a,#1)", "c=copy(a)", "(a,T)=shl(a,#1)",
                                 "d=copy(a)", "(a,T)=shl(a,#1)", "e=copy(a)", "r1=add(b,c)", "r0=add(d,e)"}));
    /* the new T bit is one Object, a global one */
    const Object* t = nullptr;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
        const ILNode* d = IL_Op(IL_Op(h, 1), 1);
        // The null test comes first because a statement may lack a first operand. Only steps that
        // write the T bit have a pair as destination.
        if (d && IL_Kind(d) == IL_PAIR) {
            const ILNode* tb = IL_NextElement(IL_ListFirst(d));
            // The first T bit found sets the Object that the later ones must match.
            EXPECT_TRUE(t == nullptr || RP(tb)->Object == t);
            t = RP(tb)->Object;
        }
    }
    // Without this check the loop would also pass if no step had written a T bit at all.
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(Obj_Is(t, OF_IsGlobalObject));
}

TEST_F(Temps, SignedValuesHalveByArithmeticShifts)
{
    // Going down from 40000, each value is half the one before: 20000, 10000, 5000. Right shifts
    // by 2 are not used for signed values, so every step is by 1 and writes the T bit.
    run({tload(0, immediate(40000)), tload(1, immediate(20000)), tload(2, immediate(10000)),
         tload(3, immediate(5000)), radd(R1, 0, 1), radd(R0, 2, 3)},
        aggressive);
    EXPECT_EQ(temp_listing(), (V{"a=#40000", "b=copy(a)", "(a,T)=sar(a,#1)", "c=copy(a)", "(a,T)=sar(a,#1)",
                                 "d=copy(a)", "(a,T)=sar(a,#1)", "e=copy(a)", "r1=add(b,c)", "r0=add(d,e)"}));
}

/* The function's T bit, set by a compare and read after the load of 2000:
 * that element would overwrite it and is left out; 4000 derives from 1000
 * by a shift of two, and past the read the shifts by one are made on the
 * same T-bit temporary. */
TEST_F(Temps, AShiftByOneSkipsAnElementWhereTheTbitIsLive)
{
    // Index 9 keeps the T bit apart from temporaries 0 to 4, which hold the constants.
    Object* tbit = temp(9);
    auto tref_bit = [&](bool define) {
        ILNode* n = Make_Ref_Node_Of_Object(tbit, define ? REF_DEFINE : REF_USE);
        lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
        // The register number is what makes this temporary the T bit; the listing also prints it
        // as T because of it.
        lilSetNodeRegister(n, KXREG_SR_T);
        return n;
    };
    ILNode* compare = link(IL_LIL_ASSIGN, tref_bit(true), typed(link(IL_INT_COMP, reg(false, R1), reg(false, R2))));
    ILNode* movt = link(IL_LIL_ASSIGN, reg(true, R3), typed(link(IL_INT_COPY, tref_bit(false))));
    // 2000 is loaded between the compare and the copy that reads its result, so a shift by 1 there
    // would destroy the compare's answer. A shift by 2 writes no T bit. Leaving 2000 out still
    // gives four elements, 1000, 4000, 8000 and 16000, enough for a chain.
    run({tload(0, immediate(1000)), compare, tload(1, immediate(2000)), movt, tload(2, immediate(4000)),
         tload(3, immediate(8000)), tload(4, immediate(16000)), radd(R1, 0, 1), radd(R2, 2, 3), radd(R0, 4, 4)},
        aggressive);
    EXPECT_EQ(temp_listing(),
              (V{"a=#1000", "b=copy(a)", "T=op(r1,r2)", "c=#2000", "r3=copy(T)", "a=shl(a,#2)", "d=copy(a)",
                 "(a,T)=shl(a,#1)", "e=copy(a)", "(a,T)=shl(a,#1)", "f=copy(a)", "r1=add(b,c)", "r2=add(d,e)",
                 "r0=add(f,f)"}));
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h)) {
        const ILNode* d = IL_Op(IL_Op(h, 1), 1);
        if (d && IL_Kind(d) == IL_PAIR) {
            // The steps must reuse the T bit the function already has and not make a second Object
            // for the same bit.
            EXPECT_EQ(RP(IL_NextElement(IL_ListFirst(d)))->Object, tbit);
        }
    }
}

/* --- address literals ------------------------------------------------------------------- */

struct Addresses : Temps {
    /* t_i := load_constant(address), a pointer */
    ILNode* address(int i, uint32_t a)
    {
        ILNode* k = literal(a, ATTR_UNSIGNED_INT_4);
        // The literal is built as an unsigned word and then retyped. Constant, load and
        // destination all carry the pointer type, as does the base in access().
        lilSetNodeAttr(k, ATTR_POINTER);
        ILNode* d = tref(true, i);
        lilSetNodeAttr(d, ATTR_POINTER);
        return link(IL_LIL_ASSIGN, d, typed(link(IL_LOAD_CONSTANT, k), ATTR_POINTER));
    }
    /* r := load of size bytes at (t_i, d) */
    ILNode* access(int32_t r, int i, int32_t d, int32_t size = 4)
    {
        ILNode* base = tref(false, i);
        lilSetNodeAttr(base, ATTR_POINTER);
        // The size sets both the type and the load's byte count, and so how far the displacement
        // can reach.
        const int32_t attr = size == 1 ? ATTR_SIGNED_INT_1 : size == 2 ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_4;
        ILNode* m = typed(link(IL_LOAD, base, immediate(d)), attr);
        /* the place: a variable M none of the rewrites looks at */
        ILNode* place = IL_NewNode(IL_LIL_ID);
        // Every access names the same variable M, so the addresses alone tell the accesses apart.
        IL_SetWordPtr(place, IL_WORD_SYMBOL, symbol('M'));
        IL_SetOp(m, 3, typed(place, attr));
        IL_SetParent(place, m);
        Lil_SetField(m, LF_LoadByteSize, size);
        Lil_SetField(m, LF_IsSignExtended, 1);
        return link(IL_LIL_ASSIGN, reg(true, r), m);
    }
};

void address_pass() { ReuseAddressLiteral(); }

/* two addresses 4 apart, each the base of a word access at 0: the load of the
 * higher one goes and its access reaches it from the lower one, in either
 * order */
TEST_F(Addresses, TheHigherAddressIsReachedFromTheLowerOne)
{
    // 0xFFFF8004 - 0xFFFF8000 = 4, so the second access becomes displacement 4 from the lower
    // address. The listing prints constants as signed words, which makes 0xFFFF8000 appear as
    // -32768.
    run({address(0, 0xFFFF8000u), access(R1, 0, 0), address(1, 0xFFFF8004u), access(R2, 1, 0), add(R0, R1, R2)},
        address_pass);
    EXPECT_EQ(temp_listing(), (V{"a=#-32768", "b=copy(a)", "r1=load(b,#0)", "r2=load(a,#4)", "r0=add(r1,r2)"}));
}

TEST_F(Addresses, TheHigherAddressFirstGivesTheSameBase)
{
    // The base is again the lower address although the code loads it second, so its load has to
    // move ahead of the first access. A displacement only adds: the lower address could not be
    // reached from the higher one.
    run({address(0, 0xFFFF8004u), access(R1, 0, 0), address(1, 0xFFFF8000u), access(R2, 1, 0), add(R0, R1, R2)},
        address_pass);
    EXPECT_EQ(temp_listing(), (V{"a=#-32768", "r1=load(a,#4)", "b=copy(a)", "r2=load(b,#0)", "r0=add(r1,r2)"}));
}

/* 64 bytes apart with word accesses (the field reaches 60), 16 with byte
 * accesses (it reaches 15): neither reaches the other */
struct AddressDistance : Addresses, ::testing::WithParamInterface<std::pair<uint32_t, int32_t>> {};

TEST_P(AddressDistance, BeyondTheDisplacementFieldNeitherReachesTheOther)
{
    const auto [distance, size] = GetParam();
    // The distances are the first ones out of reach: a word access can add up to 15 * 4 = 60 and a
    // byte access up to 15. The second address then prints as -32704 for a distance of 64 and as
    // -32752 for 16.
    run({address(0, 0xFFFF8000u), access(R1, 0, 0, size), address(1, 0xFFFF8000u + distance), access(R2, 1, 0, size),
         add(R0, R1, R2)},
        address_pass);
    /* each address is a base of its own: its load becomes a copy of it */
    EXPECT_EQ(temp_listing(), (V{"a=#-32768", "b=copy(a)", "r1=load(b,#0)",
                                 "c=#" + std::to_string((int32_t)(0xFFFF8000u + distance)), "d=copy(c)",
                                 "r2=load(d,#0)", "r0=add(r1,r2)"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressDistance,
                         ::testing::Values(std::make_pair(64u, 4), std::make_pair(16u, 1)));

} // namespace
