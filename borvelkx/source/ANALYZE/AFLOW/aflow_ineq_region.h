/*
 * Inequality regions of an array: a union of convex pieces, each a system
 * of linear equalities and inequalities over the array's dimension
 * coordinates, loop control variables, loop-invariant terms and auxiliary
 * (existential) variables.  The algebra goes through the Omega test; the
 * loop summaries (elements written, read, surely written and read before
 * written in an iteration) are cached per loop and Object.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_INEQ_REGION_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_INEQ_REGION_H

#include <cstdint>
#include <cstdio>

struct ILNode;
struct Loop;
struct Object;
struct Omega_Problem;

/* --- records ------------------------------------------------------------------------ */
enum { RV_LOOP = 1, RV_LOOP_STEP = 2, RV_INVARIANT = 3, RV_ALPHA = 4, RV_DIMENSION = 5, RV_OBJECT = 6 };

struct Region_Variable {
    int32_t Kind;
    intptr_t Value; /* the loop, the term record, the alpha or dimension number, the object */
    int32_t Extra;
};

struct Region_Constraint {
    Region_Constraint* Prev;
    Region_Constraint* Next;
    int16_t N;     /* the owning piece's variable count */
    int32_t* Coef; /* Coef[0] the constant, Coef[k] of variable k */
};

struct ArrayRegion {
    ArrayRegion* Prev;
    ArrayRegion* Next;
    Region_Constraint* EQ; /* Coef . (1, v) == 0 */
    Region_Constraint* GE; /* Coef . (1, v) >= 0 */
    Region_Variable** Vars; /* Vars[1 .. Nvars] */
    int16_t Nvars;
    int32_t Ndims; /* variables 1 .. Ndims are the dimension coordinates */
    int32_t Approximate;
};
/* A computed summary of one object in one loop; a loop keeps one chain per
 * object, in the order the summaries were made. */
struct Region_Cache_Entry {
    Region_Cache_Entry* Prev;
    Region_Cache_Entry* Next;
    int32_t Kind;    /* REGION_MOD, REGION_KILL, REGION_USE, REGION_EUSE */
    int32_t Subkind; /* 0 plain, 2 the MOD region shifted by one step */
    ArrayRegion* Region;
};

/* A cell of the variables gathered while a table is built. */
struct Region_Variable_Link {
    Region_Variable_Link* Prev;
    Region_Variable_Link* Next;
    Region_Variable* Variable;
    int16_t Index; /* the slot it will take */
};

/* The variables gathered for a table, one cell each in the order of their
 * slots; the cells and their variables go with the list. */
struct Region_Variable_List {
    Region_Variable_Link* Head = nullptr;
    Region_Variable_Link* Tail = nullptr;
    int32_t Count = 0;

    Region_Variable_List() = default;
    Region_Variable_List(const Region_Variable_List&) = delete;
    Region_Variable_List& operator=(const Region_Variable_List&) = delete;
    ~Region_Variable_List();
    /* The slot of the variable, 0 when it is not in the list. */
    int32_t find(int32_t kind, intptr_t value) const;
    /* Appends the variable without looking for it first; its slot. */
    int32_t append(int32_t kind, intptr_t value);
};

extern ArrayRegion AR_Empty_Record, AR_Unknown_Record;
#define AR_EMPTY (&AR_Empty_Record)
#define AR_UNKNOWN (&AR_Unknown_Record)
inline bool AR_Is_Sentinel(const ArrayRegion* r) { return !r || r == AR_EMPTY || r == AR_UNKNOWN; }

/* --- records, copies and variable tables ----------------------------------------------- */
ArrayRegion* New_Region(int32_t n);
Region_Constraint* New_Constraint(int32_t n);
Region_Variable* New_Variable(void);
/* Uninitialised records: the caller fills every field. */
Region_Cache_Entry* New_Region_Cache_Entry(void);
Region_Variable_Link* New_Variable_Link(void);
/* Frees each entry's region list and the entry. */
void Free_Region_Cache_Entries(Region_Cache_Entry* chain);
void Free_Region(ArrayRegion* piece);
void Free_Region_List(ArrayRegion* list);
/* Frees a constraint system held by another analysis (the inequality
 * form of a region); null and the sentinels are left alone. */
void Free_Constraint_Set(ArrayRegion* set);
/* A copy of a constraint system held by another analysis in the current
 * ArrayRegion_Mem, alike down to the order of its records and of their
 * constraints and the numbers of its auxiliary variables, so that the
 * copy can stand in for the original; null and the sentinels are
 * returned as they are. */
ArrayRegion* Copy_Constraint_Set(const ArrayRegion* set);
/* Every record's dimension coordinates become unnamed variables marked
 * with their dimension, so that they can be matched against another
 * system's marked variables; the records then have no coordinates. */
void Rename_Index_Variables(ArrayRegion* set);
/* A copy of one piece, both constraint lists in reverse order; prev and
 * next null. */
ArrayRegion* Copy_Region(const ArrayRegion* piece);
/* A copy of every piece, the pieces in reverse order; the distinguished
 * values and null as they are. */
ArrayRegion* Copy_Region_List(const ArrayRegion* list);
void Free_Constraint(Region_Constraint* c);
void Free_Constraint_List(Region_Constraint* c);
/* The n descriptors and the table; nothing for a null table or n = 0. */
void Free_Variable_Table(Region_Variable** table, int32_t n);
Region_Variable** Copy_Variable_Table(Region_Variable* const* table, int32_t n);
/* k times c, as a new constraint. */
Region_Constraint* Copy_Constraint(const Region_Constraint* c, int32_t k);
/* Copy_Constraint of every element, the copy in reverse order (null for
 * null). */
Region_Constraint* Copy_Constraint_List(const Region_Constraint* list, int32_t k);
/* c += k * d, coefficient by coefficient (0 .. d's count); false, with c
 * unchanged, when a coefficient would not fit in 32 bits. */
bool Add_Constraint_Multiple(Region_Constraint* c, const Region_Constraint* d, int32_t k);
/* Both null, or every coefficient equal; constraints of different widths
 * cannot be compared (an internal error). */
bool Constraints_Are_Equal(const Region_Constraint* c, const Region_Constraint* d);
/* A new piece with the piece's variables, dimensions and approximate
 * mark, without constraints. */
ArrayRegion* Copy_Region_Header(const ArrayRegion* piece);
/* Appends k new alphas to the piece (every constraint widened by zero
 * coefficients); the slot of the first. */
int16_t Add_Wildcard_Variables(ArrayRegion* piece, int32_t k);
/* Every equality naming column d becomes its two inequalities, in place.
 * One that also names a stride (an alpha or a loop step) stays in the
 * lenient form; in the strict form it frees the piece and answers
 * AR_UNKNOWN.  Answers the piece otherwise. */
ArrayRegion* Split_Equalities_Of_Dimension(ArrayRegion* piece, int32_t d, bool lenient);
/* Appends the pieces of b (consumed) to the list a. */
ArrayRegion* Append_Region_List(ArrayRegion* a, ArrayRegion* b);
void Add_Region_Constraint(ArrayRegion* piece, bool equality, Region_Constraint* c);
int32_t Count_Region_List(const ArrayRegion* list);
void Mark_Region_List_Approximate(ArrayRegion* list);
int32_t New_Alpha_Number(void);
/* The first slot 1..n holding the same variable as v, 0 when none. */
int16_t Find_Region_Variable(const Region_Variable* v, Region_Variable* const* table, int32_t n);
/* a's variables, then b's not in a (every alpha of b a new column); null
 * when either holds more than 50. */
Region_Variable** Merge_Variable_Tables(Region_Variable* const* a, int32_t na, Region_Variable* const* b, int32_t nb,
                                        int32_t* n);
/* Copies of both lists over one variable table, pieces and constraints in
 * reverse order; AR_UNKNOWN outputs when it cannot be built. */
void Unify_Region_Variables(const ArrayRegion* a, const ArrayRegion* b, ArrayRegion** a2, ArrayRegion** b2);

/* A new table of the n descriptors and one more variable (n grows by one);
 * an alpha takes a fresh number, also stored where value points when it
 * is not null. */
Region_Variable** Add_Region_Variable(Region_Variable* const* table, int32_t* n, int32_t kind, intptr_t value,
                                      int32_t extra);

/* --- regions from IL ---------------------------------------------------------------------- */
/* The scalars of an expression of +, -, *, /, negation, constants and
 * variables, one per slot 1..n; null with n = -1 for anything else, or a
 * variable without an interprocedural object. */
Region_Variable** Collect_Expression_Variables(const ILNode* e, int32_t* n);
/* c[0] + sum c[k] v_k equal to the expression, or null when it is not
 * linear in the table's scalars (or leaves 32 bits). */
int32_t* Linearize_Expression(Region_Variable* const* table, int32_t n, const ILNode* e);
/* The values of a DO loop's control variable over its iterations, one
 * piece without dimensions; approximate where a bound is not linear,
 * AR_UNKNOWN without DO form or a constant step. */
ArrayRegion* Make_Region_Of_Loop_Iteration(Loop* loop);

/* --- the Omega test ------------------------------------------------------------------- */
/* Column k is variable k, alphas unprotected when asked; null above 50. */
Omega_Problem* Region_To_Omega_Problem(const ArrayRegion* piece, bool alphas_existential);
/* Adds the piece's rows to a problem over its columns (alphas made
 * wildcards when asked). */
void Add_Region_To_Omega_Problem(const ArrayRegion* piece, Omega_Problem* p, bool alphas_existential);
/* Removes column c from g by adding a multiple of the equality e; false
 * when nothing changed (either coefficient zero, or a coefficient would not
 * fit). */
struct Omega_Constraint;
bool Eliminate_Column_By_Equality(Omega_Constraint* g, const Omega_Constraint* e, int32_t c, int32_t ncols);
/* (a / gcd(a, b)) * b, sign included. */
int32_t Lcm(int32_t a, int32_t b);
/* The conjunction of a and b over their merged table (returned with its
 * count, owned by the caller), every column protected; null when the
 * table or the problem would exceed 50 variables. */
Omega_Problem* Make_Omega_Problem_Of_Two_Regions(const ArrayRegion* a, const ArrayRegion* b, Region_Variable*** table,
                                                 int32_t* n);
/* A piece of what a simplified problem says; its protected columns are
 * numbered as the table's variables, its wildcards become alphas. */
ArrayRegion* Omega_Problem_To_Region(const Omega_Problem* p, Region_Variable* const* table, int32_t ndims);
/* Omega_Problem_To_Region over the piece's table and dimensions, with
 * its approximate mark. */
ArrayRegion* Omega_Problem_To_Region_Like(const Omega_Problem* p, const ArrayRegion* piece);
ArrayRegion* Normalize_Region_List(const ArrayRegion* list);
bool Region_Is_Contained(const ArrayRegion* a, const ArrayRegion* b);
bool Region_List_Is_Contained(const ArrayRegion* a, const ArrayRegion* b);
/* Nonzero when every point of the system a lies in the system b, the
 * union of its pieces (a piece of a may be covered by several of b); the
 * empty system lies in every system and every system in the unknown one.
 * Zero also when it cannot be told. */
int Constraint_Set_Included(const ArrayRegion* a, const ArrayRegion* b);
bool Regions_Overlap(const ArrayRegion* a, const ArrayRegion* b);
/* Rewrites a list of pieces over one variable table in place: pieces that
 * together are one piece, along one dimension or as every remainder of
 * one stride, become that piece.  Lists of region_analysis_limit pieces or
 * more are left as they are. */
void Coalesce_Region_Pieces(ArrayRegion** list);
/* Groups of pieces that are the residue classes of one stride over one
 * range become that range, in place. */
void Merge_Strided_Regions(ArrayRegion** list);
/* c1 and c2 of one width name no variable after column from, and their
 * constants differ by a multiple of m. */
bool Constraints_Differ_By_Multiple(const Region_Constraint* c1, const Region_Constraint* c2, int32_t m, int32_t from);
/* The work arrays of one strided merge: per group member (slot 1 .. count)
 * the piece, its stride equality, loop equality, lower and upper bound. */
struct Stride_Group {
    int32_t Count;
    ArrayRegion** Member;
    Region_Constraint** Stride;
    Region_Constraint** Loop;
    Region_Constraint** Lower;
    Region_Constraint** Upper;
};
/* Describes the piece along dimension column d into slot `slot` of the
 * arrays: the equality naming d and a stride variable (its coefficient),
 * the one naming d and a loop variable (its column and coefficient), and
 * the single lower and upper bound on the loop column (or on d when
 * there is no loop equality).  Both equalities are turned round in place
 * where d has a negative coefficient.  False when the piece is not of that
 * shape. */
bool Get_Stride_Constraints_Of_Dimension(ArrayRegion* piece, int32_t d, Stride_Group* arrays, int32_t slot,
                                         int32_t* stride_column, int32_t* stride_coefficient, int32_t* loop_column,
                                         int32_t* loop_coefficient);
/* The constraints c[1 .. k] agree with c[1] on every variable 2 .. Nvars of
 * the piece that is not an alpha, and their constants are k consecutive
 * integers. */
bool Offsets_Form_Complete_Run(Region_Constraint* const* c, int32_t k, const ArrayRegion* piece);

/* --- the algebra (no argument is freed) ------------------------------------------------- */
ArrayRegion* Union_Regions(const ArrayRegion* a, const ArrayRegion* b);
ArrayRegion* Intersect_Regions(const ArrayRegion* a, const ArrayRegion* b);
ArrayRegion* Subtract_Regions(const ArrayRegion* a, const ArrayRegion* b);
/* The points outside the region (which stays as it is): per piece the
 * points that meet its first constraints and fail the next, a stride's
 * other remainders, the pieces' complements intersected.  AR_UNKNOWN for
 * a sentinel or when it cannot be told. */
ArrayRegion* Complement_Region_List(const ArrayRegion* region);
/* The points of the prefix p where the stride equality e (one alpha, its
 * stride) has no solution, one piece per other residue class; AR_EMPTY
 * for a stride of 1, AR_UNKNOWN when it cannot be told. */
ArrayRegion* Complement_Stride_Equality(const Region_Constraint* e, const ArrayRegion* p);
/* Keeps one problem of the Omega test's split per residue class of its
 * wildcard, its substitution an equality again; false when the split
 * has not that shape. */
bool Normalize_Split_Problems(void);
/* One piece equal to a ∪ b (over one table): they differ in one
 * dimension only, whose ranges touch or overlap; AR_UNKNOWN otherwise. */
ArrayRegion* Merge_Two_Regions(const ArrayRegion* a, const ArrayRegion* b);
/* The same constraints naming column d in both pieces (over one table):
 * as many equalities and inequalities, each of a found in b. */
bool Regions_Agree_On_Dimension(const ArrayRegion* a, const ArrayRegion* b, int32_t d);
/* The interval hull along d of two pieces that agree elsewhere, when their
 * ranges touch or overlap; of pieces whose ranges cannot be laid side by
 * side (a second bound, a missing one, another lattice) the one that holds
 * the other; AR_UNKNOWN otherwise. */
ArrayRegion* Merge_Regions_Along_Dimension(const ArrayRegion* a, const ArrayRegion* b, int32_t d);
ArrayRegion* Union_Regions_And_Free(ArrayRegion* a, ArrayRegion* b, int free_a, int free_b);
ArrayRegion* Intersect_Regions_And_Free(ArrayRegion* a, ArrayRegion* b, int free_a, int free_b);

/* --- printing -------------------------------------------------------------------------- */
void Print_Region(FILE* out, const ArrayRegion* piece);
void Print_Region_List(FILE* out, const ArrayRegion* list);
/* Every piece as rows of coefficients under a header of its variables. */
void Print_Region_Matrix(FILE* out, const ArrayRegion* list);
/* Every piece of a with the constraints of b's first piece added, not
 * simplified. */
ArrayRegion* Conjoin_Regions(const ArrayRegion* a, const ArrayRegion* b);

/* --- the region calculator ---------------------------------------------------------------- */
/* Reads regions and commands from standard input to its end and prints
 * what they give on standard output. */
void Region_Calculator(void);
/* The name a calculator variable was read under ("S%d" of a number). */
const char* Name_Of_Calculator_Variable(int32_t extra);
const char* Intern_Calculator_Name(const char* s);
ArrayRegion* Read_Region(void);
Region_Constraint* Read_Constraint(int32_t n);
/* Every dimension variable becomes a scalar named "S%d" of its number. */
void Dimensions_To_Scalars(ArrayRegion* list);
/* The pieces with the named calculator scalars projected away (Omega mode
 * given); AR_EMPTY when nothing is left. */
ArrayRegion* Project_Region_List(const ArrayRegion* list, const char* names, int32_t mode);
ArrayRegion* Project_Region(const ArrayRegion* piece, const char* names, int32_t mode);

/* --- the regions of one array in one loop ----------------------------------------------- */
enum { REGION_MOD = 0, REGION_KILL = 1, REGION_USE = 2, REGION_EUSE = 3 };
void Set_Region_Loop(Loop* loop, Object* object);
ArrayRegion* Get_ArrayRegion_Of_Reference(ILNode* reference);
ArrayRegion* Region_Of_Reference_In_Loop(Loop* loop, ILNode* reference);
ArrayRegion* Region_Of_Reference_Over_Loop(Loop* loop, ILNode* reference);
int Compute_Loop_Regions(Loop* loop, Object* object);
/* The same preparation of the Object's regions in the nest (0 when they
 * cannot be had), as the parallelizer asks for it. */
inline int Setup_Regions_Of_Object_In_Loop(Loop* loop, Object* object) { return Compute_Loop_Regions(loop, object); }
ArrayRegion* Get_MOD_Region(Loop* loop, Object* object);
ArrayRegion* Get_USE_Region(Loop* loop, Object* object);
ArrayRegion* Get_KILL_Region(Loop* loop, Object* object);
ArrayRegion* Get_EUSE_Region(Loop* loop, Object* object);
ArrayRegion* Get_Shifted_MOD_Region(Loop* loop, Object* object);
/* The list moved back by one step of the current loop (at_least: by one
 * step or more). */
ArrayRegion* Shift_Region_By_Step(const ArrayRegion* list, bool at_least = false);
/* What the iterations before the current one write. */
ArrayRegion* Get_Earlier_MOD_Region(Loop* loop, Object* object);
void Cache_EUSE_Region(ArrayRegion* region, Loop* loop, Object* object);
ArrayRegion* Kill_Region_Before_Use(Loop* loop, ILNode* use);
void Collect_Use_References_Of_Object(Loop* loop, Object* object);
ILNode* Pop_Use_Reference(void);
struct Triplet_Array;
/* The pieces as triplet arrays over the loop indices at and outside the
 * nest level; Triplet_Array_Unknown when a piece is no product of
 * triplets or may hold untouched elements.  A region of elements surely
 * touched (must) takes only the pieces whose conditions on the indices and
 * invariants alone hold whenever their triplets are non-empty. */
Triplet_Array* Region_List_To_Triplet_Arrays(const ArrayRegion* list, int32_t level, bool must = false);
/* The bound -coef * (c + sum c_k v_k) as IL (coef 1 or -1; the column the
 * bound is of cleared by the caller): the constant, then each term (a
 * loop's control variable or a copy of an invariant's tree) times its
 * coefficient added on the left; 0 for no term; null when a variable has
 * no IL form. */
ILNode* Make_Bound_Expr_Of_Region_Constraint(const Region_Constraint* c, Region_Variable* const* vars, int32_t nvars,
                                             int32_t coef);
/* One piece as a triplet array (one TRIPLET per dimension);
 * Triplet_Array_Unknown when it is no product of triplets, null when a
 * must region leaves the piece out. */
Triplet_Array* Region_To_Dimension_Triplets(const ArrayRegion* piece, int32_t level, bool must = false);
/* The iterations of a reference that touch a region: per piece, one
 * record with an entry per loop index left (the loop and its range
 * lower:upper:1, a TRIPLET node), the outermost loop first; of two loops
 * of one nest level only the first is filled.  Unknown when the reference
 * has no subscript forms or a range is no single pair of bounds. */
struct Region_Triplet_Entry {
    Loop* Loop_;
    ILNode* Triplet;
};
struct Region_Triplet {
    int32_t Count;
    Region_Triplet* Next;
    Region_Triplet_Entry Entry[1];
};
extern Region_Triplet Region_Triplet_Empty_Record, Region_Triplet_Unknown_Record;
#define Region_Triplet_Empty (&Region_Triplet_Empty_Record)
#define Region_Triplet_Unknown (&Region_Triplet_Unknown_Record)
Region_Triplet* Region_To_Triplets(const ArrayRegion* r, ILNode* reference);
/* The ranges of the loop indices of one problem over a table of n
 * variables (without dimensions), one record: Region_Triplet_Empty when
 * no loop index is among them, Region_Triplet_Unknown when a range is no
 * single pair of bounds. */
Region_Triplet* Omega_Problem_To_Loop_Triplets(const Omega_Problem* p, Region_Variable* const* table, int32_t n);
/* The bound -coef * row (coef 1 or -1; the column of the index being
 * ranged cleared by the caller) as IL: the constant, then each term of a
 * loop-invariant (the last column first) times its coefficient added on
 * the right; 0 for no term; null when another column is used. */
ILNode* Make_Bound_Expr_Of_Omega_Row(const Omega_Constraint* row, const Omega_Problem* p, Region_Variable* const* table,
                                     int32_t coef);
/* The entries of the loops of one nest level, one per node, the last
 * found first. */
Region_Triplet* Region_Triplets_Of_Dimension(const ArrayRegion* r, ILNode* reference, int32_t dimension);
/* Frees the records and the triplets they still hold. */
void Free_Loop_Triplets(Region_Triplet* list);
/* The ranges of the loop's control variable at which the reference touches
 * the region, one TRIPLET per record: Region_Triplet_Empty when it touches
 * none, Region_Triplet_Unknown (the whole range) when that cannot be told. */
Region_Triplet* Project_Region_On_Loop(const ArrayRegion* region, ILNode* reference, Loop* loop);
inline void Free_Projection(Region_Triplet* projection) { Free_Loop_Triplets(projection); }
struct IPA_Region;
/* One piece in the interprocedural region form: the piece's elements with
 * its auxiliary variables, step variables and terms that are not a single
 * variable made existential, as one box per piece of that projection (a
 * chain).  IPA_Region_Empty when the piece holds no element,
 * IPA_Region_Unknown when a dimension lacks a bound on either side or a
 * bound cannot be formed. */
IPA_Region* Region_Piece_To_IPA(const ArrayRegion* piece);
/* The region in that form, the last converted piece first; a piece that
 * gives IPA_Region_Unknown makes the whole answer unknown. */
IPA_Region* Region_To_IPA_Form(const ArrayRegion* r);
/* Forgets every loop's cached regions (their section is flushed after). */
void Free_All_Region_Tables(void);
void Free_Region_Cache_Of_Loop(Loop* loop);
/* The region of the first cached summary of the object in the loop with
 * that kind and subkind; null when there is none. */
ArrayRegion* Lookup_Cached_Region_Of_Loop(const Loop* loop, const Object* object, int32_t kind, int32_t subkind);
/* Appends the entry to the object's chain of the loop. */
void Cache_Region_Of_Loop(const Loop* loop, const Object* object, Region_Cache_Entry* entry);
/* Frees one loop's tables, hung on its loop information, and detaches
 * them. */
void Free_Region_Tables(void* holder);

#endif
