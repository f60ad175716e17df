/*
 * The dependence analysis of the array data-flow analysis: the test of two
 * references, the narrowing of their dependence vector, the dependence
 * vector sets of a nest, the pairwise queries and the dependence edges that
 * the other optimizers read.  Every test works on the shared context
 * AFLOW_Context (aflow.h): the drivers and queries fill the fields they need
 * before each test, the test writes its results back.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_DEP_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_DEP_H

#include <cstdint>
#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"

struct ILNode;
struct Loop;
struct BBlock;
struct Dependence;

/* Dependence kinds as bits. */
enum { DEP_FLOW = 1, DEP_ANTI = 2, DEP_OUTPUT = 4, DEP_INPUT = 8 };

/* What a test's vector is for. */
enum {
    USE_FOR_SET = 0,
    USE_FOR_EDGES = 1,
    USE_FOR_PARALLELIZE = 2,
    USE_FOR_UNIFORM_DISTANCE = 3,
    USE_FOR_DISTANCE_RANGE = 4,
    USE_FOR_SIBLING_LOOPS = 5
};

/* The per-Object record of a nest's references and its flags. */
enum {
    ORR_Has_Def = 0x01,
    ORR_Has_Use = 0x02,
    ORR_Def_Not_Analysable = 0x04,
    ORR_Use_Not_Analysable = 0x08,
    ORR_Alias_Only = 0x10,
    ORR_Skip = 0x20,
    ORR_No_Def = 0x40,
    ORR_Has_Omitted_RefBlock = 0x80
};
struct DEP_Object_Record {
    DEP_Object_Record* Next;
    struct Object* Object;
    uint32_t Flags;
    RefBlock_Cell* RefBlocks; /* newest first */
    Loop* Outer_Loop;
    Loop* Deepest_Loop;
};

/* A set takes at most this many separate vectors; from then on it is
 * approximated by its first vector's hull. */
constexpr int32_t DEP_Vector_Set_Limit = 123;

/* The marks of an edge made by this analysis: uniform from the carrier down,
 * loop-independent.  Carrier loop and its smallest distance sit in the two
 * analysis words of the edge. */
constexpr uint32_t DF_Is_Uniform = 1u << 8;
constexpr uint32_t DF_Is_Loop_Independent = 1u << 9;
/* The edge was allocated by this analysis (not found among the data flow's
 * own): the only kind its re-analysis takes away. */
constexpr uint32_t DF_Is_Made_By_Aflow = 1u << 10;
Loop* Carrier_Loop_Of(const Dependence* d);
int32_t Carrier_Min_Distance_Of(const Dependence* d);

/* --- the test ----------------------------------------------------------------- */
void Test_Dependence_Of_Refs(ILNode* ref1, ILNode* ref2, int32_t use);
void Test_Dependence_Of_Element_Accesses(int32_t use, int32_t kinds, SNF_Vector* snf1, SNF_Vector* snf2,
                                         ILNode* ref1, ILNode* ref2, int32_t offset1, int32_t offset2);
/* Both references are elements of one base tree whose value the nest does
 * not change: only then do their subscripts measure a distance. */
bool Element_Bases_Are_Same(const ILNode* ref1, const ILNode* ref2, const Loop* nest);
DEP_Vector* New_Unbounded_DEP_Vector(int32_t n, Loop* innermost);
DEP_Vector* Truncate_DEP_Vector(const DEP_Vector* v);
void Shift_Last_Subscript(SNF_Vector* snf, int32_t offset);
ILNode* Find_Ref_Of_Object_In_Alias_Chain(ILNode* ref, Object* object);
bool DEP_Vector_Is_Unbounded(const DEP_Vector* v);
int32_t Saturated_Multiply(int32_t c, int32_t d);
int32_t Saturated_Add(int32_t a, int32_t b, int32_t limit);
struct DEP_Range {
    int32_t Min;
    int32_t Max;
};
void Add_Scaled_Distance_Range(int32_t c, DEP_Range r, DEP_Range* acc);

/* --- narrowing ---------------------------------------------------------------- */
bool Narrow_DEP_Level(DEP_Vector* v, int32_t k, int32_t lo, int32_t hi, bool exact);
void Narrow_By_Subscripts(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2, bool* independent,
                          bool* improvable, bool* exact);
void Narrow_By_Locations(DEP_Vector* v, bool* independent, bool* improvable);
/* The places of a block against a loop below the common loop. */
enum { POSITION_INSIDE = 0, POSITION_BEFORE = 1, POSITION_AFTER = 2, POSITION_UNKNOWN = 3 };
/* The distance range at the loop's level of two references at the given
 * places; lower and final: the loop's first and last index are the same
 * in the iterations compared; runs: the loop runs at least once. */
void Location_Distance_Range(int32_t p1, int32_t p2, bool lower, bool final, bool runs, int32_t* lo, int32_t* hi);
/* Subscripts apart by a multiple of a loop's invariant step: the difference
 * of their nonlinear parts and the step's, one term each at one level;
 * true when the pair is independent. */
bool Narrow_By_Symbolic_Step(DEP_Vector* v, const ENF_Nonlinear_Part* difference, const ENF_Nonlinear_Part* step,
                             int32_t level, int32_t a, bool* exact);
/* The loops' INDEP and vector directives (option directive); true when the
 * pair is independent. */
bool Narrow_By_Directive(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2);
bool DEP_Vector_Is_Improvable(const DEP_Vector* v);
/* Objects whose references the periodic model of an outer loop shows to
 * depend only within one iteration of that loop; newest first, in the
 * section below, which a pass creates and deletes around its walk. */
struct Independent_Object_Entry {
    Independent_Object_Entry* Next;
    struct Object* Object;
    Loop* Outer_Loop; /* the loop whose model showed it */
};
extern Independent_Object_Entry* Independent_Objects;
extern struct MemSection* indep_Object_MemSection;
void Begin_Independent_Objects(void);
void End_Independent_Objects(void);
void Add_Independent_Object(struct Object* object, Loop* loop);
/* A step of a pre-order walk of a nest: the first child loop whose periodic
 * model can be built is analysed and its independent Objects listed. */
void Find_Independent_Objects_Of_Loop(Loop* loop);
void Collect_Independent_Objects(Loop* model, Loop* loop);
/* true when the pair is independent. */
bool Narrow_By_Independent_Objects(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2);

/* --- the Omega formulation ---------------------------------------------------------- */
struct Omega_Problem;
/* The pair of the context as an integer problem whose protected variables
 * are the distances of the nest levels; null when a limit is hit. */
Omega_Problem* Build_Omega_Problem_Of_Refs(const SNF_Vector* snf1, const SNF_Vector* snf2);
/* false: the problem has no solution. */
bool Unprotect_And_Narrow(DEP_Vector* v, Omega_Problem* p);
/* true on contradiction. */
bool Narrow_Level_By_Omega_Bounds(DEP_Vector* v, int32_t var, int32_t lo, int32_t hi);
void Add_DEP_Vector_By_Omega(DEP_Vector* v, DEP_Vector_Set* set, Omega_Problem* p);
void Omega_Merge_Dep_Vector(DEP_Vector* v, DEP_Vector_Set* set, int32_t k, bool positive_seen, Omega_Problem* p);
void Print_Var_Nums(FILE* stream);
/* The protected column of the base level's distance (0: none) and that
 * level's step. */
int32_t Omega_Distance_Column_Of_Base_Level(const Omega_Problem* p);
int32_t Omega_Step_Of_Base_Level(void);
/* The solver gave up on the last narrowing (read once). */
bool Omega_Result_Is_Unreliable(void);

/* --- sets of a nest ------------------------------------------------------------- */
DEP_Vector_Set* Build_DEP_Vector_Set_Of_Loop(Loop* loop);
DEP_Object_Record* Collect_Referenced_Objects_In_Loop(Loop* loop);
/* The records of the RefBlocks of a chain (linked through their Object's
 * next RefBlock) whose block lies in the loop or below it. */
DEP_Object_Record* Collect_Referenced_Objects_Of_RefBlocks(Loop* loop, struct RefBlock* chain);
/* The set of a single-chain nest from the references of one chain; one
 * unbounded vector when a loop of the nest names no control variable. */
DEP_Vector_Set* Update_DEP_Vector_Set_Of_Loop(Loop* loop, struct RefBlock* chain);
DEP_Vector_Set* Update_DEP_Vector_Set(struct RefBlock* chain, Loop* loop);
void Free_Object_Records(DEP_Object_Record* records);
/* The loop and every loop below it have loop information naming a control
 * variable. */
bool Nest_Has_Control_Variables(const Loop* loop);
/* The context's innermost loop, its level and the vector levels of a nest
 * that is a single chain of loops. */
void Set_Innermost_Of_Nest(Loop* loop);
bool Classify_Object_Records(DEP_Object_Record* records);
void Test_All_Ref_Pairs_Of_Object(DEP_Object_Record* record);
void Add_DEP_Vector_By_Ranges(DEP_Vector* v, DEP_Vector_Set* set);
void Insert_DEP_Vector_Into_Set(DEP_Vector* v, DEP_Vector_Set* set);
bool Try_Merge_DEP_Vectors(DEP_Vector* e, const DEP_Vector* v);
void Free_Loop_Info_Of_Nest(Loop* loop);
/* Frees the loop information of every TRIPLET dummy loop the analysis made
 * and empties the table of their chains. */
void Free_Triplet_Dummy_Loops(Loop* loop);

/* --- pairwise queries ------------------------------------------------------------- */
void Set_Ref_Pair_Context(ILNode* ref1, ILNode* ref2);
bool Get_Uniform_Element_Distance(ILNode* ref1, ILNode* ref2, int32_t* distance);
int32_t Get_DEP_Kinds_And_Distance(ILNode* ref1, ILNode* ref2, Loop* loop, int32_t* minimum, int32_t* maximum);
bool Test_DEP_Across_Sibling_Loops(ILNode* ref1, ILNode* ref2, int32_t flag);
DEP_Vector_Set* Make_DEP_Vector_Set_Of_Refs(ILNode* ref1, ILNode* ref2, Loop* loop);

/* --- edges ------------------------------------------------------------------------ */
void Create_DEP_Edges_In_Loop(Loop* loop);
void Delete_DEP_Edges_In_Loop(Loop* loop);
void Create_DEP_Edges_Of_Object(DEP_Object_Record* record, int32_t use, bool full_depth);
/* Carrier loop, its smallest distance and uniformity of the current pair's
 * vector; false when the vector carries nothing. */
bool Find_Carrier_Of_DEP_Vector(const DEP_Vector* v, Loop** carrier, int32_t* minimum, bool* uniform);
/* vector: the copy of the pair's vector each edge gets for the
 * parallelizer, null for the other users. */
void Add_DEP_Edges_For_Kinds(ILNode* ref1, ILNode* ref2, int32_t kinds, Loop* carrier, int32_t minimum,
                             bool uniform, bool exact, DEP_Vector* vector = nullptr);
void Add_AFLOW_Dependence(ILNode* ref1, ILNode* ref2, int32_t kind, Loop* carrier, int32_t minimum, bool uniform,
                          bool exact, DEP_Vector* vector = nullptr);
/* The dependence vector the edge carries for the parallelizer, or null. */
DEP_Vector* Edge_DEP_Vector_Of(const Dependence* d);
/* The edges of a nest with their vectors, and the full-depth set of a
 * perfect nest (null for another nest). */
DEP_Vector_Set* Create_DEP_Info_For_Parallelize(Loop* loop);

/* --- entry points for the other phases ------------------------------------------------ */
void Create_All_SNF_Vectors_In_Loop_For_HOPT(Loop* loop);
DEP_Vector_Set* DEP_Vector_Set_Of_Loop(Loop* loop);
/* The normal form of an integer expression of the loop's nest, without
 * variable substitution; ENF_Unknown when the loop has no loop information. */
ENF* Make_ENF_Of_Node(const ILNode* expression, Loop* loop);
void Create_All_Array_DEP_Info_In_Loop_For_Vectorize(Loop* loop);
DEP_Vector_Set* Create_All_Array_DEP_Info_In_Loop_For_Parallelize(Loop* loop);
int Is_Array_Dependence_Carried_By_Loop(ILNode* ref1, ILNode* ref2, Loop* loop);
int32_t Get_Array_Dependence_In_Loop(ILNode* ref1, ILNode* ref2, Loop* loop, int32_t* minimum, int32_t* maximum);
int Test_Array_Dependence_Across_Sibling_Loops(ILNode* ref1, ILNode* ref2, int32_t flag);
int Loop_Has_DEP_Edges(const Loop* loop);
int RefPoint_Is_Analyzed_By_Aflow(const ILNode* reference);
int Get_Uniform_Element_Distance_Of_Refs(ILNode* ref1, ILNode* ref2, int32_t* distance);
void Delete_AFLOW_Info_Of_Node(ILNode* reference);
void Shift_SNF_Vector_For_Iterations(ILNode* reference, Loop* loop, int32_t k);
/* Moves a subscript that uses the loop k iterations on: c * step * k with c
 * its coefficient at the loop's level. */
void Shift_ENF_For_Iterations(ENF* e, Loop* loop, int32_t k);
void Invalidate_SNF_Elements_Of_Loop(ILNode* reference, Loop* loop);
void Copy_AFLOW_Info_Of_Dependence(const Dependence* from, Dependence* to);

#endif
