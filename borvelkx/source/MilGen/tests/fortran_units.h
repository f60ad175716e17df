/*
 * Fortran units for the tests, written as the front end would write them:
 * shared by the unit-file tool of the end-to-end tests and the unit tests
 * that read them back.
 */
#ifndef BORVELKX_MILGEN_TESTS_FORTRAN_UNITS_H
#define BORVELKX_MILGEN_TESTS_FORTRAN_UNITS_H

#include "MilGen/tests/cif_builder.h"

/* A Fortran main program on two integer arrays a(10) and b(10):
 *   b(1:10) = 3;  b(2:10:3) = 7;  a(1:10) = b(1:10) + 1;  s = sum(a);  return s
 * b is static, a and s automatic; a and b share one array record of 4-byte
 * elements with the lower bound 1. */
inline CifBuilder Fortran_ArraySumUnit()
{
    CifBuilder b;
    b.language = 2;
    b.file_info("t.f");
    const uint32_t kInt = 0x00400002;
    const uint32_t kArrayInt = 1 | 0x100; /* integer kind, array-valued */
    const uint32_t kIsArray = 1u << 26;
    const uint32_t shape = b.dimension({{1, 10, 4}});
    const uint32_t sym = b.symbol(b.name("main"), 0, 0, 1, {{64, CifBuilder::ref(2, 1)}});
    /* main's automatic variables a and s (function number 1, chained from
     * its record) */
    const uint32_t vs = b.symbol(b.name("s"), 2, 4, 1, {{0, kInt}, {12, 4}, {20, 1}, {44, 4}});
    const uint32_t va = b.symbol(b.name("a"), 2, 4, 1 | kIsArray, {{0, kInt}, {12, 4}, {20, 1}, {32, shape}, {44, 40}, {52, vs}});
    const uint32_t vb = b.symbol(b.name("b"), 2, 3, 1 | kIsArray, {{0, kInt}, {32, shape}, {44, 40}});
    const uint32_t sum = b.symbol(b.name("_tk_sum"), 0, 1, 1);
    b.function({{0, 0}, {12, CifBuilder::ref(2, 1)}});
    const uint32_t fn = b.function({{0, 1}, {24, sym}, {48, va}});
    b.node(0, {fn});
    auto int_const = [&](uint8_t v) { return b.constant(kInt, 1, {v, 0, 0, 0}); };
    const uint32_t c1 = int_const(1), c2 = int_const(2), c3 = int_const(3), c7 = int_const(7), c10 = int_const(10);
    b.file_info("t.f", c1);
    /* v(lo:hi[:step]) */
    auto section = [&](uint32_t v, uint32_t lo, uint32_t hi, uint32_t step) {
        b.node(91, {0, kInt}, kArrayInt);
        b.node(69, {0, kInt, v}, kArrayInt);
        b.node(92);
        b.node(101);
        b.node(70, {0, kInt, lo}, 1);
        b.node(70, {0, kInt, hi}, 1);
        if (step)
            b.node(70, {0, kInt, step}, 1);
        else
            b.null_operand();
        b.end_list();
    };
    b.node(1);
    b.null_operand();
    b.node(3);
    b.node(2, {1});
    b.node(35);
    section(vb, c1, c10, 0);
    b.node(70, {0, kInt, c3}, 1);
    b.end_list();
    b.node(2, {2});
    b.node(35);
    section(vb, c2, c10, c3);
    b.node(70, {0, kInt, c7}, 1);
    b.end_list();
    b.node(2, {3});
    b.node(35);
    section(va, c1, c10, 0);
    b.node(57, {0, kInt}, kArrayInt);
    section(vb, c1, c10, 0);
    b.node(70, {0, kInt, c1}, 1);
    b.end_list();
    /* the function's value is a variable, as the front end makes it */
    b.node(2, {4});
    b.node(35);
    b.node(69, {0, kInt, vs}, 1);
    b.node(24, {0, kInt}, 1);
    b.node(25);
    b.node(26, {0, kInt}, kArrayInt);
    b.node(69, {0, kInt, va}, kArrayInt);
    b.end_list();
    b.node(69, {0, kInt, sum}, 1);
    b.end_list();
    b.node(2, {5});
    b.node(19);
    b.node(69, {0, kInt, vs}, 1);
    b.end_list();
    b.end_list();
    b.null_operand();
    b.end_list();
    return b;
}

#endif
