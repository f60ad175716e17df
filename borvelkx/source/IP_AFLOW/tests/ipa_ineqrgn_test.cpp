// Inequality-form region expressions: the union, intersection and
// difference over constraint systems checked point by point against the
// boxes they came from (random cases included), the choice between the
// list and the system route, the conversion of bounds, and the guards of
// the work table and the section stack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/mbcs.h"
#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/omega.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_ineqrgn.h"
#include "IP_AFLOW/ipa_extend.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

using namespace ipa;

namespace {

using Points = std::set<std::pair<int, int>>;

/* internal errors reach the standard error in the compiler's CP932 */
std::string cp932(const std::string& utf8) { return Plat_ToShiftJis(utf8); }

// The fixture gives each test its own memory section behind ArrayRegion_Mem and puts the global
// switches into a known state, since the region code reads these globals rather than taking them
// as arguments. A test that changes a global in its middle must keep to the values TearDown
// expects.
struct IneqRegionTest : ::testing::Test {
    MemSection* section = nullptr;
    MemSection* saved_regions = nullptr;
    void SetUp() override
    {
        ar_test_start(&section, "ineqrgn_test_section");
        ar_sw_factorize = 0;
        // With gunkrlulist no declared bounds are known, so a conversion takes a region's bounds
        // as they stand. Tests that want clipping set gdimrlulist for the conversion alone and put
        // this value back.
        gdimrlulist = gunkrlulist;
        // The old pointer must be saved before CreateMemSection overwrites the global; TearDown
        // puts it back.
        saved_regions = ArrayRegion_Mem;
        CreateMemSection(&ArrayRegion_Mem, "ineqrgn_test_regions");
        opt_aflow_region_analysis_limit = 100;
        opt_ip_aflow_use_ineqrgn = 1;
        opt_ip_aflow_force_ineqrgn = 0;
    }
    void TearDown() override
    {
        opt_ip_aflow_use_ineqrgn = 0;
        opt_ip_aflow_force_ineqrgn = 0;
        ar_term();
        // The section is deleted through the global while that still points to it; restoring first
        // would delete the saved section instead.
        DeleteMemSection(ArrayRegion_Mem);
        ArrayRegion_Mem = saved_regions;
        DeleteMemSection(section);
    }

    // Parses one region text such as "(0:9)" into an expression. The leading "!" and the newline
    // are added here, so callers pass the bare region. fmemopen reads the string's own buffer,
    // which is why text has to live until fclose.
    rgnexp* R(const std::string& line)
    {
        std::string text = "!" + line + "\n";
        FILE* in = fmemopen(text.data(), text.size(), "r");
        ar_parser_open(in, stderr);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed parse the caller still goes on with whatever
        // ar_parsed_rgnexp returns.
        EXPECT_EQ(yyparse(), 0) << line;
        std::fclose(in);
        return ar_parsed_rgnexp();
    }
    /* the points (x, y) in 0..20 x 0..20 (y 0 for one dimension) that
     * the system holds */
    static Points points(ArrayRegion* system, int dims)
    {
        // A sentinel has no constraints to walk and reads as no points. A test that must tell
        // AR_EMPTY from AR_UNKNOWN therefore compares the pointer itself.
        if (AR_Is_Sentinel(system)) return {};
        return ar_held_points(system, dims, 20, 20, [](ArrayRegion*) {});
    }
    // Both ends are inclusive, and the default y range 0..0 matches what points gives for one
    // dimension: box(3, 5) is (3,0), (4,0), (5,0).
    static Points box(int x0, int x1, int y0 = 0, int y1 = 0)
    {
        Points s;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) s.insert({x, y});
        return s;
    }
};

// This and the two functions below work on plain point sets, so the expected values do not depend
// on the region algebra under test.
Points unite(const Points& a, const Points& b)
{
    Points r = a;
    r.insert(b.begin(), b.end());
    return r;
}
Points meet(const Points& a, const Points& b)
{
    Points r;
    for (auto& p : a)
        if (b.count(p)) r.insert(p);
    return r;
}
Points minus(const Points& a, const Points& b)
{
    Points r;
    for (auto& p : a)
        if (!b.count(p)) r.insert(p);
    return r;
}

TEST_F(IneqRegionTest, RandomBoxesAgreeWithTheirPoints)
{
    // Without forcing, a union the lists can keep exact would stay a list, and the check for
    // RGNEXP_INEQ below would fail for boxes such as (0:4) and (5:9).
    opt_ip_aflow_force_ineqrgn = 1;
    // The fixed seed repeats the same boxes on every run with the same library, so a failing round
    // can be reproduced.
    std::mt19937 gen(20270101);
    std::uniform_int_distribution<int> coord(0, 20);
    for (int round = 0; round < 60; ++round) {
        // Even rounds use one dimension, odd rounds two.
        const int dims = round % 2 + 1;
        int b[2][4];
        std::string text[2];
        Points want[2];
        for (int k = 0; k < 2; ++k) {
            // Four coordinates are drawn even for one dimension. The swaps below put the lower
            // bound first, so neither operand is empty; a box of one point is possible.
            for (int i = 0; i < 4; ++i) b[k][i] = coord(gen);
            if (b[k][0] > b[k][1]) std::swap(b[k][0], b[k][1]);
            if (b[k][2] > b[k][3]) std::swap(b[k][2], b[k][3]);
            text[k] = "(" + std::to_string(b[k][0]) + ":" + std::to_string(b[k][1]);
            if (dims == 2) text[k] += ", " + std::to_string(b[k][2]) + ":" + std::to_string(b[k][3]);
            text[k] += ")";
            want[k] = dims == 2 ? box(b[k][0], b[k][1], b[k][2], b[k][3]) : box(b[k][0], b[k][1]);
        }
        const std::string name = text[0] + " and " + text[1];
        rgnexp* a = R(text[0]);
        rgnexp* c = R(text[1]);
        rgnexp* u = ar_rgnexp_add_ineq(a, c);
        rgnexp* m = ar_rgnexp_mult_ineq(a, c);
        rgnexp* d = ar_rgnexp_sub_ineq(a, c);
        // An empty result is the shared gemptyrgnexp, which need not carry the inequality flag.
        // This is common for the intersection of disjoint boxes and for the difference when the
        // second box covers the first.
        for (rgnexp* r : {u, m, d}) ASSERT_TRUE(r == gemptyrgnexp || (r->wflags & RGNEXP_INEQ)) << name;
        // The union of two boxes is in general not convex, so the system may be a chain of
        // records; points collects what the whole chain holds.
        EXPECT_EQ(points(IPA_Rgnexp_To_System(u), dims), unite(want[0], want[1])) << "union of " << name;
        EXPECT_EQ(points(IPA_Rgnexp_To_System(m), dims), meet(want[0], want[1])) << "intersection of " << name;
        EXPECT_EQ(points(IPA_Rgnexp_To_System(d), dims), minus(want[0], want[1])) << "difference of " << name;
        /* an operand already in inequality form gives the same sets */
        rgnexp* again = ar_rgnexp_sub_ineq(u, c);
        EXPECT_EQ(points(IPA_Rgnexp_To_System(again), dims), minus(want[0], want[1])) << "(a+b)-b of " << name;
    }
}

// With force off and use on, the functions ending in _ineq keep an exact list result and turn to
// the systems only when the lists lose exactness.
TEST_F(IneqRegionTest, ChoiceOfRoute)
{
    /* an exact list union stays a list */
    rgnexp* u = ar_rgnexp_add_ineq(R("(0:4)"), R("(5:9)"));
    EXPECT_FALSE(u->wflags & RGNEXP_INEQ);
    EXPECT_TRUE(u->wflags & RLU_EXACT);
    /* a symbolic difference the lists cannot keep exact is redone over
     * systems: (1:n) - (1:m) is exactly m+1..n */
    rgnexp* a = R("(1:n)");
    rgnexp* b = R("(1:m)");
    rgnexp* list = ar_rgnexp_sub(a, b);
    // The premise of the next step: if the list difference were exact, the system route would not
    // be taken and the test would show nothing.
    ASSERT_FALSE(list->wflags & RLU_EXACT);
    rgnexp* d = ar_rgnexp_sub_ineq(a, b);
    ASSERT_TRUE(d->wflags & RGNEXP_INEQ);
    EXPECT_EQ(d->wflags, 0x414);
    /* off: lists only, and a system operand is refused */
    opt_ip_aflow_use_ineqrgn = 0;
    // The same difference that gave a system above now stays a list, though an inexact one: the
    // switch wins over exactness.
    rgnexp* plain = ar_rgnexp_sub_ineq(a, b);
    EXPECT_FALSE(plain->wflags & RGNEXP_INEQ);
    // d was built while the option was on, so it reaches the call as an inequality operand with
    // the option off. EXPECT_DEATH runs the statement in a child process, so the abort leaves this
    // process as it was. The message is compared as CP932 bytes, the encoding it is written in.
    EXPECT_DEATH(ar_rgnexp_add_ineq(d, a), ::testing::HasSubstr(cp932("線形不等式系リージョンが不当に出現した")));
}

TEST_F(IneqRegionTest, BoundsAndLinearity)
{
    EXPECT_TRUE(IPA_Rgnexp_Is_Linear(R("(1:n+2, 3:4)")));
    rgnexp* product = R("(1:n*m)");
    // n*m multiplies two variables and has no place among constraints with constant coefficients,
    // while n+2 above does.
    EXPECT_FALSE(IPA_Rgnexp_Is_Linear(product));
    /* the bound that is not linear is left out: the record is inexact */
    ArrayRegion* s = IPA_Rgnexp_To_System(product);
    // Losing one bound must not turn the whole region into a sentinel: the lower bound 1 is still
    // a usable constraint.
    ASSERT_FALSE(AR_Is_Sentinel(s));
    EXPECT_TRUE(s->Approximate);
    // The record's Approximate mark must survive the way back to an expression, where it shows in
    // the flags.
    EXPECT_EQ(IPA_System_To_Rgnexp(s)->wflags, 0x410);
    // Empty maps to empty in both directions, by identity and not merely by content. An unknown
    // system becomes an expression with the same flags as the inexact one above.
    EXPECT_EQ(IPA_Rgnexp_To_System(gemptyrgnexp), AR_EMPTY);
    EXPECT_EQ(IPA_System_To_Rgnexp(AR_EMPTY), gemptyrgnexp);
    EXPECT_EQ(IPA_System_To_Rgnexp(AR_UNKNOWN)->wflags, 0x410);
    /* declared bounds 0:9 clip what the region says */
    ar_listdesc dims;
    ar_list_append(dims, ar_rlu_new(0x1B8, ar_exp_newcnst(0), ar_exp_newcnst(9)));
    rgnexp* wide = R("(5:15)");
    // The declared bounds are read during the conversion, so they are set just around it; left in
    // place they would clip later conversions too.
    gdimrlulist = dims.lhead;
    ArrayRegion* clipped = IPA_Rgnexp_To_System(wide);
    gdimrlulist = gunkrlulist;
    // (5:15) met with 0:9 leaves 5..9. Clipping by constant declared bounds loses nothing, so the
    // record stays exact.
    EXPECT_EQ(points(clipped, 1), box(5, 9));
    EXPECT_FALSE(clipped->Approximate);
}

TEST_F(IneqRegionTest, WorkTableAndSectionGuards)
{
    // The limit is pinned from both sides. v0 to v48 are 49 names and overflow the table; v0 to
    // v47 are 48 names and pass, giving 49 variables together with the one dimension.
    std::string sum = "v0";
    for (int i = 1; i < 49; ++i) sum += "+v" + std::to_string(i);
    EXPECT_DEATH(IPA_Rgnexp_To_System(R("(0:" + sum + ")")), "work_Var_Info overflowed");
    std::string fits = "v0";
    for (int i = 1; i < 48; ++i) fits += "+v" + std::to_string(i);
    EXPECT_EQ(IPA_Rgnexp_To_System(R("(0:" + fits + ")"))->Nvars, 49);

    MemSection* before = ArrayRegion_Mem;
    MemSection* mine = nullptr;
    CreateMemSection(&mine, "ineqrgn_test_push");
    // Four pushes fill the save stack, and pushing the same section repeatedly is allowed. Each
    // push needs its own pop.
    for (int i = 0; i < 4; ++i) IPA_Push_Aflow_Sections(mine);
    EXPECT_EQ(ArrayRegion_Mem, mine);
    EXPECT_EQ(AFLOW_Hash_Mem, IPA_Work_Var_Section());
    // The fifth push fails in the child process only, so the depth here is still four and the four
    // pops below match.
    EXPECT_DEATH(IPA_Push_Aflow_Sections(mine), "AFLOW MemSection Save Stack Overflow");
    for (int i = 0; i < 4; ++i) IPA_Pop_Aflow_Sections();
    // After the last pop the section that was current before the first push is back, and one more
    // pop has nothing left to restore.
    EXPECT_EQ(ArrayRegion_Mem, before);
    EXPECT_DEATH(IPA_Pop_Aflow_Sections(), "AFLOW MemSection Save Stack Underflow");
    // Deleted only after the pops, when ArrayRegion_Mem no longer points to it.
    DeleteMemSection(mine);
}

/* The inequality form owns its system: freeing the expression hands the
 * system back and the record to the pool, once only. */
TEST_F(IneqRegionTest, FreeingTheInequalityForm)
{
    // Sentinels and null own no storage, so freeing them must do nothing. The cast gives null the
    // same type as the others, which the braced list needs for its element type.
    for (ArrayRegion* sentinel : {AR_EMPTY, AR_UNKNOWN, static_cast<ArrayRegion*>(nullptr)}) Free_Constraint_Set(sentinel);
    rgnexp* e = IPA_System_To_Rgnexp(IPA_Rgnexp_To_System(R("(0:9)")));
    ASSERT_EQ(e->wflags & RGNEXP_INEQ, RGNEXP_INEQ);
    ASSERT_FALSE(AR_Is_Sentinel(static_cast<ArrayRegion*>(e->lconstraints)));
    // Nobody holds the expression yet, so it may be freed directly.
    EXPECT_EQ(e->wrefcnt, 0u);
    ar_rgnexp_free(e);
    // The pooled record can still be read after the free, and its count now carries AR_FREE_MARK.
    // That mark is how a second free is recognised.
    EXPECT_EQ(e->wrefcnt, AR_FREE_MARK);
    EXPECT_DEATH(ar_rgnexp_free(e), "delete: item is already in free list");
    /* a freed record is not deleted again through its count */
    ar_rgnexp_del0ref(e);
    EXPECT_EQ(e->wrefcnt, AR_FREE_MARK);
}

} // namespace

namespace {

/* constraints of the system that name the variable */
int mentioning(ArrayRegion* s, void* var)
{
    // Counts over the whole chain, equalities and inequalities alike. Slots start at 1 because
    // Coef[0] is the constant term. Marks in Extra are ignored, so a marked and an unmarked column
    // of the same object both count. The chain is walked without a sentinel check, which callers
    // have to make where a sentinel is possible.
    int n = 0;
    for (ArrayRegion* r = s; r; r = r->Next)
        for (int32_t k = 1; k <= r->Nvars; ++k) {
            if (r->Vars[k]->Kind != RV_OBJECT || r->Vars[k]->Value != reinterpret_cast<intptr_t>(var)) continue;
            for (Region_Constraint* c : {r->EQ, r->GE})
                for (; c; c = c->Next) n += c->Coef[k] != 0;
        }
    return n;
}

/* Values that change under a system cannot be put in yet: what names them
 * loses its constraints and the result only widens, marked inexact. */
TEST_F(IneqRegionTest, SubstitutionExtensionAndCallsWiden)
{
    IP_Object n{}, m{}, g{}, t{};
    // Each object gets its info record before any expression names it.
    for (IP_Object* v : {&n, &m, &g, &t}) IPA_New_Object_Info(v, nullptr);
    ar_listdesc dims;
    ar_list_append(dims, ar_rlu_new(0x1B8, ar_exp_newcnst(0), ar_exp_newcnst(20)));
    /* a(3:n), and a(n:n) as a loop body's element */
    auto region = [&](ipa::exp* lo, ipa::exp* hi) {
        // Builds the one-dimensional region lo:hi as an inequality expression clipped to 0:20, the
        // same range that points scans. The bounds are global only while the record is made.
        ar_listdesc r;
        ar_list_append(r, ar_rlu_new(0x10, lo, hi));
        gdimrlulist = dims.lhead;
        rgnexp* e = IPA_System_To_Rgnexp(IPA_Rgn_To_Record(ar_rgn_new(0x14, r, r.lhead)));
        gdimrlulist = gunkrlulist;
        // The hold keeps the expression alive while several operations use it in turn.
        ar_hold(e);
        return e;
    };
    rgnexp* e = region(ar_exp_newcnst(3), ar_exp_newid(1, &n));
    ArrayRegion* s = static_cast<ArrayRegion*>(e->lconstraints);
    ASSERT_EQ(e->wflags, 0x414);
    // a(3:n) gives x >= 3, x <= n and the declared 0 <= x <= 20, so just one constraint names n.
    ASSERT_EQ(mentioning(s, &n), 1);
    // An assignment with a known value: first argument 0, the value in the third, no range. The
    // range form below passes 1, a null value and the two bounds.
    auto value = [](IP_Object* v, ipa::exp* x) {
        ar_listdesc d;
        ar_list_append(d, ar_asgn_new(0, v, x, nullptr, nullptr));
        return ar_reflist_new(TASGN, d);
    };
    auto values = [&](IP_Object* v) { return value(v, ar_exp_newcnst(5)); };
    auto range = [](IP_Object* v, int lo, int hi) {
        ar_listdesc d;
        ar_list_append(d, ar_asgn_new(1, v, nullptr, ar_exp_newcnst(lo), ar_exp_newcnst(hi)));
        return ar_reflist_new(TASGN, d);
    };
    /* m <= n <= m + 2 */
    auto range2 = [](IP_Object* v, IP_Object* w) {
        ipa::exp* hi = ar_exp_newbin(T_ADD, 1, ar_exp_newid(1, w), ar_exp_newcnst(2));
        ar_exp_normal_inplace(&hi);
        ar_listdesc d;
        ar_list_append(d, ar_asgn_new(1, v, nullptr, ar_exp_newid(1, w), hi));
        return ar_reflist_new(TASGN, d);
    };
    // Puts two assignments into one list so that they take effect together. Only the first element
    // of each operand is taken, which is enough for the lists built here.
    auto both = [](reflist* a, reflist* b) {
        ar_listdesc d;
        ar_list_append(d, a->lhead->elem);
        ar_list_append(d, b->lhead->elem);
        return ar_reflist_new(TASGN, d);
    };
    ipa::exp* twice_m = ar_exp_newbin(T_MUL, 1, ar_exp_newcnst(2), ar_exp_newid(1, &m));
    ar_exp_normal_inplace(&twice_m);
    ipa::exp* n_minus_1 = ar_exp_newbin(T_SUB, 1, ar_exp_newid(1, &n), ar_exp_newcnst(1));
    ar_exp_normal_inplace(&n_minus_1);
    auto vars = [](IP_Object* v) {
        ar_listdesc d;
        ar_list_append(d, v);
        return ar_reflist_new(TOTHER, d);
    };
    // A null asgns or modified means there is none. In held, variables other than the element are
    // free: a(3:n) with n open holds 3..20, because some n reaches each of those elements. With n
    // = 5 it is 3..5, and with n in 4..6 it is 3..6, the widest of the three.
    struct Case {
        const char* name;
        reflist* asgns;
        reflist* modified;
        uint16_t flags;
        int left; /* constraints on n */
        Points held;
    } cases[] = {
        {"another variable's value", values(&m), nullptr, 0x414, 1, box(3, 20)},
        {"n's value is put in", values(&n), nullptr, 0x414, 0, box(3, 5)},
        {"n's value in terms of another", value(&n, twice_m), nullptr, 0x414, 0, box(3, 20)},
        {"n's value in terms of n before", value(&n, n_minus_1), nullptr, 0x414, 1, box(3, 20)},
        /* which value the range took is not known: possibly, not surely */
        {"n within a range", range(&n, 4, 6), nullptr, 0x410, 0, box(3, 6)},
        {"n within a range from m", range2(&n, &m), nullptr, 0x410, 0, box(3, 20)},
        {"values at once: n = m while m = 5", both(value(&n, ar_exp_newid(1, &m)), values(&m)), nullptr, 0x414, 0,
         box(3, 20)},
        {"n changed without a value", nullptr, vars(&n), 0x410, 0, box(3, 20)},
        /* the value is known, so the change is: the value holds */
        {"a value and a change without one", values(&n), vars(&n), 0x414, 0, box(3, 5)},
    };
    for (const Case& c : cases) {
        // The same operand e goes through all cases, so a substitution that changed its system
        // would spoil the cases after it.
        rgnexp* r = ar_rgnexp_subst(e, c.asgns, c.modified);
        ASSERT_TRUE(r->wflags & RGNEXP_INEQ) << c.name;
        EXPECT_EQ(r->wflags, c.flags) << c.name;
        EXPECT_EQ(mentioning(static_cast<ArrayRegion*>(r->lconstraints), &n), c.left) << c.name;
        EXPECT_EQ(points(static_cast<ArrayRegion*>(r->lconstraints), 1), c.held) << c.name;
        // The result needs a system of its own: an inequality expression owns its system, and
        // sharing one would free it twice.
        EXPECT_NE(r->lconstraints, e->lconstraints) << c.name;
    }
    EXPECT_EQ(mentioning(s, &n), 1) << "the operand stays as it was";
    /* i = 2 * k: the element a(i) is one of the even elements */
    rgnexp* element = region(ar_exp_newid(1, &n), ar_exp_newid(1, &n));
    rgnexp* even = ar_rgnexp_subst(element, value(&n, twice_m), nullptr);
    EXPECT_EQ(even->wflags, 0x414);
    // m has to remain in the result, because x = 2 * m is what keeps the odd elements out;
    // projecting it away within plain inequalities would give all of 0..20.
    EXPECT_GE(mentioning(static_cast<ArrayRegion*>(even->lconstraints), &m), 1);
    EXPECT_EQ(mentioning(static_cast<ArrayRegion*>(even->lconstraints), &n), 0);
    Points evens;
    for (int x = 0; x <= 20; x += 2) evens.insert({x, 0});
    EXPECT_EQ(points(static_cast<ArrayRegion*>(even->lconstraints), 1), evens);

    /* the element a(n) of a loop over n covers whatever n takes */
    rgnexp* body = region(ar_exp_newid(1, &n), ar_exp_newid(1, &n));
    // The loop has neither a main induction variable nor a loop system, so nothing bounds n.
    // Dropping it leaves just the declared 0..20, marked inexact.
    IPA_Info loop{};
    loop.lctlvar = &n;
    rgnexp* all = ar_extend_rgnexp(body, &loop, nullptr, nullptr);
    EXPECT_EQ(all->wflags, 0x410);
    EXPECT_EQ(points(static_cast<ArrayRegion*>(all->lconstraints), 1), box(0, 20));
    EXPECT_EQ(mentioning(static_cast<ArrayRegion*>(all->lconstraints), &n), 0);

    opt_ip_aflow_use_ineqrgn = 0;
    // The operand was made with the option on; substitution refuses it just as the union does.
    EXPECT_DEATH(ar_rgnexp_subst(e, values(&n), nullptr), ::testing::HasSubstr(cp932("線形不等式系リージョンが不当に出現した")));
}


/* Whether the system holds the element x with the named variables at the
 * values given (the others free). */
bool holds(ArrayRegion* system, int x, const std::vector<std::pair<void*, int>>& at)
{
    // Tested before the general sentinel check: an unknown system may hold any element, while the
    // remaining sentinels hold none.
    if (system == AR_UNKNOWN) return true;
    if (AR_Is_Sentinel(system)) return false;
    // The chain is a union, so one record with a solution is enough.
    for (ArrayRegion* p = system; p; p = p->Next) {
        // The values are fixed by adding equalities, so this is done on a copy and the system
        // under test stays unchanged.
        ArrayRegion* q = Copy_Region(p);
        // Adds Coef[k] * v - value = 0, that is v = value. For value 5 the constant is -5 and the
        // coefficient 1.
        auto fix = [&](int32_t k, int value) {
            Region_Constraint* e = New_Constraint(q->Nvars);
            e->Coef[0] = -value;
            e->Coef[k] = 1;
            Add_Region_Constraint(q, true, e);
        };
        // Slot 1 is the array dimension, so this helper is for systems of one dimension only.
        fix(1, x);
        // Variables are found by object, whatever their mark. One that the system does not name is
        // skipped, and the answer is then the same for each value given for it.
        for (auto [var, value] : at)
            for (int32_t k = 1; k <= q->Nvars; ++k)
                if (q->Vars[k]->Kind == RV_OBJECT && q->Vars[k]->Value == reinterpret_cast<intptr_t>(var)) fix(k, value);
        Omega_Problem* o = Region_To_Omega_Problem(q, true);
        // What is left free is solved for by the integer solver. No problem built counts as not
        // held.
        const bool in = o && Problem_Has_Solution(o);
        if (o) Free_Omega_Problem(o);
        Free_Region(q);
        if (in) return true;
    }
    return false;
}

// Adds three variables and the declared bounds 0:20, so that results can be checked at all points
// instead of by the shape of their constraints.
struct IneqSystemTest : IneqRegionTest {
    IP_Object i{}, n{}, m{};
    ar_listdesc dims;
    void SetUp() override
    {
        // The base set-up goes first because it starts the test state in which the lists below are
        // built.
        IneqRegionTest::SetUp();
        for (IP_Object* v : {&i, &n, &m}) IPA_New_Object_Info(v, nullptr);
        ar_list_append(dims, ar_rlu_new(0x1B8, ar_exp_newcnst(0), ar_exp_newcnst(20)));
    }
    /* c * v + d, or the constant d without v */
    static ipa::exp* lin(int c, void* v, int d)
    {
        // A zero coefficient must give a plain constant, not a term 0 * v; lin(0, nullptr, 5) is
        // the usual way here to write 5.
        if (!v || !c) return ar_exp_newcnst(d);
        ipa::exp* e = ar_exp_newbin(T_ADD, 1, ar_exp_newid(c, v), ar_exp_newcnst(d));
        ar_exp_normal_inplace(&e);
        return e;
    }
    /* the inequality form of a(lo:hi) within 0..20 */
    rgnexp* region(ipa::exp* lo, ipa::exp* hi)
    {
        ar_listdesc r;
        ar_list_append(r, ar_rlu_new(0x10, lo, hi));
        gdimrlulist = dims.lhead;
        rgnexp* e = IPA_System_To_Rgnexp(IPA_Rgn_To_Record(ar_rgn_new(0x14, r, r.lhead)));
        gdimrlulist = gunkrlulist;
        ar_hold(e);
        return e;
    }
    /* lo <= v <= hi as a record without dimensions */
    static ArrayRegion* range_of(void* v, int lo, int hi)
    {
        // The only slot is the variable itself, with no array dimension before it, which is the
        // form the loop systems below use.
        ArrayRegion* r = New_Region(1);
        r->Vars[1] = New_Variable();
        r->Vars[1]->Kind = RV_OBJECT;
        r->Vars[1]->Value = reinterpret_cast<intptr_t>(v);
        // The two inequalities read Coef[0] + Coef[1] * v >= 0. For 1..5 they are v - 1 >= 0 and 5
        // - v >= 0.
        for (int sign : {1, -1}) {
            Region_Constraint* c = New_Constraint(1);
            c->Coef[1] = sign;
            c->Coef[0] = sign > 0 ? -lo : hi;
            Add_Region_Constraint(r, false, c);
        }
        return r;
    }
};

TEST_F(IneqSystemTest, RandomSubstitutionsAgreeWithTheirPoints)
{
    std::mt19937 gen(20270102);
    // Coefficients of zero give bounds that do not name n, negative ones turn the bounds round,
    // and 2 or -2 bring in parity, where a solution over the reals would differ from one over
    // integers.
    std::uniform_int_distribution<int> coef(-2, 2), off(-4, 8), width(0, 3);
    for (int round = 0; round < 40; ++round) {
        /* a(c1*n+d1 : c2*n+d2) after n = p*m + q, or n within m+r .. m+r+w */
        const int c1 = coef(gen), d1 = off(gen), c2 = coef(gen), d2 = off(gen) + 6;
        // Every third round replaces n by a range instead of a value. p to w are drawn in both
        // kinds of round, though each uses only its own part.
        const bool ranged = round % 3 == 2;
        const int p = coef(gen), q = off(gen), r = off(gen), w = width(gen);
        const std::string name = "a(" + std::to_string(c1) + "n+" + std::to_string(d1) + " : " + std::to_string(c2) +
                                 "n+" + std::to_string(d2) + ") with n " +
                                 (ranged ? "in m+" + std::to_string(r) + "..+" + std::to_string(w)
                                         : "= " + std::to_string(p) + "m+" + std::to_string(q));
        rgnexp* e = region(lin(c1, &n, d1), lin(c2, &n, d2));
        ar_listdesc d;
        if (ranged)
            ar_list_append(d, ar_asgn_new(1, &n, nullptr, lin(1, &m, r), lin(1, &m, r + w)));
        else
            ar_list_append(d, ar_asgn_new(0, &n, lin(p, &m, q), nullptr, nullptr));
        reflist* asgns = ar_reflist_new(TASGN, d);
        ArrayRegion* before = static_cast<ArrayRegion*>(e->lconstraints);
        ArrayRegion* after = IPA_System_Subst(before, asgns, nullptr);
        // With linear bounds and values there is no reason to give up, so AR_UNKNOWN fails the
        // round. AR_EMPTY is a valid result, since the random bounds may cross or lie outside
        // 0..20.
        ASSERT_FALSE(AR_Is_Sentinel(after) && after != AR_EMPTY) << name;
        bool exact = after != AR_UNKNOWN;
        for (ArrayRegion* x = AR_Is_Sentinel(after) ? nullptr : after; x; x = x->Next) exact = exact && !x->Approximate;
        /* which value of a range was taken is not known */
        if (after != AR_EMPTY) {
            // A range costs exactness only if a bound depends on n. With c1 and c2 both zero the
            // region is the same for each value, so it stays exact.
            EXPECT_EQ(exact, !ranged || (!c1 && !c2)) << name;
        }
        for (int mv = -3; mv <= 6; ++mv)
            for (int x = 0; x <= 20; ++x) {
                bool want = false;
                // Without a range the loop runs once, for the single value of n. With one, an
                // element is wanted if some n reaches it: for a(n:n+2) and n in 3..4 that is 3..6.
                for (int nv = ranged ? mv + r : p * mv + q; nv <= (ranged ? mv + r + w : p * mv + q); ++nv)
                    want = want || (c1 * nv + d1 <= x && x <= c2 * nv + d2);
                // Equality is required in both directions, also in the ranged rounds: the inexact
                // mark there concerns which value was taken, and the set itself must not be wider
                // than the union over the range.
                ASSERT_EQ(holds(after, x, {{&m, mv}}), want) << name << " at m=" << mv << " x=" << x;
            }
        // At n = 0 the region is d1:d2, so element 0 belongs to it exactly when d1 <= 0 <= d2.
        // This shows that the original still speaks of n before the assignment.
        EXPECT_TRUE(holds(before, 0, {{&n, 0}}) == (d1 <= 0 && 0 <= d2)) << "the operand stays: " << name;
    }
}

TEST_F(IneqSystemTest, RandomLoopExtensionsAgreeWithTheirIterations)
{
    std::mt19937 gen(20270103);
    std::uniform_int_distribution<int> coef(-2, 2), off(0, 10), bound(-2, 8), kk(0, 3);
    for (int round = 0; round < 40; ++round) {
        /* a(c*i+d : c*i+d+w) over lo <= i <= hi, step s, wextk k */
        const int c = coef(gen), dd = off(gen), w = kk(gen), k = kk(gen);
        int lo = bound(gen), hi = bound(gen);
        if (lo > hi) std::swap(lo, hi);
        // Step and mode change at different rates, so four rounds in a row cover both steps with
        // both modes.
        const int s = round % 2 ? 1 : -2;
        const int mode = round % 4 < 2 ? 0 : 1;
        const std::string name = "a(" + std::to_string(c) + "i+" + std::to_string(dd) + " : +" + std::to_string(w) +
                                 ") over " + std::to_string(lo) + ".." + std::to_string(hi) + " step " +
                                 std::to_string(s) + " k " + std::to_string(k) + " mode " + std::to_string(mode);
        rgnexp* e = region(lin(c, &i, dd), lin(c, &i, dd + w));
        biv main{};
        main.lvvar = &i;
        main.lstep = ar_exp_newcnst(s);
        IPA_Info loop{};
        loop.lctlvar = &i;
        loop.wmainbiv = &main;
        loop.lloopsystem = range_of(&i, lo, hi);
        loop.wextk = k;
        loop.wextmode = mode;
        // Works from the fields filled in above, so it comes after them and before
        // IPA_System_Extend, which uses the system it leaves in lextsystem.
        IPA_Make_Loop_Ext_System(&loop);
        ASSERT_FALSE(AR_Is_Sentinel(static_cast<ArrayRegion*>(loop.lextsystem))) << name;
        ArrayRegion* all = IPA_System_Extend(static_cast<ArrayRegion*>(e->lconstraints), &loop, nullptr);
        ASSERT_NE(all, AR_UNKNOWN) << name;
        // Constant step and loop bounds leave nothing to approximate, so each record must be
        // exact.
        for (ArrayRegion* x = AR_Is_Sentinel(all) ? nullptr : all; x; x = x->Next) EXPECT_FALSE(x->Approximate) << name;
        const int step = k * s;
        auto touched = [&](int iv, int x) { return c * iv + dd <= x && x <= c * iv + dd + w && 0 <= x && x <= 20; };
        for (int x = 0; x <= 20; ++x) {
            if (mode == 0) {
                /* the iterations with k successors still in the loop */
                bool want = false;
                // All integers of lo..hi are tried, also for step -2, because the loop system
                // states only the range and not which values the step reaches. For 1..5 with step
                // 1 and k 2, the iterations that count are 1 to 3.
                for (int iv = lo; iv <= hi; ++iv) {
                    const int later = iv + step;
                    want = want || (lo <= later && later <= hi && touched(iv, x));
                }
                ASSERT_EQ(holds(all, x, {}), want) << name << " x=" << x;
                continue;
            }
            /* at iteration t: the iterations at least k steps before it */
            for (int t = lo - 3; t <= hi + 3; ++t) {
                bool want = false;
                for (int iv = lo; iv <= hi; ++iv) {
                    // For a rising loop this means iv <= t - k*s with t not past hi; for a falling
                    // one iv >= t - k*s with t not below lo. With step -2 and k 1, iteration t
                    // sees those from t + 2 upward. The values of t outside the loop check that
                    // nothing is held there.
                    const bool inside = s > 0 ? t <= hi && t - iv - step >= 0 : t >= lo && iv - t + step >= 0;
                    want = want || (inside && touched(iv, x));
                }
                ASSERT_EQ(holds(all, x, {{&i, t}}), want) << name << " t=" << t << " x=" << x;
            }
        }
        // Releases the extension system and clears the pointer, so that the loop record cannot
        // lead to it again.
        ar_extend_release(&loop);
        EXPECT_EQ(loop.lextsystem, nullptr);
    }
}

TEST_F(IneqSystemTest, LoopsWithoutAnExtensionSystemWiden)
{
    rgnexp* e = region(lin(1, &i, 0), lin(1, &i, 2));
    ArrayRegion* body = static_cast<ArrayRegion*>(e->lconstraints);
    biv main{};
    main.lvvar = &i;
    main.lstep = ar_exp_newcnst(1);
    // A copy of main in which only the step differs; n has no known value, so the distance between
    // iterations is undetermined.
    biv variable = main;
    variable.lstep = ar_exp_newid(1, &n);
    struct Case {
        const char* name;
        biv* induction;
        bool loop_system;
        uint8_t flags;
        bool exact;
        // a(i:i+2) over 1..5 touches 1..7. Where the iteration space cannot be used, only the
        // declared 0..20 remains. The early stop keeps the 1..7 but marks it inexact, as the later
        // iterations may not run.
        Points held;
    } cases[] = {
        {"an undetermined step", &variable, true, 0, false, box(0, 20)},
        {"no main induction variable", nullptr, true, 0, false, box(0, 20)},
        {"no loop system", &main, false, 0, false, box(0, 20)},
        {"a loop that may stop after its first iteration", &main, true, 0x40, false, box(1, 7)},
        {"a loop over 1..5", &main, true, 0, true, box(1, 7)},
    };
    for (const Case& c : cases) {
        IPA_Info loop{};
        loop.lctlvar = &i;
        loop.wmainbiv = c.induction;
        loop.wloopflag = c.flags;
        loop.lloopsystem = c.loop_system ? range_of(&i, 1, 5) : nullptr;
        IPA_Make_Loop_Ext_System(&loop);
        ArrayRegion* all = IPA_System_Extend(body, &loop, nullptr);
        // The widened result is still a system, and the walks below may only be given a real
        // chain.
        ASSERT_FALSE(AR_Is_Sentinel(all)) << c.name;
        bool exact = true;
        for (ArrayRegion* x = all; x; x = x->Next) exact = exact && !x->Approximate;
        EXPECT_EQ(exact, c.exact) << c.name;
        EXPECT_EQ(mentioning(all, &i), 0) << c.name;
        EXPECT_EQ(points(all, 1), c.held) << c.name;
        ar_extend_release(&loop);
    }
    // The two constraints are x >= i and x <= i + 2.
    EXPECT_EQ(mentioning(body, &i), 2) << "the operand stays as it was";
    /* no iteration has three successors in 1..2 */
    IPA_Info short_loop{};
    short_loop.lctlvar = &i;
    short_loop.wmainbiv = &main;
    short_loop.lloopsystem = range_of(&i, 1, 2);
    // Both i and i + 3 would have to lie in 1..2, so the result must be AR_EMPTY itself and not a
    // system without solutions.
    short_loop.wextk = 3;
    IPA_Make_Loop_Ext_System(&short_loop);
    EXPECT_EQ(IPA_System_Extend(body, &short_loop, nullptr), AR_EMPTY);
    /* an iteration space held by an equality is kept as it is, which
     * over-approximates the iterations with successors */
    IPA_Info single{};
    single.lctlvar = &i;
    single.wmainbiv = &main;
    ArrayRegion* three = range_of(&i, 3, 3);
    // The list is freed and the pointer cleared before the equality i - 3 = 0 takes the place of
    // the two inequalities.
    Free_Constraint_List(three->GE);
    three->GE = nullptr;
    Region_Constraint* eq = New_Constraint(1);
    eq->Coef[1] = 1;
    eq->Coef[0] = -3;
    Add_Region_Constraint(three, true, eq);
    single.lloopsystem = three;
    // No iteration really has a successor in a loop over 3 alone. The space is kept all the same,
    // so a(3:5) comes out, marked inexact.
    single.wextk = 1;
    IPA_Make_Loop_Ext_System(&single);
    ArrayRegion* once = IPA_System_Extend(body, &single, nullptr);
    ASSERT_FALSE(AR_Is_Sentinel(once));
    EXPECT_TRUE(once->Approximate);
    EXPECT_EQ(points(once, 1), box(3, 5));
}

TEST_F(IneqSystemTest, SubstitutionMatchesVariablesByMark)
{
    /* n marked (the value after) meets the marked n of the record, the
     * unmarked m a new column: a(n:n) with n' = m + 1 projected is a(m+1) */
    rgnexp* e = region(lin(1, &n, 0), lin(1, &n, 0));
    // The marks are written into the variables, so they go into a copy and not into the system e
    // owns.
    ArrayRegion* s = Copy_Region_List(static_cast<ArrayRegion*>(e->lconstraints));
    for (int32_t k = 1; k <= s->Nvars; ++k)
        if (s->Vars[k]->Kind == RV_OBJECT) s->Vars[k]->Extra = 1;
    // Slot 1 is n after the assignment, slot 2 is m, and the equality below reads n - m - 1 = 0.
    ArrayRegion* t = New_Region(2);
    t->Vars[1] = New_Variable();
    *t->Vars[1] = {RV_OBJECT, reinterpret_cast<intptr_t>(&n), 1};
    t->Vars[2] = New_Variable();
    *t->Vars[2] = {RV_OBJECT, reinterpret_cast<intptr_t>(&m), 0};
    Region_Constraint* eq = New_Constraint(2);
    eq->Coef[1] = 1;
    eq->Coef[2] = -1;
    eq->Coef[0] = -1;
    Add_Region_Constraint(t, true, eq);
    ArrayRegion* joined = Substitute_Regions(s, t);
    ASSERT_FALSE(AR_Is_Sentinel(joined));
    // The marked n of both sides shares one column and only m is added. Had the marks not matched,
    // n would have come in as a second column.
    EXPECT_EQ(joined->Nvars, s->Nvars + 1);
    // The projection removes the marked variable through the equality, which leaves the element at
    // m + 1.
    ArrayRegion* r = IPA_System_Project(joined);
    for (int mv = 0; mv <= 5; ++mv)
        for (int x = 0; x <= 20; ++x) EXPECT_EQ(holds(r, x, {{&m, mv}}), x == mv + 1) << "m=" << mv << " x=" << x;
    EXPECT_EQ(mentioning(r, &n), 0);
    // Unknown on the right makes the result unknown, and empty on either side makes it empty.
    EXPECT_EQ(Substitute_Regions(s, AR_UNKNOWN), AR_UNKNOWN);
    EXPECT_EQ(Substitute_Regions(s, AR_EMPTY), AR_EMPTY);
    EXPECT_EQ(Substitute_Regions(AR_EMPTY, t), AR_EMPTY);
}

/* The pieces of a substitution: which assignments a system takes, the
 * record they make, and the marks that tie a system's variables to the
 * values after the assignments. */
TEST_F(IneqSystemTest, SubstitutionRecordsAndMarks)
{
    /* a(n : n + m) */
    ipa::exp* hi = ar_exp_newbin(T_ADD, 1, ar_exp_newid(1, &n), ar_exp_newid(1, &m));
    ar_exp_normal_inplace(&hi);
    rgnexp* e = region(lin(1, &n, 0), hi);
    ArrayRegion* s = static_cast<ArrayRegion*>(e->lconstraints);
    ar_listdesc d;
    ar_list_append(d, ar_asgn_new(0, &i, ar_exp_newcnst(7), nullptr, nullptr)); /* not named by s */
    ar_list_append(d, ar_asgn_new(0, &n, lin(1, &i, 1), nullptr, nullptr));
    ar_list_append(d, ar_asgn_new(0, &n, ar_exp_newcnst(5), nullptr, nullptr)); /* n's second */
    ar_list_append(d, ar_asgn_new(1, &m, nullptr, ar_exp_newcnst(0), ar_exp_newcnst(3)));
    reflist* asgns = ar_reflist_new(TASGN, d);

    // Without a real system or without assignments there is nothing to select, and the chain is
    // null.
    EXPECT_EQ(IPA_Select_Asgns_For_System(AR_UNKNOWN, asgns), nullptr);
    EXPECT_EQ(IPA_Select_Asgns_For_System(s, nullptr), nullptr);
    ar_cell* chain = IPA_Select_Asgns_For_System(s, asgns);
    std::vector<void*> chosen;
    for (ar_cell* c = chain; c; c = c->next) chosen.push_back(static_cast<asgn*>(c->elem)->lvvar);
    // The assignment to i is dropped because s does not name i, and n appears once though it is
    // assigned twice.
    EXPECT_EQ(chosen, (std::vector<void*>{&n, &m}));
    // The sum i + 1 is recognised by its normalised tcode; the second assignment was the constant
    // 5.
    EXPECT_EQ(static_cast<asgn*>(chain->elem)->lvalue->tcode, T_ADDN) << "the first assignment of n is the one kept";

    // The flag starts true and is cleared for a range, so the inexactness travels beside the
    // record and not in it.
    bool exact = true;
    ArrayRegion* t = IPA_Asgns_To_Record(chain, exact);
    ASSERT_FALSE(AR_Is_Sentinel(t));
    EXPECT_FALSE(exact) << "a range of values";
    EXPECT_EQ(t->Approximate, 0) << "the record itself is never inexact";
    // Finds the column of an object with the given mark. Columns start at 1, so 0 can stand for
    // absent.
    auto slot = [](const ArrayRegion* r, void* v, int32_t mark) {
        for (int32_t k = 1; k <= r->Nvars; ++k)
            if (r->Vars[k]->Kind == RV_OBJECT && r->Vars[k]->Value == reinterpret_cast<intptr_t>(v) &&
                r->Vars[k]->Extra == mark)
                return k;
        return 0;
    };
    // Assigned variables stand for their values afterwards and carry mark 1; i, read on the
    // right-hand side, is a value from before and stays unmarked.
    const int32_t n_after = slot(t, &n, 1), m_after = slot(t, &m, 1), i_before = slot(t, &i, 0);
    ASSERT_TRUE(n_after && m_after && i_before);
    EXPECT_EQ(slot(t, &n, 0), 0);
    // The single equality is n' - i - 1 = 0 with n' marked. The range of m gives no equality but
    // the two inequalities counted below.
    ASSERT_TRUE(t->EQ && !t->EQ->Next);
    EXPECT_EQ(t->EQ->Coef[n_after], 1);
    EXPECT_EQ(t->EQ->Coef[i_before], -1);
    EXPECT_EQ(t->EQ->Coef[0], -1);
    int bounds_on_m = 0;
    for (Region_Constraint* c = t->GE; c; c = c->Next) bounds_on_m += c->Coef[m_after] != 0;
    EXPECT_EQ(bounds_on_m, 2);

    /* the marks: n and m of the system meet the record's values after */
    ArrayRegion* marked = Copy_Region_List(s);
    IPA_System_Protect_Assigned(marked, t);
    EXPECT_NE(slot(marked, &n, 1), 0);
    EXPECT_NE(slot(marked, &m, 1), 0);
    // The join has to happen while the marks are set; they are cleared right after it so that the
    // copy can be used for the next check.
    ArrayRegion* joined = Substitute_Regions(marked, t);
    IPA_System_Unprotect_All(marked);
    EXPECT_EQ(slot(marked, &n, 1) + slot(marked, &m, 1), 0);
    IPA_System_Protect_Var(marked, &m);
    EXPECT_EQ(slot(marked, &n, 1), 0);
    const int32_t m_slot = slot(marked, &m, 1);
    ASSERT_NE(m_slot, 0);
    const int16_t before = marked->Nvars;
    // The marked m gets an unmarked partner in a new last column, while the unmarked n gets none.
    // One mark therefore means one more variable.
    IPA_System_Add_Twins(marked);
    EXPECT_EQ(marked->Nvars, before + 1);
    EXPECT_GT(slot(marked, &m, 0), m_slot) << "an unmarked twin of m";
    EXPECT_EQ(slot(marked, &n, 1), 0);
    // joined is used again below, so it may not depend on the copy freed here.
    Free_Region_List(marked);

    /* a(i+1 : i+1+m') for m' in 0..3, m' projected away */
    ArrayRegion* r = IPA_System_Project(joined);
    // For i = 2 the lower bound is 3 and the upper one 3 + m', at most 6, so 3..6 is held.
    for (int iv = 0; iv <= 4; ++iv)
        for (int x = 0; x <= 20; ++x)
            EXPECT_EQ(holds(r, x, {{&i, iv}}), x >= iv + 1 && x <= iv + 4) << "i=" << iv << " x=" << x;
    /* the same with i modified: nothing is left of what names i */
    ar_listdesc v;
    ar_list_append(v, &i);
    // Widening drops the constraints that name i and marks the result inexact. joined is projected
    // again below and must not be changed by this call.
    ArrayRegion* w = IPA_Project_And_Widen(joined, ar_reflist_new(TOTHER, v));
    EXPECT_EQ(mentioning(w, &i), 0);
    ASSERT_FALSE(AR_Is_Sentinel(w));
    EXPECT_TRUE(w->Approximate);
    ArrayRegion* plain = IPA_Project_And_Widen(joined, nullptr);
    ASSERT_FALSE(AR_Is_Sentinel(plain));
    EXPECT_FALSE(plain->Approximate);
    EXPECT_NE(mentioning(plain, &i), 0);
    // The selected chain has cells of its own, which the caller gives back.
    ar_list_free(chain);
}

TEST_F(IneqSystemTest, ShapeRelationsThatCannotBeTold)
{
    auto list = [](std::initializer_list<rlu*> rs) {
        ar_listdesc d;
        for (rlu* r : rs) ar_list_append(d, r);
        return d.lhead;
    };
    auto b = [](ipa::exp* lo, ipa::exp* hi) { return ar_rlu_new(0x10, lo, hi); };
    // q is the shape of the second array, (1:5, 1:10), and p that of the first, (0:9, 0:9). Outer
    // dimensions come first in the lists.
    ar_cell* q = list({b(lin(0, nullptr, 1), lin(0, nullptr, 5)), b(lin(0, nullptr, 1), lin(0, nullptr, 10))});
    ar_cell* p = list({b(lin(0, nullptr, 0), lin(0, nullptr, 9)), b(lin(0, nullptr, 0), lin(0, nullptr, 9))});
    struct Case {
        const char* name;
        int np, nq;
        ar_cell *pb, *qb;
        bool unknown, exact;
    } cases[] = {
        {"constant shapes", 2, 2, p, q, false, true},
        {"an inner extent of n", 2, 2, list({b(lin(0, nullptr, 0), lin(0, nullptr, 9)), b(lin(0, nullptr, 0), lin(1, &n, 0))}),
         q, true, false},
        {"a lower bound of n on the second array", 2, 2, p,
         list({b(lin(1, &n, 0), lin(0, nullptr, 5)), b(lin(0, nullptr, 1), lin(0, nullptr, 10))}), true, false},
        {"an open outer bound", 2, 2, list({b(lin(0, nullptr, 0), nullptr), b(lin(0, nullptr, 0), lin(0, nullptr, 9))}), q,
         false, false},
    };
    for (const Case& c : cases) {
        // An element's offset needs the lower bounds and the inner extents, so a variable there
        // makes the relation unknown. The outer extent does not enter the offset, so an open one
        // still gives a relation, though an inexact one.
        ArrayRegion* r = IPA_Shape_Relation(c.np, c.nq, c.pb, c.qb, nullptr);
        EXPECT_EQ(r == AR_UNKNOWN, c.unknown) << c.name;
        if (!AR_Is_Sentinel(r)) {
            EXPECT_EQ(!r->Approximate, c.exact) << c.name;
        }
    }
    /* the callers count the bounds they pass: another length is a fault */
    EXPECT_DEATH(IPA_Shape_Relation(3, 2, p, q, nullptr), ::testing::HasSubstr(cp932("リストの長さがおかしい")));
    EXPECT_DEATH(IPA_Shape_Relation(2, 1, p, q, nullptr), ::testing::HasSubstr(cp932("リストの長さがおかしい")));
    /* f(2:3, 4:5) of f(1:5, 1:10) over a(0:9, 0:9) from its first element */
    rgnexp* e = nullptr;
    {
        ar_listdesc r;
        ar_list_append(r, ar_rlu_new(0x10, lin(0, nullptr, 2), lin(0, nullptr, 3)));
        ar_list_append(r, ar_rlu_new(0x10, lin(0, nullptr, 4), lin(0, nullptr, 5)));
        gdimrlulist = q;
        e = IPA_System_To_Rgnexp(IPA_Rgn_To_Record(ar_rgn_new(0x14, r, r.lhead)));
        gdimrlulist = gunkrlulist;
    }
    ArrayRegion* on_a = IPA_Map_Through_Shape(static_cast<ArrayRegion*>(e->lconstraints), 2, 2, p, q, nullptr);
    ASSERT_FALSE(AR_Is_Sentinel(on_a));
    // The last dimension runs fastest: f(2,4) lies (2-1)*10 + (4-1) = 13 elements from the start,
    // which is a(1,3), and f(3,5) lies at 24, which is a(2,4).
    EXPECT_EQ(points(on_a, 2), (Points{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
}

/* The set operations combine a member in the inequality form with the
 * other set's member of the same array (in either order) through the
 * systems: the form has no region list, which the list algebra alone
 * would read as empty. */
TEST_F(IneqRegionTest, SetOperationsCombineInequalityMembers)
{
    IP_Object a{};
    IPA_New_Object_Info(&a, nullptr);
    // The same kind of region as the list operand, sent through a system so that it arrives in the
    // inequality form.
    rgnexp* ineq = IPA_System_To_Rgnexp(IPA_Rgnexp_To_System(R("(0:7)")));
    rgnexp* list = R("(3:4)");
    // Both expressions are used by all cases, so they are held against being released together
    // with a set.
    ar_hold(ineq);
    ar_hold(list);
    auto set = [&](rgnexp* e) {
        rgnwid* w = ar_rgnwid_new(e->wflags, &a, e);
        return ar_rgnset_new1(w);
    };
    struct Case {
        const char* name;
        rgnset* (*op)(rgnset*, rgnset*);
        // Both orders are tried because either operand may be the one without a region list. The
        // difference also depends on the order: (3:4) minus (0:7) is empty.
        bool ineq_first;
        Points expected;
    } cases[] = {
        {"union", ar_adds, true, box(0, 7)},
        {"union, list first", ar_adds, false, box(0, 7)},
        {"intersection", ar_mults, true, box(3, 4)},
        {"intersection, list first", ar_mults, false, box(3, 4)},
        {"difference", ar_diffs, true, minus(box(0, 7), box(3, 4))},
        {"difference, list first", ar_diffs, false, {}},
    };
    for (const Case& c : cases) {
        rgnset* x = set(c.ineq_first ? ineq : list);
        rgnset* y = set(c.ineq_first ? list : ineq);
        ar_hold(x);
        ar_hold(y);
        rgnset* r = c.op(x, y);
        ar_hold(r);
        Points got;
        // A result without members leaves got empty, which is what the difference with the list
        // first expects.
        if (r->lrgnwidlist) {
            // Both operands describe the same array, so the first member is the one to look at.
            rgnexp* e = static_cast<rgnwid*>(r->lrgnwidlist->elem)->lrgnexp;
            ArrayRegion* s = IPA_Rgnexp_To_System(e);
            got = points(s, 1);
            // For a list the conversion built a new system, which is freed here. In the inequality
            // form the system belongs to the expression and must be left to it.
            if (!(e->wflags & RGNEXP_INEQ)) Free_Region_List(s);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

} // namespace
