/*
 * Scalar expansion for loop distribution (see hopt_scalar_expand.h).
 */
#include "hopt/hopt_scalar_expand.h"
#include "hopt/hopt_autoalloc.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_distribute.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_simplify.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_scalar_expand", line, 1, text, nullptr); }

// One scalar that may get a work array. An entry lives from its registration until a cancelled
// distribution point drops it or the whole list is cleared.
struct Candidate {
    Object* object;
    // Starts false and is set when Hopt_IsDependenceExpandable accepts a dependence on the object.
    // Entries still false get no array.
    bool needed;
    /* split off by the distribution itself */
    bool made;
    ILNode* last_stmt;
};

// Shared by all the functions below, with at most one entry per object. Pointers returned by find
// go stale when an entry is added or erased.
std::vector<Candidate> candidates;
// Elements per work array, one value for all candidates. Set it before the size test and before an
// expansion that is not dynamic.
int64_t work_length;
/* the function whose work arrays the size test counts, and their bytes */
const FunctionRecord* work_function;
int64_t work_bytes;
// Not reset when the function changes, so the generated names stay distinct: __dist_work1,
// __dist_work2 and so on.
int32_t work_serial;

bool expandable_type(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER:
    case ATTR_SIGNED_INT_8:
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8:
    case ATTR_COMPLEX_8:
    case ATTR_COMPLEX_16:
    case ATTR_UNSIGNED_INT_8: return true;
    default: return false;
    }
}

// The pointer flag is tested before the kind, so pointers get their own code. ATTR_OTHER is not in
// the list of expandable_type and therefore rejects the object.
int32_t object_code(const Object* o)
{
    if (o->Type.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    /* the kinds no work array is made of, whose sizes need not be codes */
    const int32_t kind = Attr_KindOfType(o->Type);
    if (kind != ATTR_KIND_INTEGER && kind != ATTR_KIND_FLOAT && kind != ATTR_KIND_COMPLEX)
        return ATTR_OTHER;
    return Attr_CodeOfType(o->Type);
}

Candidate* find(const Object* o)
{
    for (Candidate& c : candidates)
        if (c.object == o)
            return &c;
    return nullptr;
}

// Callers read 0 as "not a statement of this body".
int32_t position(const ILNode* stmt, const BBlock* body) { return Hopt_StmtPositionInBBlock(stmt, body); }

// Null means the body has no references to the object. A dummy block stops with an error, because
// the callers need the real reference chain.
const RefBlock* body_refblock(BBlock* body, const Object* o)
{
    const RefBlock* rb = Get_RefBlock_In_BBlock(body, o);
    if (rb && (rb->RefBlockFlags & RBF_KindMask) == DUMMY_REFBLOCK)
        fail(__LINE__, "参照テーブルが省略されている");
    return rb;
}

// Accepts one full definition followed by uses only. Every use then reads the value written in its
// own iteration, which is what lets each iteration keep a separate element.
bool candidate_shape(const RefBlock* rb)
{
    const ILNode* first = rb->FirstRefPoint;
    if (!first || RP_Kind(RP(first)) != REF_DEFINE || RP_Type(RP(first)) != TRUE_REF)
        return false;
    for (const ILNode* r = RP(first)->NextRef; r; r = RP(r)->NextRef) {
        const RefPoint* p = RP(r);
        if (RP_Kind(p) != REF_USE || RP_Type(p) == ALIAS_REF || RP_Type(p) == DUMMY_REF)
            return false;
    }
    return true;
}

/* The work array of a scalar: one element per iteration, in the frame, or
 * in static storage on request. */
DictSymbol* new_work_array(const Object* scalar, int64_t length)
{
    const TypePair type = scalar->Type;
    const int32_t element = scalar->ObjectSize > 0 ? scalar->ObjectSize : Attr_ByteSize(scalar->Type);
    auto* shape = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
    shape->Header1 = (uint32_t)++Dict_ArrayCounter;
    // For 100 iterations of an 8-byte scalar: 100 elements, multiplier 8, bounds 0 to 99, and 800
    // bytes for the symbol.
    shape->TotalNumOfElems = (intptr_t)length;
    shape->NumOfDims = 1;
    shape->Dims[0].Multiplier = element;
    shape->Dims[0].LowerBound = 0;
    shape->Dims[0].UpperBound = (intptr_t)(length - 1);
    shape->Dims[0].ExtentSize = (intptr_t)length;
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    char name[32];
    std::snprintf(name, sizeof name, "__dist_work%d", (int)++work_serial);
    s->Ident = Dict_NewIdent(name);
    TypePair t = type;
    // The array is written in each iteration, so it must not inherit a constant qualifier from the
    // scalar's type.
    t.TypeCode &= ~(uint32_t)(TYPECODE_IS_CONSTANT | TYPECODE_IS_VOLATILE);
    Dict_SetSymbolType(&s->Attribute, t);
    Sym_SetKind(s, KIND_OBJECT);
    s->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    s->Boundary = 8;
    s->ByteOrBitSize = (int32_t)(length * element);
    s->Array = shape;
    FunctionRecord* f = current_function;
    if (!f)
        fail(__LINE__, "関数辞書がない");
    s->FuncNo = f->FuncNo;
    if (opt_hopt_put_on_static) {
        Sym_SetClass(s, CLASS_STATIC);
        s->Next = f->StaticSymbolList;
        f->StaticSymbolList = s;
    } else {
        Sym_SetClass(s, CLASS_AUTO);
        s->Next = f->AutoSymbolList;
        f->AutoSymbolList = s;
    }
    // The byte total belongs to one function. The first array made for another function restarts
    // it.
    if (work_function != f) {
        work_function = f;
        work_bytes = 0;
    }
    // Accumulates over all loops of the function, so that arrays made for earlier loops count
    // against the limit for later ones.
    work_bytes += (int64_t)length * element;
    return s;
}

/* The element of this iteration: the distance from the first iteration in
 * steps, so that every iteration, of any step, has its own element. */
ILNode* element_template(Loop* loop, DictSymbol* array, const Object* scalar, bool dynamic)
{
    // The step must be a known non-zero constant: its sign picks the direction of the subtraction
    // and its magnitude is the divisor.
    int64_t step = 0;
    if (!Hopt_GetLoopConstStep(loop, &step) || step == 0)
        fail(__LINE__, "増分値が定数でない");
    Object* control = Hopt_GetLoopControlVar(loop);
    ILNode* init = Hopt_GetLoopInitialValue(loop);
    if (!control || !init)
        fail(__LINE__, "制御変数または初期値がない");
    ILNode* i = Make_Ref_Node_Of_Object(control, REF_USE);
    ILNode* i0 = IL_CopyTree(init);
    // The operands are swapped for a negative step to keep the index from going below 0. With
    // initial value 10 and step -2, the control values 10, 8, 6 give (10 - i) / 2 = 0, 1, 2.
    ILNode* index = step > 0 ? Hopt_MakeBinaryNode(IL_SUB, i, i0) : Hopt_MakeBinaryNode(IL_SUB, i0, i);
    const int64_t magnitude = step > 0 ? step : -step;
    if (magnitude > 1)
        index = Hopt_MakeBinaryNode(IL_DIV, index, MakeConstNodeOfAttr(Hopt_NodeAttrCode(index), magnitude));
    index = Hopt_SimplifyExp(index);
    ILNode* base = nullptr;
    if (dynamic) {
        base = Hopt_MakeWorkArrayBase(array);
    } else {
        base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, array);
        const TypePair pt = PE_TypeOfCode(ATTR_POINTER);
        IL_SetNodeType(base, pt.Attribute, pt.TypeCode);
    }
    ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
    IL_ListAppend(list, index);
    ILNode* element = IL_NewNode(IL_SUBSCRIPT_INDEX);
    // The element has the scalar's own type, so it can stand wherever a reference to the scalar
    // stood.
    IL_SetNodeType(element, scalar->Type.Attribute, scalar->Type.TypeCode);
    IL_SetOp(element, 1, base);
    IL_SetParent(base, element);
    IL_SetOp(element, 2, list);
    IL_SetParent(list, element);
    return element;
}

} // namespace

// A null object or one already listed is ignored, so the first registration keeps its made flag
// and statement.
void Hopt_AddExpansionCandidate(Object* object, ILNode* last_stmt, bool made)
{
    if (!object || find(object))
        return;
    candidates.push_back(Candidate{object, false, made, last_stmt});
}

bool Hopt_IsExpansionCandidate(const Object* object) { return object && find(object); }

void Hopt_CollectExpansionCandidates(Loop* loop, BBlock* body)
{
    if (!opt_hopt_scalar_expansion || !opt_hopt_distribution_for_pseudo_vec || !loop || !body || !body->Ext)
        return;
    // Only a loop whose constant length is known can be refused as too short; one of unknown
    // length goes on.
    if (Hopt_IsLoopLengthConst(loop) && Hopt_GetConstLoopLength(loop) < opt_hopt_min_loop_length_for_scalar_expansion)
        return;
    for (RefBlock* rb = static_cast<RefBlock*>(body->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
        Object* o = rb->Object;
        if (!o || !o->RefBlocks || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY) ||
            (rb->RefBlockFlags & RBF_KindMask) != DEF_THEN_USE)
            continue;
        // The scalar must be dead after the loop because the expansion copies no element back to
        // it.
        if (!Hopt_HasUniqueDefInLoop(o, loop) || !Hopt_IsDeadAfterLoop(o, loop) || !expandable_type(object_code(o)))
            continue;
        if (!candidate_shape(rb))
            continue;
        Hopt_AddExpansionCandidate(o, Hopt_GetStmtOfRef(rb->LastRefPoint));
    }
}

// Tells whether giving the scalar one element per iteration removes the dependence from a to b. It
// does when a's statement comes before b's and b is a use: from statement 2 to statement 5 is
// accepted, from 5 to 2 or within one statement is refused. A positive answer also marks the
// candidate, so this is not a pure query.
bool Hopt_IsDependenceExpandable(const ILNode* a, const ILNode* b, const BBlock* body)
{
    if (!a || !b || !RP(a) || !RP(b) || RP(a)->Object != RP(b)->Object)
        return false;
    Candidate* c = find(RP(a)->Object);
    // Candidates made by the distribution itself are expanded even when the scalar expansion
    // option is off.
    if (!c || (!c->made && !opt_hopt_scalar_expansion))
        return false;
    const ILNode* sa = Hopt_GetStmtOfRef(a);
    const ILNode* sb = Hopt_GetStmtOfRef(b);
    const int32_t pa = position(sa, body), pb = position(sb, body);
    if (!pa || !pb || pa >= pb)
        return false;
    if (RP_Kind(RP(b)) != REF_USE)
        return false;
    if (RP_Kind(RP(a)) != REF_DEFINE && RP_Kind(RP(a)) != REF_USE)
        return false;
    c->needed = true;
    return true;
}

// Drops each candidate defined before the cancelled point and used at or after it. Earlier points
// between the definition and this one are flagged too, since they lose the same expansion. With
// the definition at 2, a use at 7 and the cancelled point at 6, a point at 4 is flagged and one at
// 2 is not.
void Hopt_OnDistPointCancelled(DistPoint* point, BBlock* body)
{
    if (!point)
        return;
    const int32_t at = position(point->stmt, body);
    for (size_t k = 0; k < candidates.size();) {
        const RefBlock* rb = body_refblock(body, candidates[k].object);
        if (!rb) {
            ++k;
            continue;
        }
        const ILNode* first = rb->FirstRefPoint;
        if (!first || RP_Kind(RP(first)) != REF_DEFINE)
            fail(__LINE__, "最初の参照がDEFでない");
        const int32_t def = position(Hopt_GetStmtOfRef(first), body);
        bool straddles = false;
        for (const ILNode* r = RP(first)->NextRef; r && !straddles; r = RP(r)->NextRef)
            straddles = position(Hopt_GetStmtOfRef(r), body) >= at;
        if (def < at && straddles) {
            // Stops at the first point not beyond the definition, which relies on prev leading to
            // ever earlier statements.
            for (DistPoint* q = point->prev; q && position(q->stmt, body) > def; q = q->prev)
                q->expansion_lost = true;
            candidates.erase(candidates.begin() + (std::ptrdiff_t)k);
            // The index is not advanced, because the erase has moved the next candidate into this
            // slot.
            continue;
        }
        ++k;
    }
}

bool Hopt_AnyExpansionNeeded(void)
{
    for (const Candidate& c : candidates)
        if (c.needed)
            return true;
    return false;
}

void Hopt_SetWorkLength(int64_t length) { work_length = length; }

// Counts every candidate, needed or not, on top of the arrays the current function already has.
// Two 8-byte scalars over 1000 iterations add 16000 bytes, which fits a limit of 16 (16384 bytes);
// a sum equal to the limit still fits.
bool Hopt_WorkArraysTooLarge(void)
{
    int64_t sum = work_function == current_function ? work_bytes : 0;
    for (const Candidate& c : candidates) {
        const int32_t size = c.object->ObjectSize > 0 ? c.object->ObjectSize : Attr_ByteSize(c.object->Type);
        sum += (int64_t)size * work_length;
    }
    return sum > (int64_t)opt_hopt_max_work_size * 1024;
}

// Replaces all references of each needed scalar in the body by the element of the current
// iteration, and returns how many scalars were expanded.
int32_t Hopt_ExpandScalars(Loop* loop, BBlock* body, bool dynamic)
{
    int32_t expanded = 0;
    for (const Candidate& c : candidates) {
        if (!c.needed)
            continue;
        const RefBlock* rb = body_refblock(body, c.object);
        if (!rb)
            continue;
        DictSymbol* array = nullptr;
        if (dynamic) {
            /* storage taken at run time: the registry's calls obtain it */
            TypePair t = c.object->Type;
            array = Hopt_MakeWorkArraySymbol(t, c.object->ObjectSize > 0 ? c.object->ObjectSize : Attr_ByteSize(t));
            Hopt_RegisterWorkArraySymbol(array);
        } else {
            // Only this branch adds to the function's byte total; dynamic arrays are left out of
            // it.
            array = new_work_array(c.object, work_length);
        }
        ILNode* element = element_template(loop, array, c.object, dynamic);
        // The chain is read to its end before any node is replaced, so the walk never follows the
        // link of a node already taken out of the tree.
        std::vector<ILNode*> refs;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            refs.push_back(r);
        for (ILNode* r : refs) {
            // Each reference needs its own copy, as a node has a single parent. Registering the
            // copy makes its references, such as that of the control variable, known to the data
            // flow.
            ILNode* copy = IL_CopyTree(element);
            Hopt_ReplaceNode(r, copy, 1);
            Register_RefPoints_Of_Tree(copy);
        }
        // Only copies went into the body, so the template is still owned here.
        IL_FreeTree(element);
        RegisterObjectToReanalyze(c.object);
        ++expanded;
    }
    if (expanded)
        Hopt_ReportTransformation("スカラ変数の配列化", true, loop, nullptr);
    return expanded;
}

// Clears the candidates only; the work length and the function's byte total remain.
void Hopt_FreeExpansionCandidates(void) { candidates.clear(); }

// An array made this way also counts in the current function's byte total.
DictSymbol* Hopt_NewWorkArrayVariable(const Object* scalar, int64_t length) { return new_work_array(scalar, length); }

// Returns a fresh tree not yet attached to any statement. The loop needs a constant non-zero step,
// a control variable and an initial value, otherwise this ends in a logical error.
ILNode* Hopt_MakeWorkArrayElement(Loop* loop, DictSymbol* array, const Object* scalar, bool dynamic)
{
    return element_template(loop, array, scalar, dynamic);
}
