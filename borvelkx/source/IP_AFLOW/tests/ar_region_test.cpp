// The region algebra: comparison of ranges, normalisation of expressions and
// regions, the constant-difference test, union, intersection and difference,
// and the region-operation test read from a stream.  Expressions and regions
// are written in the test reader's syntax; identifiers are packed names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/tests/ar_test_support.h"
#include "MEM/mem_mgr.h"

using namespace ipa;

namespace {

// Feeds the input to ar_rgnexp_test_on through memory streams and returns what it printed. Text
// sent to the error stream replaces the contents of errors, so a string reused over several calls
// holds only the last run's messages.
std::string run_test(const std::string& input, std::string* errors = nullptr)
{
    FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    char* etext = nullptr;
    size_t esize = 0;
    FILE* err = open_memstream(&etext, &esize);
    ar_rgnexp_test_on(in, out, err);
    // The streams must be closed before the buffers are read: open_memstream brings text, size and
    // their error counterparts up to date only on a flush or close. The buffers then belong to the
    // caller, hence the two free calls below.
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    std::string r(text, size);
    if (errors) *errors = std::string(etext, esize);
    std::free(text);
    std::free(etext);
    return r;
}

/* the text between a title line and the next blank line of the test's output */
std::string section(const std::string& out, const std::string& title, size_t from = 0)
{
    size_t p = out.find(title, from);
    // A missing title comes back as a marker naming it, so the caller's comparison fails with the
    // title in the message instead of passing as an empty result.
    if (p == std::string::npos) return "<missing " + title + ">";
    p += title.size();
    // An empty section has its blank line right here. The search below looks for two newlines in a
    // row and could run on into the next section's text.
    if (out.compare(p, 1, "\n") == 0) return "";
    size_t e = out.find("\n\n", p);
    // The e - p + 1 keeps the newline that ends the last line, which is why the expected strings
    // end in one. Without a blank line the rest of the output is taken.
    return out.substr(p, e == std::string::npos ? std::string::npos : e - p + 1);
}

// Runs each test in a memory section of its own, with the global switches and declared bounds set
// afresh. The helpers turn reader syntax into objects: E for expressions, G for regions, L for the
// range of a one-dimensional region.
struct RegionAlgebraTest : ::testing::Test {
    MemSection* section = nullptr;
    FILE* null_out = nullptr;
    void SetUp() override
    {
        ar_test_start(&section, "test_section");
        ar_use_ipd_names = 0;
        ar_sw_factorize = 0;
        dim = ar_rlu_new(0x1A8, ar_exp_newcnst(1), nullptr);
        ar_hold(dim);
        ar_listdesc d;
        // All nine dimensions share the one range, from 1 with no upper bound. Nine is also the
        // most dimensions the reader accepts.
        for (int i = 0; i < 9; ++i) ar_list_append(d, dim);
        gdimrlu = dim;
        gdimrlulist = d.lhead;
    }
    void TearDown() override
    {
        // The region package is shut down while its section still exists; the section goes last.
        ar_term();
        DeleteMemSection(section);
    }
    rlu* dim = nullptr;

    // ASSERT_EQ can be used only in a function returning void, so the result is fetched afterwards
    // through the ar_parsed_ functions. A failed assertion leaves parse alone, not the test that
    // called it.
    void parse(const std::string& line)
    {
        text_ = line + "\n";
        FILE* in = fmemopen(text_.data(), text_.size(), "r");
        ar_parser_open(in, stderr);
        ASSERT_EQ(yyparse(), 0) << line;
        std::fclose(in);
    }
    exp* E(const std::string& text)
    {
        parse(text);
        return ar_parsed_exp();
    }
    exp* raw(const std::string& text)
    {
        /* the expression as read, before normalisation: the line form
         * normalises, so read it as one dimension's bound of a region */
        parse("@(" + text + ")");
        return ar_parsed_rgn() ? static_cast<rlu*>(ar_parsed_rgn()->lsmall->elem)->llower : nullptr;
    }
    rgn* G(const std::string& text)
    {
        // The leading @ selects the reader's region form; a line without it is read as an
        // expression.
        parse("@" + text);
        return ar_parsed_rgn();
    }
    rlu* L(const std::string& text) { return static_cast<rlu*>(G("(" + text + ")")->llarge->elem); }
    static std::string print(exp* e)
    {
        return ar_captured([e] { ar_exp_print_infix(e); });
    }

private:
    std::string text_;
};

TEST_F(RegionAlgebraTest, RangeComparisons)
{
    // The code describes the first range relative to the second: GREATER means it contains the
    // second, LESS that it lies within it. 1:10 and 10:20 share only 10 and overlap; 1:n and 1:m
    // overlap because nothing is known of n against m.
    struct Case {
        const char *a, *b;
        int code;
    } cases[] = {
        {"1:10", "11:20", CMP_NO_OVERLAP}, {"1:10", "10:20", CMP_OVERLAP}, {"1:10", "3:8", CMP_GREATER},
        {"3:8", "1:10", CMP_LESS},         {"1:10", "1:12", CMP_LESS},     {"1:n", "1:m", CMP_OVERLAP},
        {"5", "5:n", CMP_LESS},            {"5:n", "5", CMP_GREATER},      {"1:10", "1:10", CMP_EQUAL},
    };
    for (const Case& c : cases) EXPECT_EQ(ar_rlu_comp(L(c.a), L(c.b)), c.code) << c.a << " vs " << c.b;
    // Compared again because ar_rlucmp describes the latest comparison, and the loop ended on
    // another pair. hl_diff is the first upper bound less the second lower bound, 10 - 11 = -1.
    EXPECT_EQ(ar_rlu_comp(L("1:10"), L("11:20")), CMP_NO_OVERLAP);
    EXPECT_EQ(ar_rlucmp.hl_known, 1);
    EXPECT_EQ(ar_rlucmp.hl_diff, -1);
    EXPECT_EQ(ar_rlu_comp(gunkrlu, L("2:10")), CMP_GREATER);
    EXPECT_EQ(ar_rlucmp.ll_diff, -99);
    EXPECT_EQ(ar_rlucmp.hh_diff, 99);
    // Emptiness is decided before equality: an empty range does not even equal itself.
    EXPECT_EQ(ar_rlu_comp(gemptyrlu, gemptyrlu), CMP_NO_OVERLAP);
    // Containment must hold in every dimension. Here the first dimensions are equal and 1:5
    // contains 2:4, so the whole is GREATER; in the next line each region is wider in one
    // dimension, which leaves only an overlap.
    EXPECT_EQ(ar_rgn_comp(G("(1:10, 1:5)"), 2, G("(1:10, 2:4)"), 2), CMP_GREATER);
    EXPECT_EQ(ar_rgn_comp(G("(1:10, 1:5)"), 2, G("(2:4, 1:10)"), 2), CMP_OVERLAP);
}

TEST_F(RegionAlgebraTest, ExpressionNormalForms)
{
    // Constants come first and coefficients are folded, so (x+3)*2 gives 6+2*x. Division truncates
    // toward zero: -7/2 is -3 with remainder -1, and 6*x/(4*x) becomes 6/4 = 1. A division by zero
    // is kept as written.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"(x+3)*2", "6+2*x"},
        {"(x+1)*(x-1)", "(-1)+x*x"},
        {"x*2*y", "2*x*y"},
        {"2*i/2", "i"},
        {"6*x/(4*x)", "1"},
        {"mod(7*x,3*x)", "x"},
        {"x*y/(y*z)", "(x/z)"},
        {"7/2", "3"},
        {"-7/2", "(-3)"},
        {"mod(-7,2)", "(-1)"},
        {"max(3,5)", "5"},
        {"min(3,5)", "3"},
        {"max(x+5,x+2)", "5+x"},
        {"min(x+5,x+2)", "2+x"},
        {"max(x+5,x)", "5+x"},
        {"min(j,i)", "MIN(i,j)"},
        {"min(i,j)", "MIN(i,j)"},
        {"x-x", "0"},
        {"i*j-j*i", "0"},
        {"2*(x*y)*z", "2*x*y*z"},
        {"a-x", "a-x"},
        {"x/0", "(x/0)"},
        {"7/0", "(7/0)"},
        {"mod(7,0)", "(7%0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(print(E(c.in)), c.out) << c.in;

    /* unchanged subtrees are the input's own nodes */
    exp* i = raw("i");
    // Built node by node because E would hand back an expression already normalised. (i+1)-1 must
    // reduce to the very node i, not to an equal copy.
    exp* sum = ar_exp_newbin(T_SUB, 1, ar_exp_newbin(T_ADD, 1, i, ar_exp_newcnst(1)), ar_exp_newcnst(1));
    EXPECT_EQ(ar_exp_normal(sum), i);
    EXPECT_EQ(ar_exp_normal(nullptr), nullptr);

    /* a coefficient beyond 32 bits leaves the value undetermined */
    EXPECT_EQ(E("2147483647+1"), nullptr);
    // 65536*65536 is 4294967296, so the coefficient overflows while the factors are being
    // multiplied.
    EXPECT_EQ(E("65536*65536*x"), nullptr);

    // With the switch on, numeric factors stay visible: 4*x+6*y is written with its common factor
    // 2 as 2*2*x+2*3*y. The switch is global, and SetUp clears it again for the next test.
    ar_sw_factorize = 1;
    EXPECT_EQ(print(E("(x+3)*2")), "2*3+2*x");
    EXPECT_EQ(print(E("(4*x+6)/2")), "3+2*x");
    EXPECT_EQ(print(E("4*x+6*y")), "2*2*x+2*3*y");
}

TEST_F(RegionAlgebraTest, LongExpressionsPrintWithinTheBuffer)
{
    std::string sum = "v0";
    // The full sum would take 4889 characters: 3890 for the names and 999 for the plus signs. The
    // text must therefore be cut at the limit checked below, yet still start with the first term.
    for (int i = 1; i < 1000; ++i) sum += "+v" + std::to_string(i);
    std::string text = print(E(sum));
    EXPECT_GT(text.size(), 4000u);
    EXPECT_LE(text.size(), 4086u);
    EXPECT_EQ(text.compare(0, 3, "v0+"), 0);
}

TEST_F(RegionAlgebraTest, LoopRecordDump)
{
    auto dump = [](IPA_Info* info) { return ar_captured([info] { IPA_Info_print(info); }); };
    const std::string hashes(61, '#');
    EXPECT_EQ(dump(nullptr), hashes + "\n## IPA_Info is NULL!\n" + hashes + "\n");
    IPA_Info info{};
    info.wline = 12;
    // The count prints as 1+n because E has already put it in normal form.
    info.wloopcnt = E("n+1");
    std::string text = dump(&info);
    EXPECT_NE(text.find("## IPA_Info of Loop 0 (nestlevel 0)\t (LINE=12)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# wloopcnt : 1+n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# IPA_Region_Info_Of_Entire_Iterations\n NULL RGNINF\n\n\n"), std::string::npos) << text;
}

TEST_F(RegionAlgebraTest, ConstantDifferences)
{
    struct Case {
        const char *a, *b;
        int known;
        int32_t diff;
    } cases[] = {
        {"i+5", "i+2", 1, 3}, {"i+5", "i", 1, 5}, {"i", "j", 0, 0},          {"7", "3", 1, 4},
        {"i+5", "5", 0, 0},   {"2*(i+2)", "2*(i+1)", 1, 2}, {"i+2147483647", "i-5", 0, 0},
    };
    for (const Case& c : cases) {
        exp* a = E(c.a);
        exp* b = E(c.b);
        // The difference is asked for only when the check says it is known. 2*(i+2) less 2*(i+1)
        // is 4 - 2 = 2, while i+5 less 5 leaves i. In the last case i cancels, but 2147483647 + 5
        // does not fit in 32 bits, so the difference counts as unknown.
        EXPECT_EQ(ar_exp_cnstdiff_chk(a, b), c.known) << c.a << " vs " << c.b;
        if (c.known) {
            EXPECT_EQ(ar_exp_cnstdiff(a, b), c.diff) << c.a << " vs " << c.b;
        }
    }
    EXPECT_LT(compare1(E("3"), E("i")), 0);
    EXPECT_GT(compare1(E("2*i"), E("i")), 0);
    EXPECT_EQ(compare1(E("i"), nullptr), 1);
    EXPECT_EQ(compare0(E("2*i"), E("5*i")), 1);
    EXPECT_EQ(compare0(E("i+2"), E("i+3")), 0);
    // Null is an undetermined value, so two nulls count as different.
    EXPECT_NE(exp1_ne_exp2(nullptr, nullptr), 0);
}

TEST_F(RegionAlgebraTest, RangeNormalisationAgainstDeclaredBounds)
{
    rlu* declared = ar_rlu_new(0x1B8, E("0"), E("99"));
    ar_hold(declared);
    // ar_rlu_norm_large takes the declared bounds from this global, not from an argument, so it
    // has to be set before norm is called.
    gdimrlu = declared;
    auto norm = [&](const char* lo, const char* hi) {
        return ar_rlu_norm_large(ar_rlu_new(0, E(lo), E(hi)), nullptr);
    };
    rlu* whole = norm("0-5", "200");
    // -5:200 reaches past 0:99 on both sides, and clipping yields the declared range object
    // itself. 3:200 below is clipped only above, to 3:99.
    EXPECT_EQ(whole, declared);
    EXPECT_EQ(whole->wflags, 0x1B8);
    rlu* upper = norm("3", "200");
    EXPECT_EQ(print(upper->lupper), "99");
    EXPECT_EQ(upper->wflags, 0x10 | 0x100 | 0x8);
    EXPECT_EQ(norm("5", "5")->wflags, 0x10 | 0x8 | 0x40);
    // The lower bound exceeds the upper by the constant 1, so the range is empty whatever i is.
    EXPECT_EQ(norm("i+1", "i"), gemptynarlu);
    /* an inner range without a bound certifies nothing */
    EXPECT_EQ(ar_rlu_norm_small(ar_rlu_new(0, E("3"), nullptr), gunkrlu), gemptyrlu);
    gdimrlu = dim;
}

// The comparisons are of pointers: an operation that changes nothing must return its operand, not
// an equal copy. For 1:10 and 3:5 the union is the first region and the intersection the second.
TEST_F(RegionAlgebraTest, UnchangedResultsAreTheInputs)
{
    rgn* a = G("(1:10)");
    rgn* b = G("(3:5)");
    int code = -1;
    EXPECT_EQ(ar_rgn_add(a, b, &code, 0), a);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ar_rgn_mult(a, b), b);
    EXPECT_EQ(ar_rgn_sub(a, G("(20:30)")), a);
    EXPECT_EQ(ar_rgn_norm(a), a);
    /* exact regions side by side in one dimension merge; shifted in the
     * other they stay two */
    EXPECT_NE(ar_rgn_add(G("(1:10, 1:5)"), G("(11:20, 1:5)"), &code, 0), nullptr);
    EXPECT_EQ(code, 3);
    // The union of these two is no rectangle, so no single region can express it and null comes
    // back.
    EXPECT_EQ(ar_rgn_add(G("(1:10, 1:5)"), G("(11:20, 2:6)"), &code, 0), nullptr);
    EXPECT_EQ(code, 5);
}

TEST_F(RegionAlgebraTest, VariableSets)
{
    void* x = reinterpret_cast<void*>(uintptr_t{0x78000000});
    void* y = reinterpret_cast<void*>(uintptr_t{0x79000000});
    reflist* a = ar_varlist_new();
    ar_hold(a);
    // y goes in before x and then a second time: the list must come out in address order, x first,
    // with the duplicate dropped.
    mrlput(a, y);
    mrlput(a, x);
    mrlput(a, y);
    ASSERT_EQ(a->wcount, 2);
    EXPECT_EQ(a->lhead->elem, x);
    EXPECT_EQ(a->ltail->elem, y);
    EXPECT_EQ(ar_varlist_union(a, a), a);
    reflist* bx = ar_varlist_new();
    mrlput(bx, x);
    EXPECT_EQ(ar_varlist_union(a, bx), a);
    EXPECT_EQ(ar_varlist_subset(bx, a), 1);
    EXPECT_EQ(ar_varlist_subset(a, bx), 0);
}

TEST_F(RegionAlgebraTest, OversizedObjectIsAnInternalError)
{
    EXPECT_NE(wpnew(8176, ar_current_pool()), nullptr);
    // 8176 is the largest size accepted and 8177 the first refused. EXPECT_EXIT runs the call in a
    // child process, so the exit with status 11 does not end the test program.
    EXPECT_EXIT(wpnew(8177, ar_current_pool()), ::testing::ExitedWithCode(11),
                "wpnew: requested element size too large\n");
}

// In the last case 11:12 fills the gap between 1:10 and 13:20, so the union must close up to the
// single region 1:20.
TEST(RegionOperationTest, UnionDifferenceIntersectionAndComparison)
{
    struct Case {
        const char* input;
        const char *add, *sub, *mult, *comp;
    } cases[] = {
        {"(1:10)\n(11:20)\n", "     (1:20)\n", "     (1:10)\n", "", "NO OVERLAP"},
        {"(1:10)\n(3:5)\n", "     (1:10)\n", "     (1:2)\n     (6:10)\n", "     (3:5)\n", "GREATER THAN"},
        {"(1:10)\n(1:12)\n", "     (1:12)\n", "", "     (1:10)\n", "LESS THAN"},
        {"(1:10, 1:10)\n(1:10, 3:5)\n", "     (1:10, 1:10)\n", "     (1:10, 1:2)\n     (1:10, 6:10)\n",
         "     (1:10, 3:5)\n", "GREATER THAN"},
        {"(1:10)+(13:20)\n(11:12)\n", "     (1:20)\n", "     (1:10)\n     (13:20)\n", "", "NO OVERLAP"},
    };
    for (const Case& c : cases) {
        std::string out = run_test(c.input);
        EXPECT_NE(out.find("*** test of rgnexp operation ***\n"), std::string::npos) << c.input;
        EXPECT_EQ(section(out, "\nlrexp1 + lrexp2 = \n"), c.add) << c.input;
        EXPECT_EQ(section(out, "\nlrexp1 - lrexp2 = \n"), c.sub) << c.input;
        size_t m = out.find("\nlrexp1 * lrexp2 = \n");
        size_t k = out.find("\nlrexp1 comp lrexp2 = ");
        ASSERT_NE(m, std::string::npos) << c.input;
        ASSERT_NE(k, std::string::npos) << c.input;
        // 20 and 22 are the lengths of the two titles searched for above, newlines included; they
        // must change with the titles. The product is the text between the titles, and is empty
        // for disjoint operands.
        std::string mult = out.substr(m + 20, k - m - 20);
        EXPECT_EQ(mult, c.mult) << c.input;
        // Only as many characters as the expected words are compared, so the rest of the line is
        // not checked.
        EXPECT_EQ(out.substr(k + 22, std::string(c.comp).size()), c.comp) << c.input;
    }
}

TEST(RegionOperationTest, ReaderFormsErrorsAndTheEndOfInput)
{
    std::string errors;
    /* a syntax error names the token and asks again; the test ends with
     * its input, also in the middle of a pair */
    std::string out = run_test("(1:n)..(0:m\n(1:n)..(0:m)\n(2:n)\n(1:5)\n", &errors);
    EXPECT_NE(errors.find("syntax error: '"), std::string::npos);
    // The lower bound 0 comes back as 1: regions are printed after normalisation, not as read.
    EXPECT_NE(out.find("     (1:n)..(1:m)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("input aprox1, aprox2 ="), std::string::npos);
    /* nesting beyond the reader's stack is refused, not a crash */
    std::string deep(200, '(');
    out = run_test("(" + deep + "1" + std::string(200, ')') + ")\n", &errors);
    EXPECT_NE(errors.find("yacc stack overflow"), std::string::npos);
    out = run_test("(1,2,3,4,5,6,7,8,9,10)\n", &errors);
    EXPECT_NE(errors.find("more than 9 dimensions"), std::string::npos);
    // Ten subscripts are one too many. The input is refused before any operation, so no result
    // title may appear.
    EXPECT_EQ(out.find("lrexp1 + lrexp2"), std::string::npos);
}

} // namespace
