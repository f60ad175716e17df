/*
 * The Omega test: integer linear constraint problems (equalities and
 * inequalities over at most 50 variables), their normalisation, and the
 * solver that decides integer satisfiability, projects a problem onto its
 * protected variables or enumerates the cells of its solutions.  Variables
 * 1..max_protected_var are protected (kept by a projection); wildcards are
 * the solver's own auxiliary variables and have negative numbers.  Column 0
 * of every row is the constant.  All state is global: one Omega call at a
 * time.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_OMEGA_H
#define BORVELKX_ANALYZE_AFLOW_OMEGA_H

#include <cstdint>
#include <cstdio>

constexpr int32_t OMEGA_MAX_VARS = 50;
constexpr int32_t OMEGA_COLUMNS = OMEGA_MAX_VARS + 1;
constexpr int32_t OMEGA_KEY_TABLE_SIZE = 521;
constexpr int32_t OMEGA_MAX_KEYS = 416;
constexpr int32_t OMEGA_MAX_DEPTH = 50;
constexpr int32_t OMEGA_MAX_SPLINTERS = 100;

enum { OMEGA_EQ = 0, OMEGA_GE = 1, OMEGA_SUBST = 2 };
enum : uint32_t { OMEGA_N = 1u << 8, OMEGA_C = 1u << 9, OMEGA_V = 1u << 10 };
enum { SIMPLIFY = 0, APPROX_SIMPLIFY = 1, QUICK_CHECK = 2, DEEP_CHECK = 3, FIND_ALL = 4 };

struct Omega_Constraint {
    Omega_Constraint* Prev;
    Omega_Constraint* Next;
    uint16_t Number;
    uint32_t Flags; /* kind in the low byte, then N, C, V */
    int16_t Key;
    int16_t Subst_Var;
    /* entries of the key table only */
    int16_t Top_Col;
    int16_t Num_Nonzero;
    uint32_t Hash;
    int32_t Coef[OMEGA_COLUMNS];
};
inline int32_t Omega_Kind(const Omega_Constraint* c) { return (int32_t)(c->Flags & 0xFF); }
inline bool Omega_Has(const Omega_Constraint* c, uint32_t f) { return (c->Flags & f) != 0; }

struct Omega_Problem {
    Omega_Problem* Prev;
    Omega_Problem* Next;
    uint16_t Number;
    int16_t max_var;
    int16_t max_protected_var;
    int16_t num_col;
    int16_t num_protected_col;
    int16_t num_eq;
    int16_t num_ge;
    int16_t num_subst;
    Omega_Constraint* EQ;
    Omega_Constraint* GE;
    Omega_Constraint* SUBST;
    int16_t Col_To_Var[OMEGA_COLUMNS];
    int16_t Var_To_Col[OMEGA_COLUMNS];
    Omega_Constraint* Var_To_SUBST[OMEGA_COLUMNS];
    int32_t key_generation;
    int32_t mode;
};

/* --- set-up and records ----------------------------------------------------------- */
void Init_Omega_Test(void);
void Term_Omega_Test(void);
/* n variables, the first k protected; null for more than 50 variables. */
Omega_Problem* Create_Omega_Problem(int32_t n, int32_t k);
Omega_Problem* Copy_Omega_Problem(const Omega_Problem* p);
void Free_Omega_Problem(Omega_Problem* p);
Omega_Constraint* New_Omega_Constraint(const Omega_Problem* p, int32_t kind);
Omega_Constraint* Copy_Omega_Constraint(const Omega_Constraint* c, const Omega_Problem* p);
void Free_Omega_Constraint(Omega_Constraint* c);
/* Pushes c at the head of p's list of its kind and counts it. */
void Omega_Push_Constraint(Omega_Problem* p, Omega_Constraint* c);
void Omega_Unlink_Constraint(Omega_Problem* p, Omega_Constraint* c);

/* --- normalisation ----------------------------------------------------------------- */
void Normalize_EQ(Omega_Constraint* c, Omega_Problem* p, int32_t* bad);
void Normalize_All_EQ(Omega_Problem* p, int32_t* bad);
void Normalize_GE(Omega_Constraint* c, Omega_Problem* p, int32_t* contradiction, int32_t* tautology);
void Normalize_All_GE(Omega_Problem* p, int32_t* contradiction, int32_t* coupled);

/* --- columns and variables ----------------------------------------------------------- */
int16_t New_Wildcard_Var(void);
int32_t Add_Protected_Wildcard_Column(Omega_Problem* p);
void Remove_Column(int32_t k, Omega_Problem* p);
void Unprotect_Column(Omega_Problem* p, int32_t col);
void Protect_All_Columns(Omega_Problem* p);
int32_t Max_Protected_Var_Number(const Omega_Problem* p);
void Rebuild_Var_To_Col(Omega_Problem* p);
int32_t Col_Of_Var(const Omega_Problem* p, int32_t v);
void Restore_Substitutions(Omega_Problem* p);
void Get_Protected_Column_Bounds(const Omega_Problem* p, int32_t col, int32_t* lo, int32_t* hi, int32_t* coupled);
void Add_Sign_Constraint(Omega_Problem* p, int32_t col, int32_t sign);

/* --- the solver's entry points ------------------------------------------------------ */
int Problem_Has_Solution(const Omega_Problem* p);
void Simplify_Problem(Omega_Problem* p, int32_t* result);
void Find_All_Solutions(const Omega_Problem* p, void (*callback)(Omega_Problem*));
int Omega_Answer_Is_Approximate(void);
void Simplify_Problem_Fully(Omega_Problem* p, int32_t* nonempty);
int Simplify_And_Check_Problem(Omega_Problem* p);
void Free_Problem_Stack(void);
void Find_Implied_Equalities(Omega_Problem* p);
void Tighten_GE_To_EQ(Omega_Problem* p);
void Remove_Redundant_GE(Omega_Problem* p);
void Negate_GE(Omega_Constraint* c, const Omega_Problem* p);
int32_t Mod_Hat(int32_t a, int32_t b);

/* --- dumps and the stand-alone drivers ------------------------------------------------ */
extern FILE* Omega_Dump_Stream;
extern int32_t Omega_Depth;
void Print_Omega_Problem(FILE* stream, const Omega_Problem* p);
void Print_Omega_Constraint(FILE* stream, const Omega_Constraint* c, const Omega_Problem* p);
/* Null (with a message) when the text is broken or asks for too many
 * variables. */
Omega_Problem* Read_Omega_Problem(FILE* stream);
void Omega_Test_Stand_Alone(void);
void Omega_Interface_Test(void);
struct DEP_Vector_Set;
struct DEP_Vector;
void Search_DEP_Vectors(Omega_Problem* p);
void Enumerate_DEP_Vectors(DEP_Vector_Set* set, DEP_Vector* v, Omega_Problem* p, int32_t base);
/* Whether the solver's dumps of the current level are on. */
bool Omega_Dump_Level(int32_t level);

#endif
