/*
 * The records of the array data-flow analysis: construction from their
 * memory sections, release, access, copy and the dependence-vector sets.
 * Linear forms, subscript vectors, bounds and loop information live in
 * SNF_Vector_Mem; dependence vectors and the dependence test's reference
 * cells in DEP_Vector_Mem, which every scope set-up and tear-down empties.
 * Sentinels and the two static forms are never freed or written.
 */
#include <cstddef>
#include <cstring>
#include <utility>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_range.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/int_matrix.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_data";
// Ends in LogicalError and does not return, so code after a check can rely on the checked
// condition without an else branch.
[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

/* Records above the freeable-element size come from the section's pages and
 * are released only with the section. */
template <class T> T* zeroed(MemSection* section, size_t bytes)
{
    // The byte count alone decides how a record is allocated, and release repeats this test to
    // decide whether it may be freed singly. Both must therefore see the same size for the same
    // record.
    if (bytes > (size_t)MEM_SMALL_ELEMENT_MAX)
        return static_cast<T*>(AllocSectionMemZero(section, (int32_t)bytes));
    return static_cast<T*>(AllocMemZero(section, (int32_t)bytes));
}
// Callers recompute bytes from the record's own level range, Count or Dimension, so these fields
// must still hold the values set at creation. A changed count could move a record across the size
// limit and hand FreeMem a block that came from the section's pages. For a large record nothing
// happens here.
void release(void* record, size_t bytes)
{
    if (bytes <= (size_t)MEM_SMALL_ELEMENT_MAX)
        FreeMem(record);
}
// The structs declare one trailing entry but are allocated with as many as needed, so the size is
// the offset of the entries plus n of them. With 8-byte pointers, three levels take 8 + 3 * 16 =
// 56 bytes.
size_t linear_bytes(int32_t levels) { return offsetof(ENF_Linear_Part, Entry) + sizeof(ENF_Linear_Entry) * (size_t)levels; }
size_t nonlinear_bytes(int32_t levels)
{
    return offsetof(ENF_Nonlinear_Part, Entry) + sizeof(ENF_Term_List*) * (size_t)levels;
}
size_t term_bytes(int32_t n) { return offsetof(ENF_Term_List, Entry) + sizeof(ENF_Term) * (size_t)n; }
size_t snf_bytes(int32_t n) { return offsetof(SNF_Vector, Element) + sizeof(ENF*) * (size_t)n; }
size_t dep_bytes(int32_t n) { return offsetof(DEP_Vector, Element) + sizeof(DEP_Vector_Element) * (size_t)n; }
size_t bound_bytes(int32_t n) { return offsetof(Loop_Bound_Exp, Entry) + sizeof(Loop_Bound_Entry) * (size_t)n; }
} // namespace

// The unknown form and the zero form have the same all-zero contents; only their addresses tell
// them apart. Code must compare with ENF_Unknown before it reads any field, or an unknown value
// passes for the constant 0.
ENF ENF_Unknown_Record;
ENF ENF_Zero_Record;
ENF ENF_One_Record { 1, nullptr, nullptr, nullptr };
SNF_Vector SNF_Vector_Unknown_Record;
Loop_Bound_Exp Loop_Bound_Exp_Unknown_Record;
ENF_Linear_Part ENF_Linear_Part_Unknown_Record;
ENF_Nonlinear_Part ENF_Nonlinear_Part_Unknown_Record;
ENF_Term_List ENF_Term_List_Unknown_Record;
Invariant_Term Invariant_Term_Unknown_Record;

// The Create functions read these pointers at each call, so the sections must be in place before
// the first record is made.
MemSection* SNF_Vector_Mem;
MemSection* DEP_Vector_Mem;
MemSection* AFLOW_Hash_Mem;
MemSection* ArrayRegion_Mem;
HashTable* AFLOW_Hash_Table;

/* --- construction ------------------------------------------------------------ */
ENF* Create_ENF(void) { return zeroed<ENF>(SNF_Vector_Mem, sizeof(ENF)); }

// Gives a fresh record even for 0 or 1, which the caller may change and has to release, unlike
// ENF_Zero and ENF_One.
ENF* Create_ENF_Constant(int32_t c)
{
    ENF* e = Create_ENF();
    e->Constant = c;
    return e;
}

namespace {
// A part of a form over the nest levels low..high, of `bytes` for its levels.
template <class Part>
Part* create_level_part(int32_t low, int32_t high, int32_t line, size_t (*bytes)(int32_t))
{
    // Levels run from 0 to AFLOW_MAX_LEVEL, and low may not exceed high, so there is at least one
    // entry. The line comes from the calling wrapper, so the error names the kind of part that was
    // asked for.
    if (low < 0 || low > high || high > AFLOW_MAX_LEVEL)
        fail(line, "Requested nest levels are out of range.");
    // Levels 2..4 give three entries, with level 3 at Entry[1]. Zeroed memory means coefficient 0
    // and no loop in a linear part, and no term list at any level in a nonlinear one.
    auto* p = zeroed<Part>(SNF_Vector_Mem, bytes(high - low + 1));
    p->Low_Level = low;
    p->High_Level = high;
    return p;
}
}  // namespace

ENF_Linear_Part* Create_ENF_Linear_Part(int32_t low, int32_t high)
{
    return create_level_part<ENF_Linear_Part>(low, high, __LINE__, linear_bytes);
}

ENF_Nonlinear_Part* Create_ENF_Nonlinear_Part(int32_t low, int32_t high)
{
    return create_level_part<ENF_Nonlinear_Part>(low, high, __LINE__, nonlinear_bytes);
}

ENF_Term_List* Create_ENF_Term_List(int32_t n)
{
    // The upper limit also guarantees that n fits the 16-bit Count, so the cast below loses
    // nothing.
    if (n < 1 || n > AFLOW_MAX_TERMS)
        fail(__LINE__, "項の数が不正");
    auto* l = zeroed<ENF_Term_List>(SNF_Vector_Mem, term_bytes(n));
    l->Count = (int16_t)n;
    return l;
}

// The form points to t without owning it: releasing the form frees the one-entry list but not the
// term. The term must stay alive as long as any form refers to it.
ENF* Create_ENF_Of_Term(Invariant_Term* t, int32_t level)
{
    ENF* e = Create_ENF();
    e->Nonlinear_Part = Create_ENF_Nonlinear_Part(level, level);
    ENF_Term_List* l = Create_ENF_Term_List(1);
    l->Entry[0].Coefficient = 1;
    l->Entry[0].Term = t;
    e->Nonlinear_Part->Entry[0] = l;
    return e;
}

SNF_Vector* Create_SNF_Vector(int32_t n)
{
    if (n < 1 || n > AFLOW_MAX_LEVEL)
        fail(__LINE__, "Requested dimension is out of range.");
    // The elements start null and the caller fills them in. Free_SNF_Vector accepts null elements,
    // so a partly filled vector can be released.
    auto* v = zeroed<SNF_Vector>(SNF_Vector_Mem, snf_bytes(n));
    v->Dimension = n;
    return v;
}

// A new vector has the distance range [0, 0] at each level, no loops and no flags, and is in no
// set.
DEP_Vector* Create_DEP_Vector(int32_t n)
{
    if (n < 1 || n > AFLOW_MAX_LEVEL)
        fail(__LINE__, "Requested dimension is out of range.");
    auto* v = zeroed<DEP_Vector>(DEP_Vector_Mem, dep_bytes(n));
    v->Dimension = n;
    return v;
}

DEP_Vector_Set* Create_DEP_Vector_Set(void) { return zeroed<DEP_Vector_Set>(DEP_Vector_Mem, sizeof(DEP_Vector_Set)); }

Loop_Bound_Exp* Create_Loop_Bound_Exp(int32_t n)
{
    if (n < 1 || n > AFLOW_MAX_TERMS)
        fail(__LINE__, "項の数が不正");
    auto* b = zeroed<Loop_Bound_Exp>(SNF_Vector_Mem, bound_bytes(n));
    b->Count = (int16_t)n;
    return b;
}

Loop_Info_Of_AFLOW* Create_Loop_Info_Of_AFLOW(void)
{
    return zeroed<Loop_Info_Of_AFLOW>(SNF_Vector_Mem, sizeof(Loop_Info_Of_AFLOW));
}

// Unknown values are stored explicitly because zeroed fields would carry a meaning: a condition of
// 0 is INDEX_IS_LE_THAN, and a null bound means absent, not unknown. The invariance levels start
// at the maximum, the same value ENF_Max_Level gives for an unknown form.
Loop_Info_Of_AFLOW* Create_Default_Loop_Info(void)
{
    Loop_Info_Of_AFLOW* li = Create_Loop_Info_Of_AFLOW();
    li->Lower_Bound = Loop_Bound_Exp_Unknown;
    li->Upper_Bound = Loop_Bound_Exp_Unknown;
    li->Increment = ENF_Unknown;
    li->ENF_Of_RefPoint = ENF_Unknown;
    li->Lower_Bound_Condition = CONDITION_UNKNOWN;
    li->Upper_Bound_Condition = CONDITION_UNKNOWN;
    li->Lower_Bound_INV_Level = AFLOW_MAX_LEVEL;
    li->Final_Value_INV_Level = AFLOW_MAX_LEVEL;
    li->Flags = LI_Pre_Conditioned;
    return li;
}

Triplet_Cell* Create_Triplet_Cell(void) { return zeroed<Triplet_Cell>(SNF_Vector_Mem, sizeof(Triplet_Cell)); }
Object_Ref_Record* Create_Object_Ref_Record(void)
{
    return zeroed<Object_Ref_Record>(DEP_Vector_Mem, sizeof(Object_Ref_Record));
}
RefBlock_Cell* Create_RefBlock_Cell(void) { return zeroed<RefBlock_Cell>(DEP_Vector_Mem, sizeof(RefBlock_Cell)); }

/* --- release ------------------------------------------------------------------- */
void Free_ENF_Linear_Part(ENF_Linear_Part* p)
{
    // Only the part itself is released; the loops its entries name are not owned by it.
    if (p && p != ENF_Linear_Part_Unknown)
        release(p, linear_bytes(p->High_Level - p->Low_Level + 1));
}

void Free_ENF_Term_List(ENF_Term_List* l)
{
    if (l && l != ENF_Term_List_Unknown)
        release(l, term_bytes(l->Count));
}

void Free_ENF_Nonlinear_Part(ENF_Nonlinear_Part* p)
{
    if (!p || p == ENF_Nonlinear_Part_Unknown)
        return;
    // The term lists go first because they can be reached only through the part. Levels without
    // terms hold null, which Free_ENF_Term_List skips.
    for (int32_t k = 0; k <= p->High_Level - p->Low_Level; ++k)
        Free_ENF_Term_List(p->Entry[k]);
    release(p, nonlinear_bytes(p->High_Level - p->Low_Level + 1));
}

void Free_ENF(ENF* e)
{
    if (!e || e == ENF_Unknown || e == ENF_Zero || e == ENF_One)
        return;
    Free_ENF_Linear_Part(e->Linear_Part);
    Free_ENF_Nonlinear_Part(e->Nonlinear_Part);
    /* nonlinear forms are made only for the range test, which keeps them in
     * its own records */
    e->NL_Exp = nullptr;
    FreeMem(e);
}

// Forms refer to terms by address, so a term may be freed only when no form that is still in use
// contains it.
void Free_Invariant_Term(Invariant_Term* t)
{
    if (!t || t == Invariant_Term_Unknown)
        return;
    if (t->Tree) {
        // The tree is taken out of its parent before it is freed, so that the parent keeps no link
        // to freed nodes.
        if (IL_Parent(t->Tree))
            IL_DetachNode(t->Tree);
        IL_FreeTree(t->Tree);
    }
    Free_Cell_Chain(t->Cells);
    FreeMem(t);
}

void Free_SNF_Vector(SNF_Vector* v)
{
    if (!v || v == SNF_Vector_Unknown)
        return;
    // The vector owns its forms. Two vectors must not share an element, except for the static
    // forms, or it would be freed twice; Copy_SNF_Vector copies each element for this reason.
    for (int32_t d = 0; d < v->Dimension; ++d)
        Free_ENF(v->Element[d]);
    release(v, snf_bytes(v->Dimension));
}

void Free_Loop_Bound_Exp(Loop_Bound_Exp* b)
{
    if (!b || b == Loop_Bound_Exp_Unknown)
        return;
    for (int32_t k = 0; k < b->Count; ++k)
        Free_ENF(b->Entry[k].Enf);
    release(b, bound_bytes(b->Count));
}

// Releases what the record owns: region and range data, bounds, forms, both term lists and the
// induction variable cells. The control variable and the initialization and increment statements
// are only referred to and are left alone.
void Free_Loop_Info_Of_AFLOW(Loop_Info_Of_AFLOW* li)
{
    if (!li)
        return;
    if (li->Region_Info)
        Free_Region_Tables(li->Region_Info);
    Free_Range_Info(li);
    Free_Loop_Bound_Exp(li->Upper_Bound);
    Free_Loop_Bound_Exp(li->Lower_Bound);
    Free_ENF(li->Increment);
    Free_ENF(li->ENF_Of_RefPoint);
    for (Invariant_Term* t = li->Invariant_Terms; t;) {
        // The link is read before the term is released, since it lies in the freed record.
        Invariant_Term* next = t->Next;
        Free_Invariant_Term(t);
        t = next;
    }
    for (Invariant_Term* t = li->Varying_Terms; t;) {
        Invariant_Term* next = t->Next;
        Free_Invariant_Term(t);
        t = next;
    }
    Free_Cell_Chain(li->Induction_Variables);
    FreeMem(li);
}

// Does not unlink the vector. One that is still in a set must first go through
// Remove_DEP_Vector_From_Set, or its neighbours keep pointers to it.
void Free_DEP_Vector(DEP_Vector* v)
{
    if (v)
        release(v, dep_bytes(v->Dimension));
}

// Frees the member vectors along with the set, so a vector that is to survive must be removed
// beforehand.
void Free_DEP_Vector_Set(DEP_Vector_Set* s)
{
    if (!s)
        return;
    for (DEP_Vector* v = s->First; v;) {
        DEP_Vector* next = v->Next;
        Free_DEP_Vector(v);
        v = next;
    }
    FreeMem(s);
}

// Takes an untyped pointer because the cells are linked through their first word; a cell type
// passed here must keep Next as its first member.
void Free_Cell_Chain(void* chain) { Hopt_FreeCellList(chain); }

void Free_Cell_Chains(Object_Ref_Record* records)
{
    while (records) {
        Object_Ref_Record* next = records->Next;
        Free_Cell_Chain(records->RefBlocks);
        FreeMem(records);
        records = next;
    }
}

/* --- access ---------------------------------------------------------------------- */
int32_t SNF_Vector_Dimension(const SNF_Vector* v)
{
    // The unknown vector is rejected instead of reporting its stored dimension of 0, which a
    // caller could take for a reference without subscripts.
    if (!v || v == SNF_Vector_Unknown)
        fail(__LINE__, "SNFベクトルが不正");
    return v->Dimension;
}

ENF* SNF_Vector_Element(const SNF_Vector* v, int32_t d)
{
    // Dimensions count from 1. The call in this test also rejects a null or unknown vector before
    // v is read below.
    if (d < 1 || d > SNF_Vector_Dimension(v))
        fail(__LINE__, "指定された次元が不正");
    return v->Element[d - 1];
}

SNF_Vector* SNF_Vector_Of_RefPoint(const ILNode* reference)
{
    return static_cast<SNF_Vector*>(RP(reference)->SNF_Vector);
}

int32_t ENF_Constant_Part(const ENF* e)
{
    if (!e || e == ENF_Unknown)
        fail(__LINE__, "ENF_Unknownの定数部は定義されていない");
    return e->Constant;
}

int32_t ENF_Coeff_Of_Loop_Var(const ENF* e, int32_t level)
{
    if (!e || e == ENF_Unknown)
        fail(__LINE__, "ENFが不正");
    const ENF_Linear_Part* p = e->Linear_Part;
    // A level outside the stored range has an implied coefficient of 0. With levels 1..2 holding 4
    // and 8, level 2 gives 8 and level 3 gives 0.
    if (!p || level < p->Low_Level || level > p->High_Level)
        return 0;
    return p->Entry[level - p->Low_Level].Coefficient;
}

bool ENF_Is_Constant(const ENF* e)
{
    // Tests whether parts are present, not their coefficients: a form with a linear part full of
    // zeros does not count as constant.
    return e && e != ENF_Unknown && !e->Linear_Part && !e->Nonlinear_Part;
}

bool ENF_Is_Linear(const ENF* e) { return e && e != ENF_Unknown && !e->Nonlinear_Part; }

bool ENF_Is_Invariant_In_Level(const ENF* e, int32_t level)
{
    // Looks only at the symbolic terms; loop control variables in the linear part do not affect
    // the answer. ENF_Is_Invariant_In_Nest checks both.
    return e && e != ENF_Unknown && (!e->Nonlinear_Part || e->Nonlinear_Part->High_Level <= level);
}

bool ENF_Is_Invariant_In_Nest(const ENF* e, int32_t level)
{
    // The two limits differ because a control variable changes within its own loop, so its level
    // must be below the given one, while a term recorded at a level is invariant in that loop.
    // With control variables up to level 2 and terms up to level 3, the form is invariant from
    // level 3 inwards.
    return e && e != ENF_Unknown && (!e->Linear_Part || e->Linear_Part->High_Level < level) &&
           (!e->Nonlinear_Part || e->Nonlinear_Part->High_Level <= level);
}

// The smallest level at which ENF_Is_Invariant_In_Nest holds for a known form: 0 for a constant,
// and one more than the level of the innermost control variable, or the highest term level if that
// is larger. An unknown form gets the maximum.
int32_t ENF_Max_Level(const ENF* e)
{
    if (!e || e == ENF_Unknown)
        return AFLOW_MAX_LEVEL;
    int32_t m = 0;
    if (e->Linear_Part)
        m = e->Linear_Part->High_Level + 1;
    if (e->Nonlinear_Part && e->Nonlinear_Part->High_Level > m)
        m = e->Nonlinear_Part->High_Level;
    return m;
}

bool Linear_Parts_Equal(const ENF_Linear_Part* p1, const ENF_Linear_Part* p2, int32_t level)
{
    if (!p1 && !p2)
        return true;
    if (!p1 || !p2 || p1 == ENF_Linear_Part_Unknown || p2 == ENF_Linear_Part_Unknown)
        return false;
    // Equal contents are not enough: a part that reaches the given level or deeper makes the
    // answer false, even against itself. Two absent parts were already accepted above.
    if (p1->High_Level >= level || p2->High_Level >= level)
        return false;
    // The ranges must match exactly. Coefficients 3, 0 on levels 1..2 do not equal a lone 3 on
    // level 1, so false means only that equality was not shown.
    if (p1->Low_Level != p2->Low_Level || p1->High_Level != p2->High_Level)
        return false;
    for (int32_t k = 0; k <= p1->High_Level - p1->Low_Level; ++k)
        if (p1->Entry[k].Loop != p2->Entry[k].Loop || p1->Entry[k].Coefficient != p2->Entry[k].Coefficient)
            return false;
    return true;
}

bool Term_Lists_Equal(const ENF_Term_List* l1, const ENF_Term_List* l2)
{
    if (!l1 && !l2)
        return true;
    if (!l1 || !l2 || l1->Count != l2->Count)
        return false;
    // Single terms are compared directly, by address and coefficient, which avoids building a
    // difference list.
    if (l1->Count == 1)
        return l1->Entry[0].Coefficient == l2->Entry[0].Coefficient && l1->Entry[0].Term == l2->Entry[0].Term;
    // Builds l1 - l2; a null result means that all terms cancelled. Otherwise the list is
    // temporary and has to be freed before returning.
    ENF_Term_List* difference = Combine_Term_Lists(-1, l2, l1);
    if (!difference)
        return true;
    Free_ENF_Term_List(difference);
    return false;
}

bool Nonlinear_Parts_Equal(const ENF_Nonlinear_Part* p1, const ENF_Nonlinear_Part* p2, int32_t level)
{
    if (!p1 && !p2)
        return true;
    if (!p1 || !p2 || p1 == ENF_Nonlinear_Part_Unknown || p2 == ENF_Nonlinear_Part_Unknown)
        return false;
    // Terms at the given level itself are accepted here, whereas Linear_Parts_Equal rejects that
    // level.
    if (p1->High_Level > level || p2->High_Level > level)
        return false;
    if (p1->Low_Level != p2->Low_Level || p1->High_Level != p2->High_Level)
        return false;
    for (int32_t k = 0; k <= p1->High_Level - p1->Low_Level; ++k)
        if (!Term_Lists_Equal(p1->Entry[k], p2->Entry[k]))
            return false;
    return true;
}

// Succeeds only if everything but the constants matches, so the forms i + 5 and i + 2 give 3 when
// i belongs to a loop outside the given level. *d is written only on success. The unsigned
// subtraction makes an overflow wrap instead of being undefined.
bool ENF_Constant_Difference(const ENF* e1, const ENF* e2, int32_t level, int32_t* d)
{
    if (!e1 || !e2 || e1 == ENF_Unknown || e2 == ENF_Unknown)
        return false;
    if (!Linear_Parts_Equal(e1->Linear_Part, e2->Linear_Part, level) ||
        !Nonlinear_Parts_Equal(e1->Nonlinear_Part, e2->Nonlinear_Part, level))
        return false;
    *d = (int32_t)((uint32_t)e1->Constant - (uint32_t)e2->Constant);
    return true;
}

void Get_DEP_Vector_Element(const DEP_Vector* v, int32_t l, int32_t* min, int32_t* max)
{
    if (!v || l < 1 || l > v->Dimension)
        fail(__LINE__, "次元が不正");
    *min = v->Element[l - 1].Min_Distance;
    *max = v->Element[l - 1].Max_Distance;
}

void Set_DEP_Vector_Element(DEP_Vector* v, int32_t l, int32_t min, int32_t max)
{
    if (!v || l < 1 || l > v->Dimension)
        fail(__LINE__, "次元が不正");
    if (min < DEP_Distance_Minus_Infinity || min > DEP_Distance_Plus_Infinity || max < DEP_Distance_Minus_Infinity ||
        max > DEP_Distance_Plus_Infinity)
        fail(__LINE__, "依存距離が不正");
    // Equal ends are allowed and stand for one exact distance. The element's Loop and Flags are
    // not touched by this function.
    if (min > max)
        fail(__LINE__, "依存範囲の下限が上限を超えている");
    v->Element[l - 1].Min_Distance = min;
    v->Element[l - 1].Max_Distance = max;
}

// The factor 0 drops the first operand, leaving e as a new form.
ENF* Copy_ENF(const ENF* e) { return ENF_Add_Multiple(0, ENF_Zero, e); }

SNF_Vector* Copy_SNF_Vector(const SNF_Vector* v)
{
    // Null and the sentinel come back unchanged, so comparing the copy with SNF_Vector_Unknown
    // still works. The cast does not make the sentinel writable.
    if (!v || v == SNF_Vector_Unknown)
        return const_cast<SNF_Vector*>(v);
    SNF_Vector* c = Create_SNF_Vector(v->Dimension);
    for (int32_t d = 0; d < v->Dimension; ++d)
        c->Element[d] = Copy_ENF(v->Element[d]);
    return c;
}

// Copies the ranges and loops only. The links, the Direction_Signature and the element Flags stay
// zero, so the copy belongs to no set and carries no level flags.
DEP_Vector* Copy_DEP_Vector(const DEP_Vector* v)
{
    DEP_Vector* c = Create_DEP_Vector(v->Dimension);
    for (int32_t l = 0; l < v->Dimension; ++l) {
        c->Element[l].Min_Distance = v->Element[l].Min_Distance;
        c->Element[l].Max_Distance = v->Element[l].Max_Distance;
        c->Element[l].Loop = v->Element[l].Loop;
    }
    return c;
}

// Appends at the end and overwrites both links, so v must not be in a set at this time.
void Add_DEP_Vector_To_Set(DEP_Vector* v, DEP_Vector_Set* s)
{
    v->Prev = s->Last;
    v->Next = nullptr;
    if (s->Last)
        s->Last->Next = v;
    else
        s->First = v;
    s->Last = v;
    ++s->Count;
}

void Remove_DEP_Vector_From_Set(DEP_Vector* v, DEP_Vector_Set* s)
{
    // The walk proves that v is in this very set; unlinking a member of another set would damage
    // the ends and the count of both.
    DEP_Vector* p = s->First;
    while (p && p != v)
        p = p->Next;
    if (!p)
        fail(__LINE__, "指定された依存ベクトルが依存ベクトル集合にない");
    if (v->Prev)
        v->Prev->Next = v->Next;
    else
        s->First = v->Next;
    if (v->Next)
        v->Next->Prev = v->Prev;
    else
        s->Last = v->Prev;
    // With its links cleared, the vector can be added to another set. It is not freed and is now
    // the caller's to release.
    v->Prev = v->Next = nullptr;
    --s->Count;
    if (s->Count == 0)
        s->First = s->Last = nullptr;
}

namespace {
/* A distance product or sum: an unbounded operand stays unbounded, and a
 * result beyond the range becomes the infinity of its sign. */
int32_t clamp_distance(int64_t x)
{
    if (x <= DEP_Distance_Minus_Infinity)
        return DEP_Distance_Minus_Infinity;
    if (x >= DEP_Distance_Plus_Infinity)
        return DEP_Distance_Plus_Infinity;
    return (int32_t)x;
}
int64_t scaled(int32_t c, int32_t d)
{
    // Zero is tested first so that 0 times an infinity is 0: a level with coefficient 0 adds
    // nothing, even if its distance is unbounded.
    if (c == 0)
        return 0;
    // The infinities are ordinary numbers and must not be multiplied: -2 times plus infinity has
    // to be exactly minus infinity. A negative factor swaps the two.
    if (Is_DEP_Distance_Minus_Infinity(d))
        return c > 0 ? DEP_Distance_Minus_Infinity : DEP_Distance_Plus_Infinity;
    if (Is_DEP_Distance_Plus_Infinity(d))
        return c > 0 ? DEP_Distance_Plus_Infinity : DEP_Distance_Minus_Infinity;
    // The 64-bit product cannot overflow, but may leave the distance range. 3 * 500000000 =
    // 1500000000 is then treated as plus infinity by the additions that follow.
    return (int64_t)c * d;
}
int64_t add_distance(int64_t a, int64_t b)
{
    if (a <= DEP_Distance_Minus_Infinity || b <= DEP_Distance_Minus_Infinity) {
        /* minus infinity and plus infinity together cover everything: the
         * caller's lower end takes the minus one */
        return DEP_Distance_Minus_Infinity;
    }
    if (a >= DEP_Distance_Plus_Infinity || b >= DEP_Distance_Plus_Infinity)
        return DEP_Distance_Plus_Infinity;
    return a + b;
}
// The counterpart of add_distance for upper ends: when both infinities meet, plus wins here, so
// the interval can only widen.
int64_t add_upper(int64_t a, int64_t b)
{
    if (a >= DEP_Distance_Plus_Infinity || b >= DEP_Distance_Plus_Infinity)
        return DEP_Distance_Plus_Infinity;
    if (a <= DEP_Distance_Minus_Infinity || b <= DEP_Distance_Minus_Infinity)
        return DEP_Distance_Minus_Infinity;
    return a + b;
}
} // namespace

void DEP_Interval_Multiply_Add(int32_t c, int32_t min, int32_t max, int32_t* lo, int32_t* hi)
{
    int64_t a = scaled(c, min), b = scaled(c, max);
    // A negative factor reverses the ends. With c = -2 and [1, 3] the products are -2 and -6,
    // swapped to [-6, -2]; added to a running [0, 4] this gives [-6, 2]. *lo and *hi are read as
    // well as written, so the caller must set them first.
    if (a > b)
        std::swap(a, b);
    *lo = clamp_distance(add_distance(*lo, a));
    *hi = clamp_distance(add_upper(*hi, b));
}

void Multiply_Matrix_On_DEP_Vector(const IntMatrix* m, DEP_Vector* v)
{
    if (!m || m->Rows != m->Columns)
        fail(__LINE__, "正方行列でない");
    if (m->Rows != v->Dimension)
        fail(__LINE__, "行列の大きさが不正");
    const int32_t n = v->Dimension;
    // Results are collected here because each new element needs all the old ones; writing into v
    // at once would spoil the later sums. Index 0 is unused, as levels count from 1.
    int32_t lo[AFLOW_MAX_LEVEL + 1], hi[AFLOW_MAX_LEVEL + 1];
    for (int32_t i = 1; i <= n; ++i) {
        lo[i] = hi[i] = 0;
        // Column i of the matrix gives the new level i. With rows (1, 1) and (0, 1) and ranges [1,
        // 1] and [2, plus infinity], level 1 becomes [1, 1] and level 2 becomes [3, plus
        // infinity].
        for (int32_t j = 1; j <= n; ++j)
            DEP_Interval_Multiply_Add(Hopt_MatrixAt(m, j, i), v->Element[j - 1].Min_Distance,
                                      v->Element[j - 1].Max_Distance, &lo[i], &hi[i]);
    }
    // Only the ranges are replaced; Loop, Flags and Direction_Signature keep the values they had
    // before the transformation.
    for (int32_t i = 1; i <= n; ++i) {
        v->Element[i - 1].Min_Distance = lo[i];
        v->Element[i - 1].Max_Distance = hi[i];
    }
}
