/*
 * The variables of an analysed loop: one record per variable referenced in
 * the loop or its inner loops, its class, and the verdict on the loop.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_VARS_H
#define BORVELKX_PARALLELIZE_PAR_VARS_H

#include <cstdint>

struct DEP_Vector;
struct Dependence;
struct ILNode;
struct DictSymbol;
struct Loop;
struct Object;
struct ParVarInfo;
struct Triplet_Array;

/* A variable's dependence vectors (its dep_set), in PAR_MemSection. */
struct ParVectorCell {
    const DEP_Vector* vector;
    ParVectorCell* next;
    int32_t kind; /* the dependence's kind: flow, anti or output */
};

/* What a loop's parallel directive can name a variable for. */
enum {
    PAR_DIRECTIVE_TLOCAL = 0,
    PAR_DIRECTIVE_NOTLOCAL = 1,
    PAR_DIRECTIVE_INIT = 2,
    PAR_DIRECTIVE_NOINIT = 3,
    PAR_DIRECTIVE_LASFV = 4,
    PAR_DIRECTIVE_NOFVAL = 5,
    PAR_DIRECTIVE_PSUM = 6,
    PAR_DIRECTIVE_PROD = 7,
    PAR_DIRECTIVE_ALL = 8,
    PAR_DIRECTIVE_ANY = 9,
    PAR_DIRECTIVE_MAX = 10,
    PAR_DIRECTIVE_MIN = 11,
    PAR_DIRECTIVE_PRIND = 12,
    PAR_DIRECTIVE_INDEP = 13,
};

/* Collects and classifies the loop's variables. */
void Par_AnalyzeVariables(Loop* loop);
void Par_CollectVariables(Loop* loop);
void Par_ClassifyVariables(Loop* loop);
/* No variable stays SERIAL and nothing else rules the loop out.  Under a
 * PARALLEL directive the variables still SERIAL are forced first. */
bool Par_IsParallelizable(Loop* loop);
/* The user asked for the loop to run in parallel: its integer DO control
 * variable becomes an INDUCTION by the loop's step, scalars SHARED, and
 * arrays SHARED unless a dependence of theirs is certain. */
void Par_ForceVariables(Loop* loop);
bool Par_AllVariablesClassified(const Loop* loop);
/* A scalar or temporary written in the loop: PRIVATE, a reduction, an
 * induction or SERIAL. */
void Par_ClassifyScalar(ParVarInfo* var, Loop* loop);
/* An array written in the loop: SHARED without a dependence carried by the
 * loop, else SERIAL. */
void Par_ClassifyArray(ParVarInfo* var, Loop* loop);
/* The object can have a copy per processor (a plain variable of a number
 * type whose address is not taken). */
bool Par_IsPrivatizableObject(const Object* object);
/* The loop's directive names the symbol for the kind; *value (when asked
 * for) is what the directive gives with it. */
bool Par_IsVarInDirective(const Loop* loop, const DictSymbol* symbol, int32_t kind, void** value);
/* The array data flow's region as sections whose bounds and strides do not
 * change in the loop, or the unknown region (the list given is then freed). */
Triplet_Array* Par_MakeRegion(Triplet_Array* region, const Loop* loop);
/* The sections of a region, for the walks over their elements: the unknown
 * and the empty region, the next section of a chain (null at its end), a
 * section's dimensions and the TRIPLET (lower bound, upper bound, step or
 * none) of its dimension d, from 0. */
bool Par_IsUnknownRegion(const Triplet_Array* region);
bool Par_IsEmptyRegion(const Triplet_Array* region);
const Triplet_Array* Par_NextSection(const Triplet_Array* section);
int32_t Par_SectionDims(const Triplet_Array* section);
const ILNode* Par_SectionTriplet(const Triplet_Array* section, int32_t d);
/* One known section of one element: lower and upper bound the same in
 * every dimension. */
bool Par_IsSingleElementRegion(const Triplet_Array* region);
/* A declared size that a copy per processor can take. */
bool Par_HasFixedSize(const DictSymbol* symbol);
/* The Object is referenced elsewhere in the function, or in a block outside
 * the loop. */
bool Par_IsUsedOutsideLoop(const Object* object, const Loop* loop);
/* The reduction test: every definition of the scalar (or, with
 * par,reduction_array, of the array's elements) in the loop is a reduction
 * statement of one kind, and nothing else reads it.  The kind found, or
 * SERIAL, becomes the variable's class. */
bool Par_IsReductionVariable(ParVarInfo* var, Loop* loop);
/* The directive names the scalar for a class: sets the class (and what it
 * needs); false when no clause applies. */
bool Par_ClassifyByDirective(ParVarInfo* var, Loop* loop);
/* The same for an array: a private copy of the section named, or a reduction
 * over it.  True when a clause applies, also when the array then stays SERIAL
 * for want of a size (its would-be type recorded). */
bool Par_ClassifyArrayByDirective(ParVarInfo* var, Loop* loop);
/* The section an array is named with in a directive, as one section of the
 * region sections (a plain subscript is the one-element section e:e:1);
 * the unknown region for anything that is no subscripted array. */
Triplet_Array* Par_RegionOfDirectiveSection(const ILNode* section);
/* A copy per processor can be allocated when the loop starts: a parameter
 * array whose first lower bound is known, with no elements read before they
 * are written (no exposed-use region) and one known section written. */
bool Par_CanAllocateDynamically(const DictSymbol* symbol, const void* exposed_use_region,
                                const Triplet_Array* def_region);
/* A reduction array's copies can take the size its declaration gives: a
 * parameter array none of whose variable bounds lacks its variable. */
bool Par_CanAllocateByDeclaration(const DictSymbol* symbol);
/* Each iteration writes the scalar before it reads it (*use_met: some use
 * reads the value the loop started with). */
bool Par_IsDefinedBeforeUse(const Object* object, Loop* loop, bool* use_met);
/* Clears the visit mark of every block of the loop and its inner loops. */
void Par_ClearVisitMarks(const Loop* loop);
/* The dependence's vector has a distance other than 0 at the loop (a
 * dependence without a vector may have one; one whose vector has no element
 * at the loop has none there). */
bool Par_HasNonzeroDistanceAtLoop(const Dependence* dependence, const Loop* loop);
bool Par_HasNonzeroDistanceAtLoop(const DEP_Vector* vector, const Loop* loop);
/* The first, and the last, loop of the first-child chain below the loop
 * that runs in parallel, or null. */
Loop* Par_FirstParallelChild(const Loop* loop);
Loop* Par_InnermostParallelChild(const Loop* loop);

#endif
