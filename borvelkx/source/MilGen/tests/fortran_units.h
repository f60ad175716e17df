/*
 * Fortran units for the tests, written as the front end would write them:
 * shared by the unit-file tool of the end-to-end tests and the unit tests
 * that read them back.
 */
#ifndef BORVELKX_MILGEN_TESTS_FORTRAN_UNITS_H
#define BORVELKX_MILGEN_TESTS_FORTRAN_UNITS_H

#include <map>

#include "MilGen/tests/cif_builder.h"

/* A main program on two integer arrays of one shape, a automatic and b
 * static, and an integer s: the statements that the caller writes, then
 * s = sum(a); return s (the function's value is a variable, as the front end
 * makes it). */
class FortranArrayMain {
public:
    static constexpr uint32_t kInt = 0x00400002;
    static constexpr uint32_t kArrayInt = 1 | 0x100; /* integer kind, array-valued */
    CifBuilder b;
    uint32_t a = 0, v = 0, s = 0;

    explicit FortranArrayMain(const std::vector<CifBuilder::Dim>& dims)
    {
        const uint32_t kIsArray = 1u << 26;
        b.language = 2;
        b.file_info("t.f");
        uint32_t bytes = 4;
        for (const CifBuilder::Dim& d : dims)
            bytes *= (uint32_t)(d.upper - d.lower + 1);
        const uint32_t shape = b.dimension(dims);
        const uint32_t sym = b.symbol(b.name("main"), 0, 0, 1, {{64, CifBuilder::ref(2, 1)}});
        /* main's automatic variables (function number 1, boundary 4), chained
         * from its record: a, then s */
        s = b.symbol(b.name("s"), 2, 4, 1, {{0, kInt}, {12, 4}, {20, 1}, {44, 4}});
        a = b.symbol(b.name("a"), 2, 4, 1 | kIsArray,
                     {{0, kInt}, {12, 4}, {20, 1}, {32, shape}, {44, bytes}, {52, s}});
        v = b.symbol(b.name("b"), 2, 3, 1 | kIsArray, {{0, kInt}, {32, shape}, {44, bytes}});
        sum_ = b.symbol(b.name("_tk_sum"), 0, 1, 1);
        b.function({{0, 0}, {12, CifBuilder::ref(2, 1)}});
        const uint32_t fn = b.function({{0, 1}, {24, sym}, {48, a}});
        b.node(0, {fn});
        b.file_info("t.f", k(1));
        b.node(1);
        b.null_operand();
        b.node(3);
    }
    /* An integer constant, one record per value. */
    uint32_t k(int32_t value)
    {
        auto it = consts_.find(value);
        if (it != consts_.end())
            return it->second;
        const uint32_t u = (uint32_t)value;
        return consts_[value] = b.constant(kInt, 1, {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)});
    }
    void statement() { b.node(2, {next_++}); }
    void assign() { b.node(35); }
    void end() { b.end_list(); }
    void constant(int32_t value) { b.node(70, {0, kInt, k(value)}, 1); }
    void whole(uint32_t sym) { b.node(69, {0, kInt, sym}, kArrayInt); }
    void binary(uint8_t code) { b.node(code, {0, kInt}, kArrayInt); }
    /* sym(...) with its subscripts in record order, each a triplet {lo, hi,
     * step (0: none)} or, with hi < lo, the scalar lo */
    struct Sub {
        int32_t lo, hi, step;
        uint32_t hi_var = 0; /* nonzero: the upper bound is hi_var + hi */
    };
    void variable(uint32_t sym) { b.node(69, {0, kInt, sym}, 1); }
    /* sym + value (sym - |value| for a negative value; sym alone for 0) */
    void offset(uint32_t sym, int32_t value)
    {
        if (value == 0) {
            variable(sym);
            return;
        }
        b.node(value > 0 ? 57 : 58, {0, kInt}, 1);
        variable(sym);
        constant(value > 0 ? value : -value);
    }
    void section(uint32_t sym, const std::vector<Sub>& subs)
    {
        b.node(91, {0, kInt}, kArrayInt);
        whole(sym);
        b.node(92);
        for (const Sub& x : subs) {
            if (!x.hi_var && x.hi < x.lo) {
                constant(x.lo);
                continue;
            }
            b.node(101);
            constant(x.lo);
            if (x.hi_var)
                offset(x.hi_var, x.hi);
            else
                constant(x.hi);
            if (x.step)
                constant(x.step);
            else
                b.null_operand();
        }
        b.end_list();
    }
    CifBuilder finish()
    {
        statement();
        assign();
        b.node(69, {0, kInt, s}, 1);
        b.node(24, {0, kInt}, 1);
        b.node(25);
        b.node(26, {0, kInt}, kArrayInt);
        whole(a);
        b.end_list();
        b.node(69, {0, kInt, sum_}, 1);
        end();
        statement();
        b.node(19);
        b.node(69, {0, kInt, s}, 1);
        end();
        b.end_list();
        b.null_operand();
        b.end_list();
        return b;
    }

private:
    uint32_t sum_ = 0;
    uint32_t next_ = 1;
    std::map<int32_t, uint32_t> consts_;
};

/* a(10), b(10):  b(1:10) = 3;  b(2:10:3) = 7;  a(1:10) = b(1:10) + 1;
 * the program returns sum(a) = 52. */
inline CifBuilder Fortran_ArraySumUnit()
{
    FortranArrayMain u({{1, 10, 4}});
    u.statement();
    u.assign();
    u.section(u.v, {{1, 10, 0}});
    u.constant(3);
    u.end();
    u.statement();
    u.assign();
    u.section(u.v, {{2, 10, 3}});
    u.constant(7);
    u.end();
    u.statement();
    u.assign();
    u.section(u.a, {{1, 10, 0}});
    u.binary(57);
    u.section(u.v, {{1, 10, 0}});
    u.constant(1);
    u.end();
    return u.finish();
}

/* a(2,5), b(2,5) with whole-array names:  b = 3;  a = b * 2;
 * a(1, 2:5) = a(1, 1:4) + 1, whose sides overlap and go through a work
 * array (in place, row 1 would count up to 10);  the program returns
 * sum(a) = 6 + 4*7 + 5*6 = 64. */
inline CifBuilder Fortran_WorkArrayUnit()
{
    /* record 1 is the last declared dimension 1:5, record 2 the first 1:2 */
    FortranArrayMain u({{1, 5, 8}, {1, 2, 4}});
    u.statement();
    u.assign();
    u.whole(u.v);
    u.constant(3);
    u.end();
    u.statement();
    u.assign();
    u.whole(u.a);
    u.binary(59);
    u.whole(u.v);
    u.constant(2);
    u.end();
    u.statement();
    u.assign();
    u.section(u.a, {{2, 5, 0}, {1, 0, 0}});
    u.binary(57);
    u.section(u.a, {{1, 4, 0}, {1, 0, 0}});
    u.constant(1);
    u.end();
    return u.finish();
}

/* a(10), s:  s = 10;  a = 1;  a(2:s) = a(1:s-1) + 1, whose sides overlap
 * over a length known only at run time: the work array is allocated and
 * freed around the statement (in place, a would count up to 10);  the
 * program returns sum(a) = 1 + 9*2 = 19. */
inline CifBuilder Fortran_AutoWorkArrayUnit()
{
    FortranArrayMain u({{1, 10, 4}});
    u.statement();
    u.assign();
    u.variable(u.s);
    u.constant(10);
    u.end();
    u.statement();
    u.assign();
    u.whole(u.a);
    u.constant(1);
    u.end();
    u.statement();
    u.assign();
    u.section(u.a, {{2, 0, 0, u.s}});
    u.binary(57);
    u.section(u.a, {{1, -1, 0, u.s}});
    u.constant(1);
    u.end();
    return u.finish();
}

/* A main program on integer names of any shape, and calls of the array
 * intrinsics: the caller declares the names (arrays automatic or static,
 * scalars automatic) and the routines, writes its statements, and the
 * program returns s. */
class FortranIntrinsicMain {
public:
    static constexpr uint32_t kInt = 0x00400002;
    static constexpr uint32_t kScalar = 1;        /* integer kind */
    static constexpr uint32_t kArray = 1 | 0x100; /* integer kind, array-valued */
    enum { GT = 0, LT = 1, NE = 2, EQ = 3 };
    struct Name {
        const char* text;
        std::vector<CifBuilder::Dim> dims; /* record order; empty: a scalar */
        bool automatic;
    };
    CifBuilder b;

    FortranIntrinsicMain(const std::vector<Name>& names, const std::vector<const char*>& routines)
    {
        const uint32_t kIsArray = 1u << 26;
        b.language = 2;
        b.file_info("t.f");
        const uint32_t main = b.symbol(b.name("main"), 0, 0, 1, {{64, CifBuilder::ref(2, 1)}});
        /* main's automatic names (function number 1, boundary 4), chained
         * from its record in the order given: written last first */
        uint32_t first = 0;
        for (size_t i = names.size(); i-- > 0;) {
            const Name& n = names[i];
            uint32_t bytes = 4;
            for (const CifBuilder::Dim& d : n.dims)
                bytes *= (uint32_t)(d.upper - d.lower + 1);
            std::vector<std::pair<int, uint32_t>> words = {{0, kInt}, {44, bytes}};
            if (!n.dims.empty())
                words.push_back({32, b.dimension(n.dims)});
            if (n.automatic) {
                words.push_back({12, 4});
                words.push_back({20, 1});
                if (first)
                    words.push_back({52, first});
            }
            const uint32_t r =
                b.symbol(b.name(n.text), 2, n.automatic ? 4 : 3, 1 | (n.dims.empty() ? 0 : kIsArray), words);
            names_[n.text] = {r, !n.dims.empty()};
            if (n.automatic)
                first = r;
        }
        for (const char* name : routines)
            names_[name] = {b.symbol(b.name(name), 0, 1, 1), false};
        b.function({{0, 0}, {12, CifBuilder::ref(2, 1)}});
        const uint32_t fn = b.function({{0, 1}, {24, main}, {48, first}});
        b.node(0, {fn});
        b.file_info("t.f", k(1));
        b.node(1);
        b.null_operand();
        b.node(3);
    }
    /* An integer constant, one record per value. */
    uint32_t k(int32_t value)
    {
        auto it = consts_.find(value);
        if (it != consts_.end())
            return it->second;
        const uint32_t u = (uint32_t)value;
        return consts_[value] = b.constant(kInt, 1, {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)});
    }
    /* An assignment: its target and value follow, then end(). */
    void assign()
    {
        b.node(2, {next_++});
        b.node(35);
    }
    void end() { b.end_list(); }
    void constant(int32_t value) { b.node(70, {0, kInt, k(value)}, kScalar); }
    void id(const char* name)
    {
        const auto& n = names_.at(name);
        b.node(69, {0, kInt, n.first}, n.second ? kArray : kScalar);
    }
    void binary(uint8_t code, bool array = false) { b.node(code, {0, kInt}, array ? kArray : kScalar); }
    void compare(int relation) { b.node(27, {(uint32_t)relation << 20, kInt}, kArray); }
    /* name(subscripts...) in record order, each a triplet {lo, hi} or, with
     * hi < lo, the scalar lo; with no triplet an element */
    struct Sub {
        int32_t lo, hi;
    };
    void section(const char* name, const std::vector<Sub>& subs)
    {
        bool array = false;
        for (const Sub& x : subs)
            array |= x.hi >= x.lo;
        b.node(91, {0, kInt}, array ? kArray : kScalar);
        id(name);
        b.node(92);
        for (const Sub& x : subs) {
            if (x.hi < x.lo) {
                constant(x.lo);
                continue;
            }
            b.node(101);
            constant(x.lo);
            constant(x.hi);
            b.null_operand();
        }
        b.end_list();
    }
    /* A call of an array intrinsic: call(), then arg() in front of each
     * argument's operand, then close(routine). */
    void call(bool array)
    {
        b.node(24, {0, kInt}, array ? kArray : kScalar);
        b.node(25);
    }
    void arg(bool array) { b.node(26, {0, kInt}, array ? kArray : kScalar); }
    void close(const char* routine)
    {
        b.end_list();
        id(routine);
    }
    CifBuilder finish()
    {
        b.node(2, {next_++});
        b.node(19);
        id("s");
        end();
        b.end_list();
        b.null_operand();
        b.end_list();
        return b;
    }

private:
    std::map<std::string, std::pair<uint32_t, bool>> names_; /* symbol, array */
    uint32_t next_ = 1;
    std::map<int32_t, uint32_t> consts_;
};

/* b(2,3) and c(3) static, v(2), w(2), l(2) automatic, k = 2:
 *   b = 1;  b(1, 2:3) = 3;  b(2, 3:3) = 2        b = | 1 3 3 |
 *   c = 1;  c(3:3) = 2                               | 1 1 2 |,  c = (1, 1, 2)
 *   v = sum(b, k)            (7, 4), the row sums; DIM k, or with
 *                            runtime_dim false the constant 2
 *   w = matmul(b, c)         (1+3+6, 1+1+4) = (10, 6)
 *   d = dot_product(v, w)    70 + 24 = 94
 *   l = maxloc(b)            (1, 2): the first 3 in array element order
 *   q = any(b > 2)           1
 *   s = d + l(1)*10 + l(2)*20 + q*50
 * the program returns 94 + 10 + 40 + 50 = 194. */
inline CifBuilder Fortran_IntrinsicsUnit(bool runtime_dim)
{
    FortranIntrinsicMain u({{"s", {}, true},
                            {"k", {}, true},
                            {"d", {}, true},
                            {"q", {}, true},
                            {"v", {{1, 2, 4}}, true},
                            {"w", {{1, 2, 4}}, true},
                            {"l", {{1, 2, 4}}, true},
                            {"b", {{1, 3, 8}, {1, 2, 4}}, false},
                            {"c", {{1, 3, 4}}, false}},
                           {"_tk_sum", "_tk_matmul", "_tk_dot_product", "_tk_maxloc", "_tk_any"});
    u.assign(), u.id("k"), u.constant(2), u.end();
    u.assign(), u.id("b"), u.constant(1), u.end();
    u.assign(), u.section("b", {{2, 3}, {1, 0}}), u.constant(3), u.end();
    u.assign(), u.section("b", {{3, 3}, {2, 0}}), u.constant(2), u.end();
    u.assign(), u.id("c"), u.constant(1), u.end();
    u.assign(), u.section("c", {{3, 3}}), u.constant(2), u.end();
    u.assign(), u.id("v"), u.call(true), u.arg(true), u.id("b"), u.arg(false);
    if (runtime_dim)
        u.id("k");
    else
        u.constant(2);
    u.close("_tk_sum"), u.end();
    u.assign(), u.id("w"), u.call(true), u.arg(true), u.id("b"), u.arg(true), u.id("c"), u.close("_tk_matmul"),
        u.end();
    u.assign(), u.id("d"), u.call(false), u.arg(true), u.id("v"), u.arg(true), u.id("w"),
        u.close("_tk_dot_product"), u.end();
    u.assign(), u.id("l"), u.call(true), u.arg(true), u.id("b"), u.close("_tk_maxloc"), u.end();
    u.assign(), u.id("q"), u.call(false), u.arg(true), u.compare(u.GT), u.id("b"), u.constant(2), u.close("_tk_any"),
        u.end();
    /* s = ((d + l(1)*10) + l(2)*20) + q*50 */
    u.assign(), u.id("s");
    u.binary(57), u.binary(57), u.binary(57), u.id("d");
    u.binary(59), u.section("l", {{1, 0}}), u.constant(10);
    u.binary(59), u.section("l", {{2, 0}}), u.constant(20);
    u.binary(59), u.id("q"), u.constant(50);
    u.end();
    return u.finish();
}

/* b(2,3), c(3), h(2) static, the results automatic; b and c set as in the
 * unit above, then b(1, 3:3) = 4, and h = (3, 2):
 *   b = | 1 3 4 |,  c = (1, 1, 2)
 *       | 1 1 2 |
 *   e = cshift(b, 1, 2)         | 3 4 1 |     f = eoshift(b, -1, 5, 2)   | 5 1 3 |
 *                               | 1 2 1 |                                | 5 1 1 |
 *   g = spread(c, 1, 2)         | 1 1 2 |     m = merge(e, f, b > 1)     | 5 4 1 |
 *                               | 1 1 2 |                                | 5 1 1 |
 *   p = pack(b, b > 1)          (3, 4, 2), in array element order
 *   r = reshape(b, h)           r(3,2) = | 1 1 |
 *                                        | 1 4 |
 *                                        | 3 2 |
 *   q = all(b > 0)              1
 *   s = e(1,1) + e(1,2)*2 + f(1,3)*3 + g(2,3)*4 + p(2)*5 + p(3)*6
 *       + r(3,1)*7 + r(2,2)*8 + m(1,1)*9 + m(1,2)*10 + q*11
 * the program returns 3 + 8 + 9 + 8 + 20 + 12 + 21 + 32 + 45 + 40 + 11 = 209. */
inline CifBuilder Fortran_RearrangeUnit()
{
    const std::vector<CifBuilder::Dim> b23 = {{1, 3, 8}, {1, 2, 4}};
    FortranIntrinsicMain u({{"s", {}, true},
                            {"q", {}, true},
                            {"e", b23, true},
                            {"f", b23, true},
                            {"g", b23, true},
                            {"m", b23, true},
                            {"p", {{1, 3, 4}}, true},
                            {"r", {{1, 2, 12}, {1, 3, 4}}, true},
                            {"b", b23, false},
                            {"c", {{1, 3, 4}}, false},
                            {"h", {{1, 2, 4}}, false}},
                           {"_tk_cshift", "_tk_eoshift", "_tk_spread", "_tk_pack", "_tk_reshape", "_tk_merge",
                            "_tk_all"});
    const int GT = FortranIntrinsicMain::GT;
    u.assign(), u.id("b"), u.constant(1), u.end();
    u.assign(), u.section("b", {{2, 3}, {1, 0}}), u.constant(3), u.end();
    u.assign(), u.section("b", {{3, 3}, {2, 0}}), u.constant(2), u.end();
    u.assign(), u.section("b", {{3, 3}, {1, 0}}), u.constant(4), u.end();
    u.assign(), u.id("c"), u.constant(1), u.end();
    u.assign(), u.section("c", {{3, 3}}), u.constant(2), u.end();
    u.assign(), u.id("h"), u.constant(3), u.end();
    u.assign(), u.section("h", {{2, 2}}), u.constant(2), u.end();
    u.assign(), u.id("e"), u.call(true);
    u.arg(true), u.id("b"), u.arg(false), u.constant(1), u.arg(false), u.constant(2);
    u.close("_tk_cshift"), u.end();
    u.assign(), u.id("f"), u.call(true);
    u.arg(true), u.id("b"), u.arg(false), u.constant(-1), u.arg(false), u.constant(5), u.arg(false), u.constant(2);
    u.close("_tk_eoshift"), u.end();
    u.assign(), u.id("g"), u.call(true);
    u.arg(true), u.id("c"), u.arg(false), u.constant(1), u.arg(false), u.constant(2);
    u.close("_tk_spread"), u.end();
    u.assign(), u.id("p"), u.call(true);
    u.arg(true), u.id("b"), u.arg(true), u.compare(GT), u.id("b"), u.constant(1);
    u.close("_tk_pack"), u.end();
    u.assign(), u.id("r"), u.call(true);
    u.arg(true), u.id("b"), u.arg(true), u.id("h");
    u.close("_tk_reshape"), u.end();
    u.assign(), u.id("m"), u.call(true);
    u.arg(true), u.id("e"), u.arg(true), u.id("f"), u.arg(true), u.compare(GT), u.id("b"), u.constant(1);
    u.close("_tk_merge"), u.end();
    u.assign(), u.id("q"), u.call(false);
    u.arg(true), u.compare(GT), u.id("b"), u.constant(0);
    u.close("_tk_all"), u.end();
    /* s = the weighted elements, added from the left; an element's
     * subscripts in record order */
    struct Term {
        const char* name;
        std::vector<FortranIntrinsicMain::Sub> at;
        int32_t weight;
    };
    const std::vector<Term> terms = {{"e", {{1, 0}, {1, 0}}, 1}, {"e", {{2, 0}, {1, 0}}, 2}, {"f", {{3, 0}, {1, 0}}, 3},
                                     {"g", {{3, 0}, {2, 0}}, 4}, {"p", {{2, 0}}, 5},          {"p", {{3, 0}}, 6},
                                     {"r", {{1, 0}, {3, 0}}, 7}, {"r", {{2, 0}, {2, 0}}, 8}, {"m", {{1, 0}, {1, 0}}, 9},
                                     {"m", {{2, 0}, {1, 0}}, 10}, {"q", {}, 11}};
    u.assign(), u.id("s");
    for (size_t i = 1; i < terms.size(); ++i)
        u.binary(57);
    for (const Term& t : terms) {
        if (t.weight != 1)
            u.binary(59);
        if (t.at.empty())
            u.id(t.name);
        else
            u.section(t.name, t.at);
        if (t.weight != 1)
            u.constant(t.weight);
    }
    u.end();
    return u.finish();
}

#endif
