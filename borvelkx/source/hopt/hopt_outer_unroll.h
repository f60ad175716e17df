/*
 * Outer unrolling of non-linear loop nests: the outer loop of a nest whose
 * subscripts are not all linear unrolled and its copies jammed into the
 * inner loops, when the nest has the shape for it, the outer loop carries
 * no dependence of an array written in the nest, and every other scalar it
 * writes is an inner loop's control variable or start, or can be private
 * to each copy.
 */
#ifndef BORVELKX_HOPT_HOPT_OUTER_UNROLL_H
#define BORVELKX_HOPT_HOPT_OUTER_UNROLL_H

#include <cstdint>

struct Loop;
struct Object;

/* A scalar that each unrolled copy gets a variable of its own for; the
 * words after the Object are the transformation's. */
struct OuterUnrollScalar {
    OuterUnrollScalar* next;
    Object* object;
    int32_t words[8];
};

/* 1 when the nest whose outer loop is given was unrolled and jammed. */
int32_t Outer_Unrolling_for_NonLinear_Nest(Loop* loop);
/* The loop (top itself, or a loop below it) has the shape: a header of one
 * statement, at most two statements between the loops of a non-perfect
 * nest, innermost bodies of one block of at most five statements, and
 * inner loops whose starts, bounds and steps do not read top's control
 * variable. */
bool Hopt_IsOuterUnrollableNest(Loop* loop, Loop* top);
/* 1 when unrolling the outer loop is safe; the scalars that need a copy of
 * their own are prepended to the list. */
int32_t Hopt_CheckOuterUnrollDependences(Loop* loop, OuterUnrollScalar** list);
/* Lowers the amount to the least maximum unroll amount of the innermost
 * loops below the loop. */
void Hopt_MinSwplAmountOfInnerLoops(Loop* loop, int32_t* amount);
/* Reports the outer unrolling of the loop by the copies (1: not unrolled). */
void Hopt_ReportOuterUnrolling(Loop* loop, int32_t copies);

/* The nests of the current scope whose subscripts are not all linear, each
 * given to the outer unrolling; 1 when one of them changed. */
int32_t NonLinear_Optimization(void);
/* Some array reference of the nest has a subscript that is not linear in
 * the nest's control variables. */
bool Hopt_HasNonLinearSubscript(Loop* nest);

#endif
