/*
 * The records of the array data-flow analysis (AFLOW).
 *
 * Every array reference inside a loop nest is described by a subscript
 * normal form (SNF_Vector): one linear expression form (ENF) per subscript,
 * a constant plus loop control variables and loop-invariant symbolic terms,
 * each with its coefficient.  Every loop gets a Loop_Info_Of_AFLOW with its
 * control variable, bounds and step.  Dependence vectors give the range of
 * the distance at each nest level.  What is examined but not known is a
 * static sentinel compared by address; a null pointer means absent.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_H

#include <cstdint>
#include <cstdio>

#include "Option/stretch_setting.h"

struct ILNode;
struct Loop;
struct Object;
struct MemSection;
struct HashTable;
struct IntMatrix;
struct NonLinear_Exp;

/* --- limits ------------------------------------------------------------------ */
constexpr int32_t AFLOW_MAX_LEVEL = 126;
constexpr int32_t AFLOW_MAX_TERMS = 16382;
constexpr int32_t DEP_Distance_Minus_Infinity = -1073741822;
constexpr int32_t DEP_Distance_Plus_Infinity = 1073741822;

/* --- linear expression forms -------------------------------------------------- */
struct Invariant_Term {
    Invariant_Term* Next;
    ILNode* Tree;
    void* Cells;
};

struct ENF_Term {
    int32_t Coefficient;
    Invariant_Term* Term;
};
struct ENF_Term_List {
    int16_t Count;
    ENF_Term Entry[1];
};

struct ENF_Linear_Entry {
    struct Loop* Loop;
    int32_t Coefficient;
};
struct ENF_Linear_Part {
    int32_t Low_Level;
    int32_t High_Level;
    ENF_Linear_Entry Entry[1]; /* Low_Level .. High_Level */
};

struct ENF_Nonlinear_Part {
    int32_t Low_Level;
    int32_t High_Level;
    ENF_Term_List* Entry[1];
};

struct ENF {
    int32_t Constant;
    ENF_Linear_Part* Linear_Part;
    ENF_Nonlinear_Part* Nonlinear_Part;
    NonLinear_Exp* NL_Exp;
};

struct SNF_Vector {
    int32_t Dimension;
    int32_t Boundary_Is_Set;
    int8_t Boundary_Unit;
    int8_t Boundary_Offset;
    ENF* Element[1]; /* 1 .. Dimension, at Element[d - 1] */
};

enum { MAX_ENF = 0, MIN_ENF = 1, SINGLE_ENF = 2 };
struct Loop_Bound_Entry {
    ENF* Enf;
    int32_t Divisor;
};
struct Loop_Bound_Exp {
    int32_t Bound_OP_Kind;
    int16_t Count;
    Loop_Bound_Entry Entry[1];
};

enum { INDEX_IS_LE_THAN = 0, INDEX_IS_GE_THAN = 1, CONDITION_UNKNOWN = 2 };
enum LoopInfoFlag : uint32_t {
    LI_Lower_Bound_Is_INV = 1u << 0,
    LI_Final_Value_Is_INV = 1u << 1,
    LI_Loop_Length_Is_Positive = 1u << 2,
    LI_Increment_Is_Const = 1u << 3,
    LI_Increment_Is_Positive = 1u << 4,
    LI_Increment_Is_Negative = 1u << 5,
    LI_Already_Normalized = 1u << 6,
    LI_Will_Be_Normalized = 1u << 7,
    LI_Pre_Conditioned = 1u << 8,
    LI_SNF_Vectors_Created = 1u << 9,
    LI_DEP_Edges_Created = 1u << 10,
    LI_Loop_Info_Is_Complete = 1u << 11
};

struct Loop_Info_Of_AFLOW {
    Object* Control_Variable;
    Loop_Bound_Exp* Lower_Bound;
    Loop_Bound_Exp* Upper_Bound;
    ENF* Increment;
    ENF* ENF_Of_RefPoint;
    ILNode* Initialization_Stmt;
    ILNode* Increment_Stmt;
    int32_t Lower_Bound_Condition;
    int32_t Upper_Bound_Condition;
    Invariant_Term* Invariant_Terms;
    Invariant_Term* Varying_Terms;
    void* Induction_Variables; /* cells linked through their first word */
    int32_t Lower_Bound_INV_Level;
    int32_t Final_Value_INV_Level;
    void* Region_Info;
    void* Range_Info;
    uint32_t Flags;
};
inline bool LI_Is(const Loop_Info_Of_AFLOW* li, uint32_t f) { return (li->Flags & f) != 0; }

/* --- dependence vectors ------------------------------------------------------- */
enum { Level_Used = 1, Level_Exact = 2, Level_Narrowed = 4 };
struct DEP_Vector_Element {
    int32_t Min_Distance;
    int32_t Max_Distance;
    struct Loop* Loop;
    int32_t Flags;
};
struct DEP_Vector {
    DEP_Vector* Prev;
    DEP_Vector* Next;
    int32_t Direction_Signature;
    int32_t Dimension;
    DEP_Vector_Element Element[1]; /* level l at Element[l - 1] */
};
struct DEP_Vector_Set {
    int16_t Count;
    int32_t Flags; /* bit 0: some vectors merged into per-level unions */
    DEP_Vector* First;
    DEP_Vector* Last;
};

/* A cell of a TRIPLET reference's chain of dummy loops. */
struct Triplet_Cell {
    Triplet_Cell* Next;
    Loop* Dummy_Loop;
};
struct RefBlock_Cell {
    RefBlock_Cell* Next;
    struct RefBlock* RefBlock;
};
struct Object_Ref_Record {
    Object_Ref_Record* Next;
    struct Object* Object;
    RefBlock_Cell* RefBlocks;
};

/* --- sentinels and static forms ------------------------------------------------ */
extern ENF ENF_Unknown_Record;
extern ENF ENF_Zero_Record;
extern ENF ENF_One_Record;
extern SNF_Vector SNF_Vector_Unknown_Record;
extern Loop_Bound_Exp Loop_Bound_Exp_Unknown_Record;
extern ENF_Linear_Part ENF_Linear_Part_Unknown_Record;
extern ENF_Nonlinear_Part ENF_Nonlinear_Part_Unknown_Record;
extern ENF_Term_List ENF_Term_List_Unknown_Record;
extern Invariant_Term Invariant_Term_Unknown_Record;
#define ENF_Unknown (&ENF_Unknown_Record)
#define ENF_Zero (&ENF_Zero_Record)
#define ENF_One (&ENF_One_Record)
#define SNF_Vector_Unknown (&SNF_Vector_Unknown_Record)
#define Loop_Bound_Exp_Unknown (&Loop_Bound_Exp_Unknown_Record)
#define ENF_Linear_Part_Unknown (&ENF_Linear_Part_Unknown_Record)
#define ENF_Nonlinear_Part_Unknown (&ENF_Nonlinear_Part_Unknown_Record)
#define ENF_Term_List_Unknown (&ENF_Term_List_Unknown_Record)
#define Invariant_Term_Unknown (&Invariant_Term_Unknown_Record)

/* --- the four sections of a function and its hash table -------------------------- */
extern MemSection* SNF_Vector_Mem;
extern MemSection* DEP_Vector_Mem;
extern MemSection* AFLOW_Hash_Mem;
extern MemSection* ArrayRegion_Mem;
extern HashTable* AFLOW_Hash_Table;

/* --- construction -------------------------------------------------------------- */
ENF* Create_ENF(void);
ENF* Create_ENF_Constant(int32_t c);
ENF_Linear_Part* Create_ENF_Linear_Part(int32_t low, int32_t high);
ENF_Nonlinear_Part* Create_ENF_Nonlinear_Part(int32_t low, int32_t high);
ENF_Term_List* Create_ENF_Term_List(int32_t n);
/* The form 1 * t of one invariant term of the loop at the level. */
ENF* Create_ENF_Of_Term(Invariant_Term* t, int32_t level);
SNF_Vector* Create_SNF_Vector(int32_t n);
DEP_Vector* Create_DEP_Vector(int32_t n);
DEP_Vector_Set* Create_DEP_Vector_Set(void);
Loop_Bound_Exp* Create_Loop_Bound_Exp(int32_t n);
Loop_Info_Of_AFLOW* Create_Loop_Info_Of_AFLOW(void);
Triplet_Cell* Create_Triplet_Cell(void);
Object_Ref_Record* Create_Object_Ref_Record(void);
RefBlock_Cell* Create_RefBlock_Cell(void);
/* A record of a loop's initial state (no bounds, unknown step). */
Loop_Info_Of_AFLOW* Create_Default_Loop_Info(void);

/* --- release ------------------------------------------------------------------- */
void Free_ENF(ENF* e);
void Free_ENF_Linear_Part(ENF_Linear_Part* p);
void Free_ENF_Nonlinear_Part(ENF_Nonlinear_Part* p);
void Free_ENF_Term_List(ENF_Term_List* l);
void Free_Invariant_Term(Invariant_Term* t);
void Free_SNF_Vector(SNF_Vector* v);
void Free_Loop_Bound_Exp(Loop_Bound_Exp* b);
void Free_Loop_Info_Of_AFLOW(Loop_Info_Of_AFLOW* li);
void Free_DEP_Vector(DEP_Vector* v);
void Free_DEP_Vector_Set(DEP_Vector_Set* s);
void Free_Cell_Chain(void* chain);
void Free_Cell_Chains(Object_Ref_Record* records);

/* --- access -------------------------------------------------------------------- */
int32_t SNF_Vector_Dimension(const SNF_Vector* v);
ENF* SNF_Vector_Element(const SNF_Vector* v, int32_t d);
SNF_Vector* SNF_Vector_Of_RefPoint(const ILNode* reference);
/* The same vector, as the parallelizer asks for it: none, the unknown vector or
 * the reference's forms. */
inline SNF_Vector* SNF_Of_RefPoint(const ILNode* reference) { return SNF_Vector_Of_RefPoint(reference); }
int32_t ENF_Constant_Part(const ENF* e);
int32_t ENF_Coeff_Of_Loop_Var(const ENF* e, int32_t level);
bool ENF_Is_Constant(const ENF* e);
bool ENF_Is_Linear(const ENF* e);
bool ENF_Is_Invariant_In_Level(const ENF* e, int32_t level);
bool ENF_Is_Invariant_In_Nest(const ENF* e, int32_t level);
int32_t ENF_Max_Level(const ENF* e);
bool ENF_Constant_Difference(const ENF* e1, const ENF* e2, int32_t level, int32_t* d);
bool Linear_Parts_Equal(const ENF_Linear_Part* p1, const ENF_Linear_Part* p2, int32_t level);
bool Nonlinear_Parts_Equal(const ENF_Nonlinear_Part* p1, const ENF_Nonlinear_Part* p2, int32_t level);
bool Term_Lists_Equal(const ENF_Term_List* l1, const ENF_Term_List* l2);
void Get_DEP_Vector_Element(const DEP_Vector* v, int32_t l, int32_t* min, int32_t* max);
void Set_DEP_Vector_Element(DEP_Vector* v, int32_t l, int32_t min, int32_t max);
inline bool Is_DEP_Distance_Minus_Infinity(int32_t d) { return d == DEP_Distance_Minus_Infinity; }
inline bool Is_DEP_Distance_Plus_Infinity(int32_t d) { return d == DEP_Distance_Plus_Infinity; }
ENF* Copy_ENF(const ENF* e);
SNF_Vector* Copy_SNF_Vector(const SNF_Vector* v);
DEP_Vector* Copy_DEP_Vector(const DEP_Vector* v);
void Add_DEP_Vector_To_Set(DEP_Vector* v, DEP_Vector_Set* s);
void Remove_DEP_Vector_From_Set(DEP_Vector* v, DEP_Vector_Set* s);
/* v := transpose(M) applied to v, range by range. */
void Multiply_Matrix_On_DEP_Vector(const IntMatrix* m, DEP_Vector* v);
/* The interval [lo, hi] + c * [min, max], clamped to the distance range. */
void DEP_Interval_Multiply_Add(int32_t c, int32_t min, int32_t max, int32_t* lo, int32_t* hi);

/* --- ENF arithmetic -------------------------------------------------------------- */
/* c * e1 + e2 as a new form. */
ENF* ENF_Add_Multiple(int32_t c, const ENF* e1, const ENF* e2);
ENF* ENF_Multiply(const ENF* e1, const ENF* e2);
/* Divides e by d in place when every part divides exactly. */
bool ENF_Divide_Exact(ENF* e, int32_t d);
/* c * l1 + l2. */
ENF_Term_List* Combine_Term_Lists(int32_t c, const ENF_Term_List* l1, const ENF_Term_List* l2);
/* The loop and coefficient 1 at the loop's own level. */
ENF* ENF_Of_Loop_Index(Loop* loop);

/* --- conversion to IL ---------------------------------------------------------- */
ILNode* Make_Node_Of_ENF(const ENF* e);
ILNode* Make_Node_Of_ENF_Linear_Part(const ENF* e);
ILNode* Make_Node_Of_ENF_Nonlinear_Part(const ENF* e);
ILNode* Make_Const_Node(int32_t c);
ILNode* Make_Binary_Node(int32_t kind, ILNode* left, ILNode* right);

/* --- loop information -------------------------------------------------------------- */
Loop_Info_Of_AFLOW* Loop_Info_Of(const Loop* loop);
void Set_Loop_Info(Loop* loop, Loop_Info_Of_AFLOW* li);
/* The ENF of a single-entry bound with divisor 1, else ENF_Unknown. */
ENF* Single_ENF_Of_Bound(const Loop_Bound_Exp* b);
Loop_Bound_Exp* Make_Single_Bound(ENF* e, int32_t divisor);
Loop_Bound_Exp* Add_Single_Bound(const Loop_Bound_Exp* single, const Loop_Bound_Exp* bound);
Loop_Bound_Exp* Negate_Bound(const Loop_Bound_Exp* bound);
void Adjust_Bound_For_Condition(Loop_Bound_Exp* bound, int32_t condition);
/* Describes a loop with a known record in its normalised form: index from 0
 * with step 1. */
void Normalize_Loop_Info(Loop* loop, Loop_Info_Of_AFLOW* li);
/* The increment flags of a record from its Increment. */
void Set_Increment_Flags(Loop_Info_Of_AFLOW* li);

/* --- printing ----------------------------------------------------------------------- */
void Print_ENF(const ENF* e);
void Print_SNF_Vector(const SNF_Vector* v);
void Print_Loop_Bound_Exp(FILE* stream, const Loop_Bound_Exp* b);
void Print_Control_Var_Name(const Loop* loop);
void Print_Loop_Brief(const Loop* loop);
void Print_ENF_To_File(FILE* stream, const ENF* e);
void Print_SNF_Vector_To_File(FILE* stream, const SNF_Vector* v);
void Print_DEP_Vector_To_File(FILE* stream, const DEP_Vector* v);
void Print_DEP_Vector_Set_To_File(FILE* stream, const DEP_Vector_Set* s);
void Print_Ref_Brief(const ILNode* reference);
void Print_Distance(int32_t d);
void Print_DEP_Vector(const DEP_Vector* v);
void Print_DEP_Vector_Set(const DEP_Vector_Set* s);
void Dump_Loop_Info_Of_Aflow_Of_Loop(const Loop* loop);
void DUMP_SNF_Vectors_Of_All_RefPoint_In_A_Loop(const Loop* loop);

/* --- the frame's state ---------------------------------------------------------------- */
/* The settings of the analysis: the options as the reader set them, with what
 * the self-test options imply (a standalone test dumps what it tests and
 * follows every loop level), the depths a standalone test takes from its
 * scope's loops, and the exact test that a pass asks for over a stretch. */
bool Aflow_DumpForHopt(void);
bool Aflow_DumpForMopt(void);
bool Aflow_DumpForLopt(void);
bool Aflow_DumpNarrowedDepVector(void);
bool Aflow_DumpDepVectorSet(void);
bool Aflow_DumpDepEdge(void);
bool Aflow_DumpTripletAnalysis(void);
bool Aflow_DumpLoopInfo(void);
bool Aflow_DumpSnfVector(void);
bool Aflow_IgnoreHoptDirective(void);
int32_t Aflow_LoopDepthForSnfVector(void);
int32_t Aflow_LoopDepthForLoopInfo(void);
int32_t Aflow_LoopDepthForMopt(void);
int32_t Aflow_LoopDepthForLopt(void);
bool Aflow_ForceOmegaTest(void);
/* Held, every dependence test is the exact one (aflow,force_omega_test). */
extern StretchSetting Aflow_ExactTests;

extern FILE* AFLOW_Dump_Stream;
extern int32_t Phase_Dump_Enabled;
extern int32_t Boundary_Mode;
/* The state shared by every dependence test and the drivers and queries that
 * set it up: the nest the vectors cover, the pair under test and the results
 * of the pairwise queries. */
struct DEP_Vector_Set;
struct DEP_Test_Context {
    Loop* Top_Loop;
    int32_t Base_Level;
    int32_t HOPT_Mode;
    int32_t Wanted_Kinds;
    Loop* Innermost_Loop;
    int32_t Innermost_Level;
    int32_t Vector_Levels;
    Loop* Common_Loop;
    int32_t Common_Level;
    DEP_Vector_Set* Current_Set;
    int32_t Full_Depth_Vectors;
    int32_t Sibling_Flag;
    ILNode* Ref1;
    ILNode* Ref2;
    struct BBlock* Block1;
    struct BBlock* Block2;
    Loop* Loop1;
    Loop* Loop2;
    int32_t Ref1_In_Triplet;
    int32_t Ref2_In_Triplet;
    int32_t Self_Triplet;
    Loop* Triplet_Parent_Loop;
    Loop* Sibling_Loop1;
    Loop* Sibling_Loop2;
    Object* Pair_Object;
    int32_t Dependence_Possible;
    int32_t Found_Kinds;
    int32_t Found_Min_Distance;
    int32_t Found_Max_Distance;
    int32_t Carried;
    int32_t Uniform_Found;
    int32_t Uniform_Distance;
};
extern DEP_Test_Context AFLOW_Context;
/* A dump of the subsystem writes only with the phase dump on and a stream. */
inline bool Aflow_Dump_On(void) { return Phase_Dump_Enabled && AFLOW_Dump_Stream; }

#endif
