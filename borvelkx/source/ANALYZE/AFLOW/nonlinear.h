/*
 * The nonlinear expressions of the array data-flow analysis: a small
 * symbolic algebra over integer trees (sums, products, integer quotients,
 * powers and intervals of variables and constants), brought to a normal
 * form by simplification, with the sign of an expression, the order of two
 * expressions and the monotonicity of one in a variable told from the value
 * ranges of the variables.  Whatever cannot be represented or told becomes
 * the UNKNOWN node, and an answer that cannot be told is "unknown".
 */
#ifndef BORVELKX_ANALYZE_AFLOW_NONLINEAR_H
#define BORVELKX_ANALYZE_AFLOW_NONLINEAR_H

#include <cstdint>
#include <cstdio>

struct Object;

enum NL_Kind {
    NL_HEAD = 1,
    NL_ADD = 2,
    NL_MUL = 3,
    NL_DIV = 4,
    NL_POW = 5,
    NL_RANGE = 6,
    NL_ID = 7,
    NL_CONST = 8,
    NL_INFINITY = 9,
    NL_MAX = 10,
    NL_MIN = 11,
    NL_UNKNOWN = 12
};
/* Approximation modes of simplification. */
enum { NOT_APPROX = 0, LARGE = 1, SMALL = 2 };
/* Monotonicity and comparison codes. */
enum { NL_MONO_UNKNOWN = 0, NL_MONO_INVARIANT = 1, NL_MONO_INCREASING = 2, NL_MONO_DECREASING = 3 };
enum { NL_CMP_UNKNOWN = 0, NL_CMP_GREATER = 2, NL_CMP_LESS = 3, NL_CMP_EQUAL = 4 };

struct NL_Tree {
    int32_t coeff;
    int32_t power;
    NL_Tree* op1;
    NL_Tree* op2;
    NL_Tree* prev;
    NL_Tree* next;
    NL_Tree* parent;
    uintptr_t value;
    uint32_t flags;
};

struct NL_Range_Entry {
    Object* variable;
    NL_Tree* lower;
    NL_Tree* upper;
    NL_Tree* step;
    NL_Range_Entry* prev;
    NL_Range_Entry* next;
    uint32_t borrowed; /* bit 0 upper, bit 1 lower, bit 2 step */
    /* the monotonicity of each limit in the loops around (a loop's record) */
    int32_t lower_mono;
    int32_t upper_mono;
};

struct NL_Order_Record {
    int32_t kind; /* 1 root, 2 variable, 3 strongly connected set */
    NL_Range_Entry* entry;
    NL_Order_Record* sub;
    uintptr_t key;
    NL_Order_Record* next;
};

/* The sections of the engine, made and released with each function's
 * array analysis. */
void NL_Init(void);
void NL_Term(void);

int32_t NL_Kind_Of(const NL_Tree* n);
bool NL_Is_Simplified(const NL_Tree* n);
NL_Tree* NL_New_Node(int32_t kind);
NL_Tree* NL_New_ID(Object* variable);
NL_Tree* NL_New_Const(int32_t value);
NL_Tree* NL_New_Infinity(int32_t sign);
NL_Tree* NL_Make_Infinity(NL_Tree* node, int32_t sign);
NL_Tree* NL_Wrap_Head(NL_Tree* tree);
NL_Tree* NL_Unwrap_Head(NL_Tree* tree);
void NL_Set_Op1(NL_Tree* parent, NL_Tree* child);
void NL_Set_Op2(NL_Tree* parent, NL_Tree* child);
void NL_Append(NL_Tree* add, NL_Tree* element);
void NL_Prepend(NL_Tree* add, NL_Tree* element);
void NL_Detach(NL_Tree* node);
void NL_Replace(NL_Tree* old_node, NL_Tree* new_node);
NL_Tree* NL_Copy_Tree(const NL_Tree* tree);
void NL_Free_Tree(NL_Tree* tree);
void NL_Set_Coeff(NL_Tree* n, int32_t c);
void NL_Set_Power(NL_Tree* n, int32_t p);
NL_Tree* NL_Add(NL_Tree* a, NL_Tree* b);
NL_Tree* NL_Sub(NL_Tree* a, NL_Tree* b);
NL_Tree* NL_Add_Const(NL_Tree* a, int32_t k);
void NL_Mul_Coeff(NL_Tree* node, int32_t k);
void NL_Raise_Power(NL_Tree* node, int32_t k);

void NL_Simplify(NL_Tree* tree, NL_Range_Entry* ranges, int32_t mode);
void NL_Substitute(NL_Tree* tree, const Object* variable, const NL_Tree* replacement);
NL_Range_Entry* NL_Find_Range(const Object* variable, NL_Range_Entry* ranges);
int32_t NL_Sign(const NL_Tree* tree, NL_Range_Entry* ranges);
int32_t NL_Compare(const NL_Tree* a, const NL_Tree* b, NL_Range_Entry* ranges, int32_t mode);
int32_t NL_Monotonicity(const NL_Tree* tree, const Object* variable, NL_Range_Entry* ranges);
void NL_Evaluate_Range(NL_Tree* head, NL_Range_Entry* ranges, int32_t mode);
bool NL_Is_Sign_Known(const NL_Tree* node);
bool NL_Identical(const NL_Tree* a, const NL_Tree* b);
bool NL_Like_Terms(const NL_Tree* a, const NL_Tree* b);
bool NL_Same_Base(const NL_Tree* a, const NL_Tree* b);

NL_Range_Entry* NL_New_Range_Entry(void);
void NL_Free_Range_List(NL_Range_Entry* list);
NL_Range_Entry* NL_Copy_Range_List(NL_Range_Entry* list);
NL_Range_Entry* NL_Merge_Range_Lists(NL_Range_Entry* list, NL_Range_Entry* other);

NL_Order_Record* NL_Order_Variables(const NL_Tree* tree, NL_Range_Entry* ranges);
void NL_Free_Order_List(NL_Order_Record* list);
NL_Order_Record* NL_Copy_Order_List(const NL_Order_Record* list);

void NL_Print_Tree(FILE* stream, const NL_Tree* tree);
/* The command loop of the engine's test on standard input. */
void NL_Test_Driver(void);
void NL_Test_Driver_On(FILE* in, FILE* out);

#endif
