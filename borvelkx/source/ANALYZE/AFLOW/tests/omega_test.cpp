// The Omega test: normalisation and keys of single constraints, the column
// operations, and the solver's answers on problems decided by hand,
// including the limits that make it give up with an approximate "yes".
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/omega.h"

namespace {

// Each test gets a freshly initialised solver with its dump stream off. Problems are built from
// rows of integers, the constant in column 0, so expected results can be compared column by
// column.
struct OmegaTest : ::testing::Test {
    void SetUp() override
    {
        AFLOW_Dump_Stream = nullptr;
        Init_Omega_Test();
    }
    void TearDown() override { Term_Omega_Test(); }

    /* rows: constant first, then the coefficients of variables 1..n */
    static Omega_Constraint* add(Omega_Problem* p, int32_t kind, std::vector<int32_t> row)
    {
        // The coefficients are filled in before the constraint is pushed. The pointer handed back
        // lets a test normalise that one constraint while it belongs to the problem.
        Omega_Constraint* c = New_Omega_Constraint(p, kind);
        for (size_t k = 0; k < row.size(); ++k)
            c->Coef[k] = row[k];
        Omega_Push_Constraint(p, c);
        return c;
    }
    // There are n variables, of which the first k are protected. Equalities are pushed before
    // inequalities.
    static Omega_Problem* problem(int32_t n, int32_t k, std::vector<std::vector<int32_t>> eqs,
                                  std::vector<std::vector<int32_t>> ges)
    {
        Omega_Problem* p = Create_Omega_Problem(n, k);
        for (auto& r : eqs)
            add(p, OMEGA_EQ, r);
        for (auto& r : ges)
            add(p, OMEGA_GE, r);
        return p;
    }
    // The dump serves as a snapshot of a problem, to show that a call left it alone. As with any
    // memory stream, the text is complete only after the close.
    static std::string printed(const Omega_Problem* p)
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* s = open_memstream(&text, &size);
        Print_Omega_Problem(s, p);
        std::fclose(s);
        std::string r(text, size);
        std::free(text);
        return r;
    }
};

TEST_F(OmegaTest, SingleConstraintsNormalise)
{
    Omega_Problem* p = Create_Omega_Problem(2, 2);
    struct {
        std::vector<int32_t> row;
        std::vector<int32_t> normalised;
    } ge_cases[] = {
        { { 3, 2, 4 }, { 1, 1, 2 } },   /* 2x + 4y + 3 >= 0: x + 2y + 1 >= 0 */
        { { -3, 2, 4 }, { -2, 1, 2 } }, /* 2x + 4y - 3 >= 0: x + 2y - 2 >= 0 */
        { { 7, -3, 0 }, { 2, -1, 0 } }, /* floor(7/3) */
    };
    // The variable coefficients are divided by their common divisor and the constant is rounded
    // down. For -3 with divisor 2 that gives -2; truncating to -1 would admit x + 2y = 1, where 2x
    // + 4y is only 2 and misses the required 3.
    for (auto& c : ge_cases) {
        Omega_Constraint* g = add(p, OMEGA_GE, c.row);
        int32_t contradiction = 0, tautology = 0;
        Normalize_GE(g, p, &contradiction, &tautology);
        EXPECT_EQ(contradiction + tautology, 0);
        for (size_t k = 0; k < c.normalised.size(); ++k)
            EXPECT_EQ(g->Coef[k], c.normalised[k]) << c.row[0] << " column " << k;
        EXPECT_TRUE(Omega_Has(g, OMEGA_N) && Omega_Has(g, OMEGA_V));
    }
    int32_t contradiction = 0, tautology = 0;
    // With no variable left the constant decides: -1 >= 0 can't hold, while 0 >= 0 says nothing.
    Normalize_GE(add(p, OMEGA_GE, { -1, 0, 0 }), p, &contradiction, &tautology);
    EXPECT_EQ(contradiction, 1);
    Normalize_GE(add(p, OMEGA_GE, { 0, 0, 0 }), p, &contradiction, &tautology);
    EXPECT_EQ(tautology, 1);

    int32_t bad = 0;
    // 2x + 4y = -3 has an even left side and an odd right side, so no integers satisfy it.
    Normalize_EQ(add(p, OMEGA_EQ, { 3, 2, 4 }), p, &bad);
    EXPECT_EQ(bad, 1);
    // Taken before the push, so the count has to rise by one and fall back when the empty equality
    // is removed.
    const int16_t eqs = p->num_eq;
    Normalize_EQ(add(p, OMEGA_EQ, { 0, 0, 0 }), p, &bad);
    // bad was still 1 from the equality before, so the call must write its result even when there
    // is no contradiction.
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(p->num_eq, eqs); /* 0 == 0 left the list */
}

TEST_F(OmegaTest, ParallelConstraintsShareKeys)
{
    Omega_Problem* p = Create_Omega_Problem(2, 2);
    // The key exists only once the constraint is normalised; the two result flags don't matter
    // here.
    auto key = [&](std::vector<int32_t> row) {
        Omega_Constraint* c = add(p, OMEGA_GE, row);
        int32_t a = 0, b = 0;
        Normalize_GE(c, p, &a, &b);
        return c->Key;
    };
    const int16_t k = key({ 0, 1, 2 });
    // The key depends on the variable coefficients and not on the constant. Opposite directions
    // get opposite keys, so x + 2y >= 0 and -x - 2y + 5 >= 0 can be recognised as the two sides of
    // one band.
    EXPECT_EQ(key({ 5, -1, -2 }), -k);
    EXPECT_EQ(key({ -7, 1, 2 }), k);
    EXPECT_NE(key({ 0, 2, 1 }), k);
    /* a normalised, keyed constraint prints its flags and key */
    Omega_Constraint* c = add(p, OMEGA_GE, { 3, 2, -1 });
    int32_t a = 0, b = 0;
    Normalize_GE(c, p, &a, &b);
    EXPECT_NE(printed(p).find(">= 0\tN \tC V"), std::string::npos);
}

TEST_F(OmegaTest, ProblemsAndColumns)
{
    Omega_Problem* full = Create_Omega_Problem(50, 50);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->Col_To_Var[50], 50);
    // 50 variables is the largest problem that can be created; one more yields null, not a
    // truncated problem.
    EXPECT_EQ(Create_Omega_Problem(51, 0), nullptr);
    // These 32767 calls use up the names before -32768, the lowest 16-bit value. After it the
    // numbering starts again at -1. The count comes out only with a counter fresh from SetUp.
    for (int i = 1; i < 32768; ++i)
        New_Wildcard_Var();
    EXPECT_EQ(New_Wildcard_Var(), -32768);
    EXPECT_EQ(New_Wildcard_Var(), -1);

    Omega_Problem* p = problem(3, 3, {}, { { 0, 1, 0, 0 }, { 9, 0, -1, 0 } });
    // Variable 3 gives up its protection: the protected range shrinks to 2 and no column maps to
    // that name any more.
    Unprotect_Column(p, 3);
    EXPECT_EQ(p->max_protected_var, 2);
    for (int c = 0; c <= p->num_col; ++c)
        EXPECT_NE(p->Col_To_Var[c], 3);
    int32_t lo = 0, hi = 0, coupled = 0;
    Get_Protected_Column_Bounds(p, 1, &lo, &hi, &coupled);
    EXPECT_EQ(lo, 0);
    // x has a lower bound only, so the upper one is reported as the infinity marker.
    EXPECT_EQ(hi, DEP_Distance_Plus_Infinity);
    Get_Protected_Column_Bounds(p, 2, &lo, &hi, &coupled);
    EXPECT_EQ(hi, 9);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // A sign argument of 3 is refused by ending the process with code 11, not by a return value.
    EXPECT_EXIT(Add_Sign_Constraint(p, 1, 3), ::testing::ExitedWithCode(11), "");
}

TEST_F(OmegaTest, SolverAnswers)
{
    // The answers can be checked by hand. 3x + 5y = 1 has x = 2, y = -1 although neither
    // coefficient is 1. 2x + 2y = 3z + 1 has x = y = z = 1. For 1 <= 3x - 3y <= 2, rounding gives
    // x - y >= 1 and x - y <= 0. 3x + 5y = 2 is solved by x = -1, y = 1, so there it is the sign
    // conditions that rule out a solution.
    struct {
        const char* name;
        int32_t n, k;
        std::vector<std::vector<int32_t>> eqs, ges;
        int answer;
    } cases[] = {
        { "2x = 2y + 1", 2, 0, { { -1, 2, -2 } }, {}, 0 },
        { "3x + 5y = 1 (mod-hat step)", 2, 0, { { -1, 3, 5 } }, {}, 1 },
        { "x in 0..5, y >= x only", 2, 1, {}, { { 0, 1, 0 }, { 5, -1, 0 }, { 0, -1, 1 } }, 1 },
        { "x >= 5, x <= 4", 1, 1, {}, { { -5, 1 }, { 4, -1 } }, 0 },
        { "x >= 5, x <= 5", 1, 1, {}, { { -5, 1 }, { 5, -1 } }, 1 },
        { "2x + 2y = 3z + 1 in a box", 3, 0, { { -1, 2, 2, -3 } },
          { { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 }, { 3, -1, 0, 0 }, { 3, 0, -1, 0 }, { 3, 0, 0, -1 } }, 1 },
        /* 3 <= 2x <= 3: a real solution, no integer one (the dark shadow and
         * the splinters decide) */
        { "3 <= 2x + 2y <= 3", 2, 0, {}, { { -3, 2, 2 }, { 3, -2, -2 } }, 0 },
        { "1 <= 3x - 3y <= 2", 2, 0, {}, { { -1, 3, -3 }, { 2, -3, 3 } }, 0 },
        { "2 <= 3x + 5y <= 2 with x, y >= 0", 2, 0, {}, { { -2, 3, 5 }, { 2, -3, -5 }, { 0, 1, 0 }, { 0, 0, 1 } }, 0 },
    };
    for (auto& c : cases) {
        Omega_Problem* p = problem(c.n, c.k, c.eqs, c.ges);
        const std::string before = printed(p);
        EXPECT_EQ(Problem_Has_Solution(p), c.answer) << c.name;
        // The answer must have been decided, not given because a limit was reached.
        EXPECT_EQ(Omega_Answer_Is_Approximate(), 0) << c.name;
        EXPECT_EQ(printed(p), before) << c.name << ": the argument stays as it was";
        Free_Omega_Problem(p);
    }
}

TEST_F(OmegaTest, SimplificationKeepsTheProtectedVariables)
{
    /* x >= 5 and x <= 5 become the equality x = 5 */
    Omega_Problem* p = problem(1, 1, {}, { { -5, 1 }, { 5, -1 } });
    int32_t result = 0;
    Simplify_Problem(p, &result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(p->num_eq, 1);
    EXPECT_EQ(p->num_ge, 0);
    // Simplifying may move columns, so the variable is looked up again. Column 0 holds the
    // constant, hence a valid column is above 0.
    const int32_t col = p->Var_To_Col[1];
    ASSERT_GT(col, 0);
    int32_t lo = 0, hi = 0, coupled = 0;
    Get_Protected_Column_Bounds(p, col, &lo, &hi, &coupled);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 5);

    /* the distance of y = x + 2 with x unprotected: y is 2 more than some x */
    Omega_Problem* q = problem(2, 1, { { -2, 1, -1 } }, { { 0, 0, 1 }, { 9, 0, -1 } });
    // Variable 1 equals variable 2 plus 2, and variable 2 runs from 0 to 9. Eliminating the
    // unprotected one must carry its bounds over, which gives 2 to 11.
    Simplify_Problem(q, &result);
    ASSERT_EQ(result, 1);
    Get_Protected_Column_Bounds(q, q->Var_To_Col[1], &lo, &hi, &coupled);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 11);
}

TEST_F(OmegaTest, LimitsGiveUpWithAnApproximateYes)
{
    /* Fourier-Motzkin products beyond 32 bits: "unknown", never "none" */
    Omega_Problem* big =
        problem(3, 0, {}, { { -1, 70000, 70001, 0 }, { 0, -70001, 0, 70000 }, { -1, 0, -70000, -70001 } });
    // A product such as 70000 * 70001 is about 4.9e9, past the signed 32-bit limit of 2147483647.
    EXPECT_EQ(Problem_Has_Solution(big), 1);
    // The answer 1 looks the same whether proved or assumed; only this query tells them apart.
    EXPECT_EQ(Omega_Answer_Is_Approximate(), 1);
    Free_Omega_Problem(big);

    /* coefficients at the ends of the 32-bit range do not trap */
    Omega_Problem* edge = problem(2, 0, { { INT_MIN, -1, INT_MIN } }, { { INT_MAX, INT_MIN, -1 } });
    (void)Problem_Has_Solution(edge);
    // Getting here is the whole check, and the answer is discarded. INT_MIN has no positive
    // counterpart in 32 bits, so a plain negation or absolute value of it would overflow.
    Free_Omega_Problem(edge);
}

TEST_F(OmegaTest, ReadingRefusesOversizedAndBrokenInput)
{
    // The input gives the variable and protected counts, then the numbers of equalities and
    // inequalities, then the rows. The refused texts have 51 variables, more protected variables
    // than variables, a last row short of a coefficient, and nothing at all.
    struct {
        const char* text;
        bool read;
    } cases[] = {
        { "% comment\n1 1\n0 2\n-5 1\n4 -1\n", true },
        { "51 1\n0 0\n", false },
        { "2 3\n0 0\n", false },
        { "1 1\n0 2\n-5 1\n4\n", false },
        { "", false },
    };
    for (auto& c : cases) {
        // The terminating zero is counted in, so even the empty text gives a stream of one byte;
        // some libraries refuse a size of zero.
        FILE* in = fmemopen(const_cast<char*>(c.text), std::char_traits<char>::length(c.text) + 1, "r");
        // Comment lines and counts are echoed to standard output while refusals go to standard
        // error, so both are captured, and released before any expectation reports.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Omega_Problem* p = Read_Omega_Problem(in);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        std::fclose(in);
        EXPECT_EQ(p != nullptr, c.read) << c.text;
        if (!c.read)
            EXPECT_NE(err.find("Omega test:"), std::string::npos) << c.text;
        else {
            EXPECT_NE(out.find("% comment\n"), std::string::npos);
            EXPECT_NE(out.find("num_eq = 0,\tnum_ge = 2\n"), std::string::npos);
            EXPECT_EQ(p->num_ge, 2);
        }
        // Refused input reaches this call with p null, so Free_Omega_Problem has to accept null.
        Free_Omega_Problem(p);
    }
}

} // namespace

namespace {

/* Small problems inside a box, drawn from a fixed seed, against the answer
 * of trying every point of the box.  "No solution" must never be wrong; a
 * "yes" may be: the dark shadow of an inexact elimination is checked on its
 * real shadow only, and a call that gives up says "yes" too. */
TEST_F(OmegaTest, AgreesWithEveryPointOfABox)
{
    // The unsigned arithmetic wraps by definition, so every run draws the same problems and a
    // failing round can be repeated by its number. Adding or reordering draws changes all later
    // problems.
    uint32_t seed = 12345;
    auto next = [&](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods. Both ends are included: next(-9, 9) picks one of 19 values.
        return lo + (int32_t)((seed >> 16) % (uint32_t)(hi - lo + 1));
    };
    const int rounds = 3000;
    int agree = 0;
    for (int round = 0; round < rounds; ++round) {
        const int32_t n = next(2, 3);
        std::vector<std::vector<int32_t>> eqs, ges;
        // The box is also part of the problem given to the solver. Without these rows a solution
        // outside -4..4 would make a correct "yes" look wrong.
        for (int32_t v = 1; v <= n; ++v) {
            std::vector<int32_t> lo(n + 1, 0), hi(n + 1, 0);
            lo[0] = 4;
            lo[v] = 1; /* x >= -4 */
            hi[0] = 4;
            hi[v] = -1; /* x <= 4 */
            ges.push_back(lo);
            ges.push_back(hi);
        }
        // One to three random rows are added, and about a quarter of them become equalities.
        const int32_t rows = next(1, 3);
        for (int32_t r = 0; r < rows; ++r) {
            std::vector<int32_t> row(n + 1);
            for (auto& c : row)
                c = next(-9, 9);
            (next(0, 3) == 0 ? eqs : ges).push_back(row);
        }
        int brute = 0;
        // x[0] stays unused so that indices match the columns. With two variables the third loop
        // runs once with x[3] = 0, so 81 points are tried, or 729 with three variables.
        int32_t x[4] = { 0, 0, 0, 0 };
        for (x[1] = -4; x[1] <= 4 && !brute; ++x[1])
            for (x[2] = -4; x[2] <= 4 && !brute; ++x[2])
                for (x[3] = (n == 3 ? -4 : 0); x[3] <= (n == 3 ? 4 : 0) && !brute; ++x[3]) {
                    bool ok = true;
                    for (auto& e : eqs) {
                        int64_t s = e[0];
                        for (int32_t v = 1; v <= n; ++v)
                            s += (int64_t)e[v] * x[v];
                        ok &= s == 0;
                    }
                    for (auto& g : ges) {
                        int64_t s = g[0];
                        for (int32_t v = 1; v <= n; ++v)
                            s += (int64_t)g[v] * x[v];
                        ok &= s >= 0;
                    }
                    // The first point that satisfies every row ends all three loops through their
                    // conditions.
                    brute = ok;
                }
        Omega_Problem* p = problem(n, 0, eqs, ges);
        const int answer = Problem_Has_Solution(p);
        if (!answer) {
            EXPECT_EQ(brute, 0) << "round " << round << ": a false \"no solution\"";
        }
        agree += answer == brute;
        Free_Omega_Problem(p);
    }
    // More than 2970 of the 3000 rounds must agree, leaving room for at most 29 inexact "yes"
    // answers. The check inside the loop alone would also pass for a solver that says "yes" to
    // everything.
    EXPECT_GT(agree, rounds * 99 / 100);
}

} // namespace
