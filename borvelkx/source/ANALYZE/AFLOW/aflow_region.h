/*
 * Section regions of an array in a loop: the part of an array that the
 * references of one loop iteration touch, as a union of rectangular pieces
 * (one triplet lower : upper : step per dimension, under a guard condition),
 * their algebra, the kill analysis of a loop and the privatization steps
 * built on them, and the triplet arrays handed to the parallelizer.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_REGION_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_REGION_H

#include <cstdint>
#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"

struct ILNode;
struct Loop;
struct Object;

/* --- guard conditions ------------------------------------------------------------ */
enum { COND_EQ = 2, COND_NE = 3, COND_LT = 4, COND_LE = 5 };
struct Region_Cond {
    Loop_Bound_Exp* Lhs;
    Loop_Bound_Exp* Rhs;
    int32_t Kind;
    Region_Cond* Next;
    Region_Cond* Prev;
    int32_t Approximate; /* 0, or one of the kinds below */
};
/* Conditions over the dimension variables.  An equality of two dimensions
 * enumerated by one loop says exactly which elements of the rectangle are
 * touched; an inequality from a loop bound only approximates it and may
 * not even hold for every element touched. */
enum { COND_APPROX_COUPLING = 1, COND_APPROX_BOUND = 2 };
extern Region_Cond Cond_True_Record, Cond_False_Record;
#define COND_TRUE (&Cond_True_Record)
#define COND_FALSE (&Cond_False_Record)

Region_Cond* Cond_Evaluate(Region_Cond* c);
Region_Cond* Cond_And(Region_Cond* c1, Region_Cond* c2);
Region_Cond* Cond_Not(Region_Cond* c);
bool Cond_Equal(const Region_Cond* c1, const Region_Cond* c2);
void Cond_Append(Region_Cond** list, Region_Cond* c);
Region_Cond* Copy_Cond_List(const Region_Cond* c);
/* The guard list checked for a solution: COND_FALSE when it has none,
 * else the guard as the Omega test simplifies it (with the bounds of its
 * loops); a guard that cannot be checked or said again exactly comes back
 * as a copy. */
Region_Cond* TR_Check_Conditions(Region_Cond* list);

/* --- regions ------------------------------------------------------------------------ */
struct Triplet {
    Loop_Bound_Exp* Upper;
    Loop_Bound_Exp* Lower;
    ENF* Step;
    struct Loop* Loop;
};
extern Triplet Triplet_None_Record;
#define Triplet_None (&Triplet_None_Record)

struct Triplet_Region {
    int32_t Ndims;
    Triplet_Region* Next;
    Triplet_Region* Prev;
    Region_Cond* Cond;
    Triplet* Dims[1]; /* dimension d at Dims[d - 1] */
};
extern Triplet_Region TR_Empty_Record, TR_Unknown_Record;
#define TR_EMPTY (&TR_Empty_Record)
#define TR_UNKNOWN (&TR_Unknown_Record)

Triplet_Region* TR_New_Element(int32_t ndims);
Triplet_Region* TR_Copy_Element(const Triplet_Region* p);
Triplet_Region* TR_Copy_Region(const Triplet_Region* r);
void TR_Free_Region(Triplet_Region* r);
void TR_Add_Elements(Triplet_Region** list, Triplet_Region* pieces);
bool TR_Elements_Equal(const Triplet_Region* a, const Triplet_Region* b);
bool TR_Regions_Equal(const Triplet_Region* a, const Triplet_Region* b);
Triplet_Region* TR_Union(const Triplet_Region* a, const Triplet_Region* b);
Triplet_Region* TR_Difference(const Triplet_Region* a, const Triplet_Region* b);
Triplet_Region* TR_Intersection(const Triplet_Region* a, const Triplet_Region* b);
/* Whether piece b may be taken from piece a: b's guard holds no bound
 * inequality over the dimension variables, and when both pieces have
 * coupling equalities they say alike how their dimensions move together. */
bool Approximations_Match(const Triplet_Region* a, const Triplet_Region* b);
Triplet_Region* TR_Expand_Max_Min(Triplet_Region* r);
void TR_Region_And_Cond(Triplet_Region** r, Region_Cond* c);
void TR_Normalize_Region(Triplet_Region** r);
/* Bounds of the piece that hold the variable part of the guard's exact
 * equality c as a whole multiple take its value instead; whether one
 * did.  Approximate equalities and lists of entries are left alone. */
bool TR_Substitute_Equality(Triplet_Region* piece, const Region_Cond* c);
/* A region of two single points, one guarded, becomes the one point when
 * the guarded point is shown to be the other wherever its guard holds;
 * whether it did. */
bool TR_Merge_Guarded_Pair(Triplet_Region** list);

bool TR_Forms_Equal(const ENF* a, const ENF* b);
bool TR_Bound_Equal(const Loop_Bound_Exp* a, const Loop_Bound_Exp* b);
bool TR_Bound_GE(const Loop_Bound_Exp* a, const Loop_Bound_Exp* b);
Loop_Bound_Exp* TR_Bound_Max(Loop_Bound_Exp* a, Loop_Bound_Exp* b);
Loop_Bound_Exp* TR_Bound_Min(Loop_Bound_Exp* a, Loop_Bound_Exp* b);
Loop_Bound_Exp* TR_Shift_Bound(const Loop_Bound_Exp* b, const ENF* step, int32_t sign);
bool TR_Is_Multiple_Of(const ENF* x, const ENF* y);

/* True when an element written by mod in some earlier iteration of the
 * loop at depth (constant step, 0 when not known) may be in exposed. */
bool TR_Earlier_Writes_Meet(const Triplet_Region* mod, const Triplet_Region* exposed, int32_t depth, int32_t step);

/* A new point or range triplet of constants (stride 1 when step is 1). */
Triplet* TR_Constant_Triplet(int32_t lower, int32_t upper, int32_t step);

/* Prints a region on the array analysis's dump stream. */
/* True when the subscript form has a term of a loop-invariant value. */
bool TR_Has_Invariant_Terms(const ENF* e);
void TR_Print_Region(const Triplet_Region* r);
void TR_Print_Region_To_File(FILE* f, const Triplet_Region* r);

/* --- the analysis of one array in one loop ------------------------------------------- */
void TR_Set_Loop_And_Object(Loop* loop, Object* object);
void TR_Begin_Privatization(Loop* loop, Object* object);
bool TR_Compute_MOD_USE(void);
bool TR_Check_Dependences(Loop* loop, int* privatizable, int* needs_copy_in);
Triplet_Region* TR_USE_Region(void);
Triplet_Region* TR_MOD_Region(void);
Triplet_Region* TR_KILL_Region(void);
Triplet_Region* TR_Shifted_MOD_Region(void);
ILNode* TR_Pop_Use_Reference(void);
Triplet_Region* TR_Region_Of_Reference(ILNode* reference);
Triplet_Region* TR_Region_Of_Reference_Node(ILNode* reference);
Triplet_Region* TR_KILL_Before_Reference(ILNode* reference);
void TR_Add_To_EUSE(Triplet_Region* region);
void TR_Finish_EUSE(void);
void TR_End_Privatization(void);
/* Forgets the selection; the region section is flushed. */
void Reset_Region_Analysis(Loop* loop);
/* Forgets the selection at the end of a function, before its sections go. */
void Release_Region_Analysis(void);
Region_Cond* TR_Loop_Bound_Condition(void);
/* The variable standing for the subscript value of dimension d (1..126)
 * in guard conditions, made once per selection; null beyond the table. */
ENF* TR_Dimension_Variable(int32_t d);
/* How the dimensions of one piece built from the subscript vector move
 * together, as conditions over the dimension variables: COND_TRUE when
 * they do not, COND_FALSE when a bound cannot be said. */
Region_Cond* TR_Coupling_Conditions(const SNF_Vector* v, const Triplet_Region* p);

/* --- regions of one reference (of the selected loop; null: not expressible) -------------- */
/* lower : upper : step of one subscript form. */
Triplet* TR_Triplet_Of_Subscript(const ENF* e);
/* The range of an inner loop's index scaled by a. */
Triplet* TR_Triplet_Of_Inner_Loop(Loop* l, int32_t a);
/* The bound scaled by a, entry by entry. */
Loop_Bound_Exp* TR_Scale_Bound(const Loop_Bound_Exp* b, int32_t a);
/* The bound of an inner loop as seen from the analysed loop. */
Loop_Bound_Exp* TR_Outer_Bound(const Loop_Bound_Exp* b, bool lower_side);
/* Constant bounds divided out, the upper one the last index reached, a
 * negative step turned round, negative divisors made positive. */
void TR_Normalize_Triplets(Triplet_Region* p);
/* The upper bound of every constant triplet the last index reached. */
void TR_Exact_Upper_Bounds(Triplet_Region* p);

/* --- triplet arrays for the parallelizer ---------------------------------------------- */
struct Triplet_Array {
    int32_t Count;
    Triplet_Array* Next;
    ILNode* Slot[1]; /* the TRIPLET node of dimension d at Slot[d - 1] */
};
extern Triplet_Array Triplet_Array_Empty_Record, Triplet_Array_Unknown_Record;
#define Triplet_Array_Empty (&Triplet_Array_Empty_Record)
#define Triplet_Array_Unknown (&Triplet_Array_Unknown_Record)

/* The sections of a region, without the pieces' guards.  A region of
 * elements that may be touched takes every piece whole, which can only
 * grow it.  A region of elements surely touched (must) takes only the pieces
 * that hold unconditionally: a guarded piece is left out, so the answer never
 * claims an element that is sure only under its guard. */
Triplet_Array* TR_Region_To_Triplet_Array(const Triplet_Region* r, bool must = false);
Triplet_Array* Get_MOD_Triplets_Of_Loop(Loop* loop, Object* object);
Triplet_Array* Get_USE_Triplets_Of_Loop(Loop* loop, Object* object);
Triplet_Array* Get_KILL_Triplets_Of_Loop(Loop* loop, Object* object);
Triplet_Array* Get_EUSE_Triplets_Of_Loop(Loop* loop, Object* object);
void Free_Triplet_Arrays(Triplet_Array* list);
void Print_Triplet_Arrays(FILE* f, const Triplet_Array* list);

void AFLOW_Test_Region_Analysis(void);

#endif
