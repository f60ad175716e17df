/*
 * Small services shared by the array data-flow analysis: walks over a
 * scope's loop tree with a callback, the height of a loop subtree, nesting
 * tests, the common enclosing loop of two loops, the order of two
 * references within an iteration and single-source flow questions.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_UTIL_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_UTIL_H

#include <cstdint>

struct Loop;
struct ILNode;
struct BBlock;

typedef void (*Loop_Callback)(Loop* loop);

void Walk_Loops_Post_Order(Loop* loop, Loop_Callback callback);
void Walk_Loops_Pre_Order(Loop* loop, Loop_Callback callback);
void Walk_Innermost_Loops(Loop* loop, Loop_Callback callback);
/* 1 for a loop without children, else 1 + the largest height of a child. */
int32_t Loop_Height(const Loop* loop);
void Walk_Loops_Up_To_Height(Loop* loop, Loop_Callback callback, int32_t height);
void Walk_Loops_From_Height(Loop* loop, Loop_Callback callback, int32_t height);
/* b is a or encloses it. */
bool Loop_Is_Within(const Loop* a, const Loop* b);
Loop* Common_Outer_Loop(Loop* a, Loop* b, int32_t* same);
bool Is_Backward_Block(const BBlock* a, const BBlock* b);
/* r1 is executed before r2 within one iteration. */
bool Reference_Is_Before(const ILNode* r1, const ILNode* r2);
bool Object_Has_Full_Dependence(const ILNode* reference);
bool Is_Single_Flow_Source(const ILNode* source, const ILNode* reference);
ILNode* Get_Single_Flow_Source(const ILNode* reference);
int32_t Get_Reference_LineNo(const ILNode* reference);
/* The names the rest of the analysis calls these by. */
inline void Walk_Loop_Tree(Loop* loop, Loop_Callback f) { Walk_Loops_Pre_Order(loop, f); }
inline void Walk_Loop_Tree_Post(Loop* loop, Loop_Callback f) { Walk_Loops_Post_Order(loop, f); }
inline void Walk_Loops_Up_To_Depth(Loop* loop, Loop_Callback f, int32_t depth) { Walk_Loops_Up_To_Height(loop, f, depth); }
inline void Walk_Loops_From_Depth(Loop* loop, Loop_Callback f, int32_t depth) { Walk_Loops_From_Height(loop, f, depth); }
inline int32_t Loop_Nest_Depth(const Loop* loop) { return Loop_Height(loop); }
inline bool Loop_Is_Inside(const Loop* a, const Loop* b) { return Loop_Is_Within(a, b); }
inline Loop* Common_Loop_Of(Loop* a, Loop* b, int32_t* same) { return Common_Outer_Loop(a, b, same); }
inline bool Block_Is_Before(const BBlock* a, const BBlock* b) { return Is_Backward_Block(a, b); }
inline bool Ref_Is_Before(const ILNode* r1, const ILNode* r2) { return Reference_Is_Before(r1, r2); }
inline int32_t Line_Number_Of_Ref(const ILNode* reference) { return Get_Reference_LineNo(reference); }
/* The loop optimizer marked the reference's statement or Object to be left
 * out (never with option ignore_hopt_directive). */
bool AFLOW_Is_Ref_In_Marked_Sets(const ILNode* reference);
/* Whether the loop optimizer's loop is described in its normalized form:
 * the option's answer with ignore_hopt_directive, else the
 * interprocedural loop query's. */
bool AFLOW_Should_Normalize_Loop(const Loop* loop);
/* The only definition that reaches a use, or none. */
ILNode* Single_Reaching_Definition(const ILNode* use);
bool Use_Reached_Only_By(const ILNode* definition, const ILNode* use);
/* The greatest common divisor of |a| and |b|; gcd(a, 0) = |a|. */
int32_t Gcd(int32_t a, int32_t b);

#endif
