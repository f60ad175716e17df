/*
 * The region algebra of the interprocedural array-region analysis: immutable,
 * shared, reference-counted objects (symbolic expressions, dimension ranges,
 * regions, region expressions, per-array regions, region sets, assignments,
 * reference lists, region information) drawn from one pool, and the
 * operations on them: comparison, normalisation, union, intersection,
 * difference, substitution and printing.
 *
 * Ownership: a constructor returns an object with count 0 and counts one
 * reference to each counted object it stores.  A holder adds one with
 * ar_hold and lets go with ar_release; the deletion function of a type frees
 * an object only when its count is 0.  An operation never changes its
 * operands: it returns one of them, a shared object, or new objects.
 */
#ifndef BORVELKX_IP_AFLOW_AR_REGION_H
#define BORVELKX_IP_AFLOW_AR_REGION_H

#include <cstdint>
#include <cstdio>

struct MemSection;

namespace ipa {

/* the mark of an object that lies in a free list */
constexpr uint32_t AR_FREE_MARK = 0xFFFFFFFFu;

struct ar_cell {
    void* elem;
    ar_cell* next;
};

struct ar_listdesc {
    ar_cell* lhead = nullptr;
    ar_cell* ltail = nullptr;
    int16_t count = 0;
};

/* every counted object begins with its count */
struct ar_obj {
    uint32_t wrefcnt;
};

/* type codes of expressions */
enum : int8_t {
    T_NONAME = 0,
    T_CNST = 1,
    T_ID = 2,
    T_ADD = 3,
    T_SUB = 4,
    T_ADDN = 5,
    T_MUL = 6,
    T_MULN = 7,
    T_DIV = 8,
    T_MOD = 9,
    T_MAX = 10,
    T_MAXN = 11,
    T_MIN = 12,
    T_MINN = 13,
    T_HINDX = 14,
    T_RCNST = 15
};

/* classes of type codes */
enum { C_INVALID = 0, C_CONST = 1, C_IDENT = 2, C_BINARY = 3, C_NARY = 4, C_SUBSCR = 5 };

struct exp {
    uint32_t wrefcnt;
    int8_t tcode;
    int32_t wcoef;
    void* lvdictp;     /* ID, HINDX: the identifier (not counted) */
    exp* lexp1;        /* two-operand: left operand */
    exp* lexp2;        /* two-operand: right operand */
    int16_t wcount;    /* n-ary: element count */
    ar_cell* lexplist; /* n-ary: the operands */
    uint8_t wnargs;    /* HINDX: argument count */
    ar_cell* larglist; /* HINDX: the arguments */
};

/* range flags */
enum : uint16_t {
    RLU_EMPTY = 0x1,
    RLU_EXACT = 0x4,
    RLU_EXTENT = 0x8,
    RLU_NORMAL = 0x10,
    RLU_WHOLE = 0x20,
    RLU_POINT = 0x40,
    RLU_LOW_OPEN = 0x80,
    RLU_HIGH_OPEN = 0x100
};

struct rlu {
    uint32_t wrefcnt;
    uint16_t wflags;
    exp* llower;
    exp* lupper;
};

struct rgn {
    uint32_t wrefcnt;
    uint16_t wflags;
    uint8_t wdims;
    ar_cell* lsmall;
    ar_cell* llarge;
};

struct rgnexp {
    uint32_t wrefcnt;
    uint16_t wflags;
    int16_t wcount;
    ar_cell* lrgnlist;
    void* lconstraints;
};

struct rgnwid {
    uint32_t wrefcnt;
    uint16_t wflags;
    void* lvarray;
    rgnexp* lrgnexp;
};

struct rgnset {
    uint32_t wrefcnt;
    uint16_t wflags;
    int16_t wcount;
    ar_cell* lrgnwidlist;
};

struct asgn {
    uint32_t wrefcnt;
    uint8_t wkind; /* 0 value, 1 range */
    void* lvvar;
    exp* lvalue;
    exp* llower;
    exp* lupper;
};

/* element types of reference lists and of ar_list_delall */
enum : uint8_t {
    TEXP = 1,
    TASGN = 2,
    TRLU = 3,
    TRGN = 4,
    TRGNWID = 5,
    TRGNSET = 6,
    TOTHER = 7,
    TRGNEXP = 8,
    TLIST = 9
};

struct reflist {
    uint32_t wrefcnt;
    uint8_t wtype;
    int16_t wcount;
    ar_cell* lhead;
    ar_cell* ltail;
};

struct rgninf {
    rgnset* lrkill;
    rgnset* lrmod;
    rgnset* lruse;
    rgnset* lreuse;
    rgnset* lrlive;
    reflist* lvval;
    reflist* lvmod;
    reflist* lsubst;
};

struct biv {
    biv* lnext;
    void* lvvar;
    exp* linit;
    exp* llimit;
    exp* lstep;
};

struct IPA_Info {
    IPA_Info* lnext;
    void* lloop;
    uint8_t wloopflag;
    exp* wloopcnt;
    biv* wmainbiv;
    biv* wothrbiv;
    rgninf* lrgninf1;
    rgninf* lrgninfprev;
    rgninf* lrgninfall;
    reflist* lcompexit;
    int32_t wline;
    void* lctlvar;
    void* lloopsystem;
    int32_t wextk;
    int32_t wextmode;
    exp* lextcnt;
    reflist* lextmust;
    reflist* lextmay;
    reflist* lextexit;
    reflist* lmaininit;
    void* lextsystem;
};

/* comparison codes */
enum { CMP_NO_OVERLAP = 1, CMP_EQUAL = 2, CMP_GREATER = 4, CMP_LESS = 8, CMP_OVERLAP = 16, CMP_UNCOMPARABLE = 32 };

struct ar_rlucmp_t {
    int32_t hl_known, hl_diff;
    int32_t lh_known, lh_diff;
    int32_t ll_known, ll_diff;
    int32_t hh_known, hh_diff;
    int32_t both_known;
};
extern ar_rlucmp_t ar_rlucmp;

/* ---- pool and start-up ---- */
struct wppool;
void ar_set_memsection(MemSection* section);
MemSection* ar_get_memsection();
wppool* ar_pool_create();
void wpinit(wppool* pool);
void* wpnew(int32_t size, wppool* pool);
void wpfree(wppool* pool);
wppool* ar_current_pool();
void ar_init();
void ar_term();
/* The algebra's whole state (section, pool, shared objects, switches): a
 * self-test in the middle of a run starts an algebra of its own and gives
 * the run's back afterwards.  Restoring frees the saved record. */
struct ar_state;
ar_state* ar_state_save();
void ar_state_restore(ar_state* state);

/* switches read by ar_init */
extern int ar_sw_nodict;
extern int ar_sw_oldexp;
extern int ar_sw_factorize;
/* identifier naming: 1 names identifiers through the object-name printer */
extern int ar_use_ipd_names;
/* the stream every printer writes to (the standard output by default) */
extern FILE* ar_out;

/* shared singletons */
extern rlu* gunkrlu;
extern ar_cell* gunkrlulist;
extern rlu* gemptyrlu;
extern rlu* gemptynarlu;
extern rgnexp* gemptyrgnexp;
extern rgnset* gemptyrgnset;
extern reflist* gemptyvarlist;
extern reflist* gemptyasgnlist;
extern ar_cell* gdimrlulist;
extern rlu* gdimrlu;

/* hold and release: the free mark and 0 are never decremented */
inline void ar_hold(void* o)
{
    if (o && static_cast<ar_obj*>(o)->wrefcnt != AR_FREE_MARK) ++static_cast<ar_obj*>(o)->wrefcnt;
}
inline void ar_release(void* o)
{
    if (o && static_cast<ar_obj*>(o)->wrefcnt != AR_FREE_MARK && static_cast<ar_obj*>(o)->wrefcnt != 0)
        --static_cast<ar_obj*>(o)->wrefcnt;
}

int ar_tclass(int tcode);
const char* ar_tname(int tcode);

/* ---- constructors ---- */
exp* ar_exp_newcnst(int32_t value);
/* With coefficient 1, a variable that takes part in the analysis gets its
 * one cached node, held by its record. */
exp* ar_exp_newid(int32_t coef, void* id);
/* an identifier of the region-expression reader: a packed name, no record */
exp* ar_exp_newname(void* name);
exp* ar_exp_newbin(int tcode, int32_t coef, exp* left, exp* right);
exp* ar_exp_newnary(int tcode, int32_t coef, ar_listdesc list);
exp* ar_exp_newhindx(int32_t coef, void* id, ar_listdesc list);
asgn* ar_asgn_new(int kind, void* var, exp* value, exp* lower, exp* upper);
rlu* ar_rlu_new(uint16_t flags, exp* lower, exp* upper);
rgn* ar_rgn_new(uint16_t flags, ar_listdesc small, ar_cell* large);
rgnexp* ar_rgnexp_new(uint16_t flags, ar_listdesc regions);
rgnwid* ar_rgnwid_new(uint16_t flags, void* array, rgnexp* e);
rgnset* ar_rgnset_new(uint16_t flags, ar_listdesc members);
reflist* ar_reflist_new(int type, ar_listdesc list);
reflist* ar_reflist_new1(int type, void* elem);
rgnset* ar_rgnset_new1(rgnwid* member);

uint16_t ar_list_flags(ar_cell* chain);
uint16_t ar_rgn_flags(ar_listdesc small, ar_listdesc large);

/* ---- lists ---- */
ar_cell* ar_cell_new(void* elem);
void ar_list_append(ar_listdesc& d, void* elem);
int ar_list_equ(ar_cell* a, ar_cell* b);
int ar_list_member(void* x, ar_cell* chain);
void* ar_list_findkey(void* key, ar_cell* chain);
int ar_list_length(ar_cell* chain);
void ar_list_copy(ar_cell* chain, ar_listdesc& d);
ar_listdesc ar_list_desc(ar_cell* chain);

/* ---- deletion ---- */
void ar_exp_del0ref(exp* e);
void ar_hindx_del0ref(exp* e);
void ar_asgn_del0ref(asgn* a);
void ar_rlu_del0ref(rlu* r);
void ar_rgn_del0ref(rgn* r);
void ar_rgnexp_del0ref(rgnexp* e);
/* Frees an unreferenced expression's parts and returns the record to its
 * pool; a record already free is an internal error. */
void ar_rgnexp_free(rgnexp* e);
void ar_rgnwid_del0ref(rgnwid* w);
void ar_rgnset_del0ref(rgnset* s);
void ar_reflist_del0ref(reflist* l);
void ar_list_delall(ar_cell* chain, int type);
void ar_list_del(ar_cell* chain, int type);
void ar_list_free(ar_cell* chain);
void ar_rgninf_hold(rgninf* r);
void ar_rgninf_release(rgninf* r);
void ar_rgninf_delparts(rgninf* r);
void ar_rgninf_del(rgninf* r);
rgninf* ar_rgninf_copy(rgninf* r);
/* A record whose sets and lists are the shared empty ones, each held. */
rgninf* ar_rgninf_init();
/* A record with every part null. */
rgninf* ar_rgninf_new0();
/* Gives the record back to the pool without touching its parts; a record
 * already given back is an internal error. */
void ar_rgninf_free_shell(rgninf* r);
/* Zeroed loop and induction-variable records from the pool. */
IPA_Info* ar_ipainfo_new();
biv* ar_biv_new();
void ar_ipainfo_del(IPA_Info* i);

/* ---- comparison (ranges, regions, region expressions) ---- */
int ar_rlu_comp(rlu* a, rlu* b);
int ar_rlu_comp_bounds(rlu* a, rlu* b);
int ar_rgn_comp(rgn* a, int sela, rgn* b, int selb);
int ar_rgnexp_comp(rgnexp* a, int sela, rgnexp* b, int selb);
int ar_rlu_equ(rlu* a, rlu* b);
int ar_rlulist_equ(ar_cell* a, ar_cell* b);
int ar_rgn_equ(rgn* a, rgn* b);

exp* ar_remake_cnst(exp* old, int32_t value);
exp* ar_remake_id(exp* old, int32_t coef, void* id);
exp* ar_remake_binop(exp* old, int tcode, int32_t coef, exp* left, exp* right);
exp* ar_remake_nop(exp* old, int tcode, int32_t coef, ar_listdesc list);
asgn* ar_remake_asgn(asgn* old, int kind, void* var, exp* value, exp* lower, exp* upper);
rlu* ar_remake_rlu(rlu* old, uint16_t flags, exp* lower, exp* upper);
rgn* ar_remake_rgn(rgn* old, uint16_t flags, ar_listdesc small, ar_listdesc large);
rgnexp* ar_remake_rgnexp(rgnexp* old, uint16_t flags, ar_listdesc regions);
rgnwid* ar_remake_rgnwid(rgnwid* old, uint16_t flags, void* array, rgnexp* e);
rgnset* ar_remake_rgnset(rgnset* old, uint16_t flags, ar_listdesc members);
reflist* ar_remake_reflist(reflist* old, int type, ar_listdesc list);

/* ---- expression normalisation ---- */
exp* ar_exp_normal(exp* e);
void ar_exp_normal_owned(exp** slot);
void ar_exp_normal_inplace(exp** slot);
exp* ar_exp_plus1(exp* e);
exp* ar_exp_minus1(exp* e);
exp* ar_exp_copy(exp* e, int32_t c);
exp* ar_exp_normal1(exp* e);
exp* ar_exp_normal2(exp* e);
exp* ar_exp_normal3(exp* e, int* sign, int strip);
exp* ar_exp_normal4(exp* e, ar_listdesc* list, int32_t* acc);
exp* ar_exp_normal5(exp* e, ar_listdesc* list);
exp* ar_exp_normal6(exp* e);
exp* ar_exp_normal7(exp* e);
exp* ar_exp_normal8(exp* e);
int ar_exp_divchk_priv(exp* n, exp* d);
exp* ar_exp_divcalc_priv(exp* n, exp* d);
void ar_exp_factor_put(exp* x, ar_listdesc* list, int32_t* acc);
void ar_exp_term_put(exp* x, ar_listdesc* list);
int32_t ar_gcd(int32_t a, int32_t b);
int32_t ar_exp_gcd(int32_t a, int32_t b);
exp* ar_exp_max2(exp* e, int32_t c, exp* l, exp* r);
exp* ar_exp_min2(exp* e, int32_t c, exp* l, exp* r);

/* checked 32-bit arithmetic: an overflow sets ar_overflow */
extern int ar_overflow;
int32_t ar_add32(int32_t a, int32_t b);
int32_t ar_sub32(int32_t a, int32_t b);
int32_t ar_mul32(int32_t a, int32_t b);

/* ---- expression comparison, inversion and substitution ---- */
int32_t compare1(exp* a, exp* b);
int compare0(exp* a, exp* b);
int exp1_ne_exp2(exp* a, exp* b);
int compare4(exp* a, exp* b);
int ar_exp_cnstdiff_chk(exp* a, exp* b);
int32_t ar_exp_cnstdiff(exp* a, exp* b);
exp* ar_exp_inverse(exp* e);
exp* ar_exp_renormal(exp* e);
exp* ar_exp_subst(exp* e, reflist* asgns, reflist* vars, int direction);
exp* ar_exp_subst1(exp* e, int direction);
/* the stable order of identifiers for the run */
int32_t ar_id_order(void* a, void* b);

/* ---- region normalisation and variable sets ---- */
rgn* ar_rgn_norm(rgn* r);
rlu* ar_rlu_norm_large(rlu* r, rlu* s);
rlu* ar_rlu_norm_small(rlu* s, rlu* l);
reflist* ar_varlist_new();
void mrlput(reflist* list, void* v);
void ar_reflist_getlist(reflist* l, ar_listdesc& d);
void ar_reflist_setlist(const ar_listdesc& d, reflist* l);
int ar_varlist_subset(reflist* a, reflist* b);
reflist* ar_varlist_union(reflist* a, reflist* b);
void ar_varlist_merge(reflist** slot, reflist* b);

/* ---- union, intersection, difference ---- */
extern int32_t ar_max_rgnnum1;
extern int32_t ar_max_rgnnum2;
rlu* ar_add_small(rlu* a, rlu* b, int* code);
rlu* ar_add_large(rlu* a, rlu* b, int* code, int approximate);
rgn* ar_rgn_add(rgn* a, rgn* b, int* code, int mode);
void ar_rgnlistcb_add(ar_listdesc& acc, ar_cell* list, int mode);
rgnexp* ar_rgnexp_compact(rgnexp* e);
rgnexp* ar_rgnexp_add_list(rgnexp* a, rgnexp* b);
rgnexp* ar_rgnexp_add(rgnexp* a, rgnexp* b);

rlu* ar_mult_small(rlu* a, rlu* b);
rlu* ar_mult_large(rlu* a, rlu* b);
rgn* ar_rgn_mult(rgn* a, rgn* b);
rgnexp* ar_rgnexp_mult_list(rgnexp* a, rgnexp* b);
rgnexp* ar_rgnexp_mult(rgnexp* a, rgnexp* b);

extern int ar_sub_split_ok;
extern int ar_sub_split;
extern rlu* ar_sub_second_rlu;
extern rgn* ar_sub_second_rgn;
rlu* ar_sub_small(rlu* a, rlu* b, int* code);
rlu* ar_sub_large(rlu* a, rlu* b, int* code);
rgn* ar_rgn_sub(rgn* a, rgn* b);
rgnexp* ar_rgnexp_sub_list(rgnexp* a, rgnexp* b);
rgnexp* ar_rgnexp_sub(rgnexp* a, rgnexp* b);

/* ---- region sets ---- */
/* Members in strictly ascending order of their array records (signed). */
int ar_rgnwidlist_sorted(rgnset* s);
/* Ends the compilation of the function, after a report on the standard
 * output, when the first regions of the two expressions of one array have
 * different dimension counts. */
void ar_rgnwid_dimchk(rgnwid* irgnwid1, rgnwid* irgnwid2);
/* Union, intersection and difference array by array; a certainly empty
 * region (empty and exact) leaves its array out.  Inputs out of order are
 * an internal error. */
rgnset* ar_adds(rgnset* set1, rgnset* set2);
rgnset* ar_mults(rgnset* set1, rgnset* set2);
rgnset* ar_diffs(rgnset* set1, rgnset* set2);
/* The slot holds one reference: it takes one on the result, then lets go of
 * its old set. */
void ar_adds_to(rgnset** slot, rgnset* set);
void ar_diffs_to(rgnset** slot, rgnset* set);

/* ---- printing and expression utilities ---- */
void ar_exp_print_infix(exp* e);
void ar_exp_print_prefix(exp* e);
void ar_rgnset_print(rgnset* s);
void ar_rgnwid_print(rgnwid* w);
void ar_rgnwid_println(rgnwid* w);
void ar_rgnexp_print(rgnexp* e);
void ar_rgn_print(rgn* r);
void ar_rlulist_print(const char* prefix, ar_cell* list);
void ar_rlu_print(rlu* r);
void ar_asgn_print(asgn* a);
void ar_reflist_print(reflist* l);
void ar_varlist_print(reflist* l);
void ar_varlist_println(reflist* l);
void ar_rgninf_print(rgninf* r);
void ar_biv_print(const char* prefix, biv* b);
void ar_cmprslt_print(int code);
const char* ar_idname(void* id);
const char* ar_packname(uint32_t word);
int ar_exp_include_id(exp* e, void* id);
int ar_asgn_include_id(asgn* a, void* id);
int ar_asgn_variant(asgn* a, reflist* vars);
void IPA_Info_print(IPA_Info* info);
extern void (*ar_loop_numbers)(void* loop, int* number, int* depth);

/* ---- the region-expression test ---- */
/* reads pairs of region expressions from in until its end and prints their
 * union, difference, intersection and comparison on out */
void ar_rgnexp_test_on(FILE* in, FILE* out, FILE* err);
[[noreturn]] void ar_rgnexp_test();
/* one line of the region-expression reader; 0 accepted, 1 stack overflow,
 * -1 end of input */
int yyparse();
exp* ar_parsed_exp();
rgnexp* ar_parsed_rgnexp();
rgn* ar_parsed_rgn();
void ar_parser_open(FILE* in, FILE* err);
/* Prompts, reads the next line of the opened input as a region expression,
 * prints it and returns it; a line that is not one is asked again; null at
 * the end of the input. */
rgnexp* ar_rgnexp_read();

} // namespace ipa

#endif
