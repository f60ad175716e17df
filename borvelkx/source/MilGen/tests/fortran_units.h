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
    };
    void section(uint32_t sym, const std::vector<Sub>& subs)
    {
        b.node(91, {0, kInt}, kArrayInt);
        whole(sym);
        b.node(92);
        for (const Sub& x : subs) {
            if (x.hi < x.lo) {
                constant(x.lo);
                continue;
            }
            b.node(101);
            constant(x.lo);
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

#endif
