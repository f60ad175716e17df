/*
 * The operations a vector-library routine can take over from a loop: a
 * floating division, a reciprocal and a floating power, and the calls of
 * the C library's square roots, powers and math functions (sin to tanh,
 * exp, log and log10, in float and double), each only as its option
 * (hopt,vec_lib_div, vec_lib_recp, vec_lib_sqrt, vec_lib_pow, and
 * pv_vec_math for the math functions) selects.
 */
#ifndef BORVELKX_HOPT_HOPT_VECLIB_H
#define BORVELKX_HOPT_HOPT_VECLIB_H

#include <cstdint>

struct ILNode;
struct Loop;

/* What a vector-library operation takes: its operands (second null for a
 * reciprocal, whose first is the divisor), which of them change in the loop
 * (vectors), and whether the operation is the whole value of an assignment
 * (statement form). */
struct HoptVecLibOperation {
    ILNode* first;
    ILNode* second;
    int32_t first_is_vector;
    int32_t second_is_vector;
    int32_t statement_form;
};

/* The node is a vector-library operation of the loop, its parts in *out
 * (cleared otherwise).  The loop says which operands are vectors. */
bool Hopt_ClassifyVecLibOperation(const ILNode* node, const Loop* loop, HoptVecLibOperation* out);

/* A call of a routine of the library the options select (see above),
 * which reads nothing but its operands and writes nothing but errno. */
bool Hopt_IsVecLibRoutineCall(const ILNode* node);

/* The loop counts in constant steps from an invariant start, so that its
 * elements can be handed to a vector routine as arrays. */
bool Hopt_IsVecLibLoop(const Loop* loop);
/* The statement is an element of an array the loop indexes assigned one
 * vector-library operation of such elements: one routine call can do the
 * whole loop's work of it. */
bool Hopt_IsVecLibReplaceableStmt(const ILNode* statement, const Loop* loop);

#endif
